/*
 * Searches transactions by the criteria in the boxes and shows the matches in a grid.
 * ShowTransactions copies the boxes into the lookup object, passes on whether to reload, and fills
 * the grid from its Rows, so grid row n is Rows[n] and the receipt and report buttons find their
 * transaction by row number. Changing a box from code fires the same signals as the user does;
 * updating_ is set around such changes so that the handlers stay quiet. The constructor ends in
 * ClearOptions, which runs the first search.
 */
#include "terminal/reports/forms/Ftran_lookup.h"

#include <QActionGroup>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>
#include <fstream>

#include "common/base/text_helpers.h"
#include "common/forms/auto_size_grid_columns.h"
#include "common/forms/digit_key_filters.h"
#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "common/forms/wait_cursor.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "platform/prompt.h"
#include "terminal/receipts/print_receipt.h"
#include "terminal/reports/band_report.h"
#include "terminal/reports/detail_text.h"
#include "terminal/reports/forms/lookup_form_parts.h"
#include "terminal/reports/forms/lookup_grid.h"
#include "terminal/reports/reports_window_pages.h"
#include "terminal/shell/terminal_utility.h"
#include "terminal/shell/current_user.h"

namespace quorlen {

namespace {

constexpr const char* kCaption = "Quorlen";
// These two captions also serve as state: the filter menu ticks the entry whose text equals the
// button's.
constexpr const char* kDateMode = "Date Range";
constexpr const char* kBatchMode = "Batch Number(s)";

}  // namespace

TfrmTranLookup::TfrmTranLookup(QWidget* parent) : QDialog(parent) {
  setObjectName("frmTranLookup");
  setWindowTitle("Quorlen - Transaction Lookup");
  if (TSysEventLog* log = SysEventLog()) log->LogReportView("", "Transaction Lookup", false);
  lookup_ = std::make_unique<TTranLookup>();
  // Set before BuildControls, since filling the boxes and setting the dates below fires the
  // signals connected there.
  updating_ = true;
  BuildControls();
  std::vector<std::string> items;
  FillDateRangeItems(items);
  for (const std::string& item : items) cmbDateRange_->addItem(ToQString(item));
  cmbStart_->setDate(ToQDate(TodayDate()));
  cmbEnd_->setDate(ToQDate(TodayDate()));
  FillMerchantIdList(items, CurrentUserRights(), false);
  for (const std::string& merchant : items) cmbMerchant_->addItem(ToQString(merchant));
  // The all entry goes in first, so that index 0, which ClearOptions selects, means no restriction
  // for these boxes; the clerks are added behind it.
  for (QComboBox* box : {cmbCC_, cmbAmount_, cmbReceipt_, cmbApproval_, cmbClerk_}) box->addItem(kAllItems);
  for (const std::string& type : LookupTranTypeItems()) cmbTranType_->addItem(ToQString(type));
  AddClerkItems(cmbClerk_);
  updating_ = false;
  setWindowState(windowState() | Qt::WindowMaximized);
  ClearOptions();
}

TfrmTranLookup::~TfrmTranLookup() = default;

void TfrmTranLookup::BuildControls() {
  setMinimumSize(536, 409);
  resize(741, 505);
  QToolBar* tools = NewLookupToolBar(this,
                                     {[this] { ItemSearch(); }, [this] { ClearOptions(); },
                                      [this] { btnReceiptClick(); }, [this] { btnItemReportClick(); }},
                                     btnReceipt_, btnItemReport_);

  btnFilter_ = Named(new QToolButton, "btnFilter");
  btnFilter_->setAutoRaise(true);
  auto* menu = new QMenu(btnFilter_);
  auto* group = new QActionGroup(menu);
  for (const auto& [name, caption, batch] : {std::tuple{"mnuDate", kDateMode, false}, {"mnuBatch", kBatchMode, true}}) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setCheckable(true);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, b = batch] { SetBatchMode(b); });
  }
  connect(btnFilter_, &QToolButton::clicked, this, [this, menu] {
    for (QAction* action : menu->actions()) action->setChecked(action->text() == btnFilter_->text());
    menu->popup(btnFilter_->mapToGlobal(btnFilter_->rect().bottomLeft()));
  });

  cmbDateRange_ = Named(new QComboBox, "cmbDateRange");
  connect(cmbDateRange_, &QComboBox::currentTextChanged, this, [this](const QString& name) {
    // The old value is restored instead of plain false, because this also runs inside the
    // constructor and ClearOptions, where the flag must stay set. Without the flag the two date
    // changes would reach ChangeDateRange and replace the name just chosen with "<User Defined>".
    const bool was = updating_;
    updating_ = true;
    ApplyDateRangeName(FromQString(name), cmbStart_, cmbEnd_);
    updating_ = was;
  });
  cmbStart_ = NewDatePicker("cmbStart");
  cmbEnd_ = NewDatePicker("cmbEnd");
  for (QDateEdit* picker : {cmbStart_, cmbEnd_}) {
    connect(picker, &QDateEdit::dateChanged, this, [this] { ChangeDateRange(); });
  }
  txtBatch_ = Named(new QLineEdit, "txtBatch");
  // Lets through digits, commas and hyphens, as in "12,15-18", but also malformed text such as
  // "5--,"; ParseBatchNumberList decides later.
  txtBatch_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9,-]*"), txtBatch_));
  cmbMerchant_ = Named(new QComboBox, "cmbMerchant");
  cmbCC_ = NewCriterionBox("cmbCC");
  FullNumericOnly(cmbCC_->lineEdit());
  cmbAmount_ = NewCriterionBox("cmbAmount");
  NumericOnly(cmbAmount_->lineEdit());
  cmbTranType_ = Named(new QComboBox, "cmbTranType");
  cmbClerk_ = NewCriterionBox("cmbClerk");
  cmbReceipt_ = NewCriterionBox("cmbReceipt");
  cmbApproval_ = NewCriterionBox("cmbApproval");
  for (QComboBox* box : {cmbCC_, cmbClerk_, cmbReceipt_, cmbApproval_})
    connect(box->lineEdit(), &QLineEdit::editingFinished, this, [box] { AllWhenEmpty(box); });
  connect(cmbAmount_->lineEdit(), &QLineEdit::editingFinished, this, [this] { cmbAmountExit(); });
  NewSortBoxes(LookupSortItems(), cmbSort_, lblSort_);
  for (int i = 0; i < 3; ++i)
    connect(cmbSort_[i], &QComboBox::currentIndexChanged, this, [this, i] { cmbSortChange(i); });

  gridItem_ = NewLookupGrid("gridItem", LookupHeadings());
  gridItem_->horizontalHeader()->setSectionsClickable(true);
  connect(gridItem_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { gridItemMouseUp(column); });

  auto* boxes = new QGridLayout;
  // Each logical row takes two grid rows, label above box: row 1 puts the label in grid row 2 and
  // the box in grid row 3.
  auto place = [boxes](QWidget* label, QWidget* box, int row, int column) {
    boxes->addWidget(label, row * 2, column);
    boxes->addWidget(box, row * 2 + 1, column);
  };
  lblStart_ = new QLabel("Start");
  lblEnd_ = new QLabel("End");
  boxes->addWidget(btnFilter_, 0, 0);
  // The date range box and the batch box share this cell; SetBatchMode keeps one of them hidden.
  boxes->addWidget(cmbDateRange_, 1, 0);
  boxes->addWidget(txtBatch_, 1, 0);
  place(lblStart_, cmbStart_, 0, 1);
  place(lblEnd_, cmbEnd_, 0, 2);
  place(new QLabel("Merchant #"), cmbMerchant_, 0, 3);
  place(new QLabel("Account Number"), cmbCC_, 1, 0);
  place(new QLabel("Amount"), cmbAmount_, 1, 1);
  place(new QLabel("Transaction Type"), cmbTranType_, 1, 2);
  place(new QLabel("Clerk"), cmbClerk_, 2, 0);
  place(new QLabel("Receipt #"), cmbReceipt_, 2, 1);
  place(new QLabel("Approval Code"), cmbApproval_, 2, 2);
  for (int i = 0; i < 3; ++i) place(lblSort_[i], cmbSort_[i], 3, i);
  // Installing the layout on the dialog makes it the parent of the widgets created without one, so
  // they are freed with it.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tools);
  layout->addLayout(boxes);
  layout->addWidget(gridItem_, 1);
}

void TfrmTranLookup::SetBatchMode(bool batchMode) {
  batchMode_ = batchMode;
  btnFilter_->setText(batchMode ? kBatchMode : kDateMode);
  btnFilter_->setFixedWidth(batchMode ? 104 : 83);
  for (QWidget* control : std::initializer_list<QWidget*>{cmbDateRange_, cmbStart_, cmbEnd_, lblStart_, lblEnd_})
    control->setVisible(!batchMode);
  txtBatch_->setVisible(batchMode);
}

void TfrmTranLookup::ChangeDateRange() {
  // Dates set by code, or while a calendar is open, do not turn the range name into the
  // user-defined one.
  if (updating_ || CalendarShown(cmbStart_, cmbEnd_)) return;
  const bool was = updating_;
  updating_ = true;
  cmbDateRange_->setCurrentText("<User Defined>");
  updating_ = was;
}

TLookupFilters TfrmTranLookup::ReadFilters() const {
  // The order has to match the fields of TLookupFilters. The card box goes through CardText
  // because its list shows masked numbers while the filter needs the whole one.
  return {CardText(cmbCC_), ComboText(cmbAmount_), ComboText(cmbTranType_), ComboText(cmbClerk_),
          ComboText(cmbReceipt_), ComboText(cmbApproval_)};
}

void TfrmTranLookup::ShowTransactions(bool reload) {
  TTranLookup& lookup = *lookup_;
  lookup.BatchMode = batchMode_;
  // Emptied first so that numbers of an earlier batch search do not remain in date mode, where the
  // parser is not called.
  lookup.Batches.clear();
  if (batchMode_ && !ParseBatchNumberList(FromQString(txtBatch_->text()), false, lookup.Batches)) {
    ShowInformation(kInvalidBatchNumbers, kCaption);
    txtBatch_->setFocus();
  }
  lookup.StartDate = FromQDate(cmbStart_->date());
  lookup.EndDate = FromQDate(cmbEnd_->date());
  lookup.MerchantID = ComboText(cmbMerchant_);
  lookup.Filters = ReadFilters();
  for (int i = 0; i < 3; ++i) lookup.SortItems[static_cast<size_t>(i)] = cmbSort_[i]->currentIndex();
  lookup.ShowTransactions(reload);
  const bool rows = !lookup.Rows.empty();
  FillLookupGrid(gridItem_, lookup.Rows);
  AutoSizeGridColumns(gridItem_, false);
  btnReceipt_->setEnabled(rows);
  btnItemReport_->setEnabled(rows);
}

// Sorts the rows held by the lookup without touching the grid; the caller has to redraw.
void TfrmTranLookup::SortRows() {
  for (int i = 0; i < 3; ++i) lookup_->SortItems[static_cast<size_t>(i)] = cmbSort_[i]->currentIndex();
  lookup_->SortRows();
}

void TfrmTranLookup::cmbSortChange(int box) {
  // ChainSortBoxes may reset the later boxes, whose signals come back here; the flag turns them
  // away so that one choice causes one sort and one redraw.
  if (updating_) return;
  updating_ = true;
  ChainSortBoxes(cmbSort_, lblSort_, box);
  updating_ = false;
  SortRows();
  ShowTransactions(false);
}

// Sort item 0 means no field, so column 2 is item 3. Setting an index that is already current
// emits no signal, hence the direct call when the heading of the current sort field is clicked
// again.
void TfrmTranLookup::gridItemMouseUp(int column) {
  if (cmbSort_[0]->currentIndex() == column + 1) {
    cmbSortChange(0);
  } else {
    cmbSort_[0]->setCurrentIndex(column + 1);
  }
}

bool TfrmTranLookup::cmbAmountExit() {
  AllWhenEmpty(cmbAmount_);
  std::string text = ComboText(cmbAmount_);
  // On success the box gets the normalized text. "<ALL>" also ends in false, but without the
  // message, since it is a valid choice and no amount.
  if (TTranLookup::NormalizeAmountText(text)) {
    cmbAmount_->setEditText(ToQString(text));
    return true;
  }
  if (text != kAllItems) {
    cmbAmount_->setFocus();
    ShowInformation("Invalid Amount", kCaption);
  }
  return false;
}

void TfrmTranLookup::ItemSearch() {
  // A tool button takes no focus when clicked, so the box being edited may not have sent
  // editingFinished yet; the exit handling is repeated here.
  AllWhenEmpty(cmbCC_);
  cmbAmountExit();
  {
    TWaitCursor wait;
    // Takes the whole number from CardText, so the list entry shows it masked while its item data
    // keeps it for later searches.
    RememberText(cmbCC_, CardText(cmbCC_), true);
    for (QComboBox* box : {cmbAmount_, cmbClerk_, cmbReceipt_, cmbApproval_}) RememberText(box, ComboText(box), false);
    ShowTransactions(true);
  }
  QApplication::processEvents();
}

void TfrmTranLookup::ClearOptions() {
  updating_ = true;
  SetBatchMode(false);
  // Selecting "Today" emits nothing if it is already the current name, so the dates are also set
  // directly.
  cmbDateRange_->setCurrentText("Today");
  ApplyDateRangeName("Today", cmbStart_, cmbEnd_);
  for (QComboBox* box : {cmbMerchant_, cmbCC_, cmbAmount_, cmbTranType_, cmbClerk_, cmbReceipt_, cmbApproval_})
    box->setCurrentIndex(0);
  for (int i = 0; i < 3; ++i) {
    cmbSort_[i]->setCurrentIndex(0);
    cmbSort_[i]->setEnabled(i == 0);
    lblSort_[i]->setEnabled(i == 0);
  }
  updating_ = false;
  ShowTransactions(true);
}

const TLookupRow* TfrmTranLookup::SelectedRow() const {
  const int row = gridItem_->currentRow();
  // Qt gives -1 when no cell is current. The pointer reaches into Rows and must not be kept across
  // a reload or sort.
  if (row < 0 || row >= static_cast<int>(lookup_->Rows.size())) return nullptr;
  return &lookup_->Rows[static_cast<size_t>(row)];
}

void TfrmTranLookup::btnReceiptClick() {
  const TLookupRow* row = SelectedRow();
  if (row == nullptr) return;
  if (!TTranLookup::IsApproved(*row)) {
    ShowInformation("Receipts may be printed for approved transactions only.", kCaption);
    return;
  }
  PrintReceipt(true, 1, true, lookup_->ReceiptRecord(*row));
}

void TfrmTranLookup::btnItemReportClick() {
  const TLookupRow* row = SelectedRow();
  if (row == nullptr) return;
  const std::string description = "??";
  if (TVSKKDRini().Report40ColumnFormat) {
    std::vector<std::string> lines;
    lookup_->BuildItemReportText(*row, lines, description);
    ShowDetailText(lines, "Print Preview", TWindowState::Normal);
    return;
  }
  // WriteItemReportFile returns the path of the report's file, which PreviewItemReport deletes
  // after printing.
  PreviewItemReport(TranLookupLayout(), lookup_->WriteItemReportFile(*row, description));
}

void ShowTranLookupDialog() {
  TfrmTranLookup form;
  form.exec();
}

}  // namespace quorlen
