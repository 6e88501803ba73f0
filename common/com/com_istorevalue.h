/*
 * Declares gift-card transactions as an abstract interface whose methods come from one list macro,
 * which the marshalling code expands again into a method table and a client proxy. A caller first
 * creates an object, which is a proxy holding the remote object, and then calls it like a local
 * one. The proxy finds the method's row in the table, copies the arguments into a value array and
 * sends them with the row's index, name and kinds. The server's dispatch compares these with its
 * own table and runs the implementation. The response code comes back through the last value of
 * the array.
 */
#pragma once
// IStoreValue: the stored-value (gift-card) transactions of the gift-card
// processor's local server (FennickCom), in slot order. Every input is a text
// except the account's input type; amounts are texts of whole cents. The last
// three inputs are the caller's free texts, and the last argument receives the
// host's response code. A declined transaction is a success whose response
// code tells the decline; a failure code has its error text in the caller's
// last-error slot.
#include <memory>
#include <span>
#include <string>

#include "common/com/com_method_list.h"
#include "common/com/com_types.h"
#include "platform/local_server/remote_object.h"

namespace quorlen {

// A declaration is enough here, because the table function below merely names a span of these rows
// in its return type. Code that calls that function and reads the rows needs the full type from
// com_marshal.h. The function's pointer argument selects the overload for this interface; the
// marshalling templates pass a null pointer, and it is not dereferenced.
struct TComMethod;

// The creation function does not fall back on this name: the caller passes it, or another class
// id, and the text goes unchanged to CreateLocalServerObject. If that call fails, the caller's
// object pointer is reset, so an object it held before is released and cannot be mistaken for the
// new one.
inline constexpr const char* kFennickComStoreValueClass = "FennickCom.StoreValue";

// The methods of IStoreValue: a row each, in slot order (com_method_list.h).
#define QUORLEN_ISTOREVALUE_METHODS(METHOD)                                                                  \
  METHOD(SVIssuanceReq, (ComText, bstrRegister), (ComText, bstrBatchNo), (ComText, bstrBatchRefNo),          \
         (ComText, bstrReconTransID), (ComText, bstrReconAmt), (ComText, bstrSalesPersonNo),                 \
         (ComLong, nType), (ComText, bstrAccountNo), (ComText, bstrRegData), (ComText, bstrPurAmt),          \
         (ComText, bstrPrefixName), (ComText, bstrFirstName), (ComText, bstrMiddleName),                     \
         (ComText, bstrLastName1), (ComText, bstrLaseName2), (ComText, bstrSuffixName),                      \
         (ComText, bstrAddr1), (ComText, bstrAddr2), (ComText, bstrCity), (ComText, bstrState),              \
         (ComText, bstrZip), (ComText, bstrCountry), (ComText, bstrPhone1), (ComText, bstrPhone2),           \
         (ComText, bstrEmail), (ComText, bstrBirth), (ComText, bstrPrivacy), (ComText, bstrUsrParam1),       \
         (ComText, bstrUsrParam2), (ComText, bstrUsrParam3), (ComTextRef, pvarResponseCode))                 \
  METHOD(SVActivationReq, (ComText, bstrRegister), (ComText, bstrBatchNo), (ComText, bstrBatchRefNo),        \
         (ComText, bstrReconTransID), (ComText, bstrReconAmt), (ComText, bstrSalesPerNo), (ComLong, lType),  \
         (ComText, bstrAccntNo), (ComText, bstrRegData), (ComText, bstrPurchAmt), (ComText, bstrPrefixName), \
         (ComText, bstrFirstName), (ComText, bstrMiddleName), (ComText, bstrLastName1),                      \
         (ComText, bstrLastName2), (ComText, bstrSuffixName), (ComText, bstrAdd1), (ComText, Add2),          \
         (ComText, bstrCity), (ComText, bstrState), (ComText, bstrZip), (ComText, bstrCountry),              \
         (ComText, bstrPhone1), (ComText, bstrPhone2), (ComText, bstrEmail), (ComText, bstrBirth),           \
         (ComText, bstrPrivacy), (ComText, bstrPreferenceCount), (ComText, bstrPreferenceType),              \
         (ComText, bstrPreference), (ComText, bstrUsrParam1), (ComText, bstrUsrParam2),                      \
         (ComText, bstrUsrParam3), (ComTextRef, pvarResponseCode))                                           \
  METHOD(SVRedemptionReq, (ComText, bstrRegister), (ComText, bstrBatchNo), (ComText, bstrBatchRefNo),        \
         (ComText, bstrReconTransID), (ComText, bstrReconAmt), (ComText, bstrSalesPerNo), (ComLong, lType),  \
         (ComText, bstrAccntNo), (ComText, bstrRegData), (ComText, bstrPurchAmt), (ComText, bstrUsrParam1),  \
         (ComText, bstrUsrParam2), (ComText, bstrUsrParam3), (ComTextRef, pvarResponseCode))                 \
  METHOD(SVBalInquiryReq, (ComText, bstrRegister), (ComText, bstrBatchNo), (ComText, bstrBatchRefNo),        \
         (ComText, bstrReconTransID), (ComText, bstrReconAmt), (ComText, bstrSalesPerNo), (ComLong, lType),  \
         (ComText, bstrAccntNo), (ComText, bstrRegData), (ComText, bstrPurchAmt), (ComText, bstrUsrParam1),  \
         (ComText, bstrUsrParam2), (ComText, bstrUsrParam3), (ComTextRef, pvarResponseCode))                 \
  METHOD(SVTranVoid, (ComText, bstrRegister), (ComText, bstrBatchNo), (ComText, bstrBatchRefNo),             \
         (ComText, bstrReconTransID), (ComText, bstrReconAmt), (ComText, bstrSalesPerNo), (ComLong, lType),  \
         (ComText, bstrAccntNo), (ComText, bstrRegData), (ComText, bstrPrevBatchNo),                         \
         (ComText, bstrPrevBatchRefNo), (ComText, bstrPrevTransID), (ComText, bstrUsrParam1),                \
         (ComText, bstrUsrParam2), (ComText, bstrUsrParam3), (ComTextRef, pvarResponseCode))                 \
  METHOD(SVMercRetIssuanceReq, (ComText, bstrRegister), (ComText, bstrBatchNo), (ComText, bstrBatchRefNo),   \
         (ComText, bstrReconTransID), (ComText, bstrReconAmt), (ComText, bstrSalesPerNo), (ComLong, lType),  \
         (ComText, bstrAccntNo), (ComText, bstrRegData), (ComText, bstrPurchAmt), (ComText, bstrPrefixName), \
         (ComText, szFirstName), (ComText, szMiddleName), (ComText, bstrLastName1),                          \
         (ComText, bstrLastName2), (ComText, szSuffixName), (ComText, bstrAdd1), (ComText, Add2),            \
         (ComText, bstrCity), (ComText, bstrState), (ComText, bstrZip), (ComText, bstrCountry),              \
         (ComText, bstrPhone1), (ComText, bstrPhone2), (ComText, bstrEmail), (ComText, bstrBirth),           \
         (ComText, bstrPrivacy), (ComText, bstrUsrParam1), (ComText, bstrUsrParam2),                         \
         (ComText, bstrUsrParam3), (ComTextRef, pvarResponseCode))                                           \
  METHOD(SVAccountReplaceReq, (ComText, bstrRegister), (ComText, bstrBatchNo), (ComText, bstrBatchRefNo),    \
         (ComText, bstrReconTransID), (ComText, bstrReconAmt), (ComText, bstrSalesPerNo), (ComLong, lType),  \
         (ComText, bstrAccntNo), (ComText, bstrRegData), (ComText, bstrPurchAmt), (ComText, bstrInputType),  \
         (ComText, bstrAccountNo), (ComText, bstrUsrParam1), (ComText, bstrUsrParam2),                       \
         (ComText, bstrUsrParam3), (ComTextRef, pvarResponseCode))                                           \
  METHOD(SVAccountCombinationReq, (ComText, bstrRegister), (ComText, bstrBatchNo),                           \
         (ComText, bstrBatchRefNo), (ComText, bstrReconTransID), (ComText, bstrReconAmt),                    \
         (ComText, bstrSalesPerNo), (ComLong, lType), (ComText, bstrAccntNo), (ComText, bstrRegData),        \
         (ComText, bstrPurchAmt), (ComText, bstrInputType), (ComText, bstrAccountNo),                        \
         (ComText, bstrUsrParam1), (ComText, bstrUsrParam2), (ComText, bstrUsrParam3),                       \
         (ComTextRef, pvarResponseCode))                                                                     \
  METHOD(SVBatchCloseOutReq, (ComText, bstrRegister), (ComText, bstrBatchNo), (ComText, bstrBatchRefNo),     \
         (ComText, bstrReconTransID), (ComText, bstrReconAmt), (ComText, bstrSalesPerNo),                    \
         (ComText, bstrTotalAcc), (ComText, bstrTotalRejested), (ComText, bstrSummaryCount),                 \
         (ComText, bstrPacketType), (ComText, bstrPacketCount), (ComText, bstrPacketTotAmt),                 \
         (ComText, bstrUsrParam1), (ComText, bstrUsrParam2), (ComText, bstrUsrParam3),                       \
         (ComTextRef, pvarResponseCode))                                                                     \
  METHOD(SVAdjustmentReq, (ComText, bstrRegister), (ComText, bstrBatchNo), (ComText, bstrBatchRefNo),        \
         (ComText, bstrReconTransID), (ComText, bstrReconAmt), (ComText, bstrSalesPerNo), (ComLong, lType),  \
         (ComText, bstrAccntNo), (ComText, bstrRegData), (ComText, bstrPurchAmt),                            \
         (ComText, bstrAdjustedAmount), (ComText, bstrAdjustmentMethod), (ComText, bstrUsrParam1),           \
         (ComText, bstrUsrParam2), (ComText, bstrUsrParam3), (ComTextRef, pvarResponseCode))                 \
  METHOD(SVMultIssuanceValueReq, (ComText, bstrRegister), (ComText, bstrBatchNo), (ComText, bstrBatchRefNo), \
         (ComText, bstrReconTransID), (ComText, bstrReconAmt), (ComText, bstrSalesPerNo), (ComLong, lType),  \
         (ComText, bstrAccntNo), (ComText, bstrRegData), (ComText, bstrPurchAmt), (ComText, bstrPrefixName), \
         (ComText, szFirstName), (ComText, szMiddleName), (ComText, bstrLastName1),                          \
         (ComText, bstrLastName2), (ComText, szSuffixName), (ComText, bstrAdd1), (ComText, bstrAdd2),        \
         (ComText, bstrCity), (ComText, bstrState), (ComText, bstrZip), (ComText, bstrCountry),              \
         (ComText, bstrPhone1), (ComText, bstrPhone2), (ComText, bstrEmail), (ComText, bstrBirth),           \
         (ComText, bstrPrivacy), (ComText, bstrMultRange), (ComText, bstrMultCount),                         \
         (ComText, bstrMultNumbAccount), (ComText, bstrMultValue), (ComText, bstrMultAccountNo),             \
         (ComText, bstrMultInputType), (ComText, bstrUsrParam1), (ComText, bstrUsrParam2),                   \
         (ComText, bstrUsrParam3), (ComTextRef, pvarResponseCode))

// Implemented by the generated proxy on the client's side and by the object given to
// MakeComDispatch on the server's. The list's methods must be declared in this class itself, not
// inherited: the dispatch keeps the object as a void pointer made from an IStoreValue pointer, and
// the invoker casts it back to the class named in the member pointer's type. Their names must also
// be unique, since the table takes the address of each by name alone and an overload would make
// that ambiguous. A new row gives the proxy its method at once, but a server's implementation
// stays abstract until it overrides it.
class IStoreValue {
 public:
  // Lets an implementation be destroyed through a pointer to the interface; destroying a proxy
  // gives up its share of the remote object. The destructor stands outside the list, so it has no
  // row in the table and cannot be called remotely: index 0 is SVIssuanceReq.
  virtual ~IStoreValue() = default;

  // Row order and argument order are the wire format. SVRedemptionReq has index 2 and 14
  // arguments: values[6] is the integer lType, values[13] receives the response code, and the rest
  // are input texts. SVBalInquiryReq, index 3, has the same kinds, so the name check alone tells
  // the two apart if client and server order their rows differently. Swapping two texts within a
  // row, such as bstrAdjustedAmount and bstrAdjustmentMethod, changes no kind and passes every
  // check. The response text is written back on success alone, so a string reused after a failed
  // call still holds the earlier code.
  QUORLEN_ISTOREVALUE_METHODS(QUORLEN_COM_PURE_VIRTUAL)
};

// The method table of IStoreValue, in slot order.
std::span<const TComMethod> ComMethodsOf(const IStoreValue*);

// Creates a StoreValue object of the class (normally
// kFennickComStoreValueClass) in its server process.
HRESULT CreateStoreValueObject(const std::string& classId, std::shared_ptr<IStoreValue>& object,
                               const TCreateOptions& options = {});

}  // namespace quorlen
