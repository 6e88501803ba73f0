/*
 * Builds the shared picker window and turns its find box, search box, headings and arrow keys into
 * calls on the derived picker. Choosing a column runs SortRows and then FillGrid; typing runs
 * SearchRow and selects the row it returns. Both handlers work out the column from the find box,
 * whose entry 0 is a prompt, so entry 3 means column 2 and neither does anything while the prompt
 * is shown.
 */
#include "terminal/reports/forms/picker_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"

namespace quorlen {

namespace {

// The up and down arrow keys typed into the search box move the grid's
// current row within the rows.
void MoveRowByArrowKey(QTableWidget* grid, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return;
  const int key = static_cast<QKeyEvent*>(event)->key();
  const int row = grid->currentRow();
  // The row was read once, so a key moves one step at most. With no current row (-1) Up does
  // nothing and Down selects row 0; on row 4 of 5 Down does nothing.
  if (key == Qt::Key_Up && row > 0) grid->selectRow(row - 1);
  if (key == Qt::Key_Down && row < grid->rowCount() - 1) grid->selectRow(row + 1);
}

}  // namespace

TPickerDialog::TPickerDialog(const QStringList& headings, QWidget* parent) : QDialog(parent) {
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  cmbFind_ = Named(new QComboBox, "cmbFind");
  cmbFind_->setMaxVisibleItems(15);
  cmbFind_->addItem("<Select a field>");
  cmbFind_->addItems(headings);
  txtSearch_ = Named(new QLineEdit, "txtSearch");
  txtSearch_->installEventFilter(this);
  gridItem_ = NewLookupGrid("gridItem", headings);
  gridItem_->setShowGrid(false);
  gridItem_->verticalHeader()->setDefaultSectionSize(18);
  btnOK_ = Named(new QPushButton("&OK"), "btnOK");
  btnOK_->setDefault(true);
  auto* btnCancel = Named(new QPushButton("&Cancel"), "btnCancel");

  findRow_ = new QHBoxLayout;
  findRow_->addWidget(new QLabel("Find:"));
  findRow_->addWidget(cmbFind_);
  findRow_->addWidget(new QLabel("="));
  findRow_->addWidget(txtSearch_, 1);
  auto* line = Named(new QFrame, "Bevel1");
  line->setFrameShape(QFrame::HLine);
  buttonRow_ = new QHBoxLayout;
  buttonRow_->addStretch(1);
  buttonRow_->addWidget(btnOK_);
  buttonRow_->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(findRow_);
  layout->addWidget(line);
  layout->addWidget(gridItem_, 1);
  layout->addLayout(buttonRow_);

  // These handlers reach pure virtual methods, so a real column must not be chosen before the
  // derived picker is constructed. Up to here only the prompt entry is current.
  connect(cmbFind_, &QComboBox::currentIndexChanged, this, [this] { cmbFindChange(); });
  connect(txtSearch_, &QLineEdit::textChanged, this, [this] { txtSearchChange(); });
  connect(gridItem_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    SortRows(column);
    SelectFindColumn(column + 1);
  });
  connect(gridItem_, &QTableWidget::cellDoubleClicked, this, [this] { btnOKClick(); });
  connect(btnOK_, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPickerDialog::SelectFindColumn(int entry) {
  // A combo box emits no change signal when it is given the index it already has, so the handler
  // is called directly in that case.
  if (cmbFind_->currentIndex() == entry) {
    cmbFindChange();
  } else {
    cmbFind_->setCurrentIndex(entry);
  }
}

void TPickerDialog::SetSearchText(const std::string& text) {
  // Setting an unchanged text emits no textChanged either; the direct call makes the search run
  // again for the column now chosen.
  if (txtSearch_->text() == ToQString(text)) {
    txtSearchChange();
  } else {
    txtSearch_->setText(ToQString(text));
  }
}

void TPickerDialog::cmbFindChange() {
  const int column = cmbFind_->currentIndex() - 1;
  if (column < 0) return;
  SortRows(column);
  FillGrid();
  // Focus moves only in a window already shown, while the old search text is selected in any case,
  // so that the next typing replaces it.
  if (isVisible()) txtSearch_->setFocus();
  txtSearch_->selectAll();
}

void TPickerDialog::txtSearchChange() {
  const int column = cmbFind_->currentIndex() - 1;
  if (column < 0) return;
  gridItem_->selectRow(SearchRow(column, FromQString(txtSearch_->text())));
}

bool TPickerDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txtSearch_) MoveRowByArrowKey(gridItem_, event);
  // The arrow key is not consumed above; the base class's answer decides whether the search box
  // receives it as well.
  return QDialog::eventFilter(watched, event);
}

void TPickerDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  AutoSizeGridColumns(gridItem_, true);
}

}  // namespace quorlen
