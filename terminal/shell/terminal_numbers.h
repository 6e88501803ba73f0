#pragma once
// The pages of the terminal's notebook that its core and its window both name.

namespace quorlen {

inline constexpr int kCheckPage = 8;
inline constexpr int kMultipleIssuePage = 18;
// The card void, whose outcome is whether the sale it takes back stands.
inline constexpr int kVoidPage = 7;

}  // namespace quorlen
