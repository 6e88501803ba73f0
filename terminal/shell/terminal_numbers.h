#pragma once
// The pages of the terminal's notebook that its core and its window both name.

namespace quorlen {

inline constexpr int kCheckPage = 8;
inline constexpr int kMultipleIssuePage = 18;
// The voids, whose outcome is whether the sale they take back stands.
inline constexpr int kVoidPage = 7;
inline constexpr int kGiftVoidPage = 14;

}  // namespace quorlen
