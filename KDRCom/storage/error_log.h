#pragma once
// KdrCom's error log "C:\TWL\kdrcom_errors.log": the failures that its own
// operations catch, one line each, for the people who look after the
// installation. KdrCom never reads it.
#include <exception>
#include <string>

namespace quorlen {

inline constexpr const char* kErrorLogFile = "C:\\TWL\\kdrcom_errors.log";

class CErrorLog {
 public:
  // Appends "MM/DD/YYYY hh:mm:ss.mmm", two blanks, the text as the one
  // masker of the link servers gives it (MaskedLogText) and CR LF in one
  // write to a file opened and closed for this line (created readable by its
  // owner and group only), moved aside past its bound as the server's trace
  // is. A file that cannot be opened loses the line silently; a failure to
  // log never becomes a failure of the operation that logs.
  void Write(const std::string& text) const noexcept;
};

// For a catch handler of a guarded operation: writes "Error in <operation>:
// <message>" for the system's exception (the message cut to 255 characters),
// "General error in <operation>" for anything else.
void LogCaughtError(const std::string& operation) noexcept;

// Runs `body` as a guarded operation: an exception is logged in one of the two
// forms and goes no further. True when the body completed.
template <typename Body>
bool RunGuarded(const std::string& operation, Body&& body) noexcept {
  try {
    body();
    return true;
  } catch (...) {
    LogCaughtError(operation);
    return false;
  }
}

}  // namespace quorlen
