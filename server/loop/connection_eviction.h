#pragma once
// Which connection a full listener closes so that a new client gets a slot.
// Fair between shares: another machine's address, or a local user whatever
// local addresses it connects from. One share that opens connection after
// connection (a flood, or a till that never sends) loses its own slots, never
// those of a share holding fewer, and no share ever loses its only one.
#include <chrono>
#include <string>
#include <vector>

namespace quorlen {

struct TSlotHolder {
  // Its share: an address, or "user <id>" for a local client.
  std::string address;
  // Still waiting for its request: only such a connection is ever closed
  // (one waiting for its answer has a sale under way).
  bool reading = false;
  std::chrono::steady_clock::time_point accepted;
};

// The index in `holders` of the connection to close for a new client of
// `newcomer`, or -1 when the new client is refused:
//  - while its address holds fewer than `share` slots, the oldest waiting
//    sender of the address holding the most slots, when that address holds
//    more than the newcomer's and more than one;
//  - otherwise only a connection of its own address, the oldest waiting
//    sender once it has waited `evictAfter` (a client that talks takes the
//    place of its own that only wait), and never its address's only one.
int ChooseEviction(const std::vector<TSlotHolder>& holders, const std::string& newcomer, int share,
                   std::chrono::milliseconds evictAfter, std::chrono::steady_clock::time_point now);

}  // namespace quorlen
