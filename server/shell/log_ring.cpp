/*
 * Fills and trims the log rows, never leaving rows_ empty because front() and back() are read
 * unchecked.
 */
#include "server/shell/log_ring.h"

namespace quorlen {

std::size_t TLogRing::Add(const std::string& time, const std::string& text) {
  shifted_ = false;
  if (rows_.size() < kMaxRows) {
    if (!rows_.front().time.empty()) rows_.emplace_back();
  } else {
    // After a notice there may be 501 rows; one leaves and one comes, so 501 remain.
    rows_.erase(rows_.begin());
    rows_.emplace_back();
    shifted_ = true;
  }
  rows_.back() = {time, text};
  return rows_.size() - 1;
}

std::size_t TLogRing::AddNotice(const std::string& time, const std::string& text) {
  shifted_ = false;
  if (!rows_.front().time.empty()) rows_.emplace_back();
  rows_.back() = {time, text};
  return rows_.size() - 1;
}

void TLogRing::Clear() {
  rows_.assign(1, TLogRow{});
  shifted_ = true;
}

}  // namespace quorlen
