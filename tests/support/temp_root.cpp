/*
 * Makes a fresh folder the system root for the object's lifetime by pointing two environment
 * variables at it, then restores them and deletes the folder. The variables belong to the whole
 * process, so nested roots must end in reverse order.
 */
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <stdexcept>
#include <filesystem>

#include "platform/system_root.h"

namespace quorlen::testing {

TempRoot::TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorlen-test-XXXXXX";
  // mkdtemp fills in the six X's in place, so pattern then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a test root");
  path_ = pattern;
  // Copied before setenv can invalidate the pointer; the flag tells a variable set to empty from
  // an unset one.
  if (const char* prev = std::getenv("QUORLEN_ROOT")) {
    previous_ = prev;
    hadPrevious_ = true;
  }
  ::setenv("QUORLEN_ROOT", path_.c_str(), 1);
  if (const char* prev = std::getenv("XDG_CONFIG_HOME")) {
    previousConfig_ = prev;
    hadPreviousConfig_ = true;
  }
  ::setenv("XDG_CONFIG_HOME", (path_ + "/.config").c_str(), 1);
}

TempRoot::~TempRoot() {
  if (hadPrevious_) {
    ::setenv("QUORLEN_ROOT", previous_.c_str(), 1);
  } else {
    ::unsetenv("QUORLEN_ROOT");
  }
  if (hadPreviousConfig_) {
    ::setenv("XDG_CONFIG_HOME", previousConfig_.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempRoot::File(const std::string& relative) const { return JoinPath(path_, relative); }

void TempRoot::Write(const std::string& relative, const std::string& bytes) const {
  if (!WriteFileAtomic(File(relative), bytes)) throw std::runtime_error("cannot write " + relative);
}

std::string TempRoot::Read(const std::string& relative) const {
  std::string bytes;
  // A failed read looks the same as an empty file.
  if (!ReadWholeFile(File(relative), bytes)) return {};
  return bytes;
}

}  // namespace quorlen::testing
