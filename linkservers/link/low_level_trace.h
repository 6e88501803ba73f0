#pragma once
// The modem line's low-level trace "txrx_lowlevel.log" in the server's
// folder: event lines stamped with the local time, and between them the
// control bytes of the line protocol under "S: " (sent) and "R: " (received)
// headings that change with the direction. Data bytes never reach it: they
// carry card numbers and customer data; an event line goes through the one
// masker of the link servers (MaskedLogText) like every logged text. The file
// is created readable by its owner and group only, every write goes straight
// to it, and past its bound it is moved aside as the server's trace is
// (log_file_appender.h).
#include <memory>
#include <mutex>
#include <string>

#include "platform/log_file_appender.h"

namespace quorlen {

class TLowLevelTrace {
 public:
  // `folder` as the system writes it ("C:\TWL\"); off: no file at all.
  TLowLevelTrace(const std::string& folder, bool on);
  TLowLevelTrace(const TLowLevelTrace&) = delete;
  TLowLevelTrace& operator=(const TLowLevelTrace&) = delete;

  static constexpr const char* kFileName = "txrx_lowlevel.log";

  bool IsOn() const { return file_ != nullptr; }
  // "\nMM/DD/YYYY hh:mm:ss - " and the text.
  void Line(const std::string& text);
  // A read or a write: the heading when the direction changes, then the byte
  // when it passed and the caller marks it as a control byte.
  void Received(bool passed, char byte, bool traced) { Byte('R', passed, byte, traced); }
  void Sent(bool passed, char byte, bool traced) { Byte('S', passed, byte, traced); }

 private:
  void Byte(char direction, bool passed, char byte, bool traced);
  void Put(const std::string& bytes);

  std::string path_;
  std::unique_ptr<TLogFileAppender> file_;  // none while off
  std::mutex mutex_;
  char direction_ = 'R';
};

}  // namespace quorlen
