#pragma once
// What the request port traces of connections that bring no request: those
// refused (a client outside the allowed ones, a local user who may not drop
// requests) and those that end before a whole request came (closed at once,
// reset, too large). Anyone who can reach the port can make them as fast as
// they connect, so each is traced once a minute for its source (its user or
// address, named in its text) with how many came: a storm costs a few lines,
// and the trace before it stays.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/counted_events.h"

namespace quorlen {

class TRequestlessConnections {
 public:
  // `period`: a minute; tests shorten it.
  explicit TRequestlessConnections(std::chrono::seconds period = std::chrono::minutes(1)) : counted_(period) {}

  // One connection that ended as `text` says ("Connection Closed Gracefully.
  // (user 1001)"; the source named in it). Traced as "IP Request Error - " and
  // the text when it is its source's first within a minute; the others are
  // counted. `auditUser`: audited too, as a security event of that user.
  void Note(const std::string& text, bool audit = false, const std::string& auditUser = {});
  // Traces the count of each text whose minute is over since its last line,
  // once: called at NextFlush (and at any moment between).
  void Flush();
  // When Flush has something to do next; nothing while nothing is counted.
  std::optional<std::chrono::steady_clock::time_point> NextFlush() { return counted_.NextDue(); }
  // Told, on the noting thread, when a note began a minute: NextFlush moved.
  void SetFlushMoved(std::function<void()> moved) { flushMoved_ = std::move(moved); }

  // The text with its count, as it is traced for more than one connection.
  static std::string Counted(const std::string& text, std::uint64_t count);

 private:
  void Write(const std::string& key, std::uint64_t count);

  TCountedEvents counted_;
  std::function<void()> flushMoved_;
};

}  // namespace quorlen
