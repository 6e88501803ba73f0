/*
 * Keeps an error text per thread, where an empty text still differs from none.
 */
#include "platform/local_server/last_error.h"

#include <optional>

namespace quorlen {

namespace {
thread_local std::optional<std::string> t_lastCallError;
}  // namespace

void SetLastCallError(const std::string& text) { t_lastCallError = text; }

void ClearLastCallError() { t_lastCallError.reset(); }

bool TakeLastCallError(std::string& text) {
  if (!t_lastCallError) return false;
  text = std::move(*t_lastCallError);
  // A moved-from optional still counts as set; the reset makes a second take return false.
  t_lastCallError.reset();
  return true;
}

}  // namespace quorlen
