/*
 * Keeps a tally and the time of the last line for each key under one lock; Count and TakeDue both
 * hand a tally out, set it to zero and start a new period.
 */
#include "platform/counted_events.h"

namespace quorlen {

bool TCountedEvents::Count(std::string& key, TClock::time_point now, std::uint64_t& count) {
  std::lock_guard<std::mutex> lock(lock_);
  // A key already kept goes on under its own name when the map is full; kOthers may be added
  // beyond maxKeys_.
  if (keys_.find(key) == keys_.end() && keys_.size() >= maxKeys_) key = kOthers;
  const auto [found, first] = keys_.try_emplace(key);
  TKey& counted = found->second;
  ++counted.counted;
  // With a period of 60 s, events at 0, 10, 20 and 65 s give a line of 1, nothing, nothing, and a
  // line of 3.
  if (!first && now - counted.written < period_) return false;
  counted.written = now;
  count = counted.counted;
  counted.counted = 0;
  return true;
}

std::vector<TCountedEvents::TDue> TCountedEvents::TakeDue(TClock::time_point now) {
  std::vector<TDue> due;
  std::lock_guard<std::mutex> lock(lock_);
  for (auto it = keys_.begin(); it != keys_.end();) {
    TKey& counted = it->second;
    if (now - counted.written < period_) {
      ++it;
    } else if (counted.counted == 0) {
      it = keys_.erase(it);
    } else {
      due.push_back({it->first, counted.counted});
      counted.written = now;
      counted.counted = 0;
      ++it;
    }
  }
  return due;
}

std::optional<TCountedEvents::TClock::time_point> TCountedEvents::NextDue() {
  std::optional<TClock::time_point> next;
  std::lock_guard<std::mutex> lock(lock_);
  for (const auto& [key, counted] : keys_) {
    const TClock::time_point due = counted.written + period_;
    if (!next || due < *next) next = due;
  }
  return next;
}

}  // namespace quorlen
