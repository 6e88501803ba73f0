#pragma once
// Download progress as the status window shows it: sizes written the way the
// desktop of the system's origin writes them, and the bar's position.
#include <cstdint>
#include <string>

namespace quorlen {

// Below 1024: "532 bytes". Above: three significant digits, truncated, in the
// first unit of 1024 (KB, MB, GB, TB, PB, EB) that keeps the value below 1000:
// "1.30 KB" for 1340, "22.9 KB" for 23506, "976 KB" for 1000000.
std::string FormatByteSize(std::uint64_t bytes);

struct TProgressView {
  std::string text;  // "<progress> of <total>", or the progress alone without a total
  int position = 0;  // progress x 100 / total, truncated; 0 without a total
};

TProgressView ProgressOf(std::uint64_t progress, std::uint64_t progressMax);

}  // namespace quorlen
