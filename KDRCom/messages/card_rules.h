#pragma once
// The rules by which the card requests fill their coded fields: transaction
// codes, POS condition codes, brand data, additional-data elements, AVS data
// and the CVV2 field. The codes are tables; a new code is a new row.
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quorlen {

// A 6-character transaction code and the single characters that change in it.
struct TCodeRule {
  const char* Plain;
  const char* Alternate;  // with a purchase card (the debit purchase: with cash back)
  bool OverrideEdit;      // override: 5th character "1"
  bool OfflineEdit;       // offline: 5th character "4", winning over the override
  bool JcbEdit;           // a JCB account number: 3rd and 4th characters "91"
};

inline constexpr TCodeRule kPurchaseCodes{"003001", "004001", true, false, true};
inline constexpr TCodeRule kPurchaseZipCodes{"173001", "174001", true, false, true};
inline constexpr TCodeRule kReturnCodes{"203001", "204001", true, false, true};
inline constexpr TCodeRule kForceCodes{"183001", "184001", true, true, true};
inline constexpr TCodeRule kCompletionCodes{"153001", "154001", true, true, true};
inline constexpr TCodeRule kPreAuthCodes{"143001", "144001", false, false, true};
inline constexpr TCodeRule kAdjustmentCodes{"023001", "024001", false, false, true};
inline constexpr TCodeRule kVoidCodes{"A43001", "A43001", false, false, true};
inline constexpr TCodeRule kDebitPurchaseCodes{"000001", "090001", true, false, false};
inline constexpr TCodeRule kDebitReturnCodes{"200001", "200001", true, false, false};

// Only the account number the caller gave is tested for JCB: a swiped JCB
// card whose number was not given keeps the plain code.
std::string MakeTranCode(const TCodeRule& rule, bool alternate, bool override, bool offline,
                         const std::string& accountArgument);

// The partial reversal's code: by the reversed transaction's type (0 to 7;
// any other type as 0), "004061" for a purchase card whatever the type.
std::string PartialReversalCode(int typeToReverse, bool purchaseCard);

// POS condition codes of a keyed (or offline) card, indexed by
// card present * 4 + e-commerce * 2 + recurring.
using TKeyedPosCodes = std::array<const char*, 8>;
inline constexpr TKeyedPosCodes kCardholderKeyedCodes{  // purchase and pre-authorisation
    "600110610000", "600240620000", "600550670000", "600240620000",
    "210100700000", "210140720000", "600550770000", "600240620000"};
inline constexpr TKeyedPosCodes kForceKeyedCodes{
    "600110610000", "600240620000", "600550670000", "600240620000",
    "210100600000", "210140720000", "600550770000", "600240620000"};
inline constexpr TKeyedPosCodes kCompletionKeyedCodes{
    "600100610000", "600240620000", "600550670000", "600240620000",
    "210100600000", "210140720000", "600550770000", "600240620000"};
inline constexpr TKeyedPosCodes kPartialReversalKeyedCodes{
    "210110610000", "210140620000", "600550670000", "600550670000",
    "210100700000", "210140720000", "600550770000", "600550770000"};

inline constexpr const char* kSwipedPosCode = "210100200000";
inline constexpr const char* kManualPosCode = "210100700000";  // void and adjustment
inline constexpr const char* kCheckPosCode = "210100000000";

std::string KeyedPosCode(const TKeyedPosCodes& codes, bool cardPresent, bool ecommerce, bool recurring);
// The return's keyed code by market type code.
std::string ReturnKeyedPosCode(char marketTypeCode);

// Sets one character of a code; a position the code does not reach stays
// unwritten, so a short code given by the caller is never lengthened.
void SetCodeChar(std::string& code, std::size_t position, char c);
// Contactless: "4" as 1st and "9" as 7th character.
void MarkContactless(std::string& code);
// Mail or telephone order and e-commerce: "60" as the first two characters.
void MarkCardNotPresent(std::string& code);

// Purchase and pre-authorisation (and a recurring force).
std::string CardholderBrandData(bool recurring, bool visa, bool masterCard);

// Tagged elements, one letter and then the value, each only when its value is given.
struct TTag {
  char Tag;
  std::string_view Value;
};
std::string TaggedElements(std::initializer_list<TTag> tags);

// "d" and the receipt number for American Express, "c" and it for Visa,
// nothing without a receipt number or for other brands.
std::string ReceiptElement(const std::string& receipt, bool amex, bool visa);

// The ZIP code padded with blanks to 9 (nothing without one), then the address.
std::string MakeAvsData(const std::string& zipCode, const std::string& address);

// Empty unless a presence indicator other than 0, 2 and 9 and a value are
// given for a keyed, not recurring transaction.
std::string MakeCvv2Field(const std::string& presence, const std::string& value, bool keyed, bool recurring, bool visa,
                      bool discover);

}  // namespace quorlen
