/*
 * Adds, detects and strips a note at the end of a description; all three functions build on the
 * same suffix, so what one writes the others recognise.
 */
#include "common/store/host_total_mark.h"

#include <algorithm>
#include <string_view>

#include "common/store/qv_transaction_insert.h"

namespace quorlen {

namespace {

constexpr std::string_view kSeparator = "; ";

std::string Note() { return std::string(kSeparator) + kHostTotalLacksNote; }

}  // namespace

bool HostTotalLacks(const std::string& description) { return description.ends_with(Note()); }

std::string HostVerbiage(const std::string& description) {
  return HostTotalLacks(description) ? description.substr(0, description.size() - Note().size()) : description;
}

std::string WithHostTotalLacksNote(const std::string& description) {
  if (HostTotalLacks(description)) return description;
  const std::string note = Note();
  std::string verbiage = description;
  // The inner min keeps the unsigned subtraction from wrapping: a note wider than the column
  // leaves no verbiage.
  verbiage.resize(std::min(verbiage.size(), kQVDescriptionWidth - std::min(kQVDescriptionWidth, note.size())));
  return verbiage + note;
}

}  // namespace quorlen
