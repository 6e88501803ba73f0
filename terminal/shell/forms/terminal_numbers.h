#pragma once
// Numbers the terminal window's files share: pages of its notebook, and the
// processor number of the settings that choose EFSNet.

namespace quorlen {

inline constexpr int kCheckPage = 8;
inline constexpr int kElectronicCheck = 10;
inline constexpr int kMultipleIssuePage = 18;
inline constexpr unsigned char kEFSNet = 1;

}  // namespace quorlen
