#pragma once
// Where the programs under test were built: every test program's main sets
// QUORLEN_BUILD_DIR, so a test run by hand finds them as CTest does.
#include <cstdlib>
#include <string>

namespace quorlen::testing {

inline std::string BuildDir() {
  const char* dir = std::getenv("QUORLEN_BUILD_DIR");
  return dir != nullptr && *dir != '\0' ? dir : ".";
}

}  // namespace quorlen::testing
