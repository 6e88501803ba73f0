#pragma once
// Room on the disk for what a host call brings back. Before a request that
// moves money goes to a host, the server and each link server make sure the
// root's file system keeps a floor of free space (a setting, "MINFREESPACEMB"
// of the server's "SETUP" section, in megabytes): with less, the row, the
// spool file and the answer of the call might find no place, so the request is
// declined before any host is called.
#include <cstdint>
#include <string>

namespace quorlen {

inline constexpr int64_t kDefaultFreeSpaceFloorMB = 64;
// The text of such a decline.
inline constexpr const char* kDiskFullText = "The system cannot store transactions: the disk is full";

// The floor in force (the setting; the default when it is missing or not a
// number; 0 turns the check off).
int64_t FreeSpaceFloorMB();

// True when the root's file system has the floor free (or its free space
// cannot be told). When it has not, the first refusal of an episode traces
// "ERROR: <operation>- ..." and writes an audit entry under `eventSource`
// with the space free and the floor; further refusals stay quiet until room
// has come back.
bool RoomForOutcomes(const std::string& operation, const std::string& eventSource);

}  // namespace quorlen
