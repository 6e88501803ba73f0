/*
 * Chooses the connection to give up for a newcomer, as an index into the holders or -1 for none.
 * Only connections still waiting for their request qualify.
 */
#include "server/shell/connection_eviction.h"

#include <map>

namespace quorlen {

namespace {

// The oldest connection of `address` still waiting for its request, or -1.
int OldestSender(const std::vector<TSlotHolder>& holders, const std::string& address) {
  int oldest = -1;
  for (int i = 0; i < static_cast<int>(holders.size()); ++i) {
    const TSlotHolder& holder = holders[static_cast<std::size_t>(i)];
    if (holder.address != address || !holder.reading) continue;
    if (oldest < 0 || holder.accepted < holders[static_cast<std::size_t>(oldest)].accepted) oldest = i;
  }
  return oldest;
}

}  // namespace

// With share 4, a newcomer holding 1 and another address holding 3, the other's oldest sender goes
// at once. evictAfter applies just to the newcomer's own connections.
int ChooseEviction(const std::vector<TSlotHolder>& holders, const std::string& newcomer, int share,
                   std::chrono::milliseconds evictAfter, std::chrono::steady_clock::time_point now) {
  std::map<std::string, int> held;
  for (const TSlotHolder& holder : holders) ++held[holder.address];
  const int own = held[newcomer];
  if (own < share) {
    // The busiest other address; of two alike, the one whose waiting sender is older.
    std::string busiest;
    int most = 0;
    for (const auto& [address, count] : held) {
      if (address == newcomer || count < most) continue;
      if (count == most && !busiest.empty()) {
        const int mine = OldestSender(holders, address);
        const int theirs = OldestSender(holders, busiest);
        // In a tie, an address without a waiting sender never displaces the one already found.
        if (mine < 0 || (theirs >= 0 && holders[static_cast<std::size_t>(theirs)].accepted <=
                                            holders[static_cast<std::size_t>(mine)].accepted)) {
          continue;
        }
      }
      busiest = address;
      most = count;
    }
    // An address holding a single connection is never made to give it up to another.
    if (most > own && most > 1) {
      const int victim = OldestSender(holders, busiest);
      if (victim >= 0) return victim;
    }
  }
  // A newcomer's only connection is not replaced by its next one.
  if (own < 2) return -1;
  const int victim = OldestSender(holders, newcomer);
  if (victim < 0 || now - holders[static_cast<std::size_t>(victim)].accepted < evictAfter) return -1;
  return victim;
}

}  // namespace quorlen
