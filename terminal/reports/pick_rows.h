#pragma once
// The rows of the pickers, each a fixed number of cell texts as the grid shows
// them: sorted by one column, searched by one column, and the shown amount
// handed back as the clerk would type it.
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/ascii_text.h"

namespace quorlen {

// Compares two cells of a column by kind: 'N' whole numbers, 'C' currency,
// 'T' text.
using TCellCompare = std::function<int(const std::string& a, const std::string& b, char kind)>;

// Sorts the rows by a column; rows that compare equal keep their order.
template <size_t N>
void SortPickRows(std::vector<std::array<std::string, N>>& rows, int column, char kind, const TCellCompare& compare) {
  if (column < 0 || column >= static_cast<int>(N)) return;
  const auto c = static_cast<size_t>(column);
  std::stable_sort(rows.begin(), rows.end(), [&](const std::array<std::string, N>& a,
                                                 const std::array<std::string, N>& b) {
    return compare(a[c], b[c], kind) < 0;
  });
}

// The first row whose cell of the column begins with the text, or else with
// its longest beginning that some cell begins with, ignoring case; an amount
// column's search gets the '$' of the shown amounts. Among the rows that match
// equally well the first the picker would hand back (`open`) comes first, so
// that a row it only shows (reversed, settled) is never the one chosen for the
// clerk while another row matches as well. With nothing to match (an empty
// text, or no cell that begins even with its first character) the first open
// row, else row 0.
template <size_t N>
int SearchPickRows(const std::vector<std::array<std::string, N>>& rows, int column, std::string text,
                   bool amountColumn, const std::function<bool(size_t row)>& open = {}) {
  const auto firstOf = [&](const std::function<bool(size_t)>& matches) {
    int first = -1;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (!matches(r)) continue;
      if (!open || open(r)) return static_cast<int>(r);
      if (first < 0) first = static_cast<int>(r);
    }
    return first;
  };
  if (column >= 0 && column < static_cast<int>(N) && !text.empty()) {
    if (amountColumn && !text.starts_with('$')) text = "$" + text;
    text = UpperCase(text);
    for (; !text.empty(); text.pop_back()) {
      const int row = firstOf([&](size_t r) { return UpperCase(rows[r][static_cast<size_t>(column)]).starts_with(text); });
      if (row >= 0) return row;
    }
  }
  return std::max(firstOf([](size_t) { return true; }), 0);
}

// A shown amount ("$5.00", "($5.00)") without its parentheses and '$'.
inline std::string PickedAmount(std::string shown) {
  std::erase_if(shown, [](char c) { return c == '(' || c == ')' || c == '$'; });
  return shown;
}

}  // namespace quorlen
