/*
 * Holds an optional text per thread, so an empty description still counts as one, and a newer one
 * replaces it.
 */
#include "platform/error_info.h"

#include <optional>
#include <system_error>

namespace quorlen {

namespace {
thread_local std::optional<std::string> t_errorInfo;
}  // namespace

void SetThreadErrorInfo(const std::string& description) { t_errorInfo = description; }

void ClearThreadErrorInfo() { t_errorInfo.reset(); }

bool TakeThreadErrorInfo(std::string& description) {
  if (!t_errorInfo) return false;
  description = std::move(*t_errorInfo);
  // Moving the text out leaves the optional engaged; without the reset the next call would return
  // true again.
  t_errorInfo.reset();
  return true;
}

std::string SystemErrorMessage(int code) {
  return code == 0 ? std::string() : std::error_code(code, std::generic_category()).message();
}

}  // namespace quorlen
