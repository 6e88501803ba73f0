#pragma once
// ILoyalty: the loyalty transactions of the gift-card processor's local
// server (FennickCom), in slot order. Inputs are texts except the account's
// input type and the enrollment's three counts; amounts and points are texts.
// The last three inputs are the caller's free texts, and the last argument
// receives the host's response code. A declined transaction is a success
// whose response code tells the decline; a failure code has its error text in
// the caller's last-error slot.
#include <memory>
#include <span>
#include <string>

#include "common/com/com_method_list.h"
#include "common/com/com_types.h"
#include "platform/local_server/remote_object.h"

namespace quorlen {

struct TComMethod;

inline constexpr const char* kFennickComLoyaltyClass = "FennickCom.Loyalty";

// The inputs every loyalty method but the batch close begins with.
#define QUORLEN_ILOYALTY_HEAD                                                                            \
  (ComText, szRegister), (ComText, szBatchNo), (ComText, szBatchRefNo), (ComText, bstrReconTransID),     \
      (ComText, bstrReconAmt), (ComText, szSalesPerNo), (ComLong, lType), (ComText, szAccntNo)
// The caller's three texts and the response code that end every method.
#define QUORLEN_ILOYALTY_TAIL \
  (ComText, bstrUsrParam1), (ComText, bstrUsrParam2), (ComText, bstrUsrParam3), (ComTextRef, pvarResponseCode)
#define QUORLEN_ILOYALTY_AMOUNTS (ComText, szRegData), (ComText, szPurchAmt), (ComText, szPoints), (ComText, szPointsConv)
#define QUORLEN_ILOYALTY_PRODUCT                                                                        \
  (ComText, szProdCount), (ComText, szProdType), (ComText, szProdData), (ComText, szProdAmount),        \
      (ComText, szProdConv), (ComText, szProdPoints)

// The methods of ILoyalty: a row each, in slot order (com_method_list.h).
#define QUORLEN_ILOYALTY_METHODS(METHOD)                                                                           \
  METHOD(LoyEnrollReq, (ComText, bstrRegister), (ComText, bstrBatchNo), (ComText, bstrBatchRefNo),                 \
         (ComText, bstrReconTransID), (ComText, bstrReconAmt), (ComText, bstrSalesPersonNo), (ComLong, nType),     \
         (ComText, bstrAccountNo), (ComText, bstrRegData), (ComText, bstrPurAmt), (ComText, bstrPoints),           \
         (ComText, bstrPointConv), (ComText, bstrPrefixName), (ComText, bstrFirstName), (ComText, bstrMiddleName), \
         (ComText, bstrLastName1), (ComText, bstrLaseName2), (ComText, bstrSuffixName), (ComText, bstrAddr1),      \
         (ComText, bstrAddr2), (ComText, bstrCity), (ComText, bstrState), (ComText, bstrZip),                      \
         (ComText, bstrCountry), (ComText, bstrPhone1), (ComText, bstrPhone2), (ComText, bstrEmail),               \
         (ComText, bstrBirth), (ComText, bstrPrivacy), (ComLong, bstrAssocCount), (ComText, bstrAssocType),        \
         (ComLong, bstrAssocSharing), (ComText, bstrAssocId), (ComLong, bstrPreferenceCount),                      \
         (ComText, bstrPreferenceType), (ComText, bstrPreference), QUORLEN_ILOYALTY_TAIL)                          \
  METHOD(LoyRedemptionReq, QUORLEN_ILOYALTY_HEAD, QUORLEN_ILOYALTY_AMOUNTS, QUORLEN_ILOYALTY_PRODUCT,              \
         QUORLEN_ILOYALTY_TAIL)                                                                                    \
  METHOD(LoyBalEnquiryReq, QUORLEN_ILOYALTY_HEAD, QUORLEN_ILOYALTY_TAIL)                                           \
  METHOD(LoyTranVoidReq, QUORLEN_ILOYALTY_HEAD, (ComText, szRegData), (ComText, szPoints),                         \
         (ComText, szPointsConv), (ComText, szPrevBatchNo), (ComText, szPrevBatchRefNo),                           \
         (ComText, bstrPrevTransID), QUORLEN_ILOYALTY_TAIL)                                                        \
  METHOD(LoyPointAccReq, QUORLEN_ILOYALTY_HEAD, QUORLEN_ILOYALTY_AMOUNTS, QUORLEN_ILOYALTY_PRODUCT,                \
         QUORLEN_ILOYALTY_TAIL)                                                                                    \
  METHOD(LoyRetIssuanceReq, QUORLEN_ILOYALTY_HEAD, QUORLEN_ILOYALTY_AMOUNTS, (ComText, szProdCount),               \
         (ComText, szProdType), (ComText, szProdData), (ComText, szProdAmount), (ComText, bstrProdConv),           \
         (ComText, bstrProdPoints), QUORLEN_ILOYALTY_TAIL)                                                         \
  METHOD(LoyAccReplacementReq, QUORLEN_ILOYALTY_HEAD, (ComText, bstrNewAccType), (ComText, bstrNewAccNo),          \
         QUORLEN_ILOYALTY_TAIL)                                                                                    \
  METHOD(LoyAccCombinationReq, QUORLEN_ILOYALTY_HEAD, (ComText, bstrNewAccType), (ComText, bstrNewAccNo),          \
         QUORLEN_ILOYALTY_TAIL)                                                                                    \
  METHOD(LoyBatchCloseReq, (ComText, szRegister), (ComText, szBatchNo), (ComText, szBatchRefNo),                   \
         (ComText, bstrReconTransID), (ComText, bstrReconAmt), (ComText, szSalesPerNo), (ComText, bstrTotalAcc),   \
         (ComText, bstrTotalRejested), (ComText, bstrSummaryCount), (ComText, bstrPacketType),                     \
         (ComText, bstrPacketCount), (ComText, bstrPacketTotAmt), (ComText, bstrPacketTotPoints),                  \
         QUORLEN_ILOYALTY_TAIL)                                                                                    \
  METHOD(LoyAdjustmentReq, QUORLEN_ILOYALTY_HEAD, QUORLEN_ILOYALTY_AMOUNTS, (ComText, bstrAdjustedAmt),            \
         (ComText, bstrAdjustedMRAmt), (ComText, bstrAdjustedPoints), (ComText, bstrAdjustmentMethod),             \
         QUORLEN_ILOYALTY_PRODUCT, QUORLEN_ILOYALTY_TAIL)

class ILoyalty {
 public:
  virtual ~ILoyalty() = default;

  QUORLEN_ILOYALTY_METHODS(QUORLEN_COM_PURE_VIRTUAL)
};

// The method table of ILoyalty, in slot order.
std::span<const TComMethod> ComMethodsOf(const ILoyalty*);

// Creates a Loyalty object of the class (normally kFennickComLoyaltyClass)
// in its server process.
HRESULT CreateLoyaltyObject(const std::string& classId, std::shared_ptr<ILoyalty>& object,
                            const TCreateOptions& options = {});

}  // namespace quorlen
