#pragma once
// What the credit-card methods' rule tables read of their arguments, and the
// rules that several of them share, each with the result it fails with.
#include <string>

#include "KDRCom/com/retail_args.h"
#include "KDRCom/com/retail_frame.h"

namespace quorlen {

// The text of an argument a method has not got.
inline const std::string kNoText;

inline std::string Converted(ComText text) {
  CBstrArg argument(text);
  (void)argument.Convert();
  return argument.Text();
}

// The caller's three texts, which go to the answer's record, not to the host.
struct TUserTexts {
  TUserTexts(ComText text1, ComText text2, ComText text3)
      : Text1(Converted(text1)), Text2(Converted(text2)), Text3(Converted(text3)) {}
  TRetailTexts With(const char* description) const { return {description, Text1, Text2, Text3}; }

  const std::string Text1, Text2, Text3;
};

// The arguments the rules look at, given by name; the others stay empty.
struct TCreditArgs {
  ComBool Keyed = 0, CCPresent = 0, Recurring = 0, PurchaseCard = 0;
  ComLong ItemNo = 0, TypeToReverse = 0;
  CBstrArg MarketType{kNoText}, ExpDt{kNoText}, ReceiptNo{kNoText}, CustCode{kNoText}, AccNo{kNoText}, ZipCode{kNoText},
      CVV2Presence{kNoText}, CVV2Value{kNoText};

  void ConvertTexts() {
    ConvertAll({&MarketType, &ExpDt, &ReceiptNo, &CustCode, &AccNo, &ZipCode, &CVV2Presence, &CVV2Value});
  }
  // Any non-zero value is keyed; every other flag counts only as TRUE (IsTrue).
  bool IsKeyed() const { return Keyed != 0; }
  // Only "E", with its case, is e-commerce.
  bool IsECommerce() const { return MarketType.Text() == "E"; }
};

using TCreditRule = TRetailRule<TCreditArgs>;

inline constexpr HRESULT kEmptyAccountResult = MakeHResult(0x80040045);

inline constexpr TCreditRule kSwipedNotPresent{
    nullptr, [](const TCreditArgs& a) { return !a.IsKeyed() && a.CCPresent == 0; }, MakeHResult(0x80040040)};
inline constexpr TCreditRule kPresentECommerce{
    nullptr, [](const TCreditArgs& a) { return IsTrue(a.CCPresent) && a.IsECommerce(); }, MakeHResult(0x80040041)};
inline constexpr TCreditRule kSwipedECommerce{
    nullptr, [](const TCreditArgs& a) { return !a.IsKeyed() && a.IsECommerce(); }, MakeHResult(0x80040034)};
inline constexpr TCreditRule kKeyedWithoutExpiry{
    nullptr, [](const TCreditArgs& a) { return a.IsKeyed() && IsEmptyText(a.ExpDt); }, MakeHResult(0x80040044)};

}  // namespace quorlen
