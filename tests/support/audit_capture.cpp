/*
 * Makes an empty temporary file, points the event log's environment variable at it while the
 * object lives, then puts the variable back and deletes the file.
 */
#include "tests/support/audit_capture.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace quorlen::testing {

AuditCapture::AuditCapture() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorlen-audit-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot create an audit file");
  ::close(fd);
  path_ = pattern;
  // The old value is copied before setenv, which may invalidate getenv's pointer; the flag tells a
  // variable set to empty from an unset one.
  if (const char* prev = std::getenv(kEventLogFileVariable)) {
    previous_ = prev;
    hadPrevious_ = true;
  }
  ::setenv(kEventLogFileVariable, path_.c_str(), 1);
}

AuditCapture::~AuditCapture() {
  if (hadPrevious_) {
    ::setenv(kEventLogFileVariable, previous_.c_str(), 1);
  } else {
    ::unsetenv(kEventLogFileVariable);
  }
  ::unlink(path_.c_str());
}

std::vector<TEventLogEntry> AuditCapture::Entries() const { return ReadEventLogFile(path_); }

}  // namespace quorlen::testing
