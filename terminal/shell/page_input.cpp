/*
 * Turns typed text into what a box shows next, with no state between calls. Amounts go through
 * whole cents and come back as text, prompts are looked up by box name in one shared table, and
 * the pick box completion works out the text after a key before it searches the items. The caller
 * carries out the returned action itself.
 */
#include "terminal/shell/page_input.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"

namespace quorlen {

namespace {

struct TPromptBoxes {
  const char* prompt;
  std::vector<std::string> boxes;
};

// Built on the first call and shared afterwards. A box belongs in one row only, since the search
// stops at the first match.
const std::vector<TPromptBoxes>& PromptTable() {
  static const std::vector<TPromptBoxes> table = {
      {PromptSwipeCredit, {"txtPurchCC", "txtRetCC", "txtForceCC", "txtPreAuthCCNum"}},
      {PromptSwipeDebit, {"txtDebitPurchCardScan", "txtDebitReturnCardScan"}},
      {PromptSwipeGift,
       {"txtGFIssueAccount", "txtGFActivateAccount", "txtGFPurchAccount", "txtGFAdjAccount", "txtGFReturnAccount",
        "txtGFBalanceAccount", "txtGFReplaceAccount1", "txtGFReplaceAccount2", "txtGFCombineAccount1",
        "txtGFCombineAccount2", "txtGFMultiRangeStart", "txtGFMultiRangeEnd", "txtGFMultiCountStart",
        "txtGFMultiAddAccount"}},
      {PromptScanCheck, {"txtECheckMICR", "txtCheckCustID"}},
  };
  return table;
}

}  // namespace

TAmountFormat FormatAmountText(const std::string& text, std::string& formatted) {
  if (text.empty()) return TAmountFormat::Empty;
  int64_t cents = 0;
  // Going through whole cents avoids binary rounding. `formatted` is written only on success, so
  // the caller's text survives an empty or invalid box.
  if (!ParseAmountToCents(text, cents) || cents < 0) return TAmountFormat::Invalid;
  formatted = CentsToAmountText(cents);
  return TAmountFormat::Formatted;
}

std::string AnyPromptOf(const std::string& box) {
  for (const TPromptBoxes& row : PromptTable()) {
    for (const std::string& name : row.boxes) {
      if (name == box) return row.prompt;
    }
  }
  return {};
}

std::string PromptOf(const std::string& box, int checkVerificationType) {
  if (box == "txtCheckCustID" && checkVerificationType != 1 && checkVerificationType != 3 &&
      checkVerificationType != 9) {
    return {};
  }
  return AnyPromptOf(box);
}

bool IsSwipeData(const std::string& text) {
  if (text.empty()) return false;
  const char first = text.front();
  return first == '%' || first == ';' || first == 'B' || first == 'b';
}

TAutoSearch AutoSearchKey(const std::string& text, int selectionStart, int selectionLength, char key,
                          const std::vector<std::string>& items) {
  TAutoSearch result;
  if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
  result.key = key;
  // Selection values outside the text are clamped, so the substr calls below cannot throw.
  const auto start = static_cast<std::size_t>(std::max(0, std::min<int>(selectionStart, static_cast<int>(text.size()))));
  const std::size_t end = std::min(text.size(), start + static_cast<std::size_t>(std::max(0, selectionLength)));
  std::string after;
  if (key == kBackspace) {
    // Backspace removes the selection if there is one, otherwise the character before the caret;
    // at position 0 without a selection it removes nothing.
    after = selectionLength > 0 || start == 0 ? text.substr(0, start) + text.substr(end)
                                              : text.substr(0, start - 1) + text.substr(start);
  } else {
    after = text.substr(0, start) + key + text.substr(end);
  }
  if (after.empty()) return result;
  int caret = static_cast<int>(start);
  if (key == kBackspace) {
    // The caret steps back even when a selection was deleted. With "ANNA" and "NA" selected,
    // backspace searches "AN" and selects from 1; the next one finds caret 0 and empties the box.
    if (caret > 0) --caret;
  } else {
    ++caret;
  }
  if (caret == 0) {
    result.action = TAutoSearch::DropAndEmpty;
    return result;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A prefix test that respects case: only the typed key was upper-cased, so an item in lower
    // case does not match it. The first match in list order wins.
    if (items[i].compare(0, after.size(), after) == 0) {
      result.action = TAutoSearch::DropAndSelect;
      result.text = items[i];
      result.itemIndex = static_cast<int>(i);
      result.selectionStart = caret;
      return result;
    }
  }
  return result;
}

unsigned long ColorSetting(const std::string& text, unsigned long fallback) {
  unsigned long value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  // The whole text must be digits: a sign, a blank, trailing characters or a number too large for
  // the type gives the fallback.
  if (text.empty() || error != std::errc() || end != last) return fallback;
  return value;
}

}  // namespace quorlen
