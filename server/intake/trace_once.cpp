/*
 * Keeps one mutex-guarded set of reason and name pairs, which only grows; the call that adds a
 * pair logs it.
 */
#include "server/intake/trace_once.h"

#include <mutex>
#include <set>
#include <utility>

#include "common/system/transact_log.h"

namespace quorlen {

void TraceOnce(const std::string& reason, const std::string& fileName, const std::string& text) {
  static std::mutex lock;
  static std::set<std::pair<std::string, std::string>> traced;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!traced.emplace(reason, fileName).second) return;
  }
  // Logged after the lock is released, so a slow write holds up no other caller here.
  TransactLog(true, 0, text);
}

}  // namespace quorlen
