#include "linkservers/link/low_level_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "linkservers/support/record_texts.h"
#include "platform/clock.h"
#include "platform/fd_io.h"
#include "platform/logged_text.h"
#include "platform/system_root.h"

namespace quorlen {

TLowLevelTrace::TLowLevelTrace(const std::string& folder, bool on) {
  if (on) fd_ = OpenForAppend(MapPath(folder + kFileName), LogSinkRule(TLogSink::LinkLowLevelTrace).fileMode);
}

TLowLevelTrace::~TLowLevelTrace() {
  if (fd_ >= 0) ::close(fd_);
}

void TLowLevelTrace::Put(const std::string& bytes) {
  // A trace that cannot be written is lost; the line goes on.
  if (fd_ >= 0) (void)WriteAll(fd_, bytes);
}

void TLowLevelTrace::Line(const std::string& text) {
  if (fd_ < 0) return;
  const LocalDateTime t = LocalNow();
  Put(fmt::format("\n{:02}/{:02}/{:02} {:02}:{:02}:{:02} - ", t.month, t.day, t.year, t.hour, t.minute, t.second) +
      LoggedLine(TLogSink::LinkLowLevelTrace, text));
}

void TLowLevelTrace::Byte(char direction, bool passed, char byte, bool traced) {
  if (fd_ < 0) return;
  if (direction_ != direction) {
    Put(std::string("\n") + direction + ": ");
    direction_ = direction;
  }
  if (passed && traced) Put(std::string(1, byte));
}

}  // namespace quorlen
