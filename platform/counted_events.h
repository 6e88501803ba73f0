#pragma once
// What a local user can make a program log is bounded: a connection refused,
// or closed before its request, is one line a minute for each user (or
// address) however often it comes, and that line says how many came. The
// first of a source's events is written at once; those that follow within the
// minute are only counted, and written as one line with their count when the
// minute is over (with the source's next event, or by TakeDue once it is
// quiet). A flood of sources costs at most kMaxKeys lines a minute: those
// beyond share the key kOthers.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorlen {

class TCountedEvents {
 public:
  static constexpr const char* kOthers = "others";
  static constexpr std::size_t kMaxKeys = 256;
  using TClock = std::chrono::steady_clock;

  explicit TCountedEvents(std::chrono::seconds period = std::chrono::minutes(1), std::size_t maxKeys = kMaxKeys)
      : period_(period), maxKeys_(maxKeys) {}

  // Counts one event of `key` (who, and what kind of event) at `now`. True
  // when a line is due now: the key's first event, or its first once a
  // period has passed since its last line; `count` then says how many events
  // the line stands for (this one and those counted since the last line).
  // `key` comes back as kOthers where the keys are full.
  [[nodiscard]] bool Count(std::string& key, TClock::time_point now, std::uint64_t& count);

  struct TDue {
    std::string key;
    std::uint64_t count = 0;
  };
  // The keys whose period since their last line is over with events not yet
  // written, each with their count, taken; a key quiet for a whole period
  // is forgotten, so its next event is written at once again.
  std::vector<TDue> TakeDue(TClock::time_point now);
  // When TakeDue has something to do next (a count to give, or a quiet key
  // to forget); nothing while no key is kept.
  std::optional<TClock::time_point> NextDue();

 private:
  struct TKey {
    TClock::time_point written;
    std::uint64_t counted = 0;
  };

  std::mutex lock_;
  std::map<std::string, TKey> keys_;
  const std::chrono::seconds period_;
  const std::size_t maxKeys_;
};

}  // namespace quorlen
