/*
 * Formats byte counts as short size texts in steps of 1024, and a progress as two such texts with
 * a percentage.
 */
#include "tools/maintenance/byte_size_text.h"

#include <fmt/format.h>

namespace quorlen {

namespace {

constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};

}  // namespace

std::string FormatByteSize(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} bytes", bytes);
  unsigned __int128 divisor = 1024;
  std::size_t unit = 0;
  // Moves on at 1000, not 1024, so the whole part never needs four digits: 1024000 bytes give
  // "0.97 MB", not "1000 KB".
  while (unit + 1 < std::size(kUnits) && bytes / divisor >= 1000) {
    divisor *= 1024;
    ++unit;
  }
  // Hundredths of the unit, truncated; the digits shown depend on the whole part.
  const auto hundredths = static_cast<std::uint64_t>(static_cast<unsigned __int128>(bytes) * 100 / divisor);
  const std::uint64_t whole = hundredths / 100;
  if (whole < 10) return fmt::format("{}.{:02} {}", whole, hundredths % 100, kUnits[unit]);
  if (whole < 100) return fmt::format("{}.{} {}", whole, hundredths % 100 / 10, kUnits[unit]);
  return fmt::format("{} {}", whole, kUnits[unit]);
}

TProgressView ProgressOf(std::uint64_t progress, std::uint64_t progressMax) {
  TProgressView view;
  // With no known total there is nothing to divide by, so position keeps its default.
  if (progressMax == 0) {
    view.text = FormatByteSize(progress);
    return view;
  }
  view.text = FormatByteSize(progress) + " of " + FormatByteSize(progressMax);
  // Widened because progress * 100 can exceed 64 bits.
  view.position = static_cast<int>(static_cast<unsigned __int128>(progress) * 100 / progressMax);
  return view;
}

}  // namespace quorlen
