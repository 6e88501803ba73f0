/*
 * Turns the facts of a card transaction into the coded texts its request carries. The functions
 * keep no state: each picks a row or builds a string from its arguments, and the caller puts the
 * result into a field. The Mark functions differ in editing a POS code that was already chosen, so
 * they come after that choice.
 */
#include "KDRCom/messages/card_rules.h"

#include "KDRCom/storage/record_files.h"
#include "linkservers/support/leading_integer.h"

namespace quorlen {

namespace {

// By the type of the reversed transaction: 0 purchase, 1 to 7 the others.
constexpr const char* kPartialReversalCodes[] = {"003061", "003031", "173031", "203031",
                                                 "183031", "153031", "000031", "200031"};
constexpr const char* kPartialReversalPurchaseCardCode = "004061";

// CVV2 presence indicators that say no value is sent (none, illegible, not on the card).
bool SaysNoCvv2(std::int32_t indicator) { return indicator == 0 || indicator == 2 || indicator == 9; }

}  // namespace

// The edits combine, since the JCB edit changes the 3rd and 4th characters and the others the 5th.
// From the force code "183001", offline gives "183041", JCB gives "189101" and both give "189141".
// Offline is written last and so wins over the override. Table codes need at least five
// characters, as the 5th is written without a length check.
std::string MakeTranCode(const TCodeRule& rule, bool alternate, bool override, bool offline,
                         const std::string& accountArgument) {
  std::string code = alternate ? rule.Alternate : rule.Plain;
  if (rule.OverrideEdit && override) code[4] = '1';
  if (rule.OfflineEdit && offline) code[4] = '4';
  if (rule.JcbEdit && CFiles::GetCCType(accountArgument) == "JCB") code.replace(2, 2, "91");
  return code;
}

// Types -1 and 8 both fall back to entry 0, "003061".
std::string PartialReversalCode(int typeToReverse, bool purchaseCard) {
  if (purchaseCard) return kPartialReversalPurchaseCardCode;
  const bool known = typeToReverse >= 0 && typeToReverse < static_cast<int>(std::size(kPartialReversalCodes));
  return kPartialReversalCodes[known ? typeToReverse : 0];
}

// The three flags add up to 0 to 7, exactly the table's range: card present and recurring is 5,
// "210140720000" in the cardholder table.
std::string KeyedPosCode(const TKeyedPosCodes& codes, bool cardPresent, bool ecommerce, bool recurring) {
  return codes[(cardPresent ? 4U : 0U) + (ecommerce ? 2U : 0U) + (recurring ? 1U : 0U)];
}

std::string ReturnKeyedPosCode(char marketTypeCode) {
  if (marketTypeCode == 'E') return "600550670000";
  if (marketTypeCode == 'M') return "600110610000";
  return "210100600000";
}

void SetCodeChar(std::string& code, std::size_t position, char c) {
  if (position < code.size()) code[position] = c;
}

// Positions count from 0, so "210100200000" becomes "410100900000".
void MarkContactless(std::string& code) {
  SetCodeChar(code, 0, '4');
  SetCodeChar(code, 6, '9');
}

void MarkCardNotPresent(std::string& code) {
  SetCodeChar(code, 0, '6');
  SetCodeChar(code, 1, '0');
}

std::string CardholderBrandData(bool recurring, bool visa, bool masterCard) {
  if (visa) return recurring ? "aYfB" : "aY";
  return recurring && masterCard ? "aR" : "";
}

// Elements keep the order of the caller's list; an empty value drops its letter too.
std::string TaggedElements(std::initializer_list<TTag> tags) {
  std::string elements;
  for (const TTag& tag : tags) {
    if (tag.Value.empty()) continue;
    elements += tag.Tag;
    elements += tag.Value;
  }
  return elements;
}

std::string ReceiptElement(const std::string& receipt, bool amex, bool visa) {
  if (receipt.empty()) return "";
  if (amex) return "d" + receipt;
  return visa ? "c" + receipt : "";
}

// ZIP "12345" gets four blanks, so the address starts at the 10th character; without a ZIP it
// starts at the 1st.
std::string MakeAvsData(const std::string& zipCode, const std::string& address) {
  std::string avs = zipCode;
  if (!avs.empty() && avs.size() < 9) avs.resize(9, ' ');
  return avs + address;
}

std::string MakeCvv2Field(const std::string& presence, const std::string& value, bool keyed, bool recurring, bool visa,
                      bool discover) {
  // The test for an empty presence must stay, because presence[0] is read below.
  if (presence.empty() || SaysNoCvv2(LeadingIntegerOrZero(presence)) || value.empty() || !keyed || recurring) {
    return "";
  }
  std::string field;
  field += visa || discover ? presence[0] : ' ';
  field += visa ? '1' : ' ';
  // Right-aligns the value in four: presence "1" and value "123" give "11 123" for Visa and "1
  // 123" for Discover.
  if (value.size() < 4) field.append(4 - value.size(), ' ');
  return field + value;
}

}  // namespace quorlen
