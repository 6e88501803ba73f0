/*
 * Rows live in a deque that is never empty: Clear, which the constructor calls, leaves one blank
 * row for the next line.
 */
#include "server/log/log_ring.h"

namespace quorlen {

TLogRow& TLogRing::NextRow() {
  if (!rows_.front().time.empty()) rows_.emplace_back();
  return rows_.back();
}

std::size_t TLogRing::Add(const std::string& time, const std::string& text) {
  // One row leaves as one comes, so 500 rows plus two notices stay 502 until Clear.
  shifted_ = rows_.size() >= kMaxRows;
  if (shifted_) {
    rows_.pop_front();
    ++dropped_;
    rows_.push_back({time, text, ++lastSerial_});
  } else {
    NextRow() = {time, text, ++lastSerial_};
  }
  return rows_.size() - 1;
}

std::size_t TLogRing::AddNotice(const std::string& time, const std::string& text) {
  shifted_ = false;
  NextRow() = {time, text, ++lastSerial_};
  return rows_.size() - 1;
}

void TLogRing::Clear() {
  rows_.assign(1, TLogRow{});
  shifted_ = true;
  dropped_ = 0;
  ++clears_;
}

}  // namespace quorlen
