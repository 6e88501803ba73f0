/*
 * Sends each IStoreValue call through one CallFZMethod call and gives its HRESULT back unchanged.
 * As in CLoyalty, a constant fixes the classes and the record name, the user parameters and the
 * response code go ahead of the request's values, and bstrReconTransID and bstrReconAmt move in
 * front of the register. The redemption alone puts a value before those two. The personal data,
 * from prefix name to privacy, runs in one order through the issuance, activation, return issuance
 * and multiple issuance methods, so a change to one of these lists should be compared with the
 * others.
 */
#include "FZCom/com/fz_store_value.h"

#include "FZCom/com/fz_transaction.h"
#include "FZCom/messages/stored_value_responses.h"

namespace quorlen {

namespace {

// Binds a request class to the class of its answer, so a method that names its constant cannot
// pair the two wrongly. Two constants may still name the same response class.
template <class Request, class Response>
using M = TFZMethod<Request, Response>;

// The methods' values (the inquiry and the batch closeout move no value).
// What else differs is in the request each method builds.
constexpr M<CSVIssuanceReq, CSVIssuanceResp> kIssuance{{"0101", "SV ISSUANCE"}};
// The activation has a response class of its own, though its request carries the same personal
// data as the issuance.
constexpr M<CSVActivationReq, CSVActivationResp> kActivation{{"0102", "SV ACTIVATION"}};
constexpr M<CSVRedemptionReq, CSVRedemptionResp> kRedemption{{"0103", "SV REDEMPTION"}};
constexpr M<CSVBalInquiryReq, CSVBalInquiryResp> kBalInquiry{{"0104", "SV BALANCE INQUIRY"}};
constexpr M<CSVTranVoidReq, CSVTranVoidResp> kTranVoid{{"0105", "SV TRANSACTION VOID"}};
// Answers as an issuance does: CSVIssuanceResp also serves kIssuance, so a change to that class
// affects both methods.
constexpr M<CSVMercRetIssuanceReq, CSVIssuanceResp> kMercRetIssuance{{"0106", "SV RETURN ISSUANCE"}};
constexpr M<CSVAccountReplaceReq, CSVAccountReplaceResp> kAccountReplace{{"0108", "SV ACCOUNT REPLACEMENT"}};
// Shares the replacement's response class but not its request class, and keeps its own number and
// record name.
constexpr M<CSVAccountCombinationReq, CSVAccountReplaceResp> kAccountCombination{{"0109", "SV ACCOUNT COMBINATION"}};
constexpr M<CSVBatchCloseOutReq, CSVBatchCloseOutResp> kBatchCloseOut{{"0110", "SV BATCH CLOSEOUT"}};
constexpr M<CSVAdjustmentReq, CSVAdjustmentResp> kAdjustment{{"0111", "SV ADJUSTMENT"}};
// Its number does not follow on from the adjustment's: no constant here has 0112 or 0113, so
// numbers should not be derived from the position in this list.
constexpr M<CSVMultIssuanceValueReq, CSVMultIssuanceValueResp> kMultIssuanceValue{{"0114", "SV MULTI ISSUANCE VALUE"}};

// Exactly these two texts mark a tip redemption.
bool MarksTip(const std::string& usrParam1) { return usrParam1 == "TIP" || usrParam1 == "tip"; }

}  // namespace

// The base form of the issuing methods: 27 request values, ten up to the purchase amount and 17 of
// personal data. Empty texts are not filtered out here, so a client that has no personal data
// still supplies every argument, and the request sees the empty ones.
HRESULT CStoreValue::SVIssuanceReq(ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo,
                                   ComText bstrReconTransID, ComText bstrReconAmt, ComText bstrSalesPersonNo,
                                   ComLong nType, ComText bstrAccountNo, ComText bstrRegData, ComText bstrPurAmt,
                                   ComText bstrPrefixName, ComText bstrFirstName, ComText bstrMiddleName,
                                   ComText bstrLastName1, ComText bstrLaseName2, ComText bstrSuffixName,
                                   ComText bstrAddr1, ComText bstrAddr2, ComText bstrCity, ComText bstrState,
                                   ComText bstrZip, ComText bstrCountry, ComText bstrPhone1, ComText bstrPhone2,
                                   ComText bstrEmail, ComText bstrBirth, ComText bstrPrivacy, ComText bstrUsrParam1,
                                   ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarResponseCode) {
  // Apart from bstrReconTransID and bstrReconAmt, which move to the front, the request values keep
  // the signature's order, which makes the two lists easy to compare when one changes.
  return CallFZMethod(api_, kIssuance, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrSalesPersonNo,
                      nType, bstrAccountNo, bstrRegData, bstrPurAmt, bstrPrefixName, bstrFirstName, bstrMiddleName,
                      bstrLastName1, bstrLaseName2, bstrSuffixName, bstrAddr1, bstrAddr2, bstrCity, bstrState, bstrZip,
                      bstrCountry, bstrPhone1, bstrPhone2, bstrEmail, bstrBirth, bstrPrivacy);
}

// Carries the 27 values of the issuance and then the preference count, type and text, 30 in all.
// The count is a ComText here but a ComLong in LoyEnrollReq, so a call copied from one method to
// the other does not carry over unchanged.
HRESULT CStoreValue::SVActivationReq(ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo,
                                     ComText bstrReconTransID, ComText bstrReconAmt, ComText bstrSalesPerNo,
                                     ComLong lType, ComText bstrAccntNo, ComText bstrRegData, ComText bstrPurchAmt,
                                     ComText bstrPrefixName, ComText bstrFirstName, ComText bstrMiddleName,
                                     ComText bstrLastName1, ComText bstrLastName2, ComText bstrSuffixName,
                                     ComText bstrAdd1, ComText Add2, ComText bstrCity, ComText bstrState,
                                     ComText bstrZip, ComText bstrCountry, ComText bstrPhone1, ComText bstrPhone2,
                                     ComText bstrEmail, ComText bstrBirth, ComText bstrPrivacy,
                                     ComText bstrPreferenceCount, ComText bstrPreferenceType, ComText bstrPreference,
                                     ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
                                     ComTextRef pvarResponseCode) {
  // The preference values come last, after bstrPrivacy, so the part before them matches the
  // issuance's list place for place.
  return CallFZMethod(api_, kActivation, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrSalesPerNo, lType,
                      bstrAccntNo, bstrRegData, bstrPurchAmt, bstrPrefixName, bstrFirstName, bstrMiddleName,
                      bstrLastName1, bstrLastName2, bstrSuffixName, bstrAdd1, Add2, bstrCity, bstrState, bstrZip,
                      bstrCountry, bstrPhone1, bstrPhone2, bstrEmail, bstrBirth, bstrPrivacy, bstrPreferenceCount,
                      bstrPreferenceType, bstrPreference);
}

// bstrUsrParam1 has two uses: it goes on as a user parameter and it also decides the tip flag, the
// first value of the request. "TIP" and "tip" set the flag, while "Tip", "TIP " with a trailing
// blank or an empty text leave it false. The comparison does not change the text, so the user
// parameter is passed on as the client gave it.
HRESULT CStoreValue::SVRedemptionReq(ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo,
                                     ComText bstrReconTransID, ComText bstrReconAmt, ComText bstrSalesPerNo,
                                     ComLong lType, ComText bstrAccntNo, ComText bstrRegData, ComText bstrPurchAmt,
                                     ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
                                     ComTextRef pvarResponseCode) {
  // The two redemption options are never sent.
  return CallFZMethod(api_, kRedemption, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      MarksTip(bstrUsrParam1), bstrReconTransID, bstrReconAmt, bstrRegister, bstrBatchNo,
                      bstrBatchRefNo, bstrSalesPerNo, lType, bstrAccntNo, bstrRegData, bstrPurchAmt, "", "");
}

// Passes the same ten values as the redemption but neither a flag nor option places, so a first
// user parameter of "TIP" has no effect on this request beyond being passed on.
HRESULT CStoreValue::SVBalInquiryReq(ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo,
                                     ComText bstrReconTransID, ComText bstrReconAmt, ComText bstrSalesPerNo,
                                     ComLong lType, ComText bstrAccntNo, ComText bstrRegData, ComText bstrPurchAmt,
                                     ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
                                     ComTextRef pvarResponseCode) {
  // The purchase amount is forwarded although an inquiry moves no value; CLoyalty's inquiry has no
  // such argument.
  return CallFZMethod(api_, kBalInquiry, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrSalesPerNo, lType,
                      bstrAccntNo, bstrRegData, bstrPurchAmt);
}

// The three previous values name the transaction to be voided; the current batch values and
// bstrReconTransID name the void. There is no purchase amount, so bstrPrevBatchNo comes straight
// after bstrRegData, and no points either, unlike the loyalty void.
HRESULT CStoreValue::SVTranVoid(ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo,
                                ComText bstrReconTransID, ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType,
                                ComText bstrAccntNo, ComText bstrRegData, ComText bstrPrevBatchNo,
                                ComText bstrPrevBatchRefNo, ComText bstrPrevTransID, ComText bstrUsrParam1,
                                ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarResponseCode) {
  // Current and previous batch values are all texts, so the compiler would accept them in
  // exchanged places, and the request would then name the wrong transaction.
  return CallFZMethod(api_, kTranVoid, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrSalesPerNo, lType,
                      bstrAccntNo, bstrRegData, bstrPrevBatchNo, bstrPrevBatchRefNo, bstrPrevTransID);
}

// The same 27 values as SVIssuanceReq in the same order, although some names carry another prefix.
// What makes it a return is kMercRetIssuance, which selects its own request class and record name.
HRESULT CStoreValue::SVMercRetIssuanceReq(ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo,
                                          ComText bstrReconTransID, ComText bstrReconAmt, ComText bstrSalesPerNo,
                                          ComLong lType, ComText bstrAccntNo, ComText bstrRegData,
                                          ComText bstrPurchAmt, ComText bstrPrefixName, ComText szFirstName,
                                          ComText szMiddleName, ComText bstrLastName1, ComText bstrLastName2,
                                          ComText szSuffixName, ComText bstrAdd1, ComText Add2, ComText bstrCity,
                                          ComText bstrState, ComText bstrZip, ComText bstrCountry, ComText bstrPhone1,
                                          ComText bstrPhone2, ComText bstrEmail, ComText bstrBirth,
                                          ComText bstrPrivacy, ComText bstrUsrParam1, ComText bstrUsrParam2,
                                          ComText bstrUsrParam3, ComTextRef pvarResponseCode) {
  // szFirstName, szMiddleName and szSuffixName have the same type as the bstr arguments around
  // them; the prefix makes no difference to how they are passed.
  return CallFZMethod(api_, kMercRetIssuance, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrSalesPerNo, lType,
                      bstrAccntNo, bstrRegData, bstrPurchAmt, bstrPrefixName, szFirstName, szMiddleName, bstrLastName1,
                      bstrLastName2, szSuffixName, bstrAdd1, Add2, bstrCity, bstrState, bstrZip, bstrCountry,
                      bstrPhone1, bstrPhone2, bstrEmail, bstrBirth, bstrPrivacy);
}

// bstrAccntNo and bstrAccountNo are different accounts with nearly the same name. The first goes
// with lType and stands before the register data; the second goes with bstrInputType and ends the
// list. Unlike the loyalty replacement, this request also has register data and a purchase amount.
HRESULT CStoreValue::SVAccountReplaceReq(ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo,
                                         ComText bstrReconTransID, ComText bstrReconAmt, ComText bstrSalesPerNo,
                                         ComLong lType, ComText bstrAccntNo, ComText bstrRegData, ComText bstrPurchAmt,
                                         ComText bstrInputType, ComText bstrAccountNo, ComText bstrUsrParam1,
                                         ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarResponseCode) {
  // Each account follows its own input type directly, first lType with bstrAccntNo and at the end
  // bstrInputType with bstrAccountNo, and the pairs have to stay together.
  return CallFZMethod(api_, kAccountReplace, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrSalesPerNo, lType,
                      bstrAccntNo, bstrRegData, bstrPurchAmt, bstrInputType, bstrAccountNo);
}

// Takes the argument list of SVAccountReplaceReq unchanged. Since nothing in the arguments tells a
// combination from a replacement, using the wrong constant here would ask for the other
// transaction.
HRESULT CStoreValue::SVAccountCombinationReq(ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo,
                                             ComText bstrReconTransID, ComText bstrReconAmt, ComText bstrSalesPerNo,
                                             ComLong lType, ComText bstrAccntNo, ComText bstrRegData,
                                             ComText bstrPurchAmt, ComText bstrInputType, ComText bstrAccountNo,
                                             ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
                                             ComTextRef pvarResponseCode) {
  // kAccountCombination is the one difference from the replacement's call, so an argument added to
  // one method needs a decision for the other.
  return CallFZMethod(api_, kAccountCombination, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrSalesPerNo, lType,
                      bstrAccntNo, bstrRegData, bstrPurchAmt, bstrInputType, bstrAccountNo);
}

// Passes twelve values: the six leading ones, then the two totals, the summary count and the
// packet type, count and amount. The loyalty close-out has two more, a zero input type before the
// totals and the packet points at the end, so the two calls cannot be copied from each other.
HRESULT CStoreValue::SVBatchCloseOutReq(ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo,
                                        ComText bstrReconTransID, ComText bstrReconAmt, ComText bstrSalesPerNo,
                                        ComText bstrTotalAcc, ComText bstrTotalRejested, ComText bstrSummaryCount,
                                        ComText bstrPacketType, ComText bstrPacketCount, ComText bstrPacketTotAmt,
                                        ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
                                        ComTextRef pvarResponseCode) {
  // No input type and no account: the close-out has no Account Header group.
  return CallFZMethod(api_, kBatchCloseOut, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrSalesPerNo,
                      bstrTotalAcc, bstrTotalRejested, bstrSummaryCount, bstrPacketType, bstrPacketCount,
                      bstrPacketTotAmt);
}

// Adds the adjusted amount and the adjustment method to the ten values of the inquiry.
// bstrPurchAmt stands directly before bstrAdjustedAmount and both are texts, so exchanging them
// would compile and send each amount as the other.
HRESULT CStoreValue::SVAdjustmentReq(ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo,
                                     ComText bstrReconTransID, ComText bstrReconAmt, ComText bstrSalesPerNo,
                                     ComLong lType, ComText bstrAccntNo, ComText bstrRegData, ComText bstrPurchAmt,
                                     ComText bstrAdjustedAmount, ComText bstrAdjustmentMethod, ComText bstrUsrParam1,
                                     ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarResponseCode) {
  // The method ends the list here, while in LoyAdjustmentReq product values come after it.
  return CallFZMethod(api_, kAdjustment, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrSalesPerNo, lType,
                      bstrAccntNo, bstrRegData, bstrPurchAmt, bstrAdjustedAmount, bstrAdjustmentMethod);
}

// The issuance's 27 values, followed by six for the further accounts, 33 in all. The first account
// still has its own type, number and amount in lType, bstrAccntNo and bstrPurchAmt. The count and
// the lists are passed on as texts and are neither split nor compared here.
HRESULT CStoreValue::SVMultIssuanceValueReq(
    ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID, ComText bstrReconAmt,
    ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo, ComText bstrRegData, ComText bstrPurchAmt,
    ComText bstrPrefixName, ComText szFirstName, ComText szMiddleName, ComText bstrLastName1, ComText bstrLastName2,
    ComText szSuffixName, ComText bstrAdd1, ComText bstrAdd2, ComText bstrCity, ComText bstrState, ComText bstrZip,
    ComText bstrCountry, ComText bstrPhone1, ComText bstrPhone2, ComText bstrEmail, ComText bstrBirth,
    ComText bstrPrivacy, ComText bstrMultRange, ComText bstrMultCount, ComText bstrMultNumbAccount,
    ComText bstrMultValue, ComText bstrMultAccountNo, ComText bstrMultInputType, ComText bstrUsrParam1,
    ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarResponseCode) {
  // Among the six last values the account numbers come before the input type, the reverse of lType
  // and bstrAccntNo near the front.
  return CallFZMethod(api_, kMultIssuanceValue, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode,
                      bstrReconTransID, bstrReconAmt, bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrSalesPerNo, lType,
                      bstrAccntNo, bstrRegData, bstrPurchAmt, bstrPrefixName, szFirstName, szMiddleName, bstrLastName1,
                      bstrLastName2, szSuffixName, bstrAdd1, bstrAdd2, bstrCity, bstrState, bstrZip, bstrCountry,
                      bstrPhone1, bstrPhone2, bstrEmail, bstrBirth, bstrPrivacy, bstrMultRange, bstrMultCount,
                      bstrMultNumbAccount, bstrMultValue, bstrMultAccountNo, bstrMultInputType);
}

}  // namespace quorlen
