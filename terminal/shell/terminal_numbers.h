#pragma once
// The pages of the terminal's notebook that its core and its window both name.

namespace quorlen {

inline constexpr int kCheckPage = 8;
inline constexpr int kMultipleIssuePage = 18;

}  // namespace quorlen
