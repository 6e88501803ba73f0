/*
 * Forwards the requests of IStoreValue through a proxy, one override for each method.
 * CreateStoreValueObject has CreateComObject set up the TStoreValueProxy, and from then on a call
 * runs from the override to Call, picked out by its member pointer, and its HRESULT returns the
 * same way. ComMethodsOf hands out the table that pairs those member pointers with names. The
 * overrides hold no state and impose no order among the requests.
 */
#include "common/com_istorevalue.h"

#include "common/com_marshal.h"

namespace quorlen {

namespace {

// Eleven rows in the order of the overrides below. The string is not tied to the member pointer by
// the language, so a rename has to touch both.
constexpr TComMethod kStoreValueMethods[] = {
    ComMethod<&IStoreValue::SVIssuanceReq>("SVIssuanceReq"),
    ComMethod<&IStoreValue::SVActivationReq>("SVActivationReq"),
    ComMethod<&IStoreValue::SVRedemptionReq>("SVRedemptionReq"),
    ComMethod<&IStoreValue::SVBalInquiryReq>("SVBalInquiryReq"),
    ComMethod<&IStoreValue::SVTranVoid>("SVTranVoid"),
    ComMethod<&IStoreValue::SVMercRetIssuanceReq>("SVMercRetIssuanceReq"),
    ComMethod<&IStoreValue::SVAccountReplaceReq>("SVAccountReplaceReq"),
    ComMethod<&IStoreValue::SVAccountCombinationReq>("SVAccountCombinationReq"),
    ComMethod<&IStoreValue::SVBatchCloseOutReq>("SVBatchCloseOutReq"),
    ComMethod<&IStoreValue::SVAdjustmentReq>("SVAdjustmentReq"),
    ComMethod<&IStoreValue::SVMultIssuanceValueReq>("SVMultIssuanceValueReq"),
};

// The signatures are nearly all ComText, so the compiler catches a wrong number of arguments but
// hardly ever a wrong order. Ten methods have one ComLong, in seventh place, and
// SVBatchCloseOutReq has none. In all of them the last parameter is the reference
// pvarResponseCode.
class TStoreValueProxy final : public TComProxy<IStoreValue> {
 public:
  using TComProxy::TComProxy;

  // The first ten parameters, bstrRegister to the purchase amount, set the pattern for most
  // methods here, and seventeen texts about the person follow, bstrPrefixName to bstrPrivacy.
  // Amounts are text, unlike the ComLong amounts of IRetail's card requests, and are not parsed on
  // the way.
  HRESULT SVIssuanceReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPersonNo, ComLong nType, ComText bstrAccountNo,
      ComText bstrRegData, ComText bstrPurAmt, ComText bstrPrefixName, ComText bstrFirstName,
      ComText bstrMiddleName, ComText bstrLastName1, ComText bstrLaseName2, ComText bstrSuffixName,
      ComText bstrAddr1, ComText bstrAddr2, ComText bstrCity, ComText bstrState, ComText bstrZip,
      ComText bstrCountry, ComText bstrPhone1, ComText bstrPhone2, ComText bstrEmail,
      ComText bstrBirth, ComText bstrPrivacy, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarResponseCode) override {
    return Call<&IStoreValue::SVIssuanceReq>(bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPersonNo, nType, bstrAccountNo, bstrRegData, bstrPurAmt, bstrPrefixName, bstrFirstName, bstrMiddleName, bstrLastName1, bstrLaseName2, bstrSuffixName, bstrAddr1, bstrAddr2, bstrCity, bstrState, bstrZip, bstrCountry, bstrPhone1, bstrPhone2, bstrEmail, bstrBirth, bstrPrivacy, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode);
  }
  // SVIssuanceReq's layout with bstrPreferenceCount, bstrPreferenceType and bstrPreference added
  // before the user parameters. Some names differ, such as bstrAccntNo for bstrAccountNo, but
  // arguments are matched by position, so the spelling has no effect on the call.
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
    return Call<&IStoreValue::SVActivationReq>(bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, lType, bstrAccntNo, bstrRegData, bstrPurchAmt, bstrPrefixName, bstrFirstName, bstrMiddleName, bstrLastName1, bstrLastName2, bstrSuffixName, bstrAdd1, Add2, bstrCity, bstrState, bstrZip, bstrCountry, bstrPhone1, bstrPhone2, bstrEmail, bstrBirth, bstrPrivacy, bstrPreferenceCount, bstrPreferenceType, bstrPreference, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode);
  }
  // Uses the ten common parameters and the user parameters, with no personal data between them.
  HRESULT SVRedemptionReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo,
      ComText bstrRegData, ComText bstrPurchAmt, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarResponseCode) override {
    return Call<&IStoreValue::SVRedemptionReq>(bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, lType, bstrAccntNo, bstrRegData, bstrPurchAmt, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode);
  }
  // Has the same signature as SVRedemptionReq, so the member pointer alone separates an inquiry
  // from a redemption. Take care when copying either body: the wrong pointer compiles.
  // bstrPurchAmt is part of the list here too and has to be supplied.
  HRESULT SVBalInquiryReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo,
      ComText bstrRegData, ComText bstrPurchAmt, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarResponseCode) override {
    return Call<&IStoreValue::SVBalInquiryReq>(bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, lType, bstrAccntNo, bstrRegData, bstrPurchAmt, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode);
  }
  // Keeps the common parameters up to bstrRegData, but has no bstrPurchAmt. The three bstrPrev
  // texts follow instead and refer to the earlier transaction, while bstrBatchNo, bstrBatchRefNo
  // and bstrReconTransID near the front are separate arguments. The proxy does not remember
  // earlier calls, so the caller must have kept those values.
  HRESULT SVTranVoid(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo,
      ComText bstrRegData, ComText bstrPrevBatchNo, ComText bstrPrevBatchRefNo,
      ComText bstrPrevTransID, ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
      ComTextRef pvarResponseCode) override {
    return Call<&IStoreValue::SVTranVoid>(bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, lType, bstrAccntNo, bstrRegData, bstrPrevBatchNo, bstrPrevBatchRefNo, bstrPrevTransID, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode);
  }
  // Matches SVIssuanceReq position by position, all thirty-one parameters, although several names
  // are spelled differently. The sz names are ComText like the bstr ones.
  HRESULT SVMercRetIssuanceReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo,
      ComText bstrRegData, ComText bstrPurchAmt, ComText bstrPrefixName, ComText szFirstName,
      ComText szMiddleName, ComText bstrLastName1, ComText bstrLastName2, ComText szSuffixName,
      ComText bstrAdd1, ComText Add2, ComText bstrCity, ComText bstrState, ComText bstrZip,
      ComText bstrCountry, ComText bstrPhone1, ComText bstrPhone2, ComText bstrEmail,
      ComText bstrBirth, ComText bstrPrivacy, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarResponseCode) override {
    return Call<&IStoreValue::SVMercRetIssuanceReq>(bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, lType, bstrAccntNo, bstrRegData, bstrPurchAmt, bstrPrefixName, szFirstName, szMiddleName, bstrLastName1, bstrLastName2, szSuffixName, bstrAdd1, Add2, bstrCity, bstrState, bstrZip, bstrCountry, bstrPhone1, bstrPhone2, bstrEmail, bstrBirth, bstrPrivacy, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode);
  }
  // Two account numbers with almost the same name: bstrAccntNo is eighth, bstrAccountNo twelfth,
  // after bstrInputType. Both are ComText, so exchanging them compiles and reverses their roles in
  // the request.
  HRESULT SVAccountReplaceReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo,
      ComText bstrRegData, ComText bstrPurchAmt, ComText bstrInputType, ComText bstrAccountNo,
      ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarResponseCode) override {
    return Call<&IStoreValue::SVAccountReplaceReq>(bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, lType, bstrAccntNo, bstrRegData, bstrPurchAmt, bstrInputType, bstrAccountNo, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode);
  }
  // Same signature as SVAccountReplaceReq, including the two similar account names, so the member
  // pointer is what makes this a combination.
  HRESULT SVAccountCombinationReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo,
      ComText bstrRegData, ComText bstrPurchAmt, ComText bstrInputType, ComText bstrAccountNo,
      ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3, ComTextRef pvarResponseCode) override {
    return Call<&IStoreValue::SVAccountCombinationReq>(bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, lType, bstrAccntNo, bstrRegData, bstrPurchAmt, bstrInputType, bstrAccountNo, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode);
  }
  // Leaves the common pattern after the sixth parameter: there is no type, account or bstrRegData.
  // Counts and totals are the caller's own figures in text form, as the proxy gathers none from
  // earlier requests.
  HRESULT SVBatchCloseOutReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComText bstrTotalAcc, ComText bstrTotalRejested,
      ComText bstrSummaryCount, ComText bstrPacketType, ComText bstrPacketCount,
      ComText bstrPacketTotAmt, ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
      ComTextRef pvarResponseCode) override {
    return Call<&IStoreValue::SVBatchCloseOutReq>(bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, bstrTotalAcc, bstrTotalRejested, bstrSummaryCount, bstrPacketType, bstrPacketCount, bstrPacketTotAmt, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode);
  }
  // bstrPurchAmt and bstrAdjustedAmount are neighbours and both text, and both go on as given; no
  // difference is worked out here. bstrAdjustmentMethod comes after them.
  HRESULT SVAdjustmentReq(
      ComText bstrRegister, ComText bstrBatchNo, ComText bstrBatchRefNo, ComText bstrReconTransID,
      ComText bstrReconAmt, ComText bstrSalesPerNo, ComLong lType, ComText bstrAccntNo,
      ComText bstrRegData, ComText bstrPurchAmt, ComText bstrAdjustedAmount,
      ComText bstrAdjustmentMethod, ComText bstrUsrParam1, ComText bstrUsrParam2,
      ComText bstrUsrParam3, ComTextRef pvarResponseCode) override {
    return Call<&IStoreValue::SVAdjustmentReq>(bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, lType, bstrAccntNo, bstrRegData, bstrPurchAmt, bstrAdjustedAmount, bstrAdjustmentMethod, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode);
  }
  // The longest list here, thirty-seven parameters: SVMercRetIssuanceReq's first twenty-seven, six
  // bstrMult texts, the user parameters and the reference. In the Mult group the account number
  // comes before the input type, the opposite of SVAccountReplaceReq.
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
    return Call<&IStoreValue::SVMultIssuanceValueReq>(bstrRegister, bstrBatchNo, bstrBatchRefNo, bstrReconTransID, bstrReconAmt, bstrSalesPerNo, lType, bstrAccntNo, bstrRegData, bstrPurchAmt, bstrPrefixName, szFirstName, szMiddleName, bstrLastName1, bstrLastName2, szSuffixName, bstrAdd1, bstrAdd2, bstrCity, bstrState, bstrZip, bstrCountry, bstrPhone1, bstrPhone2, bstrEmail, bstrBirth, bstrPrivacy, bstrMultRange, bstrMultCount, bstrMultNumbAccount, bstrMultValue, bstrMultAccountNo, bstrMultInputType, bstrUsrParam1, bstrUsrParam2, bstrUsrParam3, pvarResponseCode);
  }
};

}  // namespace

// Chosen by the pointer's type alone, so no live object is needed to get at the table.
std::span<const TComMethod> ComMethodsOf(const IStoreValue*) { return kStoreValueMethods; }

HRESULT CreateStoreValueObject(const std::string& classId, std::shared_ptr<IStoreValue>& object,
                               const TCreateOptions& options) {
  // The proxy type is fixed here, while the class id and options are the caller's and pass through
  // unexamined. Failure shows in the returned HRESULT, so test that before using the object.
  return CreateComObject<TStoreValueProxy>(classId, object, options);
}

}  // namespace quorlen
