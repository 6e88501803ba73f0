// Which connection a full listener closes for a new client, by address.
#include <gtest/gtest.h>

#include "server/shell/connection_eviction.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

TEST(ConnectionEvictionTest, FairBetweenAddresses) {
  const auto now = std::chrono::steady_clock::now();
  // "A2r" is a connection of address A, accepted 2 s ago, still sending
  // ("w": waiting for its answer); the newcomer's share is 3, evictAfter 500 ms.
  struct Case {
    const char* name;
    std::vector<const char*> holders;
    const char* newcomer;
    int expected;  // the index closed, -1 refused
  } cases[] = {
      {"another address takes the flooder's oldest sender, however young", {"A0r", "A0r", "B0r"}, "C", 0},
      {"the oldest sender of the busiest address", {"A1r", "B2r", "B3r", "B1r"}, "C", 2},
      {"a connection waiting for its answer is never closed", {"A3w", "A2r", "B9w"}, "C", 1},
      {"the busiest has no sender: only the newcomer's own", {"A3w", "A2w", "A1w", "C9r", "C1r"}, "C", 3},
      {"no address loses its only connection", {"A9r", "B9r"}, "C", -1},
      {"an address holding no more than the newcomer's keeps its own", {"A9r", "A9r", "C1w", "C1w"}, "C", -1},
      {"at its share a newcomer replaces only its own aged sender", {"A9r", "A9r", "A9r", "A9r", "C1r", "C2r", "C0r"}, "C", 5},
      {"its own younger than the eviction age are kept", {"A9r", "A9r", "A9r", "A9r", "C0r", "C0r", "C0r"}, "C", -1},
      {"its own only connection is kept", {"A9r", "C9r"}, "C", -1},
      {"alike counts: the address whose sender is older", {"A1r", "A1r", "B5r", "B1r"}, "C", 2},
  };
  for (const Case& c : cases) {
    std::vector<TSlotHolder> holders;
    for (const char* text : c.holders) {
      holders.push_back({std::string(1, text[0]), text[2] == 'r', now - std::chrono::seconds(text[1] - '0')});
    }
    EXPECT_EQ(ChooseEviction(holders, c.newcomer, 3, 500ms, now), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quorlen
