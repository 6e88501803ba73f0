#pragma once
// The frame the pickers share: the find row ("Find:", the column list, "=",
// the search box), the grid under a line, and "OK" and "Cancel". Choosing a
// column (or clicking its heading) sorts the rows by it and moves to the
// search box; typing there selects the best-matching row, and the arrow keys
// move within the grid. A picker gives its rows, their sort, their search and
// what "OK" does.
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStringList>
#include <array>
#include <string>
#include <vector>

#include "common/forms/auto_size_grid_columns.h"
#include "terminal/reports/forms/lookup_grid.h"

class QComboBox;
class QLineEdit;

namespace quorlen {

class TPickerDialog : public QDialog {
  Q_OBJECT

 public:
  void SelectFindColumn(int entry);
  void SetSearchText(const std::string& text);
  virtual void btnOKClick() = 0;

 protected:
  TPickerDialog(const QStringList& headings, QWidget* parent);

  virtual void SortRows(int column) = 0;
  virtual int SearchRow(int column, const std::string& text) const = 0;
  virtual void FillGrid() = 0;
  // Shows the rows; "OK" only with a row to confirm.
  template <size_t N>
  void ShowRows(const std::vector<std::array<std::string, N>>& rows) {
    FillLookupGrid(gridItem_, rows);
    // The row first offered is one "OK" takes: a reversed or settled row is
    // shown, never chosen for the clerk.
    gridItem_->selectRow(SearchRow(0, ""));
    btnOK_->setEnabled(!rows.empty());
    AutoSizeGridColumns(gridItem_, true);
  }

  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  QComboBox* cmbFind_ = nullptr;
  QLineEdit* txtSearch_ = nullptr;
  QTableWidget* gridItem_ = nullptr;
  QPushButton* btnOK_ = nullptr;
  QHBoxLayout* findRow_ = nullptr;    // a picker adds its own controls at the end
  QHBoxLayout* buttonRow_ = nullptr;  // and its legend before the buttons

 private:
  void cmbFindChange();
  void txtSearchChange();
};

template <size_t N>
QStringList HeadingList(const std::array<const char*, N>& headings) {
  QStringList list;
  for (const char* heading : headings) list << heading;
  return list;
}

}  // namespace quorlen
