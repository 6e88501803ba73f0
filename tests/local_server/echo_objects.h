/*
 * Lets a caller of the retail, stored-value and general interfaces see whether its arguments and
 * results cross a call intact. Every method of the four classes is a single call to Echo, which
 * gets the method's own name, its inputs as texts in the order of the signature, and the addresses
 * of its results. Numbers and booleans pass through Num first, since Echo takes its inputs as text
 * alone. The classes have no fields, so an answer depends only on the arguments of that call and
 * on what the results held before it, and the methods can be called in any order.
 */
#pragma once
// Implementations of the local servers' interfaces that answer every call with
// what they received: each text result becomes "[<its value before>]<method>(
// <inputs joined by ','>)" and each boolean result true. An input text "FAIL"
// makes the call fail with 0x80040030 and the text "Server Not Running" after
// spoiling its results, so a test can see that a failed call leaves the
// caller's values alone. An input "SILENT" fails with 0x80040015 and no error
// information at all.
#include <initializer_list>
#include <string>

#include "common/com/com_igeneral.h"
#include "common/com/com_iretail.h"
#include "common/com/com_istorevalue.h"

namespace quorlen::testing {

// Bit 31 is set, which COM reads as a failure. The code differs from kSilentFailure, so a caller
// can tell from the number alone which of the two trigger texts was met.
inline constexpr HRESULT kEchoFailure = MakeHResult(0x80040030);
// Belongs to kEchoFailure alone: Echo hands it to SetThreadErrorInfo just before it returns that
// code, on the thread that runs the call.
inline constexpr const char* kEchoFailureText = "Server Not Running";
// Echo returns this before it writes any result, so the results still hold what they came in with.
// After kEchoFailure, by contrast, the texts read "spoiled" and the flags hold 7.
inline constexpr HRESULT kSilentFailure = MakeHResult(0x80040015);

// Plain decimal, with a minus sign where needed and no padding: 1250 gives "1250" and -1 gives
// "-1". Booleans go through it too and so appear in an echo as numbers, not as words.
std::string Num(std::int32_t value);
// The first argument is what the result held when the call came in, so an echo also shows whether
// that value was carried in. EchoText("old", "M", {"a", "5"}) gives "[old]M(a,5)". With no inputs
// the parentheses stay: "[old]M()".
std::string EchoText(const std::string& before, const std::string& method,
                     std::initializer_list<std::string> inputs);
// Looks through all inputs before it decides anything, so the position of a trigger text does not
// matter. The trigger must be the whole input, in capitals: "FAIL" counts, "FAILED" and "fail" do
// not. Each text result is echoed with its own earlier value, read before it is overwritten. An
// empty list of texts or flags means there is nothing to fill. On success the thread's error
// information is left as it was.
HRESULT Echo(const char* method, std::initializer_list<std::string> inputs,
             std::initializer_list<std::string*> texts, std::initializer_list<std::int32_t*> flags);

// The three braced lists in each Echo call are the inputs, the text results and the boolean
// results, in that order. A parameter added to a method must also go into its input list, at the
// same place as in the signature; otherwise its value never shows in the echo, and a trigger text
// passed in it has no effect.
class TEchoRetail : public IRetail {
 public:
  // The six leading booleans share one type, so the compiler accepts two of them swapped. The echo
  // shows the swap, but only if the caller gives the two different values.
  HRESULT CCPurchaseReq(
      ComBool vbKeyed, ComBool vbCCPresent, ComBool vbIsRecurring, ComBool vbIsPurchaseCard,
      ComBool vbIsOverride, ComBool vbIsContactless, ComLong lTransAmt, ComLong lAmount2,
      ComText bstrZipCode, ComText bstrAddress, ComText bstrReceiptNo, ComText bstrCustCode,
      ComText bstrTrackData, ComText bstrAccNo, ComText bstrExpDt, ComText bstrCVV2Presence,
      ComText bstrCVV2Value, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
      ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
      ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarAppCode) override {
    // The first eight arguments need Num because a number does not convert to std::string by
    // itself. The other eighteen are texts and go in unchanged, so an empty one leaves two commas
    // side by side and the later ones keep their places.
    return Echo("CCPurchaseReq", {Num(vbKeyed), Num(vbCCPresent), Num(vbIsRecurring), Num(vbIsPurchaseCard), Num(vbIsOverride), Num(vbIsContactless), Num(lTransAmt), Num(lAmount2), bstrZipCode, bstrAddress, bstrReceiptNo, bstrCustCode, bstrTrackData, bstrAccNo, bstrExpDt, bstrCVV2Presence, bstrCVV2Value, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarAppCode}, {});
  }
  // Nine numbers come first, all of type ComLong. With 1 to 9 passed in and "old" in pvarCtrlNo,
  // the echo starts "[old]BalanceReq(1,2,3,4,5,6,7,8,9," and a pair passed in the wrong order
  // stands out at once.
  HRESULT BalanceReq(
      ComLong lNoCrPur, ComLong lCrPurAmt, ComLong lNoCrRet, ComLong lCrRetAmt, ComLong lNoDBPur,
      ComLong lDBPurAmt, ComLong lNoofDBRet, ComLong lDBRetAmt, ComLong lNoofItems,
      ComText bstrBatchNo, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
      ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
      ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarCtrlNo) override {
    return Echo("BalanceReq", {Num(lNoCrPur), Num(lCrPurAmt), Num(lNoCrRet), Num(lCrRetAmt), Num(lNoDBPur), Num(lDBPurAmt), Num(lNoofDBRet), Num(lDBRetAmt), Num(lNoofItems), bstrBatchNo, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarCtrlNo}, {});
  }
  // The original date and time are numbers here, while DBReturn takes its dates and times as
  // texts. A number is echoed without leading zeros, so an lOrgTime of 930 reads "930" and never
  // "0930".
  HRESULT CCReturnReq(
      ComBool vbKeyed, ComBool vbIsPurchaseCard, ComBool vbIsOverride, ComBool vbIsContactless,
      ComLong lTransAmt, ComLong lAmount2, ComText bstrTrackData, ComText bstrAccNo, ComText bstrExpDt,
      ComText bstrCustCode, ComText bstrBatchNo, ComLong lItemNo, ComLong lOrgDate, ComLong lOrgTime,
      ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
      ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarAppCode) override {
    // Three more numbers, lItemNo, lOrgDate and lOrgTime, stand between the texts. They keep their
    // places after bstrBatchNo, since the list follows the signature and is not grouped by type.
    return Echo("CCReturnReq", {Num(vbKeyed), Num(vbIsPurchaseCard), Num(vbIsOverride), Num(vbIsContactless), Num(lTransAmt), Num(lAmount2), bstrTrackData, bstrAccNo, bstrExpDt, bstrCustCode, bstrBatchNo, Num(lItemNo), Num(lOrgDate), Num(lOrgTime), bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarAppCode}, {});
  }
  // The longest signature of this class, with thirty-six inputs, the same in type and order as
  // those of CCPreAuthCompletion. A change to the parameters of one is a reason to look at the
  // other.
  HRESULT CCForceReq(
      ComBool vbKeyed, ComBool vbCCPresent, ComBool vbIsRecurring, ComBool vbIsPurchaseCard,
      ComBool vbIsOverride, ComBool vbIsOffline, ComBool vbIsContactless, ComLong lTransAmt,
      ComLong lOrgAuthAmt, ComText bstrOrgAppCode, ComLong lAmount2, ComText bstrAVSResultCode,
      ComText bstrAuthCharIndicator, ComText bstrTransOrTraceId, ComText bstrValidationCode,
      ComText bstrAuthSource, ComText bstrResponseCode, ComText bstrReceiptNo, ComText bstrCustCode,
      ComText bstrTrackData, ComText bstrAccNo, ComText bstrExpDt, ComText bstrCVV2Result,
      ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
      ComText bstrBankID, ComText bstrMarketType, ComText bstrPOSEntryMode,
      ComText bstrAcquirerRefData, ComText bstrMarketData, ComText bstrMerchantType,
      ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarAppCode) override {
    // bstrOrgAppCode sits between two numbers, lOrgAuthAmt and lAmount2. For amounts 100, 200 and
    // 300 and the code "A1" this part of the echo reads "100,200,A1,300".
    return Echo("CCForceReq", {Num(vbKeyed), Num(vbCCPresent), Num(vbIsRecurring), Num(vbIsPurchaseCard), Num(vbIsOverride), Num(vbIsOffline), Num(vbIsContactless), Num(lTransAmt), Num(lOrgAuthAmt), bstrOrgAppCode, Num(lAmount2), bstrAVSResultCode, bstrAuthCharIndicator, bstrTransOrTraceId, bstrValidationCode, bstrAuthSource, bstrResponseCode, bstrReceiptNo, bstrCustCode, bstrTrackData, bstrAccNo, bstrExpDt, bstrCVV2Result, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrPOSEntryMode, bstrAcquirerRefData, bstrMarketData, bstrMerchantType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarAppCode}, {});
  }
  // Has no booleans: the only numbers are the neighbours lTransAmt and lItemNo, which the compiler
  // would let a caller swap. An amount of 500 for item 12 is echoed as "500,12" after the first
  // two texts.
  HRESULT CCVoidReq(
      ComText bstrAccNo, ComText bstrExpDt, ComLong lTransAmt, ComLong lItemNo, ComText bstrRoutData,
      ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID,
      ComText bstrMarketType, ComText bstrPOSEntryMode, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarAppCode) override {
    return Echo("CCVoidReq", {bstrAccNo, bstrExpDt, Num(lTransAmt), Num(lItemNo), bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrPOSEntryMode, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarAppCode}, {});
  }
  // lAmount2 comes after lItemNo here, whereas CCPurchaseReq and CCReturnReq have it directly
  // after lTransAmt. Argument lists copied from one of those methods would therefore put the wrong
  // number in the item's place.
  HRESULT CCAdjustmentReq(
      ComBool vbIsPurchaseCard, ComText bstrAccNo, ComText bstrExpDt, ComLong lTransAmt,
      ComLong lItemNo, ComLong lAmount2, ComText bstrRoutData, ComText bstrShiftId,
      ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType,
      ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarAppCode) override {
    return Echo("CCAdjustmentReq", {Num(vbIsPurchaseCard), bstrAccNo, bstrExpDt, Num(lTransAmt), Num(lItemNo), Num(lAmount2), bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarAppCode}, {});
  }
  // The first method here with a boolean result beside its text result. On success bstrFailReason
  // holds the echo, although its name speaks of a failure, and pbSuccess is kComTrue.
  HRESULT SingleItemReviewReq(
      ComLong lItemNo, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
      ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
      ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef bstrFailReason, ComBoolRef pbSuccess) override {
    // The flag goes in the last list, by address, so that Echo can write it. With "FAIL" in any of
    // the nine texts it becomes 7 and the text "spoiled"; with "SILENT" both stay as they were.
    return Echo("SingleItemReviewReq", {Num(lItemNo), bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&bstrFailReason}, {&pbSuccess});
  }
  // Takes the same inputs and results as SingleItemReviewReq. Only the method name in the echo
  // tells the two apart, so it shows when a call was dispatched to the wrong one.
  HRESULT ThruItemReviewReq(
      ComLong lItemNo, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
      ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
      ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef bstrFailReason, ComBoolRef pbSuccess) override {
    return Echo("ThruItemReviewReq", {Num(lItemNo), bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&bstrFailReason}, {&pbSuccess});
  }
  // Like the item reviews but without the leading item number, which leaves nine texts.
  // ForceBalReq, ClearHostReq and TotalsReviewReq take exactly the same parameters, so the name in
  // the echo is what separates the four.
  HRESULT LastItemReviewReq(
      ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
      ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef bstrFailReason, ComBoolRef pbSuccess) override {
    return Echo("LastItemReviewReq", {bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&bstrFailReason}, {&pbSuccess});
  }
  // With identical signatures a call meant for a neighbouring method would still run and return
  // S_OK. The text "ForceBalReq" in the result is what shows that this method was reached.
  HRESULT ForceBalReq(
      ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
      ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef bstrFailReason, ComBoolRef pbSuccess) override {
    return Echo("ForceBalReq", {bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&bstrFailReason}, {&pbSuccess});
  }
  HRESULT ClearHostReq(
      ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
      ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef bstrFailReason, ComBoolRef pbSuccess) override {
    // Nothing is cleared here: the call only echoes. With "old" in bstrFailReason and nine empty
    // inputs the result is "[old]ClearHostReq(,,,,,,,,)", eight commas for nine places.
    return Echo("ClearHostReq", {bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&bstrFailReason}, {&pbSuccess});
  }
  // The last of the methods with a boolean result. Those further down pass an empty flag list, so
  // Echo's flag loop has nothing to do for them.
  HRESULT TotalsReviewReq(
      ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
      ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef bstrFailReason, ComBoolRef pbSuccess) override {
    return Echo("TotalsReviewReq", {bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&bstrFailReason}, {&pbSuccess});
  }
  // Numbers and texts alternate in pairs here: two numbers, two texts, two numbers, then texts to
  // the end. With 1, 250, "C", "D", 6 and 0 the inputs begin "1,250,C,D,6,0".
  HRESULT CHVerificationReq(
      ComLong nChType, ComLong lTransAmt, ComText bstrCustId, ComText bstrDate, ComLong lStCode,
      ComLong nPerOrBus, ComText bstrCheckNo, ComText bstrAddCustId, ComText bstrRoutData,
      ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID,
      ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
      ComTextRef pvarAppCode) override {
    return Echo("CHVerificationReq", {Num(nChType), Num(lTransAmt), bstrCustId, bstrDate, Num(lStCode), Num(nPerOrBus), bstrCheckNo, bstrAddCustId, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarAppCode}, {});
  }
  // Date and time are texts and are echoed exactly as received, leading zeros included: "0930"
  // stays "0930". Only the override flag and the two amounts go through Num.
  HRESULT DBPurchase(
      ComBool vbIsOverride, ComText bstrTrackData, ComText bstrPINBlock, ComText bstrKeySerialNo,
      ComLong lTransAmt, ComLong lCashBackAmt, ComText bstrDate, ComText bstrTime,
      ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
      ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarActionCode) override {
    // The PIN block and key serial number are treated like any other text. They are copied into
    // the echo unchanged, so whatever a caller passes there can be read in pvarActionCode
    // afterwards.
    return Echo("DBPurchase", {Num(vbIsOverride), bstrTrackData, bstrPINBlock, bstrKeySerialNo, Num(lTransAmt), Num(lCashBackAmt), bstrDate, bstrTime, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarActionCode}, {});
  }
  // Four date and time texts follow one another, first the original pair and then the current
  // pair. They share one type, so only distinct values make an exchange of the pairs visible in
  // the echo.
  HRESULT DBReturn(
      ComBool vbIsOverride, ComText bstrTrackData, ComText bstrPINBlock, ComText bstrKeySerialNo,
      ComLong lTransAmt, ComText bstrBatchNo, ComLong lItemNo, ComText bstrReferenceNo,
      ComText bstrTraceNo, ComText bstrOrgDate, ComText bstrOrgTime, ComText bstrCurrDate,
      ComText bstrCurrTime, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
      ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
      ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarActionCode) override {
    return Echo("DBReturn", {Num(vbIsOverride), bstrTrackData, bstrPINBlock, bstrKeySerialNo, Num(lTransAmt), bstrBatchNo, Num(lItemNo), bstrReferenceNo, bstrTraceNo, bstrOrgDate, bstrOrgTime, bstrCurrDate, bstrCurrTime, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarActionCode}, {});
  }
  // lTranTypeToReverse is not interpreted: any number is accepted and echoed, and it does not
  // choose between cases. The same holds for it in CCParReversalReq.
  HRESULT DBReversal(
      ComLong lTranTypeToReverse, ComText bstrAccNo, ComText bstrReasonCode, ComLong lTransAmt,
      ComLong lCashBackAmt, ComText bstrDate, ComText bstrTime, ComText bstrRoutData,
      ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID,
      ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
      ComTextRef pvarActionCode) override {
    return Echo("DBReversal", {Num(lTranTypeToReverse), bstrAccNo, bstrReasonCode, Num(lTransAmt), Num(lCashBackAmt), bstrDate, bstrTime, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarActionCode}, {});
  }
  // The four booleans stand in the middle of the list, after bstrOrgAcquirerRefData, and not at
  // the front as in the other card methods that take several. They describe the original
  // transaction, going by their names, and are echoed as numbers.
  HRESULT CCParReversalReq(
      ComLong lTranTypeToReverse, ComText bstrAccNo, ComText bstrExpDt, ComLong lNewAdjAmt,
      ComLong lOrgAuthAmt, ComText bstrOrgAppCode, ComText bstrOrgAuthCharIndicator,
      ComText bstrOrgTransId, ComText bstrOrgAcquirerRefData, ComBool vbIsOrgTransKeyed,
      ComBool vbIsOrgTransCCPresent, ComBool vbIsOrgTransRecurring, ComBool vbIsOrgTransPurCard,
      ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
      ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarActionCode) override {
    // The result parameter is called pvarActionCode here and pvarAppCode in the other CC methods
    // with a single result. Echo sees only its address, so the name makes no difference to the
    // answer.
    return Echo("CCParReversalReq", {Num(lTranTypeToReverse), bstrAccNo, bstrExpDt, Num(lNewAdjAmt), Num(lOrgAuthAmt), bstrOrgAppCode, bstrOrgAuthCharIndicator, bstrOrgTransId, bstrOrgAcquirerRefData, Num(vbIsOrgTransKeyed), Num(vbIsOrgTransCCPresent), Num(vbIsOrgTransRecurring), Num(vbIsOrgTransPurCard), bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarActionCode}, {});
  }
  // Takes five leading booleans, where CCPurchaseReq has six: there is no vbIsOverride, and no
  // lAmount2 after the amount either. Everything after lTransAmt therefore stands two places
  // earlier than a list copied from CCPurchaseReq would suggest, and the receipt number and
  // customer code are missing further on.
  HRESULT CCPreAuthReq(
      ComBool vbKeyed, ComBool vbCCPresent, ComBool vbIsRecurring, ComBool vbIsPurchaseCard,
      ComBool vbIsContactless, ComLong lTransAmt, ComText bstrZipCode, ComText bstrAddress,
      ComText bstrTrackData, ComText bstrAccNo, ComText bstrExpDt, ComText bstrCVV2Presence,
      ComText bstrCVV2Value, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
      ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
      ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarAppCode) override {
    return Echo("CCPreAuthReq", {Num(vbKeyed), Num(vbCCPresent), Num(vbIsRecurring), Num(vbIsPurchaseCard), Num(vbIsContactless), Num(lTransAmt), bstrZipCode, bstrAddress, bstrTrackData, bstrAccNo, bstrExpDt, bstrCVV2Presence, bstrCVV2Value, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarAppCode}, {});
  }
  // Its inputs match those of CCForceReq one for one, and with equal arguments the two echoes
  // differ in the method name alone. A mix-up of the two methods is visible there and nowhere
  // else.
  HRESULT CCPreAuthCompletion(
      ComBool vbKeyed, ComBool vbCCPresent, ComBool vbIsRecurring, ComBool vbIsPurchaseCard,
      ComBool vbIsOverride, ComBool vbIsOffline, ComBool vbIsContactless, ComLong lTransAmt,
      ComLong lOrgAuthAmt, ComText bstrOrgAppCode, ComLong lAmount2, ComText bstrAVSResultCode,
      ComText bstrAuthCharIndicator, ComText bstrTransOrTraceId, ComText bstrValidationCode,
      ComText bstrAuthSource, ComText bstrResponseCode, ComText bstrReceiptNo, ComText bstrCustCode,
      ComText bstrTrackData, ComText bstrAccNo, ComText bstrExpDt, ComText bstrCVV2Result,
      ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
      ComText bstrBankID, ComText bstrMarketType, ComText bstrPOSEntryMode,
      ComText bstrAcquirerRefData, ComText bstrMarketData, ComText bstrMerchantType,
      ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarAppCode) override {
    return Echo("CCPreAuthCompletion", {Num(vbKeyed), Num(vbCCPresent), Num(vbIsRecurring), Num(vbIsPurchaseCard), Num(vbIsOverride), Num(vbIsOffline), Num(vbIsContactless), Num(lTransAmt), Num(lOrgAuthAmt), bstrOrgAppCode, Num(lAmount2), bstrAVSResultCode, bstrAuthCharIndicator, bstrTransOrTraceId, bstrValidationCode, bstrAuthSource, bstrResponseCode, bstrReceiptNo, bstrCustCode, bstrTrackData, bstrAccNo, bstrExpDt, bstrCVV2Result, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrPOSEntryMode, bstrAcquirerRefData, bstrMarketData, bstrMerchantType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarAppCode}, {});
  }
  // Amounts are texts in the ECheck methods, not ComLong as elsewhere in this class, so "10.00" is
  // echoed as "10.00". Only Scanned is a number and needs Num.
  HRESULT ECheckVerification(
      ComText CheckType, ComBool Scanned, ComText MICR, ComText CheckNumber, ComText CheckAmount,
      ComText SaleAmount, ComText IDType, ComText ID, ComText State, ComText MID_Location,
      ComText UserParam1, ComText UserParam2, ComText UserParam3, ComTextRef pvarAppCode) override {
    return Echo("ECheckVerification", {CheckType, Num(Scanned), MICR, CheckNumber, CheckAmount, SaleAmount, IDType, ID, State, MID_Location, UserParam1, UserParam2, UserParam3}, {&pvarAppCode}, {});
  }
  // All seven inputs are texts, so any of them can carry a trigger. A "FAIL" in UserParam3 fails
  // the call just as one in MICR does.
  HRESULT ECheckVoid(
      ComText MICR, ComText CheckAmount, ComText SaleAmount, ComText MID_Location, ComText UserParam1,
      ComText UserParam2, ComText UserParam3, ComTextRef pvarAppCode) override {
    return Echo("ECheckVoid", {MICR, CheckAmount, SaleAmount, MID_Location, UserParam1, UserParam2, UserParam3}, {&pvarAppCode}, {});
  }
  // Adds IDType, ID and State to the inputs of ECheckVoid, placed before MID_Location. The first
  // three inputs and the last four are the same in both methods.
  HRESULT ECheckOverride(
      ComText MICR, ComText CheckAmount, ComText SaleAmount, ComText IDType, ComText ID, ComText State,
      ComText MID_Location, ComText UserParam1, ComText UserParam2, ComText UserParam3,
      ComTextRef pvarAppCode) override {
    return Echo("ECheckOverride", {MICR, CheckAmount, SaleAmount, IDType, ID, State, MID_Location, UserParam1, UserParam2, UserParam3}, {&pvarAppCode}, {});
  }
  // The counts are texts like the amounts, so nothing checks that they are numeric. "3", "30.00",
  // "0" and "" give inputs that begin "3,30.00,0,,".
  HRESULT ECheckDeposit(
      ComText Auth_Count, ComText Auth_Amount, ComText Void_Count, ComText Void_Amount,
      ComText MID_Location, ComText UserParam1, ComText UserParam2, ComText UserParam3,
      ComTextRef pvarAppCode) override {
    return Echo("ECheckDeposit", {Auth_Count, Auth_Amount, Void_Count, Void_Amount, MID_Location, UserParam1, UserParam2, UserParam3}, {&pvarAppCode}, {});
  }
};

// Every method has one text result, pvarResponseCode, and none has a boolean one. Calling twice
// with the same result variable nests the answers: the first text becomes the part in square
// brackets of the second, as in "[[]M(a)]M(a)". Clear the variable between calls where a flat text
// is expected.
class TEchoStoreValue : public IStoreValue {
 public:
  // Thirty inputs, of which only nType, the seventh, is a number. The misspelt bstrLaseName2 is
  // the second last name; parameter names never reach the echo, so the spelling has no effect on
  // results.
  HRESULT SVIssuanceReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPersonNo, ComLong nType, ComText bstrAccountNo,
      ComText bstrRegData, ComText bstrPurAmt, ComText bstrPrefixName, ComText bstrFirstName,
      ComText bstrMiddleName, ComText bstrLastName1, ComText bstrLaseName2, ComText bstrSuffixName,
      ComText bstrAddr1, ComText bstrAddr2, ComText bstrCity, ComText bstrState, ComText bstrZip,
      ComText bstrCountry, ComText bstrPhone1, ComText bstrPhone2, ComText bstrEmail,
      ComText bstrBirth, ComText bstrPrivacy, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarResponseCode) override {
    return Echo("SVIssuanceReq", {bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPersonNo, Num(nType), bstrAccountNo, bstrRegData, bstrPurAmt, bstrPrefixName, bstrFirstName, bstrMiddleName, bstrLastName1, bstrLaseName2, bstrSuffixName, bstrAddr1, bstrAddr2, bstrCity, bstrState, bstrZip, bstrCountry, bstrPhone1, bstrPhone2, bstrEmail, bstrBirth, bstrPrivacy, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarResponseCode}, {});
  }
  // Has the layout of SVIssuanceReq with three preference texts put in after bstrPrivacy, which
  // moves the three user parameters from places 28 to 30 to places 31 to 33.
  HRESULT SVActivationReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo,
      ComText bstrRegData, ComText bstrPurchAmt, ComText bstrPrefixName, ComText bstrFirstName,
      ComText bstrMiddleName, ComText bstrLastName1, ComText bstrLastName2, ComText bstrSuffixName,
      ComText bstrAdd1, ComText Add2, ComText bstrCity, ComText bstrState, ComText bstrZip,
      ComText bstrCountry, ComText bstrPhone1, ComText bstrPhone2, ComText bstrEmail,
      ComText bstrBirth, ComText bstrPrivacy, ComText bstrPreferenceCount, ComText bstrPreferenceType,
      ComText bstrPreference, ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
      ComTextRef pvarResponseCode) override {
    // bstrPreferenceCount is a text although its name suggests a number, so it goes in without Num
    // and reaches the echo as it was typed, "02" staying "02".
    return Echo("SVActivationReq", {bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, Num(lType), bstrAccntNo, bstrRegData, bstrPurchAmt, bstrPrefixName, bstrFirstName, bstrMiddleName, bstrLastName1, bstrLastName2, bstrSuffixName, bstrAdd1, Add2, bstrCity, bstrState, bstrZip, bstrCountry, bstrPhone1, bstrPhone2, bstrEmail, bstrBirth, bstrPrivacy, bstrPreferenceCount, bstrPreferenceType, bstrPreference, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarResponseCode}, {});
  }
  // Ten inputs that SVBalInquiryReq, SVAdjustmentReq and the two account methods also begin with,
  // then the three user parameters. A slip in these first ten places is easily copied from one
  // method to the next.
  HRESULT SVRedemptionReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo,
      ComText bstrRegData, ComText bstrPurchAmt, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarResponseCode) override {
    return Echo("SVRedemptionReq", {bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, Num(lType), bstrAccntNo, bstrRegData, bstrPurchAmt, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarResponseCode}, {});
  }
  // Same thirteen inputs as SVRedemptionReq. An inquiry dispatched as a redemption would still
  // succeed, and only the name in the echo would show it.
  HRESULT SVBalInquiryReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo,
      ComText bstrRegData, ComText bstrPurchAmt, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarResponseCode) override {
    return Echo("SVBalInquiryReq", {bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, Num(lType), bstrAccntNo, bstrRegData, bstrPurchAmt, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarResponseCode}, {});
  }
  // Leaves out bstrPurchAmt: after bstrRegData come the three texts that name the previous batch
  // and transaction. Place ten is thus a batch number here and an amount in SVRedemptionReq.
  HRESULT SVTranVoid(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo,
      ComText bstrRegData, ComText bstrPrevBatchNo, ComText bstrPrevBatchRefNo,
      ComText bstrPrevTransID, ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
      ComTextRef pvarResponseCode) override {
    return Echo("SVTranVoid", {bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, Num(lType), bstrAccntNo, bstrRegData, bstrPrevBatchNo, bstrPrevBatchRefNo, bstrPrevTransID, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarResponseCode}, {});
  }
  // Has the same thirty places as SVIssuanceReq under partly different names, such as szFirstName
  // for bstrFirstName. The prefixes do not mark different types: all of these are ComText.
  HRESULT SVMercRetIssuanceReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo,
      ComText bstrRegData, ComText bstrPurchAmt, ComText bstrPrefixName, ComText szFirstName,
      ComText szMiddleName, ComText bstrLastName1, ComText bstrLastName2, ComText szSuffixName,
      ComText bstrAdd1, ComText Add2, ComText bstrCity, ComText bstrState, ComText bstrZip,
      ComText bstrCountry, ComText bstrPhone1, ComText bstrPhone2, ComText bstrEmail,
      ComText bstrBirth, ComText bstrPrivacy, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarResponseCode) override {
    return Echo("SVMercRetIssuanceReq", {bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, Num(lType), bstrAccntNo, bstrRegData, bstrPurchAmt, bstrPrefixName, szFirstName, szMiddleName, bstrLastName1, bstrLastName2, szSuffixName, bstrAdd1, Add2, bstrCity, bstrState, bstrZip, bstrCountry, bstrPhone1, bstrPhone2, bstrEmail, bstrBirth, bstrPrivacy, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarResponseCode}, {});
  }
  // Two parameters have nearly the same name: bstrAccntNo is the eighth input and bstrAccountNo
  // the twelfth. Both are texts, so give them different values to see in the echo that each
  // reached its own place.
  HRESULT SVAccountReplaceReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo,
      ComText bstrRegData, ComText bstrPurchAmt, ComText bstrInputType, ComText bstrAccountNo,
      ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarResponseCode) override {
    return Echo("SVAccountReplaceReq", {bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, Num(lType), bstrAccntNo, bstrRegData, bstrPurchAmt, bstrInputType, bstrAccountNo, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarResponseCode}, {});
  }
  // Shares its whole parameter list with SVAccountReplaceReq, including the two account numbers at
  // places eight and twelve. The method name in the echo tells the calls apart.
  HRESULT SVAccountCombinationReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo,
      ComText bstrRegData, ComText bstrPurchAmt, ComText bstrInputType, ComText bstrAccountNo,
      ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarResponseCode) override {
    return Echo("SVAccountCombinationReq", {bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, Num(lType), bstrAccntNo, bstrRegData, bstrPurchAmt, bstrInputType, bstrAccountNo, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarResponseCode}, {});
  }
  // The only method of this class without a number among its inputs: no type follows the sales
  // person, and totals and counts are texts. bstrTotalAcc takes the seventh place, which is the
  // type in the other methods.
  HRESULT SVBatchCloseOutReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComText bstrTotalAcc, ComText bstrTotalRejested,
      ComText bstrSummaryCount, ComText bstrPacketType, ComText bstrPacketCount,
      ComText bstrPacketTotAmt, ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
      ComTextRef pvarResponseCode) override {
    return Echo("SVBatchCloseOutReq", {bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, bstrTotalAcc, bstrTotalRejested, bstrSummaryCount, bstrPacketType, bstrPacketCount, bstrPacketTotAmt, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarResponseCode}, {});
  }
  // The adjusted amount and the method of adjustment follow bstrPurchAmt. Both are texts and only
  // echoed; no amount is worked out from them.
  HRESULT SVAdjustmentReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo,
      ComText bstrRegData, ComText bstrPurchAmt, ComText bstrAdjustedAmount,
      ComText bstrAdjustmentMethod, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarResponseCode) override {
    return Echo("SVAdjustmentReq", {bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, Num(lType), bstrAccntNo, bstrRegData, bstrPurchAmt, bstrAdjustedAmount, bstrAdjustmentMethod, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarResponseCode}, {});
  }
  // Starts with the twenty-seven inputs of SVIssuanceReq up to bstrPrivacy, then adds six texts
  // for the multiple issue before the user parameters, thirty-six inputs in all.
  HRESULT SVMultIssuanceValueReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo,
      ComText bstrRegData, ComText bstrPurchAmt, ComText bstrPrefixName, ComText szFirstName,
      ComText szMiddleName, ComText bstrLastName1, ComText bstrLastName2, ComText szSuffixName,
      ComText bstrAdd1, ComText bstrAdd2, ComText bstrCity, ComText bstrState, ComText bstrZip,
      ComText bstrCountry, ComText bstrPhone1, ComText bstrPhone2, ComText bstrEmail,
      ComText bstrBirth, ComText bstrPrivacy, ComText bstrMultRange, ComText bstrMultCount,
      ComText bstrMultNumbAccount, ComText bstrMultValue, ComText bstrMultAccountNo,
      ComText bstrMultInputType, ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
      ComTextRef pvarResponseCode) override {
    // bstrMultAccountNo and bstrMultInputType come in the opposite order to the input type and
    // account number of SVAccountReplaceReq. The list must keep this order to match the signature.
    return Echo("SVMultIssuanceValueReq", {bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, Num(lType), bstrAccntNo, bstrRegData, bstrPurchAmt, bstrPrefixName, szFirstName, szMiddleName, bstrLastName1, bstrLastName2, szSuffixName, bstrAdd1, bstrAdd2, bstrCity, bstrState, bstrZip, bstrCountry, bstrPhone1, bstrPhone2, bstrEmail, bstrBirth, bstrPrivacy, bstrMultRange, bstrMultCount, bstrMultNumbAccount, bstrMultValue, bstrMultAccountNo, bstrMultInputType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3}, {&pvarResponseCode}, {});
  }
};

// Most methods here take no input, so no trigger text can reach Echo through them and they return
// S_OK on every call. To see a failure come back from this object, use SetRequestLine or
// SetRefundedSale, the two methods with an input.
class TEchoKdrGeneral : public kdrcom::IGeneral {
 public:
  // No server is started. With all three lists empty, Echo writes nothing and S_OK is the only
  // sign that the call arrived.
  HRESULT StartServer() override {
    return Echo("StartServer", {}, {}, {});
  }
  HRESULT StopServer() override {
    return Echo("StopServer", {}, {}, {});
  }
  HRESULT CreateTransHistory() override {
    return Echo("CreateTransHistory", {}, {}, {});
  }
  // Without inputs the echo ends in empty parentheses: a variable holding "old" comes back as
  // "[old]GetVersionInfo()". It shows that a result's earlier value travels in as well as the new
  // one out.
  HRESULT GetVersionInfo(ComTextRef pvarVersionInfo) override {
    return Echo("GetVersionInfo", {}, {&pvarVersionInfo}, {});
  }
  HRESULT ConfigureKdrCom() override {
    return Echo("ConfigureKdrCom", {}, {}, {});
  }
  HRESULT DropLine() override {
    return Echo("DropLine", {}, {}, {});
  }
  // Has an input but no result, so a successful call does not show which text arrived. Passing
  // "FAIL" or "SILENT" does: the matching failure code comes back only if the text got through
  // whole.
  HRESULT SetRequestLine(ComText bstrRequestLine) override {
    return Echo("SetRequestLine", {bstrRequestLine}, {}, {});
  }
  // Answers with an echo and not with a moment, "[]GetReversalAnswerMoment()" for an empty
  // variable. A caller that parses the result as a time cannot use this object.
  HRESULT GetReversalAnswerMoment(ComTextRef pvarMoment) override {
    return Echo("GetReversalAnswerMoment", {}, {&pvarMoment}, {});
  }
  // Does not remember the sale. Nothing passed here changes the answer of a later call, since the
  // object holds no state.
  HRESULT SetRefundedSale(ComText bstrSale) override {
    return Echo("SetRefundedSale", {bstrSale}, {}, {});
  }
};

// Implements the IGeneral of the fennickcom namespace, a separate type from kdrcom::IGeneral, so
// the two classes cannot replace each other even though several methods have the same name and
// echo the same text.
class TEchoFennickGeneral : public fennickcom::IGeneral {
 public:
  HRESULT StartServer() override {
    return Echo("StartServer", {}, {}, {});
  }
  HRESULT StopServer() override {
    return Echo("StopServer", {}, {}, {});
  }
  HRESULT CreateTransHistory() override {
    return Echo("CreateTransHistory", {}, {}, {});
  }
  // Answers under its own name, like ConfigureKdrCom in the other general object, but with no
  // result to fill that name is not visible to the caller.
  HRESULT ConfigureFZCom() override {
    return Echo("ConfigureFZCom", {}, {}, {});
  }
  // Gives exactly the same text as TEchoKdrGeneral for the same variable. The version text
  // therefore cannot tell which of the two general objects answered.
  HRESULT GetVersionInfo(ComTextRef pvarVersionInfo) override {
    return Echo("GetVersionInfo", {}, {&pvarVersionInfo}, {});
  }
  HRESULT DropLine() override {
    return Echo("DropLine", {}, {}, {});
  }
  // The one method of this class with an input, and so the only one that can be made to fail.
  // "FAIL" gives kEchoFailure with its error text and "SILENT" gives kSilentFailure; there is no
  // result to spoil in either case.
  HRESULT SetRequestLine(ComText bstrRequestLine) override {
    return Echo("SetRequestLine", {bstrRequestLine}, {}, {});
  }
};

}  // namespace quorlen::testing
