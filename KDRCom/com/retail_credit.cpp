// The credit return, force, pre-authorisation completion, void and
// adjustment: each a row of its own constants and a table of its rules in
// their order, run on the frame with the card answer check. None of them
// looks anything up: the earlier transaction reaches the host only through
// the values the caller passes.
#include <span>

#include "KDRCom/com/retail.h"
#include "KDRCom/com/refunded_sale_mark.h"
#include "KDRCom/com/retail_credit_rules.h"
#include "KDRCom/messages/credit_responses.h"

namespace quorlen {

namespace {

// What differs from method to method besides its request's arguments.
template <typename Request>
struct TCreditMethod {
  const char* Name;                 // "CRetail::<Name>" in the error log
  const char* Description;          // names the transaction; the row's type code follows from it
  const char* OverrideDescription;  // with the override flag; none where the method has no override
  int ValidationKind;               // the answer check's kind; the check reads only the record
  // The row holds a view of its rule table, not a copy, so the table must live as long as the row.
  // The arrays below meet this as constants at namespace scope, and must stand before the rows
  // that name them.
  std::span<const TCreditRule> Rules;
};

// The item number of the earlier transaction has four digits at most; 0 and
// negative numbers pass.
constexpr TCreditRule kItemNoTooLarge{nullptr, [](const TCreditArgs& a) { return a.ItemNo > 9999; },
                                      kInvalidParameterResult, "item number: more than four digits"};
// The flag counts only as TRUE, so a purchase card given as 1 is not asked for its customer code.
// In both tables that use this rule it stands before the account rule: a keyed purchase card with
// neither customer code nor account fails with 0x80040205, not with kEmptyAccountResult.
constexpr TCreditRule kPurchaseCardWithoutCustomer{
    nullptr, [](const TCreditArgs& a) { return IsTrue(a.PurchaseCard) && IsEmptyText(a.CustCode); },
    MakeHResult(0x80040205)};
// A swiped card passes with no account. The result is the one the adjustment's own account rule
// gives, so a caller sees one code for a missing account whichever method it called.
constexpr TCreditRule kKeyedWithoutAccount{
    nullptr, [](const TCreditArgs& a) { return a.IsKeyed() && IsEmptyText(a.AccNo); }, kEmptyAccountResult};

// The order decides which result a caller gets when several rules are broken. A swiped return with
// item number 10000 and market type "E" fails on the item number; with 9999 it gets past that and
// fails with 0x80040034. A keyed return with neither expiry nor account reports the expiry.
constexpr TCreditRule kReturnRules[] = {kItemNoTooLarge, kSwipedECommerce, kKeyedWithoutExpiry,
                                        kPurchaseCardWithoutCustomer, kKeyedWithoutAccount};

// The order picks the result for a swiped "E" transaction: CCPresent 0 stops at the first rule
// (0x80040040), TRUE at the second (0x80040041), and only another value such as 1 gets as far as
// kSwipedECommerce (0x80040034). The receipt rules overlap too: keyed "E" without a receipt, with
// its expiry given, answers 0x80040035, although the next rule would also refuse it when the card
// is not given as present. Moving a row therefore changes the codes callers see.
constexpr TCreditRule kCaptureRules[] = {
    kSwipedNotPresent,
    kPresentECommerce,
    kSwipedECommerce,
    kKeyedWithoutExpiry,
    {nullptr, [](const TCreditArgs& a) { return a.IsKeyed() && a.IsECommerce() && IsEmptyText(a.ReceiptNo); },
     MakeHResult(0x80040035)},
    // Keyed or swiped, a card not given as present (1 is not TRUE) needs a receipt.
    {nullptr, [](const TCreditArgs& a) { return !IsTrue(a.CCPresent) && IsEmptyText(a.ReceiptNo); },
     MakeHResult(0x80040039)},
    {nullptr, [](const TCreditArgs& a) { return IsTrue(a.Recurring) && IsEmptyText(a.ReceiptNo); },
     MakeHResult(0x80040036)},
    kPurchaseCardWithoutCustomer,
    kKeyedWithoutAccount,
};

// An empty account or expiry date is let through to the void's request; the item number alone is
// tested.
constexpr TCreditRule kVoidRules[] = {kItemNoTooLarge};

// Both failures at once report the item number: 12000 with an empty account answers
// kInvalidParameterResult. The expiry date is not tested.
constexpr TCreditRule kAdjustmentRules[] = {
    kItemNoTooLarge,
    // The adjustment has no keyed argument: its account is always needed.
    {nullptr, [](const TCreditArgs& a) { return IsEmptyText(a.AccNo); }, kEmptyAccountResult},
};

// The template argument ties the row to its request type, and the builder handed to RunCredit
// along with the row must yield that type.
constexpr TCreditMethod<CCRetTranReq> kReturn{"CCReturnReq", "CC Return", "CC Return Override", 5, kReturnRules};
// The force and the completion view the same rule table, so a rule changed for one changes for
// both; a rule for one alone needs a table of its own.
constexpr TCreditMethod<CCForceTranReq> kForce{"CCForceReq", "CC Force", "CC Force Override", 6, kCaptureRules};
constexpr TCreditMethod<CCPreAuthCompletionTranReq> kCompletion{
    "CCPreAuthCompletion", "CC Pre-Auth Completion", "CC Pre-Auth Completion Override", 23, kCaptureRules};
// The null override text makes RunCredit hold the override at false whatever flag it is given, so
// the null never reaches the record as a description.
constexpr TCreditMethod<CCVoidTranReq> kVoid{"CCVoidReq", "CC Void", nullptr, 7, kVoidRules};
constexpr TCreditMethod<CCAdjTranReq> kAdjustment{"CCAdjustmentReq", "CC Adjustment", nullptr, 9, kAdjustmentRules};

// The method's course once its texts are converted: its rules, then its
// request (`build`) through the frame, answering the approval code.
template <typename Request, typename Build>
HRESULT RunCredit(const TCreditMethod<Request>& method, VskComm& engine, TCreditArgs& args, ComBool vbIsOverride,
                  ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3, Build build,
                  std::string& appCode) {
  // The name goes to the frame before anything is converted or checked, and the whole course below
  // runs inside frame.Run, whose result is the method's result.
  CRetailFrame frame(method.Name, engine);
  return frame.Run([&] {
    // The conversion must come first: the credit rules have no conversion step of their own (their
    // first member is null), and their tests read the converted texts. It works on the caller's
    // own TCreditArgs, passed by reference, so the builder later reads the same converted texts
    // from it.
    args.ConvertTexts();
    // Any result but S_OK ends the method here, before a request is built or anything is handed to
    // Transact.
    if (const HRESULT result = frame.Check<TCreditArgs>(method.Rules, args); result != S_OK) return result;
    // Two conditions make an override: the row has an override text, and the flag is TRUE. With 1
    // as the flag, a return is built and described as a plain "CC Return". The one value steers
    // both the request and the description, so the two cannot disagree.
    const bool override = method.OverrideDescription != nullptr && IsTrue(vbIsOverride);
    const Request request = build(override);
    // The user texts are converted only once the rules have passed. No rule looks at them, so they
    // cannot make a method fail its check.
    const TUserTexts users(bstrUsrParam1, bstrUsrParam2, bstrUsrParam3);
    // The approval code is read from the answer through the getter given here and written to the
    // caller's string by reference. All five methods read their answer as CCTranResp, which is why
    // the getter is fixed here and not part of the row.
    return frame.Transact<CCTranResp>(request, users.With(override ? method.OverrideDescription : method.Description),
                                      TValidation::Card,
                                      appCode, &CCTranResp::GetAppCode);
  });
}

// The force and the completion: the same arguments, rules and values in
// the same order, each with its own row.
template <TCapture Kind>
HRESULT Capture(const TCreditMethod<TCaptureTranReq<Kind>>& method, VskComm& engine, ComBool vbKeyed,
                ComBool vbCCPresent, ComBool vbIsRecurring, ComBool vbIsPurchaseCard, ComBool vbIsOverride,
                ComBool vbIsOffline, ComBool vbIsContactless, ComLong lTransAmt, ComLong lOrgAuthAmt,
                ComText bstrOrgAppCode, ComLong lAmount2, ComText bstrAVSResultCode, ComText bstrAuthCharIndicator,
                ComText bstrTransOrTraceId, ComText bstrValidationCode, ComText bstrAuthSource,
                ComText bstrResponseCode, ComText bstrReceiptNo, ComText bstrCustCode, ComText bstrTrackData,
                ComText bstrAccNo, ComText bstrExpDt, ComText bstrCVV2Result, ComText bstrRoutData, ComText bstrShiftId,
                ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType,
                ComText bstrPOSEntryMode, ComText bstrAcquirerRefData, ComText bstrMarketData, ComText bstrMerchantType,
                ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3, std::string& appCode) {
  // Only what the rules read is gathered here; the other texts are converted when the request is
  // built. Designated initialisers must follow the order in which TCreditArgs declares its
  // members. ItemNo is left at 0, and the capture table has no item number rule.
  TCreditArgs a{.Keyed = vbKeyed,
                .CCPresent = vbCCPresent,
                .Recurring = vbIsRecurring,
                .PurchaseCard = vbIsPurchaseCard,
                .MarketType = CBstrArg(bstrMarketType),
                .ExpDt = CBstrArg(bstrExpDt),
                .ReceiptNo = CBstrArg(bstrReceiptNo),
                .CustCode = CBstrArg(bstrCustCode),
                .AccNo = CBstrArg(bstrAccNo)};
  // The builder captures by reference and is called inside RunCredit, after ConvertTexts has run
  // on the same `a`. That is why a.AccNo.Text() and its like can be used directly, while texts
  // outside TCreditArgs go through Converted.
  return RunCredit(
      method, engine, a, vbIsOverride, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3,
      [&](bool override) {
        // Keyed or swiped, only TRUE makes the card present.
        return TCaptureTranReq<Kind>(
            override, Converted(bstrRoutData), a.IsKeyed(), IsTrue(vbCCPresent), IsTrue(vbIsRecurring),
            IsTrue(vbIsPurchaseCard), IsTrue(vbIsContactless), Converted(bstrOrgAppCode), a.ReceiptNo.Text(),
            Converted(bstrAVSResultCode), Converted(bstrAuthCharIndicator), Converted(bstrTransOrTraceId),
            Converted(bstrValidationCode), Converted(bstrAuthSource), Converted(bstrResponseCode),
            Converted(bstrTrackData), lTransAmt, lOrgAuthAmt, lAmount2, a.CustCode.Text(), a.AccNo.Text(),
            a.ExpDt.Text(), Converted(bstrCVV2Result), Converted(bstrShiftId), Converted(bstrClerkId),
            Converted(bstrMerchantID), Converted(bstrBankID), a.MarketType.Text(), IsTrue(vbIsOffline),
            Converted(bstrPOSEntryMode), Converted(bstrAcquirerRefData), Converted(bstrMarketData),
            Converted(bstrMerchantType));
      },
      appCode);
}

}  // namespace

// Sends a return, passing the earlier transaction's item number, date and time on as given. Of
// these only the item number is checked, for its size. The refunded sale's mark is taken as the
// first step, so it is taken even when a rule then refuses the return.
HRESULT CRetail::CCReturnReq(ComBool vbKeyed, ComBool vbIsPurchaseCard, ComBool vbIsOverride, ComBool vbIsContactless,
                             ComLong lTransAmt, ComLong lAmount2, ComText bstrTrackData, ComText bstrAccNo,
                             ComText bstrExpDt, ComText bstrCustCode, ComText bstrBatchNo, ComLong lItemNo,
                             ComLong lOrgDate, ComLong lOrgTime, ComText bstrRoutData, ComText bstrShiftId,
                             ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType,
                             ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
                             ComTextRef pvarAppCode) {
  // Taken before the frame, which drops any mark its call did not take.
  const std::string refunds = TakeRefundedSale();
  // CCPresent, Recurring and ReceiptNo keep their defaults because the method has no such
  // arguments. A rule that reads them, such as kSwipedNotPresent, would refuse every swiped return
  // if it were added to kReturnRules.
  TCreditArgs a{.Keyed = vbKeyed,
                .PurchaseCard = vbIsPurchaseCard,
                .ItemNo = lItemNo,
                .MarketType = CBstrArg(bstrMarketType),
                .ExpDt = CBstrArg(bstrExpDt),
                .CustCode = CBstrArg(bstrCustCode),
                .AccNo = CBstrArg(bstrAccNo)};
  return RunCredit(
      kReturn, engine_, a, vbIsOverride, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3,
      [&](bool override) {
        // The constructor takes its values by position, and the amounts, item number, date and
        // time are all ComLong. Two of them swapped would still compile, so check the order
        // against the constructor when editing.
        CCRetTranReq request(override, Converted(bstrRoutData), a.IsKeyed(), IsTrue(vbIsPurchaseCard),
                             IsTrue(vbIsContactless), Converted(bstrTrackData), lTransAmt, lAmount2,
                             a.CustCode.Text(), a.AccNo.Text(), a.ExpDt.Text(), Converted(bstrBatchNo), lItemNo,
                             lOrgDate, lOrgTime, Converted(bstrShiftId), Converted(bstrClerkId),
                             Converted(bstrMerchantID), Converted(bstrBankID), a.MarketType.Text());
        // The mark is no constructor argument and is set afterwards, so the request is a named,
        // non-const object here, where the other builders return theirs directly. RunCredit
        // receives it complete and keeps it const.
        request.SetRefundedSale(refunds);
        return request;
      },
      pvarAppCode);
}

// Sends a force. The method adds nothing but its row: the checks, the conversion and the request
// are those of Capture, shared with CCPreAuthCompletion.
HRESULT CRetail::CCForceReq(ComBool vbKeyed, ComBool vbCCPresent, ComBool vbIsRecurring, ComBool vbIsPurchaseCard,
                            ComBool vbIsOverride, ComBool vbIsOffline, ComBool vbIsContactless, ComLong lTransAmt,
                            ComLong lOrgAuthAmt, ComText bstrOrgAppCode, ComLong lAmount2, ComText bstrAVSResultCode,
                            ComText bstrAuthCharIndicator, ComText bstrTransOrTraceId, ComText bstrValidationCode,
                            ComText bstrAuthSource, ComText bstrResponseCode, ComText bstrReceiptNo,
                            ComText bstrCustCode, ComText bstrTrackData, ComText bstrAccNo, ComText bstrExpDt,
                            ComText bstrCVV2Result, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
                            ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType,
                            ComText bstrPOSEntryMode, ComText bstrAcquirerRefData, ComText bstrMarketData,
                            ComText bstrMerchantType, ComText bstrUsrParam1, ComText bstrUsrParam2,
                            ComText bstrUsrParam3, ComTextRef pvarAppCode) {
  // The capture kind is deduced from the row, so kForce alone selects the request type, name and
  // descriptions. The seven flags in a row share one type, as do the long run of texts, and a
  // swapped pair would compile unnoticed.
  return Capture(kForce, engine_, vbKeyed, vbCCPresent, vbIsRecurring, vbIsPurchaseCard, vbIsOverride, vbIsOffline,
                 vbIsContactless, lTransAmt, lOrgAuthAmt, bstrOrgAppCode, lAmount2, bstrAVSResultCode,
                 bstrAuthCharIndicator, bstrTransOrTraceId, bstrValidationCode, bstrAuthSource, bstrResponseCode,
                 bstrReceiptNo, bstrCustCode, bstrTrackData, bstrAccNo, bstrExpDt, bstrCVV2Result, bstrRoutData,
                 bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrPOSEntryMode,
                 bstrAcquirerRefData, bstrMarketData, bstrMerchantType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3,
                 pvarAppCode);
}

// Sends the completion of a pre-authorisation. The original amount and approval code come from the
// caller and are passed on with no rule comparing them with lTransAmt.
HRESULT CRetail::CCPreAuthCompletion(
    ComBool vbKeyed, ComBool vbCCPresent, ComBool vbIsRecurring, ComBool vbIsPurchaseCard, ComBool vbIsOverride,
    ComBool vbIsOffline, ComBool vbIsContactless, ComLong lTransAmt, ComLong lOrgAuthAmt, ComText bstrOrgAppCode,
    ComLong lAmount2, ComText bstrAVSResultCode, ComText bstrAuthCharIndicator, ComText bstrTransOrTraceId,
    ComText bstrValidationCode, ComText bstrAuthSource, ComText bstrResponseCode, ComText bstrReceiptNo,
    ComText bstrCustCode, ComText bstrTrackData, ComText bstrAccNo, ComText bstrExpDt, ComText bstrCVV2Result,
    ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID,
    ComText bstrMarketType, ComText bstrPOSEntryMode, ComText bstrAcquirerRefData, ComText bstrMarketData,
    ComText bstrMerchantType, ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
    ComTextRef pvarAppCode) {
  // The arguments stand in the same order as in CCForceReq, and kCompletion makes the whole
  // difference. An argument added to Capture has to be added to both calls.
  return Capture(kCompletion, engine_, vbKeyed, vbCCPresent, vbIsRecurring, vbIsPurchaseCard, vbIsOverride, vbIsOffline,
                 vbIsContactless, lTransAmt, lOrgAuthAmt, bstrOrgAppCode, lAmount2, bstrAVSResultCode,
                 bstrAuthCharIndicator, bstrTransOrTraceId, bstrValidationCode, bstrAuthSource, bstrResponseCode,
                 bstrReceiptNo, bstrCustCode, bstrTrackData, bstrAccNo, bstrExpDt, bstrCVV2Result, bstrRoutData,
                 bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrPOSEntryMode,
                 bstrAcquirerRefData, bstrMarketData, bstrMerchantType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3,
                 pvarAppCode);
}

// Sends a void naming the earlier transaction by its item number, with the account, expiry and
// amount as the caller gives them.
HRESULT CRetail::CCVoidReq(ComText bstrAccNo, ComText bstrExpDt, ComLong lTransAmt, ComLong lItemNo,
                           ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
                           ComText bstrBankID, ComText bstrMarketType, ComText bstrPOSEntryMode, ComText bstrUsrParam1,
                           ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarAppCode) {
  // Keyed stays 0, which would read as swiped, but the void's one rule does not look at it.
  TCreditArgs a{.ItemNo = lItemNo,
                .MarketType = CBstrArg(bstrMarketType),
                .ExpDt = CBstrArg(bstrExpDt),
                .AccNo = CBstrArg(bstrAccNo)};
  // The 0 stands for the missing override argument, and the builder ignores its own flag because
  // the void's request has no place for one.
  return RunCredit(
      kVoid, engine_, a, 0, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3,
      [&](bool) {
        return CCVoidTranReq(Converted(bstrRoutData), lTransAmt, a.AccNo.Text(), a.ExpDt.Text(), lItemNo,
                             Converted(bstrShiftId), Converted(bstrClerkId), Converted(bstrMerchantID),
                             Converted(bstrBankID), a.MarketType.Text(), Converted(bstrPOSEntryMode));
      },
      pvarAppCode);
}

// Sends an adjustment with both amounts and the item number of the transaction it changes. There
// is no way to ask for an override: the method has no such argument and its row has no override
// text.
HRESULT CRetail::CCAdjustmentReq(ComBool vbIsPurchaseCard, ComText bstrAccNo, ComText bstrExpDt, ComLong lTransAmt,
                                 ComLong lItemNo, ComLong lAmount2, ComText bstrRoutData, ComText bstrShiftId,
                                 ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID,
                                 ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
                                 ComText bstrUsrParam3, ComTextRef pvarAppCode) {
  // No customer code is asked of a purchase card here: the method has none.
  TCreditArgs a{.PurchaseCard = vbIsPurchaseCard,
                .ItemNo = lItemNo,
                .MarketType = CBstrArg(bstrMarketType),
                .ExpDt = CBstrArg(bstrExpDt),
                .AccNo = CBstrArg(bstrAccNo)};
  return RunCredit(
      kAdjustment, engine_, a, 0, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3,
      [&](bool) {
        // The purchase card flag still goes to the host although no rule reads it here, and it
        // counts only as TRUE.
        return CCAdjTranReq(IsTrue(vbIsPurchaseCard), Converted(bstrRoutData), lTransAmt, lAmount2, a.AccNo.Text(),
                            a.ExpDt.Text(), lItemNo, Converted(bstrShiftId), Converted(bstrClerkId),
                            Converted(bstrMerchantID), Converted(bstrBankID), a.MarketType.Text());
      },
      pvarAppCode);
}

}  // namespace quorlen
