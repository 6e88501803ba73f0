// The pre-authorisation and the partial reversal. Both make their exchange
// once (a time-out is not tried again), have no answer check and leave the
// last-request copy alone; the reversal stores a row only for a reversed
// transaction of kind 0 and answers the host's action code, keeping the
// moment its answer came for the server (reversal_answer_moment.h).
#include "KDRCom/com/retail.h"
#include "KDRCom/com/retail_credit_rules.h"
#include "KDRCom/com/reversal_answer_moment.h"
#include "KDRCom/messages/credit_responses.h"
#include "linkservers/support/leading_integer.h"

namespace quorlen {

namespace {

constexpr HRESULT kCvv2MismatchResult = MakeHResult(0x80040304);

// The presence indicator's leading number, read as atoi reads it.
std::int32_t Cvv2Number(const TCreditArgs& a) { return LeadingIntegerOrZero(a.CVV2Presence.Text()); }

constexpr TCreditRule kPreAuthRules[] = {
    kSwipedNotPresent,
    kPresentECommerce,
    {nullptr, [](const TCreditArgs& a) { return !a.IsKeyed() && IsTrue(a.Recurring); }, MakeHResult(0x80040038)},
    kSwipedECommerce,
    kKeyedWithoutExpiry,
    // The ZIP code alone, though the e-commerce text speaks of a receipt too.
    {nullptr, [](const TCreditArgs& a) { return a.IsKeyed() && a.IsECommerce() && IsEmptyText(a.ZipCode); },
     MakeHResult(0x80040035)},
    {nullptr, [](const TCreditArgs& a) { return a.IsKeyed() && IsEmptyText(a.ZipCode); }, MakeHResult(0x80040032)},
    {nullptr, [](const TCreditArgs& a) { return IsEmptyText(a.CVV2Presence) && !IsEmptyText(a.CVV2Value); },
     kCvv2MismatchResult},
    {nullptr,
     [](const TCreditArgs& a) {
       const std::int32_t n = Cvv2Number(a);
       return !IsEmptyText(a.CVV2Presence) && n != 0 && n != 1 && n != 2 && n != 9;
     },
     MakeHResult(0x80040042)},
    // Only indicator 1 announces a value, and then one must be given.
    {nullptr, [](const TCreditArgs& a) { return (Cvv2Number(a) == 1) == IsEmptyText(a.CVV2Value); },
     kCvv2MismatchResult},
};

// Of the eight kinds of earlier transaction (not only the three its error
// text names), only kind 0 is tested for Visa and stored.
constexpr TCreditRule kReversalRules[] = {
    {nullptr, [](const TCreditArgs& a) { return a.TypeToReverse < 0 || a.TypeToReverse > 7; }, MakeHResult(0x80040203)},
};

// One exchange, no answer check, no last request.
constexpr TRetailCourse kOnce{.Validation = TValidation::None, .RetriesUnsent = false, .KeepsLastRequest = false};

}  // namespace

HRESULT CRetail::CCPreAuthReq(ComBool vbKeyed, ComBool vbCCPresent, ComBool vbIsRecurring, ComBool vbIsPurchaseCard,
                              ComBool vbIsContactless, ComLong lTransAmt, ComText bstrZipCode, ComText bstrAddress,
                              ComText bstrTrackData, ComText bstrAccNo, ComText bstrExpDt, ComText bstrCVV2Presence,
                              ComText bstrCVV2Value, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
                              ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
                              ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarAppCode) {
  CRetailFrame frame("CCPreAuthReq", engine_);
  return frame.Run([&] {
    TCreditArgs a{.Keyed = vbKeyed,
                  .CCPresent = vbCCPresent,
                  .Recurring = vbIsRecurring,
                  .MarketType = CBstrArg(bstrMarketType),
                  .ExpDt = CBstrArg(bstrExpDt),
                  .ZipCode = CBstrArg(bstrZipCode),
                  .CVV2Presence = CBstrArg(bstrCVV2Presence),
                  .CVV2Value = CBstrArg(bstrCVV2Value)};
    a.ConvertTexts();
    if (const HRESULT result = frame.Check<TCreditArgs>(kPreAuthRules, a); result != S_OK) return result;
    // A swiped card is present: the rules let no swiped call through without it.
    const bool cardPresent = a.IsKeyed() ? IsTrue(vbCCPresent) : true;
    const CCPreAuthTranReq request(
        Converted(bstrRoutData), a.IsKeyed(), cardPresent, IsTrue(vbIsRecurring), IsTrue(vbIsPurchaseCard),
        IsTrue(vbIsContactless), a.ZipCode.Text(), Converted(bstrAddress), Converted(bstrTrackData), lTransAmt,
        Converted(bstrAccNo), a.ExpDt.Text(), a.CVV2Presence.Text(), a.CVV2Value.Text(), Converted(bstrShiftId),
        Converted(bstrClerkId), Converted(bstrMerchantID), Converted(bstrBankID), a.MarketType.Text());
    const TUserTexts users(bstrUsrParam1, bstrUsrParam2, bstrUsrParam3);
    return frame.Transact<CCTranResp>(request, users.With("CC Pre-Auth"), kOnce, pvarAppCode, &CCTranResp::GetAppCode);
  });
}

HRESULT CRetail::CCParReversalReq(ComLong lTranTypeToReverse, ComText bstrAccNo, ComText bstrExpDt, ComLong lNewAdjAmt,
                                  ComLong lOrgAuthAmt, ComText bstrOrgAppCode, ComText bstrOrgAuthCharIndicator,
                                  ComText bstrOrgTransId, ComText bstrOrgAcquirerRefData, ComBool vbIsOrgTransKeyed,
                                  ComBool vbIsOrgTransCCPresent, ComBool vbIsOrgTransRecurring,
                                  ComBool vbIsOrgTransPurCard, ComText bstrRoutData, ComText bstrShiftId,
                                  ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID,
                                  ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
                                  ComText bstrUsrParam3, ComTextRef pvarActionCode) {
  CRetailFrame frame("CCParReversalReq", engine_);
  // Whatever comes of this call, the moment of the reversal before is no longer its.
  ForgetReversalAnswerMoment();
  return frame.Run([&] {
    TCreditArgs a{.TypeToReverse = lTranTypeToReverse,
                  .MarketType = CBstrArg(bstrMarketType),
                  .ExpDt = CBstrArg(bstrExpDt),
                  .AccNo = CBstrArg(bstrAccNo)};
    a.ConvertTexts();
    if (const HRESULT result = frame.Check<TCreditArgs>(kReversalRules, a); result != S_OK) return result;
    // No rule looks at the earlier transaction's flags; TRUE alone sets them.
    CCParRevTranReq request(lTranTypeToReverse, a.AccNo.Text(), a.ExpDt.Text(), lNewAdjAmt, lOrgAuthAmt,
                            Converted(bstrOrgAppCode), Converted(bstrOrgAuthCharIndicator), Converted(bstrOrgTransId),
                            Converted(bstrOrgAcquirerRefData), IsTrue(vbIsOrgTransKeyed), IsTrue(vbIsOrgTransCCPresent),
                            IsTrue(vbIsOrgTransRecurring), IsTrue(vbIsOrgTransPurCard), Converted(bstrRoutData),
                            Converted(bstrShiftId), Converted(bstrClerkId), Converted(bstrMerchantID),
                            Converted(bstrBankID), a.MarketType.Text());
    const bool storesRow = lTranTypeToReverse == 0;
    // An empty account is no Visa account: the request has no track to take one from.
    if (storesRow && !request.IsVisaCard()) return frame.Fail(MakeHResult(0x80040204));
    TRetailCourse course = kOnce;
    course.StoresRow = storesRow;
    // The action code goes through a wide buffer of five characters, its terminator included.
    course.AnswerWidth = 4;
    const TUserTexts users(bstrUsrParam1, bstrUsrParam2, bstrUsrParam3);
    const HRESULT result = frame.Transact<CCReversalResp>(request, users.With("CC Partial Reversal"), course,
                                                          pvarActionCode, &CCReversalResp::GetActionCode);
    if (result == S_OK) KeepReversalAnswerMoment(frame.AnswerCame());
    return result;
  });
}

}  // namespace quorlen
