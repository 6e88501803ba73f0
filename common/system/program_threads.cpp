/*
 * Ends the threads that one program must stop before its exit, and provides the exit for when some
 * are still running.
 */
#include "common/system/program_threads.h"

#include <cstdio>
#include <cstdlib>

#include <algorithm>

#include "platform/thread_end.h"

namespace quorlen {

std::vector<std::string> EndProgramThreads(std::string_view program) {
  std::vector<std::string> names;
  for (const TProgramThreadRow& row : kProgramThreads) {
    if (row.program == program && row.end == TThreadEnd::BeforeExit) {
      (void)EndRegisteredThreads(row.name);
      names.emplace_back(row.name);
    }
  }
  // Whatever an ender said, the process's own list is what counts.
  std::vector<std::string> running;
  for (const std::string& name : ThreadNamesOf()) {
    if (std::find(names.begin(), names.end(), name) != names.end()) running.push_back(name);
  }
  return running;
}

void EndWithoutStaticObjects(int status) {
  // _Exit need not flush the stdio buffers, so every open output stream is flushed first.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace quorlen
