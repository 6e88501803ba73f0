#include "KDRCom/messages/debit_response.h"

#include "KDRCom/storage/transaction_row.h"

namespace quorlen {

namespace {

using namespace answer_steps;
using F = TAnswerField;
using V = TQVTransactionValues;

// leading | verbiage | batch | item | batch amount | yymmdd hhmmss action code | amount | skipped |
// account type | reference number | trace number
constexpr TAnswerStep kDebitSteps[] = {
    Skip(),                  Field(F::Verbiage, 64),     Field(F::BatchNo, 4),      Field(F::ItemNo, 4),
    Field(F::BatchAmt, 14),  Part(F::Date, 6),           Part(F::Time, 6),          Field(F::ActionCode, 3),
    Field(F::Amount, 14),    Skip(),                     Field(F::AccountType, 2),  Field(F::ReferenceNo, 6),
    Field(F::TraceNo, 10),
};
// What a debit approval needs, and why: its amount (the row's AMT, which every
// total reads) and, when it is captured into the batch, the batch and item
// numbers (the point of sale's item number, and what a void names it by).
// The account type, reference and trace numbers may be empty.
constexpr TApprovalNeed kDebitApproval[] = {{nullptr, kNeedsAmountBatchItem, kNeedsAmount}};
// The status block is the sixth field.
constexpr TAnswerLayout kDebit{"CDBTranResp", {kDebitSteps}, false, false, 5, kDebitApproval};

constexpr TAnswerColumn kDebitColumns[] = {
    {F::Date, &V::DATE_TIME, TColumnForm::HostDateTime},
    {F::ActionCode, &V::RESULTCODE},
    {F::ItemNo, &V::ITEMNO},
    {F::BatchNo, &V::BATCHNO},
    {F::BatchAmt, &V::BATCHAMT, TColumnForm::Signed},
    {F::Amount, &V::AMT, TColumnForm::Signed},
    {F::AccountType, &V::DEBIT_ACCOUNTTYPE},
    {F::ReferenceNo, &V::DEBIT_REFERENCENO},
    {F::TraceNo, &V::DEBIT_TRACENO},
};

}  // namespace

CDBTranResp::CDBTranResp(const std::string& typeName, std::string_view answer, const std::string& userText1,
                         const std::string& userText2, const std::string& userText3) {
  Receive(kDebit, typeName, answer, userText1, userText2, userText3);
}

void CDBTranResp::UnPackMessage(std::string_view answer) { UnPackAs(kDebit, answer); }

CTranData& CDBTranResp::GetTransactionRecord(CDBPurTranReq request) { return DebitRecord(request); }

CTranData& CDBTranResp::GetTransactionRecord(CDBRetTranReq request) { return DebitRecord(request); }

CTranData& CDBTranResp::DebitRecord(CDBReqBase& request) {
  CTranData& row = NewRow();
  FillAccountColumns(request, row);
  row.DESCRIPTION = GetVerbiage();
  FillColumns(kDebit, kDebitColumns);
  FillRequestColumns(request, row);
  row.ACCOUNTTYPE = CDatabase::FormatText(row.ACCOUNTTYPE);
  row.MERCHANTTYPE = std::string(1, request.GetMarketTypeCode());
  row.CASHBACKAMT = CDatabase::FormatSignedAmount(request.GetCashBackAmt());
  row.ACCOUNTENTRY.assign(1, 'S');
  return row;
}

}  // namespace quorlen
