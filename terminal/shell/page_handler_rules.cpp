/*
 * Small rules that page handlers call with plain texts and that touch no window. The ID type is
 * looked up in a table read from the top, the signed amount puts its sign aside while the shared
 * validator works on the rest, and the update checker is started without waiting for its outcome.
 */
#include "terminal/shell/page_handler_rules.h"

#include <array>

#include "common/cards/field_validators.h"
#include "common/system/system_helpers.h"
#include "platform/process.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

struct TIDTypeRule {
  const char* idType;  // null: any other
  TECheckIDBoxes boxes;
};

// The null row matches whatever reaches it, so it must stay last; a row placed below it would
// never be found.
constexpr auto kIDTypeRules = std::to_array<TIDTypeRule>({
    {"<None>", {false, false}},
    {"Drivers License #", {true, true}},
    {nullptr, {true, false}},
});

}  // namespace

TAmountFormat FormatSignedAmountText(const std::string& text, std::string& formatted) {
  if (text.empty()) return TAmountFormat::Empty;
  const bool negative = text.size() > 1 && text[0] == '-';
  // "-5.5" is checked as "5.5" and gets its '-' back afterwards; `formatted` stays untouched
  // unless the result is Formatted.
  std::string amount = negative ? text.substr(1) : text;
  if (!ValidateAmountNotNegative(amount)) return TAmountFormat::Invalid;
  formatted = negative ? "-" + amount : amount;
  return TAmountFormat::Formatted;
}

TECheckIDBoxes ECheckIDBoxes(const std::string& idType) {
  for (const TIDTypeRule& rule : kIDTypeRules) {
    if (rule.idType == nullptr || idType == rule.idType) return rule.boxes;
  }
  return {};
}

bool ECheckScanServes(const std::string& checkType) { return checkType != "ID-Based Verification"; }

std::string ShownOrNotAvailable(const std::string& value) { return value.empty() ? "n/a" : value; }

bool StartUpdateChecker() {
  const std::string folder = InstallDir();
  return StartDetached({ProgramPath("QVUpgrade.exe")}, DirectoryExists(folder) ? folder : std::string());
}

}  // namespace quorlen
