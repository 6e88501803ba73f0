/*
 * Writes event lines and protocol bytes to one trace file, and does nothing while no appender
 * exists. Line and Byte take the mutex before calling Put, which does not lock, so an entry made
 * of several pieces stays whole.
 */
#include "linkservers/link/low_level_trace.h"

#include <fmt/format.h>

#include "linkservers/support/record_texts.h"
#include "platform/clock.h"
#include "platform/logged_text.h"

namespace quorlen {

TLowLevelTrace::TLowLevelTrace(const std::string& folder, bool on) : path_(folder + kFileName) {
  if (!on) return;
  file_ = std::make_unique<TLogFileAppender>(TLogSink::LinkLowLevelTrace);
  (void)file_->AppendLines(path_, {});
}

void TLowLevelTrace::Put(const std::string& bytes) {
  // A trace that cannot be written is lost; the line goes on.
  if (file_ != nullptr) (void)file_->AppendLines(path_, bytes);
}

void TLowLevelTrace::Line(const std::string& text) {
  if (file_ == nullptr) return;
  const std::lock_guard lock(mutex_);
  const LocalDateTime t = LocalNow();
  Put(fmt::format("\n{:02}/{:02}/{:02} {:02}:{:02}:{:02} - ", t.month, t.day, t.year, t.hour, t.minute, t.second) +
      LoggedLine(TLogSink::LinkLowLevelTrace, text));
}

void TLowLevelTrace::Byte(char direction, bool passed, char byte, bool traced) {
  if (file_ == nullptr) return;
  const std::lock_guard lock(mutex_);
  // The heading changes even for a failed or untraced transfer. An event line does not reset the
  // direction, so bytes that go on the same way after it get no new heading.
  if (direction_ != direction) {
    Put(std::string("\n") + direction + ": ");
    direction_ = direction;
  }
  if (passed && traced) Put(std::string(1, byte));
}

}  // namespace quorlen
