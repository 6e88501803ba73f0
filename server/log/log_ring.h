#pragma once
// The rows of the monitor window's log view, kept apart from the widget so the
// rules hold whether or not a window is shown: at most 500 regular rows (the
// oldest leaves when a new one comes), a notice about the log file may go
// beyond that, and the view starts and clears to one empty row that the next
// line fills. Adding a row costs the same however many rows there are, and a
// view that follows the ring learns from its counters what changed since it
// last looked, without comparing rows.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace quorlen {

struct TLogRow {
  std::string time;
  std::string text;
  // Unique to the line for the life of the ring (0 for the empty row): a view
  // keeps what it made of a line's text under it.
  std::uint64_t serial = 0;
};

class TLogRing {
 public:
  static constexpr std::size_t kMaxRows = 500;

  TLogRing() { Clear(); }

  // A regular line; gives the index of the row it went into.
  std::size_t Add(const std::string& time, const std::string& text);
  // A notice about the log file, outside the 500-row rule.
  std::size_t AddNotice(const std::string& time, const std::string& text);
  // Back to one empty row.
  void Clear();

  const std::deque<TLogRow>& Rows() const { return rows_; }
  // Whether the last call moved every row up (the view redraws all of it).
  bool Shifted() const { return shifted_; }
  // Rows that have left from the front since the last clear.
  std::uint64_t Dropped() const { return dropped_; }
  // Clears so far.
  std::uint64_t Clears() const { return clears_; }

 private:
  // The row a new line goes into: the empty first row, or a new last one.
  TLogRow& NextRow();

  std::deque<TLogRow> rows_;
  bool shifted_ = false;
  std::uint64_t dropped_ = 0;
  std::uint64_t clears_ = 0;
  std::uint64_t lastSerial_ = 0;
};

}  // namespace quorlen
