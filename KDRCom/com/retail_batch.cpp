// The batch balance and the six administrative requests. They are sent once,
// not checked against the last stored row, and leave the engine's last
// request as it was. The administrative ones differ only by a row of
// kAdminMethods: kind text, whether an item number is taken, and the answer
// class that stores the row.
#include "KDRCom/com/retail.h"
#include "KDRCom/com/retail_args.h"
#include "KDRCom/messages/batch_responses.h"

namespace quorlen {

namespace {

// Differs from kAdminCourse only in the answer's width. The designators must follow the order in
// which TRetailCourse declares its fields, so a new one cannot simply be added at the end.
constexpr TRetailCourse kBatchCourse{.Validation = TValidation::None, .RetriesUnsent = false,
                                     .KeepsLastRequest = false, .AnswerWidth = 15, .MovesMoney = false};
// The action code, through a buffer of three characters.
constexpr TRetailCourse kAdminCourse{.Validation = TValidation::None, .RetriesUnsent = false,
                                     .KeepsLastRequest = false, .AnswerWidth = 3, .MovesMoney = false};
// The highest item number accepted: 9999 passes and 10000 is refused.
constexpr ComLong kHighestItemNo = 9999;

// Filled by position in BalanceReq. The members are all of one type, so a changed order here must
// be repeated there; the compiler would not notice.
struct TBalanceArgs {
  CBstrArg MarketType, UsrParam1, UsrParam2, UsrParam3, RoutData, BatchNo, ShiftId, ClerkId, MerchantID, BankID;
};

// The one rule converts the texts and has no test. The counts and amounts are not part of
// TBalanceArgs and go into the request as the caller gave them.
constexpr TRetailRule<TBalanceArgs> kBalanceRules[] = {
    {[](TBalanceArgs& a) {
       ConvertAll({&a.MarketType, &a.UsrParam1, &a.UsrParam2, &a.UsrParam3, &a.RoutData, &a.BatchNo, &a.ShiftId,
                   &a.ClerkId, &a.MerchantID, &a.BankID});
     },
     nullptr, S_OK},
};

using TAdminTransact = HRESULT (*)(CRetailFrame& frame, const CAdminTranReq& request, const TRetailTexts& texts,
                                   std::string& actionCode);

// Gives the answer classes one plain function signature, so that a table row can hold a pointer to
// it. The class is fixed when the row is written and decides both the type that Transact works
// with and whose GetActionCode reads the code.
template <typename Response>
HRESULT TransactAdmin(CRetailFrame& frame, const CAdminTranReq& request, const TRetailTexts& texts,
                      std::string& actionCode) {
  return frame.Transact<Response>(request, texts, kAdminCourse, actionCode, &Response::GetActionCode);
}

// Name goes to the method frame, while Kind goes to the request and to the texts handed to
// Transact.
struct TAdminMethod {
  const char* Name;
  const char* Kind;
  bool TakesItemNo;  // the others send item 0, which their fixed tails do not carry
  TAdminTransact Transact;
};

// These are indexes into kAdminMethods, so both must keep the same order: kForceBalance is 3 and
// picks the fourth row, "ForceBalReq". Nothing checks this at compile time.
enum TAdminRow { kSingleItemReview, kThruItemReview, kLastItemReview, kForceBalance, kClearHost, kTotalsReview };

// The three item reviews share one answer class; the other rows have their own.
constexpr TAdminMethod kAdminMethods[] = {
    {"SingleItemReviewReq", "Single Item Review", true, &TransactAdmin<CAdmItemRevResp>},
    {"ThruItemReviewReq", "Thru Item Review", true, &TransactAdmin<CAdmItemRevResp>},
    {"LastItemReviewReq", "Last Item Review", false, &TransactAdmin<CAdmItemRevResp>},
    {"ForceBalReq", "Force Balance", false, &TransactAdmin<CAdmForBalResp>},
    {"ClearHostReq", "Clear Host", false, &TransactAdmin<CAdmClrHostResp>},
    {"TotalsReviewReq", "Totals Review", false, &TransactAdmin<CAdmTotalRevResp>},
};

// TakesItemNo is copied from the method's row because a rule sees only these arguments and not the
// method.
struct TAdminArgs {
  bool TakesItemNo;
  ComLong ItemNo;
  CBstrArg MarketType, UsrParam1, UsrParam2, UsrParam3, RoutData, ShiftId, ClerkId, MerchantID, BankID;
};

// The item number's test stands ahead of the second group of conversions. A single item review of
// item 10000 gets kInvalidParameterResult; for a method without an item number the test is false
// whatever the caller passed.
constexpr TRetailRule<TAdminArgs> kAdminRules[] = {
    {[](TAdminArgs& a) { ConvertAll({&a.MarketType, &a.UsrParam1, &a.UsrParam2, &a.UsrParam3}); },
     [](const TAdminArgs& a) { return a.TakesItemNo && a.ItemNo > kHighestItemNo; }, kInvalidParameterResult},
    {[](TAdminArgs& a) { ConvertAll({&a.RoutData, &a.ShiftId, &a.ClerkId, &a.MerchantID, &a.BankID}); }, nullptr,
     S_OK},
};

// One administrative request: the host's action code into `failReason`
// whatever it is, and success 1 (not the automation TRUE) only for "000".
HRESULT RunAdmin(const TAdminMethod& method, VskComm& engine, ComLong itemNo, ComText routData, ComText shiftId,
                 ComText clerkId, ComText merchantId, ComText bankId, ComText marketType, ComText usrParam1,
                 ComText usrParam2, ComText usrParam3, ComTextRef failReason, ComBoolRef success) {
  CRetailFrame frame(method.Name, engine);
  return frame.Run([&] {
    // The values are matched to TAdminArgs by position. An item number the method does not take is
    // replaced by 0 here, and a.ItemNo is what the request gets.
    TAdminArgs a{method.TakesItemNo,  method.TakesItemNo ? itemNo : 0,
                 CBstrArg(marketType), CBstrArg(usrParam1),
                 CBstrArg(usrParam2),  CBstrArg(usrParam3),
                 CBstrArg(routData),   CBstrArg(shiftId),
                 CBstrArg(clerkId),    CBstrArg(merchantId),
                 CBstrArg(bankId)};
    // A refused argument returns before the request is built, with failReason and success not yet
    // written here.
    if (const HRESULT result = frame.Check<TAdminArgs>(kAdminRules, a); result != S_OK) return result;
    const CAdminTranReq request(method.Kind, a.RoutData.Text(), a.ItemNo, a.ShiftId.Text(), a.ClerkId.Text(),
                                a.MerchantID.Text(), a.BankID.Text(), a.MarketType.Text());
    const TRetailTexts texts{method.Kind, a.UsrParam1.Text(), a.UsrParam2.Text(), a.UsrParam3.Text()};
    const HRESULT result = method.Transact(frame, request, texts, failReason);
    // Reads back the code that Transact put into failReason. When Transact fails, success keeps
    // the caller's value. A host code other than "000" gives success 0 while the method still
    // returns S_OK, so a caller has to look at both.
    if (result == S_OK) success = failReason == "000" ? 1 : 0;
    return result;
  });
}

}  // namespace

HRESULT CRetail::BalanceReq(ComLong lNoCrPur, ComLong lCrPurAmt, ComLong lNoCrRet, ComLong lCrRetAmt,
                            ComLong lNoDBPur, ComLong lDBPurAmt, ComLong lNoofDBRet, ComLong lDBRetAmt,
                            ComLong lNoofItems, ComText bstrBatchNo, ComText bstrRoutData, ComText bstrShiftId,
                            ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType,
                            ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
                            ComTextRef pvarCtrlNo) {
  CRetailFrame frame("BalanceReq", engine_);
  return frame.Run([&] {
    TBalanceArgs a{CBstrArg(bstrMarketType), CBstrArg(bstrUsrParam1),  CBstrArg(bstrUsrParam2),
                   CBstrArg(bstrUsrParam3),  CBstrArg(bstrRoutData),   CBstrArg(bstrBatchNo),
                   CBstrArg(bstrShiftId),    CBstrArg(bstrClerkId),    CBstrArg(bstrMerchantID),
                   CBstrArg(bstrBankID)};
    if (const HRESULT result = frame.Check<TBalanceArgs>(kBalanceRules, a); result != S_OK) return result;
    // Counts and amounts alternate, count first, for credit purchases, credit returns, debit
    // purchases and debit returns, followed by the number of items. All are ComLong, so only the
    // order tells them apart.
    const CBalTranReq request(a.RoutData.Text(), lNoCrPur, lCrPurAmt, lNoCrRet, lCrRetAmt, lNoDBPur, lDBPurAmt,
                              lNoofDBRet, lDBRetAmt, lNoofItems, a.BatchNo.Text(), a.ShiftId.Text(),
                              a.ClerkId.Text(), a.MerchantID.Text(), a.BankID.Text(), a.MarketType.Text());
    const TRetailTexts texts{"", a.UsrParam1.Text(), a.UsrParam2.Text(), a.UsrParam3.Text()};
    return frame.Transact<CBalTranResp>(request, texts, kBatchCourse, pvarCtrlNo, &CBalTranResp::GetControlNo);
  });
}

// Must list its names in the order of RunAdmin's parameters after itemNo. The nine texts share a
// type, so a swap here would compile and send a value in the wrong field. The names are those that
// QUORLEN_KDRCOM_ADMIN_PARAMS declares.
#define QUORLEN_KDRCOM_ADMIN_ARGS                                                                             \
  bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1,          \
      bstrUsrParam2, bstrUsrParam3, bstrFailReason, pbSuccess
#define QUORLEN_KDRCOM_ADMIN_PARAMS                                                                           \
  ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID, \
      ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,            \
      ComTextRef bstrFailReason, ComBoolRef pbSuccess

HRESULT CRetail::SingleItemReviewReq(ComLong lItemNo, QUORLEN_KDRCOM_ADMIN_PARAMS) {
  return RunAdmin(kAdminMethods[kSingleItemReview], engine_, lItemNo, QUORLEN_KDRCOM_ADMIN_ARGS);
}
HRESULT CRetail::ThruItemReviewReq(ComLong lItemNo, QUORLEN_KDRCOM_ADMIN_PARAMS) {
  return RunAdmin(kAdminMethods[kThruItemReview], engine_, lItemNo, QUORLEN_KDRCOM_ADMIN_ARGS);
}
// The 0 only fills the parameter: the method's row says it takes no item number, so RunAdmin would
// ignore another value as well.
HRESULT CRetail::LastItemReviewReq(QUORLEN_KDRCOM_ADMIN_PARAMS) {
  return RunAdmin(kAdminMethods[kLastItemReview], engine_, 0, QUORLEN_KDRCOM_ADMIN_ARGS);
}
HRESULT CRetail::ForceBalReq(QUORLEN_KDRCOM_ADMIN_PARAMS) {
  return RunAdmin(kAdminMethods[kForceBalance], engine_, 0, QUORLEN_KDRCOM_ADMIN_ARGS);
}
HRESULT CRetail::ClearHostReq(QUORLEN_KDRCOM_ADMIN_PARAMS) {
  return RunAdmin(kAdminMethods[kClearHost], engine_, 0, QUORLEN_KDRCOM_ADMIN_ARGS);
}
// The processing server's hold-line timer sends this one to keep a held line in use.
HRESULT CRetail::TotalsReviewReq(QUORLEN_KDRCOM_ADMIN_PARAMS) {
  return RunAdmin(kAdminMethods[kTotalsReview], engine_, 0, QUORLEN_KDRCOM_ADMIN_ARGS);
}

#undef QUORLEN_KDRCOM_ADMIN_ARGS
#undef QUORLEN_KDRCOM_ADMIN_PARAMS

}  // namespace quorlen
