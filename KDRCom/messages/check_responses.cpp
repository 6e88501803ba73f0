#include "KDRCom/messages/check_responses.h"

#include "KDRCom/storage/transaction_row.h"

namespace quorlen {

namespace {

using namespace answer_steps;
using F = TAnswerField;
using V = TQVTransactionValues;

// leading | verbiage | yymmdd hhmmss action code | approval code | amount
constexpr TAnswerStep kCheckSteps[] = {Skip(),           Field(F::Verbiage, 64),    Part(F::Date, 6),
                                       Part(F::Time, 6), Field(F::ActionCode, 3),   Field(F::ApprovalCode, 6),
                                       Rest(F::Amount, 14)};
// A check verification moves no money and its approval reads an empty
// approval code as "000000": nothing beyond the status block (the third
// field) is needed.
constexpr TAnswerLayout kCheck{"CCHTranResp", {kCheckSteps}, true, true, 2};
// The e-check answer is read by its own rules, logged under the same names.
constexpr TAnswerLayout kECheck{"CCHTranResp", {}, true, false};

constexpr TAnswerColumn kCheckColumns[] = {
    {F::ApprovalCode, &V::APPROVALCODE},
    {F::Amount, &V::AMT, TColumnForm::Signed},
};
constexpr TAnswerColumn kECheckColumns[] = {
    {F::AnswerText, &V::DESCRIPTION},
    {F::StatusCode, &V::RESULTCODE},
    {F::ResultText, &V::APPROVALCODE},
};

constexpr std::size_t kHeaderWidth = 16;
constexpr std::size_t kAnswerTextWidth = 99;
constexpr std::size_t kResultTextWidth = 14;
constexpr std::size_t kNoResult = 0;

// The first rule whose text begins the answer decides; the result is the
// answer from `ResultFrom` on (after the words and one separating character).
struct TECheckKind {
  const char* Begins;
  std::size_t ResultFrom;
};
constexpr TECheckKind kECheckKinds[] = {
    {"AUTH NUM", 9},
    {"NO ACH", 7},
    {"VOID ACCEPTED", kNoResult},
    {"ACCEPTED", kNoResult},
};

}  // namespace

CCHTranResp::CCHTranResp(std::string_view answer, const std::string& userText1, const std::string& userText2,
                         const std::string& userText3) {
  Receive(kCheck, "CH Verification", answer, userText1, userText2, userText3);
}

void CCHTranResp::UnPackMessage(std::string_view answer) { UnPackAs(kCheck, answer); }

CTranData& CCHTranResp::GetTransactionRecord(CCHVerTranReq request) {
  Guard(kCheck, "GetTransactionRecord", [&] {
    CTranData& row = NewRow();
    FillColumns(kCheck, kStatusColumns);
    FillColumns(kCheck, kCheckColumns);
    row.CHECK_CUSTOMERID = request.GetCustId();
    row.CHECK_STATECODE = request.GetStateCode();
    FillRequestColumns(request, row);
    row.ACQUIRERREFDATA = request.GetBrandData();
  });
  return Row();
}

ECheckTranResp::ECheckTranResp(const std::string& kind, std::string_view answer, const std::string& userText1,
                               const std::string& userText2, const std::string& userText3) {
  Receive(kECheck, kind, answer, userText1, userText2, userText3);
  UnPackMessage(answer);
}

void ECheckTranResp::UnPackMessage(std::string_view answer) {
  // Whole only with its header and the first character of its text.
  JudgeWhole(answer, 0, kHeaderWidth + 1);
  // The row of the request alone (its journal entry) is built from no
  // answer: there is nothing to read, and nothing to log.
  if (answer.empty()) return;
  Guard(kECheck, "UnPackMessage", [&] {
    const std::string text(AnswerEnd(answer));
    Value(F::Header) = text.substr(0, kHeaderWidth);
    // Past the end of a short answer this raises, as it always has.
    const std::string answerText = text.substr(kHeaderWidth, kAnswerTextWidth);
    Value(F::AnswerText) = answerText;
    std::string status = "1";
    std::string result;
    for (const TECheckKind& kind : kECheckKinds) {
      if (!answerText.starts_with(kind.Begins)) continue;
      status = "0";
      if (kind.ResultFrom != kNoResult) result = answerText.substr(kind.ResultFrom, kResultTextWidth);
      break;
    }
    Value(F::StatusCode) = status;
    Value(F::ResultText) = result;
  });
}

template <typename Request>
CTranData& ECheckTranResp::ECheckRecord(const Request& request, bool withState) {
  Guard(kECheck, "GetTransactionRecord", [&] {
    CTranData& row = NewRow();
    FillColumns(kECheck, kECheckColumns);
    // The caller gives dollars ("20.00"), which the host receives as they
    // are; the row holds cents like every other row.
    if constexpr (requires { request.GetCheckAmount(); }) {
      row.AMT = CDatabase::DollarsToCents(request.GetCheckAmount());
      row.AMT2 = CDatabase::DollarsToCents(request.GetSaleAmount());
    }
    if constexpr (requires { request.GetState(); }) {
      if (withState) row.CHECK_STATECODE = request.GetState();
    }
    row.CLERK = request.GetClerkId();
    row.MERCHANTID = request.GetMIDLocation();
    row.DATE_TIME_LOCAL = LocalDateTime();
  });
  return Row();
}

CTranData& ECheckTranResp::GetTransactionRecord(ECheckVerTranReq request) { return ECheckRecord(request, true); }

CTranData& ECheckTranResp::GetTransactionRecord(ECheckVoidTranReq request) { return ECheckRecord(request, false); }

CTranData& ECheckTranResp::GetTransactionRecord(ECheckOverrideTranReq request) {
  return ECheckRecord(request, false);
}

CTranData& ECheckTranResp::GetTransactionRecord(ECheckDepositTranReq request) {
  return ECheckRecord(request, false);
}

}  // namespace quorlen
