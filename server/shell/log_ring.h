#pragma once
// The rows of the monitor window's log view, kept apart from the widget so the
// rules hold whether or not a window is shown: at most 500 regular rows (the
// oldest leaves when a new one comes), a notice about the log file may go
// beyond that, and the view starts and clears to one empty row that the next
// line fills.
#include <cstddef>
#include <string>
#include <vector>

namespace quorlen {

struct TLogRow {
  std::string time;
  std::string text;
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

  const std::vector<TLogRow>& Rows() const { return rows_; }
  // Whether the last call moved every row up (the view redraws all of it).
  bool Shifted() const { return shifted_; }

 private:
  std::vector<TLogRow> rows_;
  bool shifted_ = false;
};

}  // namespace quorlen
