#pragma once
// The input rules of the transaction pages that need no window: the amount
// formatter of the amount boxes, the prompts of the card, check and gift
// account boxes, the recognition of a card swipe, and the completion of the
// ZIP and clerk pick boxes.
#include <string>
#include <vector>

namespace quorlen {

// What an amount box holds when it is left.
enum class TAmountFormat { Empty, Formatted, Invalid };
// `text` read exactly as a non-negative amount; on success `formatted` holds
// it with exactly two decimals ("5" -> "5.00").
TAmountFormat FormatAmountText(const std::string& text, std::string& formatted);

// The prompt a box shows while empty; empty when the box has none.
// `txtCheckCustID` prompts only for the MICR check types (1, 3 and 9).
std::string PromptOf(const std::string& box, int checkVerificationType);
// The box's prompt whatever the check type (leaving a box removes it).
std::string AnyPromptOf(const std::string& box);
// The start of a track 1 or track 2 read: '%', ';', 'B' or 'b'.
bool IsSwipeData(const std::string& text);

// A key typed into a ZIP or clerk box and what becomes of it.
struct TAutoSearch {
  enum TAction { PassKey, DropAndEmpty, DropAndSelect } action = PassKey;
  char key = 0;          // the key to pass (upper-cased)
  std::string text;      // DropAndSelect: the item's text
  int itemIndex = -1;    // DropAndSelect: the item's index
  int selectionStart = 0;  // DropAndSelect: the selection runs from here to the end
};
inline constexpr char kBackspace = '\b';
TAutoSearch AutoSearchKey(const std::string& text, int selectionStart, int selectionLength, char key,
                          const std::vector<std::string>& items);

// A [DISPLAY] colour number; `fallback` when the text is not a decimal number.
unsigned long ColorSetting(const std::string& text, unsigned long fallback);
inline constexpr unsigned long kDefaultCCStartColor = 8388608;
inline constexpr unsigned long kDefaultCCEndColor = 0;
inline constexpr unsigned long kDefaultGFStartColor = 4210688;
inline constexpr unsigned long kDefaultGFEndColor = 0;

}  // namespace quorlen
