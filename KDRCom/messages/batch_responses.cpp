/*
 * Reads the host's answers to the batch requests through tables instead of code per field. A
 * layout names the steps that cut an answer into fields, and a column list says which member of
 * the transaction row takes which field. Each class uses one layout in three places: its
 * constructor gives it to Receive, UnPackMessage to UnPackAs and GetTransactionRecord to
 * AnswerRecord. These three must name the same layout, and the column lists must name only fields
 * that it cuts.
 */
#include "KDRCom/messages/batch_responses.h"

namespace quorlen {

namespace {

using namespace answer_steps;
using F = TAnswerField;
using V = TQVTransactionValues;

// leading | action code, yymmdd, hhmmss and verbiage
constexpr TAnswerStep kAdminStatus[] = {Skip(), Part(F::ActionCode, 3), Part(F::Date, 6), Part(F::Time, 6),
                                        Field(F::Verbiage, 64)};
// Used by the balance and the force balance; it differs from the review figures only in the batch
// number, 4 here and 5 there.
constexpr TAnswerStep kBalanceFigures[] = {Field(F::BatchNo, 4), Field(F::BatchCount, 9), Field(F::BatchAmt, 14)};
constexpr TAnswerStep kReviewFigures[] = {Field(F::BatchNo, 5), Field(F::BatchCount, 9), Field(F::BatchAmt, 14)};
// The settlement totals but the last amount, which ends the totals review.
constexpr TAnswerStep kSettleTotalSteps[] = {
    Field(F::CCPurchaseCount, 9), Field(F::CCPurchaseAmt, 14),   Field(F::CCReturnCount, 9),
    Field(F::CCReturnAmt, 14),    Field(F::DBPurchaseCount, 9), Field(F::DBPurchaseAmt, 14),
    Field(F::DBReturnCount, 9)};
// Here the last debit amount is an ordinary field, because the control number follows it and takes
// the rest of the answer.
constexpr TAnswerStep kBalanceTail[] = {Field(F::DBReturnAmt, 14), Rest(F::ControlNo, 14)};
// With no control number after it, the last debit amount itself takes the rest.
constexpr TAnswerStep kTotalsTail[] = {Rest(F::DBReturnAmt, 14)};
// Whatever follows the batch amount is taken under no field name, so no column can store it.
constexpr TAnswerStep kItemTail[] = {Rest(F::None, 0)};

// The status block is the second field of each. An approval needs nothing
// beyond it: an empty batch has no batch number, and empty counts and totals
// read as nothing in it.
constexpr TAnswerLayout kBalance{"CBalTranResp", {kAdminStatus, kBalanceFigures, kSettleTotalSteps, kBalanceTail},
                                 true, true, 1};
// Cuts exactly as the balance does; only the name differs, so a change to the shared steps reaches
// both.
constexpr TAnswerLayout kForceBalance{"CAdmForBalResp",
                                      {kAdminStatus, kBalanceFigures, kSettleTotalSteps, kBalanceTail}, true, true,
                                      1};
// Has the status steps alone, so no batch figure is available for a cleared host.
constexpr TAnswerLayout kClearHost{"CAdmClrHostResp", {kAdminStatus}, true, true, 1};
constexpr TAnswerLayout kItemReview{"CAdmItemRevResp", {kAdminStatus, kReviewFigures, kItemTail}, true, true, 1};
// Joins the reviews' batch figures to the balances' totals and closes with its own tail.
constexpr TAnswerLayout kTotalsReview{
    "CAdmTotalRevResp", {kAdminStatus, kReviewFigures, kSettleTotalSteps, kTotalsTail}, true, true, 1};

// The balances store the batch amount signed, the reviews as the host sent it.
constexpr TAnswerColumn kSignedBatch[] = {
    {F::BatchNo, &V::BATCHNO},
    {F::BatchCount, &V::SETTLE_BATCHCNT},
    {F::BatchAmt, &V::BATCHAMT, TColumnForm::Signed},
};
constexpr TAnswerColumn kSentBatch[] = {
    {F::BatchNo, &V::BATCHNO},
    {F::BatchCount, &V::SETTLE_BATCHCNT},
    {F::BatchAmt, &V::BATCHAMT},
};
// Needs all eight totals: seven come from kSettleTotalSteps and the debit return amount from the
// tail of the layout. Amounts are stored signed, counts as plain columns. The totals review uses
// this list too, so its row holds signed totals beside a batch amount kept as sent.
constexpr TAnswerColumn kSettleTotals[] = {
    {F::CCPurchaseCount, &V::SETTLE_CCPURCHASECNT},
    {F::CCPurchaseAmt, &V::SETTLE_CCPURCHASEAMT, TColumnForm::Signed},
    {F::CCReturnCount, &V::SETTLE_CCRETURNCNT},
    {F::CCReturnAmt, &V::SETTLE_CCRETURNAMT, TColumnForm::Signed},
    {F::DBPurchaseCount, &V::SETTLE_DBPURCHASECNT},
    {F::DBPurchaseAmt, &V::SETTLE_DBPURCHASEAMT, TColumnForm::Signed},
    {F::DBReturnCount, &V::SETTLE_DBRETURNCNT},
    {F::DBReturnAmt, &V::SETTLE_DBRETURNAMT, TColumnForm::Signed},
};

// Three classes pass this same text, so only the name in the layout tells their records apart.
constexpr const char* kAdminRecord = "GetTransactionRecord(CAdminTranReq oAdmTranReq)";

}  // namespace

// The quoted text names the kind of transaction for Receive; the layout carries the class name
// separately.
CBalTranResp::CBalTranResp(std::string_view answer, const std::string& userText1, const std::string& userText2,
                           const std::string& userText3) {
  Receive(kBalance, "Balance Tran", answer, userText1, userText2, userText3);
}

void CBalTranResp::UnPackMessage(std::string_view answer) { UnPackAs(kBalance, answer); }

// Neither column list for the batch takes the control number; callers get it from GetControlNo.
CTranData& CBalTranResp::GetTransactionRecord(CBalTranReq request) {
  return AnswerRecord(kBalance, "GetTransactionRecord(CBalTranReq oBalTanReq)", request,
                      {kStatusColumns, kSignedBatch, kSettleTotals});
}

CAdmForBalResp::CAdmForBalResp(std::string_view answer, const std::string& userText1, const std::string& userText2,
                               const std::string& userText3) {
  Receive(kForceBalance, "Force Balance", answer, userText1, userText2, userText3);
}

void CAdmForBalResp::UnPackMessage(std::string_view answer) { UnPackAs(kForceBalance, answer); }

// Stores the same columns as the balance although the request is an administrative one, since the
// answer has the same fields.
CTranData& CAdmForBalResp::GetTransactionRecord(CAdminTranReq request) {
  return AnswerRecord(kForceBalance, kAdminRecord, request, {kStatusColumns, kSignedBatch, kSettleTotals});
}

CAdmClrHostResp::CAdmClrHostResp(std::string_view answer, const std::string& userText1, const std::string& userText2,
                                 const std::string& userText3) {
  Receive(kClearHost, "Clear Host", answer, userText1, userText2, userText3);
}

void CAdmClrHostResp::UnPackMessage(std::string_view answer) { UnPackAs(kClearHost, answer); }

// Only status columns are listed, as the layout cuts nothing else that a batch column could read.
CTranData& CAdmClrHostResp::GetTransactionRecord(CAdminTranReq request) {
  return AnswerRecord(kClearHost, "GetTransactionRecord", request, {kStatusColumns});
}

// Takes the kind from the caller because the single, thru and last item reviews share this class
// and its layout; the other constructors here pass a fixed text.
CAdmItemRevResp::CAdmItemRevResp(const std::string& kind, std::string_view answer, const std::string& userText1,
                                 const std::string& userText2, const std::string& userText3) {
  Receive(kItemReview, kind, answer, userText1, userText2, userText3);
}

void CAdmItemRevResp::UnPackMessage(std::string_view answer) { UnPackAs(kItemReview, answer); }

// Leaves out the settlement totals, which the item review's layout does not cut.
CTranData& CAdmItemRevResp::GetTransactionRecord(CAdminTranReq request) {
  return AnswerRecord(kItemReview, kAdminRecord, request, {kStatusColumns, kSentBatch});
}

CAdmTotalRevResp::CAdmTotalRevResp(std::string_view answer, const std::string& userText1,
                                   const std::string& userText2, const std::string& userText3) {
  Receive(kTotalsReview, "Totals Review", answer, userText1, userText2, userText3);
}

void CAdmTotalRevResp::UnPackMessage(std::string_view answer) { UnPackAs(kTotalsReview, answer); }

// Combines the batch amount as sent with the signed totals; replacing kSentBatch by kSignedBatch
// would change how the stored batch amount reads.
CTranData& CAdmTotalRevResp::GetTransactionRecord(CAdminTranReq request) {
  return AnswerRecord(kTotalsReview, kAdminRecord, request, {kStatusColumns, kSentBatch, kSettleTotals});
}

}  // namespace quorlen
