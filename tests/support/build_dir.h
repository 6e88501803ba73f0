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

// The source tree, for the peers and fixtures beside the tests. Not taken
// from __FILE__: the compiler cache makes source paths relative to the build
// folder.
inline std::string SourceDir() {
  const char* dir = std::getenv("QUORLEN_SOURCE_DIR");
  return dir != nullptr && *dir != '\0' ? dir : ".";
}

}  // namespace quorlen::testing
