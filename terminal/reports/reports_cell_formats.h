#pragma once
// A grid's cells as data: for each column the report text it shows and how
// that text is formatted. Walked by one routine for every cursor that keeps
// its texts in an array `Texts`.
#include <initializer_list>
#include <string>
#include <vector>

#include "terminal/reports/reports_grid_source.h"

namespace quorlen {

enum class TCellFormat {
  Text,     // as the row holds it
  Pennies,  // FormatPennies: whole cents as "$###0.00;($###0.00)"
  Dollars,  // FormatDollars: a dollar text the same way
  Count,    // FormatCount
  Date,     // FormatDateMMDDYY
  Time,     // FormatTimeHHNNSS
  Empty,    // a column the grid leaves empty
};

struct TCellSpec {
  int text;  // the cursor's text number
  TCellFormat format = TCellFormat::Text;
};

std::string FormatCell(const std::string& text, TCellFormat format);

template <class Cursor>
std::vector<typename TCellTableSource<Cursor>::TCell> TextCells(std::initializer_list<TCellSpec> specs) {
  std::vector<typename TCellTableSource<Cursor>::TCell> cells;
  for (const TCellSpec spec : specs)
    cells.push_back([spec](const Cursor& row) {
      return FormatCell(row.Texts[static_cast<size_t>(spec.text)], spec.format);
    });
  return cells;
}

}  // namespace quorlen
