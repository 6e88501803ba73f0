#pragma once
// The model behind every grid of the reports window: headings, and rows read
// from the page's report through its grid source when they are painted. It
// shows one of three states: the reset line ("Report not loaded, select
// 'Load'..." in the first cell), the report's rows in the report's order (or
// in the order of a heading sort of the grid alone), or one blank row for a
// report without rows. So a grid always has its heading and at least one row.
#include <QAbstractTableModel>
#include <memory>
#include <string>
#include <vector>

#include "terminal/reports/reports_grid_source.h"

class QTableView;

namespace quorlen {

class TReportGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TReportGridModel(QObject* parent = nullptr);
  ~TReportGridModel() override;

  void SetHeadings(const std::vector<const char*>& headings);
  // The source the grid reads its rows from; the model owns it.
  void SetSource(std::unique_ptr<TGridSource> source);
  TGridSource* Source() const { return source_.get(); }

  // The reset line.
  void ShowNotLoaded();
  bool NotLoaded() const { return notLoaded_; }
  // One row per source row, in the source's order; one blank row when the
  // source holds none (or there is no source).
  void Refill();
  // Orders the rows shown by one column, ascending and stable, compared by
  // kind: 'N' whole numbers, 'C' amounts, anything else text without regard
  // to case. The report keeps its own order.
  void SortRowsByColumn(int column, char kind);

  // The text of data row `row` (0 is the grid's row 1) in `column`.
  std::string CellText(int row, int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  const std::vector<std::string>& Texts(int row) const;

  std::vector<std::string> headings_;
  std::unique_ptr<TGridSource> source_;
  bool notLoaded_ = false;
  int rows_ = 1;
  // Grid row -> source row; empty while the rows are in the source's order.
  std::vector<int> order_;
  mutable int cachedRow_ = -1;
  mutable std::vector<std::string> cached_;
};

// Sizes a report grid's columns to the widest of its heading and the rows on
// screen, plus the width of "0I"; with `fill` the spare width is spread over
// them. Only the rows on screen are measured, so a year's rows size as fast
// as ten.
void SizeReportGridColumns(QTableView* grid, bool fill);

}  // namespace quorlen
