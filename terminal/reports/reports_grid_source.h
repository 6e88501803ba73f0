#pragma once
// What a report grid shows of its report: the number of rows the report
// holds now and the texts of one row, column by column, made when the row is
// painted. A grid of a year's rows thus holds no copy of them.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorlen {

class TGridSource {
 public:
  virtual ~TGridSource() = default;
  virtual int RowCount() const = 0;
  // The texts of report row `row` (from 0), one per column; empty texts for a
  // row the report does not hold (any more).
  virtual std::vector<std::string> RowTexts(int row) const = 0;
};

// A grid's cells as a table: one cell function per column, in column order,
// over the row cursor (or row) the report gives for an index.
template <class Row>
class TCellTableSource : public TGridSource {
 public:
  using TCell = std::function<std::string(const Row&)>;

  TCellTableSource(std::function<int()> count, std::function<const Row&(int)> row, std::vector<TCell> cells)
      : count_(std::move(count)), row_(std::move(row)), cells_(std::move(cells)) {}

  int RowCount() const override { return count_(); }

  std::vector<std::string> RowTexts(int row) const override {
    std::vector<std::string> texts;
    texts.reserve(cells_.size());
    if (row < 0 || row >= count_()) {
      texts.resize(cells_.size());
      return texts;
    }
    const Row& cursor = row_(row);
    for (const TCell& cell : cells_) texts.push_back(cell(cursor));
    return texts;
  }

 private:
  std::function<int()> count_;
  std::function<const Row&(int)> row_;
  std::vector<TCell> cells_;
};

template <class Row>
std::unique_ptr<TGridSource> MakeCellTableSource(std::function<int()> count, std::function<const Row&(int)> row,
                                                 std::vector<typename TCellTableSource<Row>::TCell> cells) {
  return std::make_unique<TCellTableSource<Row>>(std::move(count), std::move(row), std::move(cells));
}

}  // namespace quorlen
