/*
 * Turns each ILoyalty call into one CallFZMethod call and returns its HRESULT unchanged. A method
 * checks nothing itself: it picks the constant that fixes the request class, the response class
 * and the record name, and passes its arguments on. The order changes on the way: the user
 * parameters and the response code go first, then bstrReconTransID and bstrReconAmt, and only then
 * the register, batch and sales person values. Nearly all arguments are ComText, so two swapped
 * neighbours still compile and would land in each other's place.
 */
#include "FZCom/com/fz_loyalty.h"

#include "FZCom/com/fz_transaction.h"
#include "FZCom/messages/loyalty_responses.h"

namespace quorlen {

namespace {

// The request class comes first and the response class second. The alias and the constants stay in
// the unnamed namespace because fz_store_value.cpp has its own kRedemption, kTranVoid and
// kAdjustment with other types.
template <class Request, class Response>
using M = TFZMethod<Request, Response>;

// The methods' values. The point accumulation and the return issuance share
// a response class, as do the account replacement and combination; each
// writes its own record name.
constexpr M<CLoyEnrollReq, CLoyEnrollResp> kEnroll{{"0201", "LOY ENROLLMENT"}};
constexpr M<CLoyRedemptionReq, CLoyRedemptionResp> kRedemption{{"0203", "LOY REDEMPTION"}};
constexpr M<CLoyBalEnquiryReq, CLoyBalEnquiryResp> kBalEnquiry{{"0204", "LOY BALANCE INQUIRY"}};
constexpr M<CLoyTranVoidReq, CLoyTranVoidResp> kTranVoid{{"0205", "LOY TRANSACTION VOID"}};
// Stands out of number order, next to the return issuance, whose response class it shares.
constexpr M<CLoyPointAccReq, CLoyPointAccResp> kPointAcc{{"0202", "LOY POINT ACCUMULATION"}};
// The request class is its own although the response class is not, so a change to CLoyPointAccResp
// reaches both LoyPointAccReq and LoyRetIssuanceReq.
constexpr M<CLoyRetIssuanceReq, CLoyPointAccResp> kRetIssuance{{"0206", "LOY RETURN ISSUANCE"}};
constexpr M<CLoyAccReplacementReq, CLoyAccReplacementResp> kAccReplacement{{"0208", "LOY ACCOUNT REPLACEMENT"}};
// Shares CLoyAccReplacementResp with the replacement, so both methods have their answers handled
// by the same class.
constexpr M<CLoyAccCombinationReq, CLoyAccReplacementResp> kAccCombination{{"0209", "LOY ACCOUNT COMBINATION"}};
constexpr M<CLoyBatchCloseReq, CLoyBatchCloseResp> kBatchClose{{"0210", "LOY BATCH CLOSEOUT"}};
constexpr M<CLoyAdjustmentReq, CLoyAdjustmentResp> kAdjustment{{"0211", "LOY ADJUSTMENT"}};

// The batch close's input type: it has no account.
constexpr ComLong kNoInputType = 0;

}  // namespace

// Enrollment has the longest list here, 36 request values. Despite their prefix, bstrAssocCount,
// bstrAssocSharing and bstrPreferenceCount are ComLong, while the types and ids between them are
// text. From nType to bstrPreference the values keep the order of the interface, so a new one has
// to go into the same place in the signature, the call and the request.
HRESULT CLoyalty::LoyEnrollReq(ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo,
                               ComText bstrReconTransID, ComText bstrReconAmt, ComText bstrSalesPersonNo,
                               ComLong nType, ComText bstrAccountNo, ComText bstrRegData, ComText bstrPurAmt,
                               ComText bstrPoints, ComText bstrPointConv, ComText bstrPrefixName,
                               ComText bstrFirstName, ComText bstrMiddleName, ComText bstrLastName1,
                               ComText bstrLaseName2, ComText bstrSuffixName, ComText bstrAddr1, ComText bstrAddr2,
                               ComText bstrCity, ComText bstrState, ComText bstrZip, ComText bstrCountry,
                               ComText bstrPhone1, ComText bstrPhone2, ComText bstrEmail, ComText bstrBirth,
                               ComText bstrPrivacy, ComLong bstrAssocCount, ComText bstrAssocType,
                               ComLong bstrAssocSharing, ComText bstrAssocId, ComLong bstrPreferenceCount,
                               ComText bstrPreferenceType, ComText bstrPreference, ComText bstrUsrParam1,
                               ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarResponseCode) {
  // The user parameters stand near the end of the signature but go ahead of the request's values
  // here, as CallFZMethod takes them separately.
  return CallFZMethod(api_, kEnroll, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrSalesPersonNo,
                      nType, bstrAccountNo, bstrRegData, bstrPurAmt, bstrPoints, bstrPointConv, bstrPrefixName,
                      bstrFirstName, bstrMiddleName, bstrLastName1, bstrLaseName2, bstrSuffixName, bstrAddr1,
                      bstrAddr2, bstrCity, bstrState, bstrZip, bstrCountry, bstrPhone1, bstrPhone2, bstrEmail,
                      bstrBirth, bstrPrivacy, bstrAssocCount, bstrAssocType, bstrAssocSharing, bstrAssocId,
                      bstrPreferenceCount, bstrPreferenceType, bstrPreference);
}

// Passes the same values as LoyPointAccReq with one more: an empty text between szPointsConv and
// szProdCount holds the option's place. Without it szProdCount and the product values after it
// would each move one place forward in the request.
HRESULT CLoyalty::LoyRedemptionReq(ComText szRegister, ComText szBatchNo, ComText szBatchRefNo,
                                   ComText bstrReconTransID, ComText bstrReconAmt, ComText szSalesPerNo, ComLong lType,
                                   ComText szAccntNo, ComText szRegData, ComText szPurchAmt, ComText szPoints,
                                   ComText szPointsConv, ComText szProdCount, ComText szProdType, ComText szProdData,
                                   ComText szProdAmount, ComText szProdConv, ComText szProdPoints,
                                   ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
                                   ComTextRef pvarResponseCode) {
  // The redemption option is never sent.
  return CallFZMethod(api_, kRedemption, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, szRegister, szBatchNo, szBatchRefNo, szSalesPerNo, lType,
                      szAccntNo, szRegData, szPurchAmt, szPoints, szPointsConv, "", szProdCount, szProdType,
                      szProdData, szProdAmount, szProdConv, szProdPoints);
}

// The shortest request of the class: after the six leading values come only the input type and the
// account. No register data, amount or points are taken from the client, unlike the stored value
// inquiry, which passes register data and a purchase amount too.
HRESULT CLoyalty::LoyBalEnquiryReq(ComText szRegister, ComText szBatchNo, ComText szBatchRefNo,
                                   ComText bstrReconTransID, ComText bstrReconAmt, ComText szSalesPerNo, ComLong lType,
                                   ComText szAccntNo, ComText bstrUsrParam1, ComText bstrUsrParam2,
                                   ComText bstrUsrParam3, ComTextRef pvarResponseCode) {
  // The account is the last request value, so the list ends with it and nothing fills the places
  // other requests use for points.
  return CallFZMethod(api_, kBalEnquiry, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, szRegister, szBatchNo, szBatchRefNo, szSalesPerNo, lType,
                      szAccntNo);
}

// Takes points and their conversion but no purchase amount, so szPoints follows szRegData
// directly. The transaction to be voided is named by the last three values, its batch number,
// batch reference number and transaction id, while szBatchNo, szBatchRefNo and bstrReconTransID
// belong to the void itself.
HRESULT CLoyalty::LoyTranVoidReq(ComText szRegister, ComText szBatchNo, ComText szBatchRefNo, ComText bstrReconTransID,
                                 ComText bstrReconAmt, ComText szSalesPerNo, ComLong lType, ComText szAccntNo,
                                 ComText szRegData, ComText szPoints, ComText szPointsConv, ComText szPrevBatchNo,
                                 ComText szPrevBatchRefNo, ComText bstrPrevTransID, ComText bstrUsrParam1,
                                 ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarResponseCode) {
  // The two sets of batch values have the same type and similar names: the current ones go near
  // the front and the previous ones at the end, and exchanging them would still compile.
  return CallFZMethod(api_, kTranVoid, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, szRegister, szBatchNo, szBatchRefNo, szSalesPerNo, lType,
                      szAccntNo, szRegData, szPoints, szPointsConv, szPrevBatchNo, szPrevBatchRefNo, bstrPrevTransID);
}

// Six product values follow the points, in the order count, type, data, amount, conversion and
// points. The count is text like the others and is not compared here with the product values, so a
// mismatch is passed on as it came.
HRESULT CLoyalty::LoyPointAccReq(ComText szRegister, ComText szBatchNo, ComText szBatchRefNo, ComText bstrReconTransID,
                                 ComText bstrReconAmt, ComText szSalesPerNo, ComLong lType, ComText szAccntNo,
                                 ComText szRegData, ComText szPurchAmt, ComText szPoints, ComText szPointsConv,
                                 ComText szProdCount, ComText szProdType, ComText szProdData, ComText szProdAmount,
                                 ComText szProdConv, ComText szProdPoints, ComText bstrUsrParam1,
                                 ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarResponseCode) {
  return CallFZMethod(api_, kPointAcc, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, szRegister, szBatchNo, szBatchRefNo, szSalesPerNo, lType,
                      szAccntNo, szRegData, szPurchAmt, szPoints, szPointsConv, szProdCount, szProdType, szProdData,
                      szProdAmount, szProdConv, szProdPoints);
}

// The argument list is that of LoyPointAccReq, value for value; only kRetIssuance makes it a
// return. A change to the product values of one method has to be weighed for the other, since
// their answers also go through one response class.
HRESULT CLoyalty::LoyRetIssuanceReq(ComText szRegister, ComText szBatchNo, ComText szBatchRefNo,
                                    ComText bstrReconTransID, ComText bstrReconAmt, ComText szSalesPerNo,
                                    ComLong lType, ComText szAccntNo, ComText szRegData, ComText szPurchAmt,
                                    ComText szPoints, ComText szPointsConv, ComText szProdCount, ComText szProdType,
                                    ComText szProdData, ComText szProdAmount, ComText bstrProdConv,
                                    ComText bstrProdPoints, ComText bstrUsrParam1, ComText bstrUsrParam2,
                                    ComText bstrUsrParam3, ComTextRef pvarResponseCode) {
  return CallFZMethod(api_, kRetIssuance, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, szRegister, szBatchNo, szBatchRefNo, szSalesPerNo, lType,
                      szAccntNo, szRegData, szPurchAmt, szPoints, szPointsConv, szProdCount, szProdType, szProdData,
                      szProdAmount, bstrProdConv, bstrProdPoints);
}

// Names two accounts: lType and szAccntNo give the present one, bstrNewAccType and bstrNewAccNo
// the new one. The present type is a ComLong and the new type a text, so neither can simply stand
// in for the other.
HRESULT CLoyalty::LoyAccReplacementReq(ComText szRegister, ComText szBatchNo, ComText szBatchRefNo,
                                       ComText bstrReconTransID, ComText bstrReconAmt, ComText szSalesPerNo,
                                       ComLong lType, ComText szAccntNo, ComText bstrNewAccType, ComText bstrNewAccNo,
                                       ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
                                       ComTextRef pvarResponseCode) {
  return CallFZMethod(api_, kAccReplacement, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, szRegister, szBatchNo, szBatchRefNo, szSalesPerNo, lType,
                      szAccntNo, bstrNewAccType, bstrNewAccNo);
}

// Has the same arguments in the same order as LoyAccReplacementReq. The constant alone decides
// that the accounts are combined, through its request class and its own record name.
HRESULT CLoyalty::LoyAccCombinationReq(ComText szRegister, ComText szBatchNo, ComText szBatchRefNo,
                                       ComText bstrReconTransID, ComText bstrReconAmt, ComText szSalesPerNo,
                                       ComLong lType, ComText szAccntNo, ComText bstrNewAccType, ComText bstrNewAccNo,
                                       ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
                                       ComTextRef pvarResponseCode) {
  return CallFZMethod(api_, kAccCombination, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, szRegister, szBatchNo, szBatchRefNo, szSalesPerNo, lType,
                      szAccntNo, bstrNewAccType, bstrNewAccNo);
}

// The client gives neither an input type nor an account here. Totals and packet values follow the
// sales person in the signature, and the last of them, bstrPacketTotPoints, has no counterpart in
// the stored value close-out.
HRESULT CLoyalty::LoyBatchCloseReq(ComText szRegister, ComText szBatchNo, ComText szBatchRefNo,
                                   ComText bstrReconTransID, ComText bstrReconAmt, ComText szSalesPerNo,
                                   ComText bstrTotalAcc, ComText bstrTotalRejested, ComText bstrSummaryCount,
                                   ComText bstrPacketType, ComText bstrPacketCount, ComText bstrPacketTotAmt,
                                   ComText bstrPacketTotPoints, ComText bstrUsrParam1, ComText bstrUsrParam2,
                                   ComText bstrUsrParam3, ComTextRef pvarResponseCode) {
  // kNoInputType fills the place where the other methods pass lType. No empty account follows it:
  // the next value is already bstrTotalAcc. CStoreValue's close-out, by contrast, leaves the input
  // type out altogether.
  return CallFZMethod(api_, kBatchClose, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, szRegister, szBatchNo, szBatchRefNo, szSalesPerNo, kNoInputType,
                      bstrTotalAcc, bstrTotalRejested, bstrSummaryCount, bstrPacketType, bstrPacketCount,
                      bstrPacketTotAmt, bstrPacketTotPoints);
}

// Extends the point accumulation's list by four adjustment values, placed between szPointsConv and
// szProdCount. With 18 values there, this makes 22 here.
HRESULT CLoyalty::LoyAdjustmentReq(ComText szRegister, ComText szBatchNo, ComText szBatchRefNo,
                                   ComText bstrReconTransID, ComText bstrReconAmt, ComText szSalesPerNo, ComLong lType,
                                   ComText szAccntNo, ComText szRegData, ComText szPurchAmt, ComText szPoints,
                                   ComText szPointsConv, ComText bstrAdjustedAmt, ComText bstrAdjustedMRAmt,
                                   ComText bstrAdjustedPoints, ComText bstrAdjustmentMethod, ComText szProdCount,
                                   ComText szProdType, ComText szProdData, ComText szProdAmount, ComText szProdConv,
                                   ComText szProdPoints, ComText bstrUsrParam1, ComText bstrUsrParam2,
                                   ComText bstrUsrParam3, ComTextRef pvarResponseCode) {
  // The adjusted amount, the adjusted MR amount, the adjusted points and the method are
  // neighbouring texts, so their order is the only thing that tells them apart.
  return CallFZMethod(api_, kAdjustment, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, szRegister, szBatchNo, szBatchRefNo, szSalesPerNo, lType,
                      szAccntNo, szRegData, szPurchAmt, szPoints, szPointsConv, bstrAdjustedAmt, bstrAdjustedMRAmt,
                      bstrAdjustedPoints, bstrAdjustmentMethod, szProdCount, szProdType, szProdData, szProdAmount,
                      szProdConv, szProdPoints);
}

}  // namespace quorlen
