/*
 * Builds the IRetail implementation in two layers. The base turns the interface's method list into
 * overrides that report and return one error; the final class on top overrides those it has a body
 * for. A call through an IRetail pointer therefore reaches the body in CRetail where one is
 * declared, and the base's answer otherwise. The bodies live in several source files, grouped by
 * kind of transaction, and share the engine reference given at construction. The batch and check
 * bodies hand that reference to a CRetailFrame made anew for the call, so they keep no state of
 * their own in the object.
 */
#pragma once
// CRetail, KdrCom's IRetail: the first processor's host transactions, each
// run through the one method frame (retail_frame.h) with its own rules and
// request. A method whose transaction is not built yet answers 0x80040206,
// "This Transaction is currently not Supported", so no caller takes a call
// that did nothing for a completed one.
#include "KDRCom/com/retail_frame.h"
#include "common/com/com_iretail.h"

namespace quorlen {

// A row of the method list as an override that answers kNotSupportedResult.
#define QUORLEN_KDRCOM_UNNAMED(Type, name) Type
// Turns one row of the method list into a complete override. The parameter names are dropped
// because the body uses none of them, which also avoids warnings about unused parameters; the
// signature depends on the types alone, and override makes a row that matches no virtual method a
// compile error.
#define QUORLEN_KDRCOM_NOT_SUPPORTED(Name, ...)                                    \
  HRESULT Name(QUORLEN_COM_MAP(QUORLEN_KDRCOM_UNNAMED, __VA_ARGS__)) override { \
    return NotSupported();                                                        \
  }

// A row added to the method list gets its answer here at once, and CRetail inherits that answer
// until it declares an override of its own.
class CRetailNotSupported : public IRetail {
 public:
  // The list macro receives the name of the row macro and applies it to its rows, so the overrides
  // are written out nowhere and a search for one of these method names will not find them here.
  QUORLEN_IRETAIL_METHODS(QUORLEN_KDRCOM_NOT_SUPPORTED)

 protected:
  // Reports the error before returning the same code. The overrides that call it cannot reach
  // their unnamed parameters, so the caller's output arguments keep whatever they held before the
  // call.
  static HRESULT NotSupported() {
    ReportComError(kNotSupportedResult);
    return kNotSupportedResult;
  }
};

// A method declared here must repeat the interface's parameter types exactly. With override a
// mismatch stops the build; without it, the declaration would become a separate method and calls
// through the interface would still get the base's answer.
class CRetail final : public CRetailNotSupported {
 public:
  // The engine is held by reference and not owned, so it must outlive this object. The default
  // argument is evaluated at a construction that passes none; passing another engine replaces the
  // shared instance for this object alone.
  explicit CRetail(VskComm& engine = VskComm::GetInstance()) : engine_(engine) {}

  // Six flags, two numbers and eighteen texts stand in three runs of one type each, so two
  // arguments swapped within a run still compile. Check the order against the definition when
  // changing either.
  HRESULT CCPurchaseReq(ComBool vbKeyed, ComBool vbCCPresent, ComBool vbIsRecurring, ComBool vbIsPurchaseCard,
                        ComBool vbIsOverride, ComBool vbIsContactless, ComLong lTransAmt, ComLong lAmount2,
                        ComText bstrZipCode, ComText bstrAddress, ComText bstrReceiptNo, ComText bstrCustCode,
                        ComText bstrTrackData, ComText bstrAccNo, ComText bstrExpDt, ComText bstrCVV2Presence,
                        ComText bstrCVV2Value, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
                        ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
                        ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarAppCode) override;

  // The other credit-card methods (retail_credit.cpp, retail_preauth.cpp).
  HRESULT CCReturnReq(ComBool vbKeyed, ComBool vbIsPurchaseCard, ComBool vbIsOverride, ComBool vbIsContactless,
                      ComLong lTransAmt, ComLong lAmount2, ComText bstrTrackData, ComText bstrAccNo,
                      ComText bstrExpDt, ComText bstrCustCode, ComText bstrBatchNo, ComLong lItemNo, ComLong lOrgDate,
                      ComLong lOrgTime, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
                      ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
                      ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarAppCode) override;
  // Takes results where CCPurchaseReq takes the values to be checked: bstrAVSResultCode instead of
  // zip code and address, and bstrCVV2Result instead of the presence and value pair.
  // bstrOrgAppCode sits between the numbers lOrgAuthAmt and lAmount2, so the amounts are not one
  // run here.
  HRESULT CCForceReq(ComBool vbKeyed, ComBool vbCCPresent, ComBool vbIsRecurring, ComBool vbIsPurchaseCard,
                     ComBool vbIsOverride, ComBool vbIsOffline, ComBool vbIsContactless, ComLong lTransAmt,
                     ComLong lOrgAuthAmt, ComText bstrOrgAppCode, ComLong lAmount2, ComText bstrAVSResultCode,
                     ComText bstrAuthCharIndicator, ComText bstrTransOrTraceId, ComText bstrValidationCode,
                     ComText bstrAuthSource, ComText bstrResponseCode, ComText bstrReceiptNo, ComText bstrCustCode,
                     ComText bstrTrackData, ComText bstrAccNo, ComText bstrExpDt, ComText bstrCVV2Result,
                     ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
                     ComText bstrBankID, ComText bstrMarketType, ComText bstrPOSEntryMode,
                     ComText bstrAcquirerRefData, ComText bstrMarketData, ComText bstrMerchantType,
                     ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
                     ComTextRef pvarAppCode) override;
  // Has the same parameters as CCForceReq in the same order, so the compiler cannot notice a call
  // that was meant for the other method.
  HRESULT CCPreAuthCompletion(ComBool vbKeyed, ComBool vbCCPresent, ComBool vbIsRecurring, ComBool vbIsPurchaseCard,
                              ComBool vbIsOverride, ComBool vbIsOffline, ComBool vbIsContactless, ComLong lTransAmt,
                              ComLong lOrgAuthAmt, ComText bstrOrgAppCode, ComLong lAmount2,
                              ComText bstrAVSResultCode, ComText bstrAuthCharIndicator, ComText bstrTransOrTraceId,
                              ComText bstrValidationCode, ComText bstrAuthSource, ComText bstrResponseCode,
                              ComText bstrReceiptNo, ComText bstrCustCode, ComText bstrTrackData, ComText bstrAccNo,
                              ComText bstrExpDt, ComText bstrCVV2Result, ComText bstrRoutData, ComText bstrShiftId,
                              ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID,
                              ComText bstrMarketType, ComText bstrPOSEntryMode, ComText bstrAcquirerRefData,
                              ComText bstrMarketData, ComText bstrMerchantType, ComText bstrUsrParam1,
                              ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarAppCode) override;
  // Names the transaction by lItemNo without a batch number, unlike CCReturnReq, which takes
  // bstrBatchNo beside its item number.
  HRESULT CCVoidReq(ComText bstrAccNo, ComText bstrExpDt, ComLong lTransAmt, ComLong lItemNo, ComText bstrRoutData,
                    ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID,
                    ComText bstrMarketType, ComText bstrPOSEntryMode, ComText bstrUsrParam1, ComText bstrUsrParam2,
                    ComText bstrUsrParam3, ComTextRef pvarAppCode) override;
  // lItemNo stands between the two amounts, and all three are ComLong: an item number passed as an
  // amount would compile.
  HRESULT CCAdjustmentReq(ComBool vbIsPurchaseCard, ComText bstrAccNo, ComText bstrExpDt, ComLong lTransAmt,
                          ComLong lItemNo, ComLong lAmount2, ComText bstrRoutData, ComText bstrShiftId,
                          ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType,
                          ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
                          ComTextRef pvarAppCode) override;
  // The new amount comes before the original one, both ComLong. The four flags describe the
  // original transaction and not this request, and the output is named as an action code, not as
  // an approval code.
  HRESULT CCParReversalReq(ComLong lTranTypeToReverse, ComText bstrAccNo, ComText bstrExpDt, ComLong lNewAdjAmt,
                           ComLong lOrgAuthAmt, ComText bstrOrgAppCode, ComText bstrOrgAuthCharIndicator,
                           ComText bstrOrgTransId, ComText bstrOrgAcquirerRefData, ComBool vbIsOrgTransKeyed,
                           ComBool vbIsOrgTransCCPresent, ComBool vbIsOrgTransRecurring, ComBool vbIsOrgTransPurCard,
                           ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
                           ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
                           ComText bstrUsrParam3, ComTextRef pvarActionCode) override;
  // The list of CCPurchaseReq without vbIsOverride, lAmount2, bstrReceiptNo and bstrCustCode. The
  // fifth flag is therefore vbIsContactless here, where the purchase has vbIsOverride, so a
  // purchase's arguments cannot be copied over by position.
  HRESULT CCPreAuthReq(ComBool vbKeyed, ComBool vbCCPresent, ComBool vbIsRecurring, ComBool vbIsPurchaseCard,
                       ComBool vbIsContactless, ComLong lTransAmt, ComText bstrZipCode, ComText bstrAddress,
                       ComText bstrTrackData, ComText bstrAccNo, ComText bstrExpDt, ComText bstrCVV2Presence,
                       ComText bstrCVV2Value, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
                       ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
                       ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarAppCode) override;

  // The check verification and the debit methods (retail_check.cpp, retail_debit.cpp);
  // DBReversal keeps the base's answer.
  HRESULT CHVerificationReq(ComLong nChType, ComLong lTransAmt, ComText bstrCustId, ComText bstrDate,
                            ComLong lStCode, ComLong nPerOrBus, ComText bstrCheckNo, ComText bstrAddCustId,
                            ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
                            ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
                            ComText bstrUsrParam3, ComTextRef pvarAppCode) override;
  // Takes the card by its track data alone, with no account number or expiry date, and the PIN
  // block and key serial number as separate texts. The cash-back amount follows the transaction
  // amount as its own number.
  HRESULT DBPurchase(ComBool vbIsOverride, ComText bstrTrackData, ComText bstrPINBlock, ComText bstrKeySerialNo,
                     ComLong lTransAmt, ComLong lCashBackAmt, ComText bstrDate, ComText bstrTime,
                     ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId, ComText bstrMerchantID,
                     ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
                     ComText bstrUsrParam3, ComTextRef pvarActionCode) override;
  // Four date and time texts stand in a row, the original transaction's pair before the current
  // one; swapped pairs would compile.
  HRESULT DBReturn(ComBool vbIsOverride, ComText bstrTrackData, ComText bstrPINBlock, ComText bstrKeySerialNo,
                   ComLong lTransAmt, ComText bstrBatchNo, ComLong lItemNo, ComText bstrReferenceNo,
                   ComText bstrTraceNo, ComText bstrOrgDate, ComText bstrOrgTime, ComText bstrCurrDate,
                   ComText bstrCurrTime, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
                   ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
                   ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarActionCode) override;

  // The batch and administrative methods (retail_batch.cpp).
  HRESULT BalanceReq(ComLong lNoCrPur, ComLong lCrPurAmt, ComLong lNoCrRet, ComLong lCrRetAmt, ComLong lNoDBPur,
                     ComLong lDBPurAmt, ComLong lNoofDBRet, ComLong lDBRetAmt, ComLong lNoofItems,
                     ComText bstrBatchNo, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
                     ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,
                     ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarCtrlNo) override;
// Declares one administrative method: the optional leading parameters, then the tail that the six
// share. No comma stands after __VA_ARGS__, so an extra parameter has to bring its own. The tail
// must match QUORLEN_KDRCOM_ADMIN_PARAMS in retail_batch.cpp in types and order, or the
// definitions there match no declaration.
#define QUORLEN_KDRCOM_ADMIN_METHOD(Name, ...)                                                                 \
  HRESULT Name(__VA_ARGS__ ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,                     \
               ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType, ComText bstrUsrParam1,      \
               ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef bstrFailReason, ComBoolRef pbSuccess) \
      override;
  // The comma before the closing parenthesis is needed: it separates lItemNo from bstrRoutData in
  // the expansion. Rows without an item number leave it out and start directly with bstrRoutData.
  QUORLEN_KDRCOM_ADMIN_METHOD(SingleItemReviewReq, ComLong lItemNo, )
  QUORLEN_KDRCOM_ADMIN_METHOD(ThruItemReviewReq, ComLong lItemNo, )
  QUORLEN_KDRCOM_ADMIN_METHOD(LastItemReviewReq)
  QUORLEN_KDRCOM_ADMIN_METHOD(ForceBalReq)
  QUORLEN_KDRCOM_ADMIN_METHOD(ClearHostReq)
  QUORLEN_KDRCOM_ADMIN_METHOD(TotalsReviewReq)
#undef QUORLEN_KDRCOM_ADMIN_METHOD

  // The e-check methods (retail_echeck.cpp).
  HRESULT ECheckVerification(ComText CheckType, ComBool Scanned, ComText MICR, ComText CheckNumber,
                             ComText CheckAmount, ComText SaleAmount, ComText IDType, ComText ID, ComText State,
                             ComText MID_Location, ComText UserParam1, ComText UserParam2, ComText UserParam3,
                             ComTextRef pvarAppCode) override;
  // Amounts are texts in the e-check methods, not ComLong as in the card methods, and a single
  // MID_Location stands in place of the run from bstrRoutData to bstrMarketType.
  HRESULT ECheckVoid(ComText MICR, ComText CheckAmount, ComText SaleAmount, ComText MID_Location,
                     ComText UserParam1, ComText UserParam2, ComText UserParam3, ComTextRef pvarAppCode) override;
  // The parameters of ECheckVerification without CheckType, Scanned and CheckNumber, so the list
  // begins with MICR.
  HRESULT ECheckOverride(ComText MICR, ComText CheckAmount, ComText SaleAmount, ComText IDType, ComText ID,
                         ComText State, ComText MID_Location, ComText UserParam1, ComText UserParam2,
                         ComText UserParam3, ComTextRef pvarAppCode) override;
  // Carries totals only, as two pairs with the count before the amount. All four are texts, so a
  // swapped pair compiles.
  HRESULT ECheckDeposit(ComText Auth_Count, ComText Auth_Amount, ComText Void_Count, ComText Void_Amount,
                        ComText MID_Location, ComText UserParam1, ComText UserParam2, ComText UserParam3,
                        ComTextRef pvarAppCode) override;

 private:
  // Being a reference, it cannot be pointed at another engine after construction, and it makes the
  // class not assignable.
  VskComm& engine_;
};

}  // namespace quorlen
