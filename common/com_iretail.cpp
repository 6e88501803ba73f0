/*
 * Forwards the retail requests of IRetail to the object a proxy stands for. CreateRetailObject has
 * CreateComObject set up a TRetailProxy for a class id; after that each override hands its
 * arguments, in signature order, to Call with its own member pointer as template argument. The
 * method table pairs the same member pointers with text names, and ComMethodsOf gives it out by
 * interface type. Nothing is checked, converted or remembered in the overrides themselves, so
 * argument order is the main thing to keep right.
 */
#include "common/com_iretail.h"

#include "common/com_marshal.h"

namespace quorlen {

namespace {

// Twenty-three rows, in the same order as the overrides of TRetailProxy. A renamed method stops
// the member pointer from compiling, but the string beside it is plain text and has to be changed
// by hand. The names do not share one ending: DBPurchase and ECheckVoid, for instance, have no
// Req.
constexpr TComMethod kRetailMethods[] = {
    ComMethod<&IRetail::CCPurchaseReq>("CCPurchaseReq"),
    ComMethod<&IRetail::BalanceReq>("BalanceReq"),
    ComMethod<&IRetail::CCReturnReq>("CCReturnReq"),
    ComMethod<&IRetail::CCForceReq>("CCForceReq"),
    ComMethod<&IRetail::CCVoidReq>("CCVoidReq"),
    ComMethod<&IRetail::CCAdjustmentReq>("CCAdjustmentReq"),
    ComMethod<&IRetail::SingleItemReviewReq>("SingleItemReviewReq"),
    ComMethod<&IRetail::ThruItemReviewReq>("ThruItemReviewReq"),
    ComMethod<&IRetail::LastItemReviewReq>("LastItemReviewReq"),
    ComMethod<&IRetail::ForceBalReq>("ForceBalReq"),
    ComMethod<&IRetail::ClearHostReq>("ClearHostReq"),
    ComMethod<&IRetail::TotalsReviewReq>("TotalsReviewReq"),
    ComMethod<&IRetail::CHVerificationReq>("CHVerificationReq"),
    ComMethod<&IRetail::DBPurchase>("DBPurchase"),
    ComMethod<&IRetail::DBReturn>("DBReturn"),
    ComMethod<&IRetail::DBReversal>("DBReversal"),
    ComMethod<&IRetail::CCParReversalReq>("CCParReversalReq"),
    ComMethod<&IRetail::CCPreAuthReq>("CCPreAuthReq"),
    ComMethod<&IRetail::CCPreAuthCompletion>("CCPreAuthCompletion"),
    ComMethod<&IRetail::ECheckVerification>("ECheckVerification"),
    ComMethod<&IRetail::ECheckVoid>("ECheckVoid"),
    ComMethod<&IRetail::ECheckOverride>("ECheckOverride"),
    ComMethod<&IRetail::ECheckDeposit>("ECheckDeposit"),
};

// The override keyword turns a signature that differs from IRetail's into a compile error. The
// argument lists in the bodies have no such guard: two neighbours of the same type can be swapped
// and still compile, and each value then arrives in the other's place.
class TRetailProxy final : public TComProxy<IRetail> {
 public:
  using TComProxy::TComProxy;

  // Six flags, two amounts, eighteen texts and one text reference. The nine texts from
  // bstrRoutData to bstrUsrParam3 form a tail that many methods below repeat in this order.
  // CCForceReq, CCVoidReq and CCPreAuthCompletion put further texts inside it, and the ECheck
  // methods do not have it.
  HRESULT CCPurchaseReq(
      ComBool vbKeyed, ComBool vbCCPresent, ComBool vbIsRecurring, ComBool vbIsPurchaseCard,
      ComBool vbIsOverride, ComBool vbIsContactless, ComLong lTransAmt, ComLong lAmount2,
      ComText bstrZipCode, ComText bstrAddress, ComText bstrReceiptNo, ComText bstrCustCode,
      ComText bstrTrackData, ComText bstrAccNo, ComText bstrExpDt, ComText bstrCVV2Presence,
      ComText bstrCVV2Value, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
      ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
      ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarAppCode) override {
    return Call<&IRetail::CCPurchaseReq>(vbKeyed, vbCCPresent, vbIsRecurring, vbIsPurchaseCard, vbIsOverride, vbIsContactless, lTransAmt, lAmount2, bstrZipCode, bstrAddress, bstrReceiptNo, bstrCustCode, bstrTrackData, bstrAccNo, bstrExpDt, bstrCVV2Presence, bstrCVV2Value, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarAppCode);
  }
  // The first eight numbers are pairs of a count and its amount, from lNoCrPur with lCrPurAmt to
  // lNoofDBRet with lDBRetAmt, and lNoofItems stands alone after them. All nine are ComLong, so a
  // list shifted by one place compiles and puts counts where amounts belong. The figures are the
  // caller's; nothing here adds them up or compares them.
  HRESULT BalanceReq(
      ComLong lNoCrPur, ComLong lCrPurAmt, ComLong lNoCrRet, ComLong lCrRetAmt, ComLong lNoDBPur,
      ComLong lDBPurAmt, ComLong lNoofDBRet, ComLong lDBRetAmt, ComLong lNoofItems,
      ComText bstrBatchNo, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
      ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
      ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarCtrlNo) override {
    return Call<&IRetail::BalanceReq>(lNoCrPur, lCrPurAmt, lNoCrRet, lCrRetAmt, lNoDBPur, lDBPurAmt, lNoofDBRet, lDBRetAmt, lNoofItems, bstrBatchNo, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarCtrlNo);
  }
  // Has four flags against CCPurchaseReq's six: vbCCPresent and vbIsRecurring are absent, so a
  // list copied from there goes wrong at the second flag. lItemNo, lOrgDate and lOrgTime sit
  // between bstrBatchNo and bstrRoutData. The original date and time are numbers here, while
  // DBReturn takes them as text.
  HRESULT CCReturnReq(
      ComBool vbKeyed, ComBool vbIsPurchaseCard, ComBool vbIsOverride, ComBool vbIsContactless,
      ComLong lTransAmt, ComLong lAmount2, ComText bstrTrackData, ComText bstrAccNo, ComText bstrExpDt,
      ComText bstrCustCode, ComText bstrBatchNo, ComLong lItemNo, ComLong lOrgDate, ComLong lOrgTime,
      ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
      ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarAppCode) override {
    return Call<&IRetail::CCReturnReq>(vbKeyed, vbIsPurchaseCard, vbIsOverride, vbIsContactless, lTransAmt, lAmount2, bstrTrackData, bstrAccNo, bstrExpDt, bstrCustCode, bstrBatchNo, lItemNo, lOrgDate, lOrgTime, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarAppCode);
  }
  // bstrOrgAppCode splits the amounts: lTransAmt is eighth, lOrgAuthAmt ninth and lAmount2
  // eleventh, not next to lTransAmt as in CCPurchaseReq. One bstrCVV2Result stands where
  // CCPurchaseReq has bstrCVV2Presence and bstrCVV2Value. Four texts, bstrPOSEntryMode to
  // bstrMerchantType, come between bstrMarketType and the user parameters.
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
    // From bstrAVSResultCode to bstrUsrParam3 there are twenty-five ComText arguments in a row, so
    // the compiler notices a missing one but not two in the wrong order. Compare the names with
    // the signature one by one after an edit.
    return Call<&IRetail::CCForceReq>(vbKeyed, vbCCPresent, vbIsRecurring, vbIsPurchaseCard, vbIsOverride, vbIsOffline, vbIsContactless, lTransAmt, lOrgAuthAmt, bstrOrgAppCode, lAmount2, bstrAVSResultCode, bstrAuthCharIndicator, bstrTransOrTraceId, bstrValidationCode, bstrAuthSource, bstrResponseCode, bstrReceiptNo, bstrCustCode, bstrTrackData, bstrAccNo, bstrExpDt, bstrCVV2Result, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrPOSEntryMode, bstrAcquirerRefData, bstrMarketData, bstrMerchantType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarAppCode);
  }
  // Takes no flags and no track data; account number, expiry, amount and item number lead the
  // list. bstrPOSEntryMode stands between bstrMarketType and bstrUsrParam1, which makes this tail
  // one text longer than CCAdjustmentReq's.
  HRESULT CCVoidReq(
      ComText bstrAccNo, ComText bstrExpDt, ComLong lTransAmt, ComLong lItemNo, ComText bstrRoutData,
      ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID,
      ComText bstrMarketType, ComText bstrPOSEntryMode, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarAppCode) override {
    return Call<&IRetail::CCVoidReq>(bstrAccNo, bstrExpDt, lTransAmt, lItemNo, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrPOSEntryMode, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarAppCode);
  }
  // Opens with vbIsPurchaseCard and then follows CCVoidReq's first four parameters, but adds
  // lAmount2 and has no bstrPOSEntryMode. lItemNo lies between the two amounts, all three being
  // ComLong: writing the amounts side by side would pass lAmount2 as the item number.
  HRESULT CCAdjustmentReq(
      ComBool vbIsPurchaseCard, ComText bstrAccNo, ComText bstrExpDt, ComLong lTransAmt,
      ComLong lItemNo, ComLong lAmount2, ComText bstrRoutData, ComText bstrShiftId,
      ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType,
      ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarAppCode) override {
    return Call<&IRetail::CCAdjustmentReq>(vbIsPurchaseCard, bstrAccNo, bstrExpDt, lTransAmt, lItemNo, lAmount2, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarAppCode);
  }
  // Ends in two references, bstrFailReason and then pbSuccess, where the payment requests end in
  // one. pbSuccess is separate from the returned HRESULT, so a caller has two results to look at,
  // not one.
  HRESULT SingleItemReviewReq(
      ComLong lItemNo, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
      ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
      ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef bstrFailReason, ComBoolRef pbSuccess) override {
    return Call<&IRetail::SingleItemReviewReq>(lItemNo, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, bstrFailReason, pbSuccess);
  }
  // Its parameters equal those of SingleItemReviewReq in type and order, so the member pointer
  // given to Call is all that tells the two apart.
  HRESULT ThruItemReviewReq(
      ComLong lItemNo, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
      ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
      ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef bstrFailReason, ComBoolRef pbSuccess) override {
    return Call<&IRetail::ThruItemReviewReq>(lItemNo, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, bstrFailReason, pbSuccess);
  }
  // Needs no lItemNo; the rest is SingleItemReviewReq's list. ForceBalReq, ClearHostReq and
  // TotalsReviewReq share this eleven-parameter form.
  HRESULT LastItemReviewReq(
      ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
      ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef bstrFailReason, ComBoolRef pbSuccess) override {
    return Call<&IRetail::LastItemReviewReq>(bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, bstrFailReason, pbSuccess);
  }
  // Unlike BalanceReq it takes no counts, amounts or batch number, so the caller has no figures to
  // prepare.
  HRESULT ForceBalReq(
      ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
      ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef bstrFailReason, ComBoolRef pbSuccess) override {
    // With four methods of one signature, a wrong member pointer here would compile, and a caller
    // of ForceBalReq would get another request, ClearHostReq for example.
    return Call<&IRetail::ForceBalReq>(bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, bstrFailReason, pbSuccess);
  }
  // Goes straight to Call without asking for confirmation, so a caller that wants one has to
  // obtain it first.
  HRESULT ClearHostReq(
      ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
      ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef bstrFailReason, ComBoolRef pbSuccess) override {
    return Call<&IRetail::ClearHostReq>(bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, bstrFailReason, pbSuccess);
  }
  // No parameter is a number, so totals neither go in nor come back as figures; the two references
  // are what the caller can read afterwards.
  HRESULT TotalsReviewReq(
      ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
      ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef bstrFailReason, ComBoolRef pbSuccess) override {
    return Call<&IRetail::TotalsReviewReq>(bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, bstrFailReason, pbSuccess);
  }
  // Before the usual tail, numbers and texts alternate in twos: nChType and lTransAmt, bstrCustId
  // and bstrDate, lStCode and nPerOrBus, bstrCheckNo and bstrAddCustId. The n and l prefixes do
  // not mark different types, as all four numbers are ComLong.
  HRESULT CHVerificationReq(
      ComLong nChType, ComLong lTransAmt, ComText bstrCustId, ComText bstrDate, ComLong lStCode,
      ComLong nPerOrBus, ComText bstrCheckNo, ComText bstrAddCustId, ComText bstrRoutData,
      ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID,
      ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
      ComTextRef pvarAppCode) override {
    return Call<&IRetail::CHVerificationReq>(nChType, lTransAmt, bstrCustId, bstrDate, lStCode, nPerOrBus, bstrCheckNo, bstrAddCustId, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarAppCode);
  }
  // The closing reference is pvarActionCode, as in the other DB methods and CCParReversalReq, not
  // pvarAppCode. lCashBackAmt travels beside lTransAmt and is neither added nor checked here: 2500
  // with 500 goes on as 2500 and 500. Whether the first includes the second is therefore for the
  // caller to settle.
  HRESULT DBPurchase(
      ComBool vbIsOverride, ComText bstrTrackData, ComText bstrPINBlock, ComText bstrKeySerialNo,
      ComLong lTransAmt, ComLong lCashBackAmt, ComText bstrDate, ComText bstrTime,
      ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
      ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarActionCode) override {
    return Call<&IRetail::DBPurchase>(vbIsOverride, bstrTrackData, bstrPINBlock, bstrKeySerialNo, lTransAmt, lCashBackAmt, bstrDate, bstrTime, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarActionCode);
  }
  // Carries two dates and times, the original pair before the current pair. All four are
  // neighbouring ComText parameters, so exchanging the pairs compiles. There is no lCashBackAmt,
  // and lItemNo is the one number after lTransAmt, between bstrBatchNo and bstrReferenceNo.
  HRESULT DBReturn(
      ComBool vbIsOverride, ComText bstrTrackData, ComText bstrPINBlock, ComText bstrKeySerialNo,
      ComLong lTransAmt, ComText bstrBatchNo, ComLong lItemNo, ComText bstrReferenceNo,
      ComText bstrTraceNo, ComText bstrOrgDate, ComText bstrOrgTime, ComText bstrCurrDate,
      ComText bstrCurrTime, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
      ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
      ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarActionCode) override {
    return Call<&IRetail::DBReturn>(vbIsOverride, bstrTrackData, bstrPINBlock, bstrKeySerialNo, lTransAmt, bstrBatchNo, lItemNo, bstrReferenceNo, bstrTraceNo, bstrOrgDate, bstrOrgTime, bstrCurrDate, bstrCurrTime, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarActionCode);
  }
  // The type of the transaction to reverse comes first, as a number passed on without a range
  // check. The account is given by bstrAccNo, not by track data, and there is no PIN block, key
  // serial number or override flag as in DBPurchase.
  HRESULT DBReversal(
      ComLong lTranTypeToReverse, ComText bstrAccNo, ComText bstrReasonCode, ComLong lTransAmt,
      ComLong lCashBackAmt, ComText bstrDate, ComText bstrTime, ComText bstrRoutData,
      ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID,
      ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
      ComTextRef pvarActionCode) override {
    return Call<&IRetail::DBReversal>(lTranTypeToReverse, bstrAccNo, bstrReasonCode, lTransAmt, lCashBackAmt, bstrDate, bstrTime, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarActionCode);
  }
  // The new amount stands before the original one, both ComLong, so the reverse order compiles.
  // The four flags describe the original transaction and come tenth to thirteenth, after the
  // texts, whereas the other card requests that take flags put them first.
  HRESULT CCParReversalReq(
      ComLong lTranTypeToReverse, ComText bstrAccNo, ComText bstrExpDt, ComLong lNewAdjAmt,
      ComLong lOrgAuthAmt, ComText bstrOrgAppCode, ComText bstrOrgAuthCharIndicator,
      ComText bstrOrgTransId, ComText bstrOrgAcquirerRefData, ComBool vbIsOrgTransKeyed,
      ComBool vbIsOrgTransCCPresent, ComBool vbIsOrgTransRecurring, ComBool vbIsOrgTransPurCard,
      ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
      ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarActionCode) override {
    return Call<&IRetail::CCParReversalReq>(lTranTypeToReverse, bstrAccNo, bstrExpDt, lNewAdjAmt, lOrgAuthAmt, bstrOrgAppCode, bstrOrgAuthCharIndicator, bstrOrgTransId, bstrOrgAcquirerRefData, vbIsOrgTransKeyed, vbIsOrgTransCCPresent, vbIsOrgTransRecurring, vbIsOrgTransPurCard, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarActionCode);
  }
  // This is CCPurchaseReq's list without vbIsOverride, lAmount2, bstrReceiptNo and bstrCustCode,
  // which leaves twenty-three of twenty-seven. vbIsContactless thus moves from sixth to fifth, and
  // bstrZipCode follows lTransAmt directly.
  HRESULT CCPreAuthReq(
      ComBool vbKeyed, ComBool vbCCPresent, ComBool vbIsRecurring, ComBool vbIsPurchaseCard,
      ComBool vbIsContactless, ComLong lTransAmt, ComText bstrZipCode, ComText bstrAddress,
      ComText bstrTrackData, ComText bstrAccNo, ComText bstrExpDt, ComText bstrCVV2Presence,
      ComText bstrCVV2Value, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
      ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
      ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarAppCode) override {
    return Call<&IRetail::CCPreAuthReq>(vbKeyed, vbCCPresent, vbIsRecurring, vbIsPurchaseCard, vbIsContactless, lTransAmt, bstrZipCode, bstrAddress, bstrTrackData, bstrAccNo, bstrExpDt, bstrCVV2Presence, bstrCVV2Value, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarAppCode);
  }
  // Has the same thirty-seven parameters as CCForceReq, in the same order. The proxy keeps nothing
  // from an earlier CCPreAuthReq, so the caller must store what it needs for lOrgAuthAmt and
  // bstrOrgAppCode and pass it in.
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
    return Call<&IRetail::CCPreAuthCompletion>(vbKeyed, vbCCPresent, vbIsRecurring, vbIsPurchaseCard, vbIsOverride, vbIsOffline, vbIsContactless, lTransAmt, lOrgAuthAmt, bstrOrgAppCode, lAmount2, bstrAVSResultCode, bstrAuthCharIndicator, bstrTransOrTraceId, bstrValidationCode, bstrAuthSource, bstrResponseCode, bstrReceiptNo, bstrCustCode, bstrTrackData, bstrAccNo, bstrExpDt, bstrCVV2Result, bstrRoutData, bstrShiftId, bstrClerkId, bstrMerchantID, bstrBankID, bstrMarketType, bstrPOSEntryMode, bstrAcquirerRefData, bstrMarketData, bstrMerchantType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarAppCode);
  }
  // The ECheck methods follow other conventions than those above: amounts are ComText, passed on
  // just as the caller formatted them, and a single MID_Location takes the place of the six texts
  // from bstrRoutData to bstrMarketType. Scanned, in second place, is the one flag in the group.
  HRESULT ECheckVerification(
      ComText CheckType, ComBool Scanned, ComText MICR, ComText CheckNumber, ComText CheckAmount,
      ComText SaleAmount, ComText IDType, ComText ID, ComText State, ComText MID_Location,
      ComText UserParam1, ComText UserParam2, ComText UserParam3, ComTextRef pvarAppCode) override {
    return Call<&IRetail::ECheckVerification>(CheckType, Scanned, MICR, CheckNumber, CheckAmount, SaleAmount, IDType, ID, State, MID_Location, UserParam1, UserParam2, UserParam3, pvarAppCode);
  }
  // Takes neither CheckNumber nor CheckType, so MICR and the two amounts are what describes the
  // check. CheckAmount goes before SaleAmount.
  HRESULT ECheckVoid(
      ComText MICR, ComText CheckAmount, ComText SaleAmount, ComText MID_Location, ComText UserParam1,
      ComText UserParam2, ComText UserParam3, ComTextRef pvarAppCode) override {
    return Call<&IRetail::ECheckVoid>(MICR, CheckAmount, SaleAmount, MID_Location, UserParam1, UserParam2, UserParam3, pvarAppCode);
  }
  // ECheckVoid's list with IDType, ID and State put in before MID_Location; equally,
  // ECheckVerification's list without CheckType, Scanned and CheckNumber.
  HRESULT ECheckOverride(
      ComText MICR, ComText CheckAmount, ComText SaleAmount, ComText IDType, ComText ID, ComText State,
      ComText MID_Location, ComText UserParam1, ComText UserParam2, ComText UserParam3,
      ComTextRef pvarAppCode) override {
    return Call<&IRetail::ECheckOverride>(MICR, CheckAmount, SaleAmount, IDType, ID, State, MID_Location, UserParam1, UserParam2, UserParam3, pvarAppCode);
  }
  // Works on totals, not on one check: count then amount for Auth, then the same for Void. The
  // proxy keeps no tally of earlier ECheck calls, so the caller does the counting; three
  // authorised and one voided go in as 3, their amount, 1, its amount, all as text.
  HRESULT ECheckDeposit(
      ComText Auth_Count, ComText Auth_Amount, ComText Void_Count, ComText Void_Amount,
      ComText MID_Location, ComText UserParam1, ComText UserParam2, ComText UserParam3,
      ComTextRef pvarAppCode) override {
    return Call<&IRetail::ECheckDeposit>(Auth_Count, Auth_Amount, Void_Count, Void_Amount, MID_Location, UserParam1, UserParam2, UserParam3, pvarAppCode);
  }
};

}  // namespace

// The pointer's type selects this overload and its value is not read. The span views a constant
// array with static storage, so it stays usable for the whole run.
std::span<const TComMethod> ComMethodsOf(const IRetail*) { return kRetailMethods; }

HRESULT CreateRetailObject(const std::string& classId, std::shared_ptr<IRetail>& object,
                           const TCreateOptions& options) {
  // Naming TRetailProxy here, as a template argument, lets the class stay private to this file
  // while callers hold an IRetail. The HRESULT goes back unchanged, so the caller should test it
  // before using the object.
  return CreateComObject<TRetailProxy>(classId, object, options);
}

}  // namespace quorlen
