/*
 * Describes the card, debit, check and balancing calls to the KdrCom server once, as a macro list,
 * and derives the abstract class from it. The list takes another macro as its argument and applies
 * it to each row: the class below passes QUORLEN_COM_PURE_VIRTUAL, and com_iretail.cpp hands the
 * same list to the marshalling. Methods, argument types and order therefore have a single source
 * for both uses. A caller obtains its object from CreateRetailObject, which returns an HRESULT and
 * hands the object over through a shared pointer, and then calls the transactions on it.
 */
#pragma once
// IRetail: the host transactions of the first processor's local server
// (KdrCom), one method per transaction, in slot order. Arguments come in
// their order: the required ones, then the optional ones (a caller with
// nothing to send passes 0 or an empty text), then an in-and-out argument
// where there is one, and last the result. Every method answers S_OK after a
// completed transaction, otherwise a failure code whose error text is in the
// caller's last-error slot.
#include <memory>
#include <span>
#include <string>

#include "common/com/com_method_list.h"
#include "common/com/com_types.h"
#include "platform/local_server/remote_object.h"

namespace quorlen {

// A declaration is enough here because ComMethodsOf only names the type inside the span it
// returns. Code that walks the table or reads a row needs the full definition in view, so
// including this header alone does not suffice for that.
struct TComMethod;

// The name is passed in by the caller and not fixed inside CreateRetailObject, which is why it
// stands here as a constant. It shares the "KdrCom." prefix with the General class of the same
// server in com_igeneral.h; the part after the dot tells the two objects apart. CreateRetailObject
// takes a std::string, so passing this constant builds a temporary string for the call.
inline constexpr const char* kKdrComRetailClass = "KdrCom.Retail";

// The methods of IRetail: a row each, in slot order (com_method_list.h).
#define QUORLEN_IRETAIL_METHODS(METHOD)                                                                      \
  METHOD(CCPurchaseReq, (ComBool, vbKeyed), (ComBool, vbCCPresent), (ComBool, vbIsRecurring),                \
         (ComBool, vbIsPurchaseCard), (ComBool, vbIsOverride), (ComBool, vbIsContactless),                   \
         (ComLong, lTransAmt), (ComLong, lAmount2), (ComText, bstrZipCode), (ComText, bstrAddress),          \
         (ComText, bstrReceiptNo), (ComText, bstrCustCode), (ComText, bstrTrackData), (ComText, bstrAccNo),  \
         (ComText, bstrExpDt), (ComText, bstrCVV2Presence), (ComText, bstrCVV2Value),                        \
         (ComText, bstrRoutData), (ComText, bstrShiftId), (ComText, bstrClerkId), (ComText, bstrMerchantID), \
         (ComText, bstrBankID), (ComText, bstrMarketType), (ComText, bstrUsrParam1),                         \
         (ComText, bstrUsrParam2), (ComText, bstrUsrParam3), (ComTextRef, pvarAppCode))                      \
  METHOD(BalanceReq, (ComLong, lNoCrPur), (ComLong, lCrPurAmt), (ComLong, lNoCrRet), (ComLong, lCrRetAmt),   \
         (ComLong, lNoDBPur), (ComLong, lDBPurAmt), (ComLong, lNoofDBRet), (ComLong, lDBRetAmt),             \
         (ComLong, lNoofItems), (ComText, bstrBatchNo), (ComText, bstrRoutData), (ComText, bstrShiftId),     \
         (ComText, bstrClerkId), (ComText, bstrMerchantID), (ComText, bstrBankID),                           \
         (ComText, bstrMarketType), (ComText, bstrUsrParam1), (ComText, bstrUsrParam2),                      \
         (ComText, bstrUsrParam3), (ComTextRef, pvarCtrlNo))                                                 \
  METHOD(CCReturnReq, (ComBool, vbKeyed), (ComBool, vbIsPurchaseCard), (ComBool, vbIsOverride),              \
         (ComBool, vbIsContactless), (ComLong, lTransAmt), (ComLong, lAmount2), (ComText, bstrTrackData),    \
         (ComText, bstrAccNo), (ComText, bstrExpDt), (ComText, bstrCustCode), (ComText, bstrBatchNo),        \
         (ComLong, lItemNo), (ComLong, lOrgDate), (ComLong, lOrgTime), (ComText, bstrRoutData),              \
         (ComText, bstrShiftId), (ComText, bstrClerkId), (ComText, bstrMerchantID), (ComText, bstrBankID),   \
         (ComText, bstrMarketType), (ComText, bstrUsrParam1), (ComText, bstrUsrParam2),                      \
         (ComText, bstrUsrParam3), (ComTextRef, pvarAppCode))                                                \
  METHOD(CCForceReq, (ComBool, vbKeyed), (ComBool, vbCCPresent), (ComBool, vbIsRecurring),                   \
         (ComBool, vbIsPurchaseCard), (ComBool, vbIsOverride), (ComBool, vbIsOffline),                       \
         (ComBool, vbIsContactless), (ComLong, lTransAmt), (ComLong, lOrgAuthAmt),                           \
         (ComText, bstrOrgAppCode), (ComLong, lAmount2), (ComText, bstrAVSResultCode),                       \
         (ComText, bstrAuthCharIndicator), (ComText, bstrTransOrTraceId), (ComText, bstrValidationCode),     \
         (ComText, bstrAuthSource), (ComText, bstrResponseCode), (ComText, bstrReceiptNo),                   \
         (ComText, bstrCustCode), (ComText, bstrTrackData), (ComText, bstrAccNo), (ComText, bstrExpDt),      \
         (ComText, bstrCVV2Result), (ComText, bstrRoutData), (ComText, bstrShiftId), (ComText, bstrClerkId), \
         (ComText, bstrMerchantID), (ComText, bstrBankID), (ComText, bstrMarketType),                        \
         (ComText, bstrPOSEntryMode), (ComText, bstrAcquirerRefData), (ComText, bstrMarketData),             \
         (ComText, bstrMerchantType), (ComText, bstrUsrParam1), (ComText, bstrUsrParam2),                    \
         (ComText, bstrUsrParam3), (ComTextRef, pvarAppCode))                                                \
  METHOD(CCVoidReq, (ComText, bstrAccNo), (ComText, bstrExpDt), (ComLong, lTransAmt), (ComLong, lItemNo),    \
         (ComText, bstrRoutData), (ComText, bstrShiftId), (ComText, bstrClerkId), (ComText, bstrMerchantID), \
         (ComText, bstrBankID), (ComText, bstrMarketType), (ComText, bstrPOSEntryMode),                      \
         (ComText, bstrUsrParam1), (ComText, bstrUsrParam2), (ComText, bstrUsrParam3),                       \
         (ComTextRef, pvarAppCode))                                                                          \
  METHOD(CCAdjustmentReq, (ComBool, vbIsPurchaseCard), (ComText, bstrAccNo), (ComText, bstrExpDt),           \
         (ComLong, lTransAmt), (ComLong, lItemNo), (ComLong, lAmount2), (ComText, bstrRoutData),             \
         (ComText, bstrShiftId), (ComText, bstrClerkId), (ComText, bstrMerchantID), (ComText, bstrBankID),   \
         (ComText, bstrMarketType), (ComText, bstrUsrParam1), (ComText, bstrUsrParam2),                      \
         (ComText, bstrUsrParam3), (ComTextRef, pvarAppCode))                                                \
  METHOD(SingleItemReviewReq, (ComLong, lItemNo), (ComText, bstrRoutData), (ComText, bstrShiftId),           \
         (ComText, bstrClerkId), (ComText, bstrMerchantID), (ComText, bstrBankID),                           \
         (ComText, bstrMarketType), (ComText, bstrUsrParam1), (ComText, bstrUsrParam2),                      \
         (ComText, bstrUsrParam3), (ComTextRef, bstrFailReason), (ComBoolRef, pbSuccess))                    \
  METHOD(ThruItemReviewReq, (ComLong, lItemNo), (ComText, bstrRoutData), (ComText, bstrShiftId),             \
         (ComText, bstrClerkId), (ComText, bstrMerchantID), (ComText, bstrBankID),                           \
         (ComText, bstrMarketType), (ComText, bstrUsrParam1), (ComText, bstrUsrParam2),                      \
         (ComText, bstrUsrParam3), (ComTextRef, bstrFailReason), (ComBoolRef, pbSuccess))                    \
  METHOD(LastItemReviewReq, (ComText, bstrRoutData), (ComText, bstrShiftId), (ComText, bstrClerkId),         \
         (ComText, bstrMerchantID), (ComText, bstrBankID), (ComText, bstrMarketType),                        \
         (ComText, bstrUsrParam1), (ComText, bstrUsrParam2), (ComText, bstrUsrParam3),                       \
         (ComTextRef, bstrFailReason), (ComBoolRef, pbSuccess))                                              \
  METHOD(ForceBalReq, (ComText, bstrRoutData), (ComText, bstrShiftId), (ComText, bstrClerkId),               \
         (ComText, bstrMerchantID), (ComText, bstrBankID), (ComText, bstrMarketType),                        \
         (ComText, bstrUsrParam1), (ComText, bstrUsrParam2), (ComText, bstrUsrParam3),                       \
         (ComTextRef, bstrFailReason), (ComBoolRef, pbSuccess))                                              \
  METHOD(ClearHostReq, (ComText, bstrRoutData), (ComText, bstrShiftId), (ComText, bstrClerkId),              \
         (ComText, bstrMerchantID), (ComText, bstrBankID), (ComText, bstrMarketType),                        \
         (ComText, bstrUsrParam1), (ComText, bstrUsrParam2), (ComText, bstrUsrParam3),                       \
         (ComTextRef, bstrFailReason), (ComBoolRef, pbSuccess))                                              \
  METHOD(TotalsReviewReq, (ComText, bstrRoutData), (ComText, bstrShiftId), (ComText, bstrClerkId),           \
         (ComText, bstrMerchantID), (ComText, bstrBankID), (ComText, bstrMarketType),                        \
         (ComText, bstrUsrParam1), (ComText, bstrUsrParam2), (ComText, bstrUsrParam3),                       \
         (ComTextRef, bstrFailReason), (ComBoolRef, pbSuccess))                                              \
  METHOD(CHVerificationReq, (ComLong, nChType), (ComLong, lTransAmt), (ComText, bstrCustId),                 \
         (ComText, bstrDate), (ComLong, lStCode), (ComLong, nPerOrBus), (ComText, bstrCheckNo),              \
         (ComText, bstrAddCustId), (ComText, bstrRoutData), (ComText, bstrShiftId), (ComText, bstrClerkId),  \
         (ComText, bstrMerchantID), (ComText, bstrBankID), (ComText, bstrMarketType),                        \
         (ComText, bstrUsrParam1), (ComText, bstrUsrParam2), (ComText, bstrUsrParam3),                       \
         (ComTextRef, pvarAppCode))                                                                          \
  METHOD(DBPurchase, (ComBool, vbIsOverride), (ComText, bstrTrackData), (ComText, bstrPINBlock),             \
         (ComText, bstrKeySerialNo), (ComLong, lTransAmt), (ComLong, lCashBackAmt), (ComText, bstrDate),     \
         (ComText, bstrTime), (ComText, bstrRoutData), (ComText, bstrShiftId), (ComText, bstrClerkId),       \
         (ComText, bstrMerchantID), (ComText, bstrBankID), (ComText, bstrMarketType),                        \
         (ComText, bstrUsrParam1), (ComText, bstrUsrParam2), (ComText, bstrUsrParam3),                       \
         (ComTextRef, pvarActionCode))                                                                       \
  METHOD(DBReturn, (ComBool, vbIsOverride), (ComText, bstrTrackData), (ComText, bstrPINBlock),               \
         (ComText, bstrKeySerialNo), (ComLong, lTransAmt), (ComText, bstrBatchNo), (ComLong, lItemNo),       \
         (ComText, bstrReferenceNo), (ComText, bstrTraceNo), (ComText, bstrOrgDate), (ComText, bstrOrgTime), \
         (ComText, bstrCurrDate), (ComText, bstrCurrTime), (ComText, bstrRoutData), (ComText, bstrShiftId),  \
         (ComText, bstrClerkId), (ComText, bstrMerchantID), (ComText, bstrBankID),                           \
         (ComText, bstrMarketType), (ComText, bstrUsrParam1), (ComText, bstrUsrParam2),                      \
         (ComText, bstrUsrParam3), (ComTextRef, pvarActionCode))                                             \
  METHOD(DBReversal, (ComLong, lTranTypeToReverse), (ComText, bstrAccNo), (ComText, bstrReasonCode),         \
         (ComLong, lTransAmt), (ComLong, lCashBackAmt), (ComText, bstrDate), (ComText, bstrTime),            \
         (ComText, bstrRoutData), (ComText, bstrShiftId), (ComText, bstrClerkId), (ComText, bstrMerchantID), \
         (ComText, bstrBankID), (ComText, bstrMarketType), (ComText, bstrUsrParam1),                         \
         (ComText, bstrUsrParam2), (ComText, bstrUsrParam3), (ComTextRef, pvarActionCode))                   \
  METHOD(CCParReversalReq, (ComLong, lTranTypeToReverse), (ComText, bstrAccNo), (ComText, bstrExpDt),        \
         (ComLong, lNewAdjAmt), (ComLong, lOrgAuthAmt), (ComText, bstrOrgAppCode),                           \
         (ComText, bstrOrgAuthCharIndicator), (ComText, bstrOrgTransId), (ComText, bstrOrgAcquirerRefData),  \
         (ComBool, vbIsOrgTransKeyed), (ComBool, vbIsOrgTransCCPresent), (ComBool, vbIsOrgTransRecurring),   \
         (ComBool, vbIsOrgTransPurCard), (ComText, bstrRoutData), (ComText, bstrShiftId),                    \
         (ComText, bstrClerkId), (ComText, bstrMerchantID), (ComText, bstrBankID),                           \
         (ComText, bstrMarketType), (ComText, bstrUsrParam1), (ComText, bstrUsrParam2),                      \
         (ComText, bstrUsrParam3), (ComTextRef, pvarActionCode))                                             \
  METHOD(CCPreAuthReq, (ComBool, vbKeyed), (ComBool, vbCCPresent), (ComBool, vbIsRecurring),                 \
         (ComBool, vbIsPurchaseCard), (ComBool, vbIsContactless), (ComLong, lTransAmt),                      \
         (ComText, bstrZipCode), (ComText, bstrAddress), (ComText, bstrTrackData), (ComText, bstrAccNo),     \
         (ComText, bstrExpDt), (ComText, bstrCVV2Presence), (ComText, bstrCVV2Value),                        \
         (ComText, bstrRoutData), (ComText, bstrShiftId), (ComText, bstrClerkId), (ComText, bstrMerchantID), \
         (ComText, bstrBankID), (ComText, bstrMarketType), (ComText, bstrUsrParam1),                         \
         (ComText, bstrUsrParam2), (ComText, bstrUsrParam3), (ComTextRef, pvarAppCode))                      \
  METHOD(CCPreAuthCompletion, (ComBool, vbKeyed), (ComBool, vbCCPresent), (ComBool, vbIsRecurring),          \
         (ComBool, vbIsPurchaseCard), (ComBool, vbIsOverride), (ComBool, vbIsOffline),                       \
         (ComBool, vbIsContactless), (ComLong, lTransAmt), (ComLong, lOrgAuthAmt),                           \
         (ComText, bstrOrgAppCode), (ComLong, lAmount2), (ComText, bstrAVSResultCode),                       \
         (ComText, bstrAuthCharIndicator), (ComText, bstrTransOrTraceId), (ComText, bstrValidationCode),     \
         (ComText, bstrAuthSource), (ComText, bstrResponseCode), (ComText, bstrReceiptNo),                   \
         (ComText, bstrCustCode), (ComText, bstrTrackData), (ComText, bstrAccNo), (ComText, bstrExpDt),      \
         (ComText, bstrCVV2Result), (ComText, bstrRoutData), (ComText, bstrShiftId), (ComText, bstrClerkId), \
         (ComText, bstrMerchantID), (ComText, bstrBankID), (ComText, bstrMarketType),                        \
         (ComText, bstrPOSEntryMode), (ComText, bstrAcquirerRefData), (ComText, bstrMarketData),             \
         (ComText, bstrMerchantType), (ComText, bstrUsrParam1), (ComText, bstrUsrParam2),                    \
         (ComText, bstrUsrParam3), (ComTextRef, pvarAppCode))                                                \
  METHOD(ECheckVerification, (ComText, CheckType), (ComBool, Scanned), (ComText, MICR),                      \
         (ComText, CheckNumber), (ComText, CheckAmount), (ComText, SaleAmount), (ComText, IDType),           \
         (ComText, ID), (ComText, State), (ComText, MID_Location), (ComText, UserParam1),                    \
         (ComText, UserParam2), (ComText, UserParam3), (ComTextRef, pvarAppCode))                            \
  METHOD(ECheckVoid, (ComText, MICR), (ComText, CheckAmount), (ComText, SaleAmount),                         \
         (ComText, MID_Location), (ComText, UserParam1), (ComText, UserParam2), (ComText, UserParam3),       \
         (ComTextRef, pvarAppCode))                                                                          \
  METHOD(ECheckOverride, (ComText, MICR), (ComText, CheckAmount), (ComText, SaleAmount), (ComText, IDType),  \
         (ComText, ID), (ComText, State), (ComText, MID_Location), (ComText, UserParam1),                    \
         (ComText, UserParam2), (ComText, UserParam3), (ComTextRef, pvarAppCode))                            \
  METHOD(ECheckDeposit, (ComText, Auth_Count), (ComText, Auth_Amount), (ComText, Void_Count),                \
         (ComText, Void_Amount), (ComText, MID_Location), (ComText, UserParam1), (ComText, UserParam2),      \
         (ComText, UserParam3), (ComTextRef, pvarAppCode))

// The argument types differ between similar calls, so check the row before copying a call. Amounts
// are ComLong in the card and debit rows but ComText in the four ECheck rows, and the original
// date and time are numbers in CCReturnReq but texts in DBReturn. The three item reviews,
// ForceBalReq, ClearHostReq and TotalsReviewReq end with two reference arguments, bstrFailReason
// and pbSuccess; every other row ends with one text reference. CCForceReq and CCPreAuthCompletion
// have identical argument lists, so the compiler cannot notice one called in place of the other.
class IRetail {
 public:
  // Virtual so that deleting an implementation through an IRetail pointer runs the
  // implementation's own destructor as well. It is written here by hand and is not a row of the
  // list, so the marshalling, which is given only the list, receives no entry for it. Keep it out
  // of the list, whose rows stand for transactions.
  virtual ~IRetail() = default;

  // Each row becomes one pure virtual method, from CCPurchaseReq down to ECheckDeposit, and a
  // derived class that leaves one out stays abstract and cannot be created. A new row in the
  // middle moves every later method to another slot, so the server and its callers must be built
  // from the same list. The parentheses around each type and name keep the pair together as one
  // macro argument. Neighbours of one type can be swapped without a compile error: CCPurchaseReq
  // opens with six flags, so exchanging vbKeyed and vbCCPresent in a call goes unnoticed.
  QUORLEN_IRETAIL_METHODS(QUORLEN_COM_PURE_VIRTUAL)
};

// The method table of IRetail, in slot order.
std::span<const TComMethod> ComMethodsOf(const IRetail*);

// Creates a Retail object of the class (normally kKdrComRetailClass) in its
// server process.
HRESULT CreateRetailObject(const std::string& classId, std::shared_ptr<IRetail>& object,
                           const TCreateOptions& options = {});

}  // namespace quorlen
