#pragma once
// Room on the disk for what a host call brings back. Before a request that
// moves money goes to a host, the server and each link server make sure the
// root's file system keeps a floor of free space (a setting, "MINFREESPACEMB"
// of the server's "SETUP" section, in megabytes): with less, the row, the
// spool file and the answer of the call might find no place, so the request is
// declined before any host is called.
#include <cstdint>
#include <string>
#include <vector>

namespace quorlen {

inline constexpr int64_t kDefaultFreeSpaceFloorMB = 64;
// The text of such a decline.
inline constexpr const char* kDiskFullText = "The system cannot store transactions: the disk is full";

// Largest floor taken: beyond it the floor in bytes would not fit a 64-bit
// count (and wrap round to a floor that lets everything through).
inline constexpr int64_t kMaxFreeSpaceFloorMB = INT64_MAX / (1024 * 1024);

// The floor in force (the setting; 0 turns the check off). A value that is
// not a whole number from 0 to kMaxFreeSpaceFloorMB is traced once and the
// default is used.
int64_t FreeSpaceFloorMB();
// The setting's text read as a floor: the default when it is empty, not a
// whole number or out of range.
int64_t ParseFreeSpaceFloorMB(const std::string& text);

// True when the root's file system has the floor free (or its free space
// cannot be told). When it has not, the first refusal of an episode traces
// "ERROR: <operation>- ..." and writes an audit entry under `eventSource`
// with the space free and the floor; further refusals stay quiet until room
// has come back.
bool RoomForOutcomes(const std::string& operation, const std::string& eventSource);
// The same for each folder the step writes (the database's, the spool's,
// the request's own): the one with the least room decides, and the
// refusal names it. A folder not made yet is measured where it would be.
bool RoomForOutcomes(const std::string& operation, const std::string& eventSource,
                     const std::vector<std::string>& folders);

// The bytes free to the program in the file system of `folder` (or of its
// nearest existing parent); -1 when that cannot be told.
int64_t FreeBytesAt(const std::string& folder);

}  // namespace quorlen
