/*
 * Keeps one installed busy cursor for the whole process, guarded by a mutex, and shows it for the
 * life of a scope.
 */
#include "common/reports/report_busy_cursor.h"

#include <mutex>
#include <utility>

namespace quorlen {

namespace {

std::mutex cursorLock;
std::shared_ptr<TBusyCursor> installed;

}  // namespace

std::shared_ptr<TBusyCursor> SetReportBusyCursor(std::shared_ptr<TBusyCursor> cursor) {
  const std::lock_guard<std::mutex> guard(cursorLock);
  return std::exchange(installed, std::move(cursor));
}

TBusyCursorScope::TBusyCursorScope() {
  {
    const std::lock_guard<std::mutex> guard(cursorLock);
    // The scope holds its own share, so End reaches the cursor that got Begin even if another is
    // installed meanwhile.
    cursor_ = installed;
  }
  if (cursor_) cursor_->Begin();
}

TBusyCursorScope::~TBusyCursorScope() {
  if (cursor_) cursor_->End();
}

}  // namespace quorlen
