/*
 * Drives a modal window that gathers search criteria, hands them to a TConcordTranLookup and shows
 * its rows in a grid. ItemSearch reads the boxes and calls RefreshGrid(true), which queries, while
 * changing a sort box ends in RefreshGrid(false), which passes on only the sort fields. The grid
 * mirrors Rows index for index, and the receipt and item report handlers depend on that to find
 * the selected transaction. Setting a control from code fires the same Qt signals as the clerk
 * does, so the updating_ flag marks such changes and the date and sort handlers ignore them.
 */
#include "terminal/reports/forms/Fconcord_tran_lookup.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/forms/auto_size_grid_columns.h"
#include "common/forms/digit_key_filters.h"
#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "common/forms/wait_cursor.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/sys_event_log.h"
#include "platform/prompt.h"
#include "terminal/receipts/print_receipt.h"
#include "terminal/reports/detail_text.h"
#include "terminal/reports/forms/lookup_form_parts.h"
#include "terminal/reports/forms/lookup_grid.h"
#include "terminal/reports/report_layouts.h"
#include "terminal/shell/current_user.h"
#include "terminal/shell/terminal_utility.h"

namespace quorlen {

namespace {

constexpr const char* kCaption = "Quorlen";
// Added by the constructor to the six editable criterion boxes; ClearOptions returns to it by
// selecting index 0, so it has to be added before any other entry.
constexpr const char* kAll = "<ALL>";

}  // namespace

// The controls must exist before the lists are filled, because adding the first date range already
// fires cmbDateRangeChange, which writes to both date pickers. updating_ stays set meanwhile, so
// those writes do not turn the range into the user-defined one. ClearOptions runs last since it
// needs the filled lists, and it manages the flag itself.
TfrmConcordTranLookup::TfrmConcordTranLookup(QWidget* parent) : QDialog(parent) {
  setObjectName("frmConcordTranLookup");
  setWindowTitle("Quorlen - Transaction Lookup");
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  // There may be no event log; the window then opens without an audit entry.
  if (TSysEventLog* log = SysEventLog()) log->LogReportView("", "Transaction Lookup", false);
  lookup_ = std::make_unique<TConcordTranLookup>();
  updating_ = true;
  BuildControls();
  AutoSizeGridColumns(gridItem_, false);
  std::vector<std::string> items;
  FillDateRangeItems(items);
  for (const std::string& item : items) cmbDateRange_->addItem(ToQString(item));
  cmbDateRange_->setCurrentText("Today");
  cmbStart_->setDate(ToQDate(TodayDate()));
  cmbEnd_->setDate(ToQDate(TodayDate()));
  FillConcordStoreList(items, CurrentUserRights(), false);
  for (const std::string& store : items) cmbMerchant_->addItem(ToQString(store));
  for (QComboBox* box : {cmbCC_, cmbAmount_, cmbReceipt_, cmbApproval_, cmbTranID_, cmbClerk_}) box->addItem(kAll);
  for (const std::string& type : ConcordLookupTranTypeItems()) cmbTranType_->addItem(ToQString(type));
  for (const std::string& status : ConcordLookupStatusItems()) cmbTranStatus_->addItem(ToQString(status));
  AddClerkItems(cmbClerk_);
  updating_ = false;
  setWindowState(windowState() | Qt::WindowMaximized);
  ClearOptions();
}

TfrmConcordTranLookup::~TfrmConcordTranLookup() = default;

// Creates and connects the controls first and lays them out afterwards. The lists other than the
// sort boxes are filled later by the constructor.
void TfrmConcordTranLookup::BuildControls() {
  setMinimumSize(631, 409);
  resize(727, 504);
  QToolBar* tools = NewLookupToolBar(this,
                                     {[this] { ItemSearch(); }, [this] { ClearOptions(); },
                                      [this] { btnReceiptClick(); }, [this] { btnItemReportClick(); }},
                                     btnReceipt_, btnItemReport_);

  cmbDateRange_ = Named(new QComboBox, "cmbDateRange");
  cmbDateRange_->setMaxVisibleItems(22);
  connect(cmbDateRange_, &QComboBox::currentTextChanged, this, [this] { cmbDateRangeChange(); });
  cmbStart_ = NewDatePicker("cmbStart");
  cmbEnd_ = NewDatePicker("cmbEnd");
  for (QDateEdit* picker : {cmbStart_, cmbEnd_}) {
    connect(picker, &QDateEdit::dateChanged, this, [this] { cmbChangeDateRange(); });
    // The calendar's close-up counts as a change too: a date picked there
    // arrives while the calendar still shows.
    picker->calendarWidget()->window()->installEventFilter(this);
  }
  cmbMerchant_ = Named(new QComboBox, "cmbMerchant");
  cmbCC_ = NewCriterionBox("cmbCC");
  cmbAmount_ = NewCriterionBox("cmbAmount");
  NumericOnly(cmbAmount_->lineEdit());
  cmbTranType_ = Named(new QComboBox, "cmbTranType");
  cmbTranStatus_ = Named(new QComboBox, "cmbTranStatus");
  cmbClerk_ = NewCriterionBox("cmbClerk");
  cmbReceipt_ = NewCriterionBox("cmbReceipt");
  cmbApproval_ = NewCriterionBox("cmbApproval");
  FullNumericOnly(cmbApproval_->lineEdit());
  cmbTranID_ = NewCriterionBox("cmbTranID");
  NumericOnly(cmbTranID_->lineEdit());
  // The lambda captures the box by value, as the loop variable is gone by the time the signal
  // fires.
  for (QComboBox* box : {cmbCC_, cmbAmount_, cmbClerk_, cmbReceipt_, cmbApproval_, cmbTranID_})
    connect(box->lineEdit(), &QLineEdit::editingFinished, this, [box] { AllWhenEmpty(box); });
  // Connected only after NewSortBoxes has filled the boxes, so the filling does not start a sort.
  NewSortBoxes(ConcordLookupSortItems(), cmbSort_, lblSort_);
  for (int i = 0; i < 3; ++i)
    connect(cmbSort_[i], &QComboBox::currentIndexChanged, this, [this, i] { cmbSortChange(i); });
  gridItem_ = NewLookupGrid("gridItem", ConcordLookupHeadings());

  auto* boxes = new QGridLayout;
  // Four boxes a row, each under its label.
  const std::pair<const char*, QWidget*> cells[] = {
      {"Date Range", cmbDateRange_},  {"Start", cmbStart_},          {"End", cmbEnd_},
      {"Merchant #", cmbMerchant_},   {"Account Number", cmbCC_},    {"Amount", cmbAmount_},
      {"Transaction Type", cmbTranType_}, {"Transaction Status", cmbTranStatus_}, {"Clerk", cmbClerk_},
      {"Receipt #", cmbReceipt_},     {"Approval Code", cmbApproval_}, {"Transaction ID", cmbTranID_}};
  // Each cell takes two grid rows, label over box. Cell 5, "Amount", gets label row 5 / 4 * 2 = 2,
  // box row 3 and column 1. Twelve cells fill rows 0 to 5, which is why the sort boxes below sit
  // in rows 6 and 7; a thirteenth cell would collide with them.
  for (int i = 0; i < static_cast<int>(std::size(cells)); ++i) {
    boxes->addWidget(new QLabel(cells[i].first), i / 4 * 2, i % 4);
    boxes->addWidget(cells[i].second, i / 4 * 2 + 1, i % 4);
  }
  for (int i = 0; i < 3; ++i) {
    boxes->addWidget(lblSort_[i], 6, i);
    boxes->addWidget(cmbSort_[i], 7, i);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tools);
  layout->addLayout(boxes);
  layout->addWidget(gridItem_, 1);
}

// cmbChangeDateRange ignores date changes while a calendar is open, so it is called again when
// either popup hides. The range then becomes user-defined whether or not another day was picked.
// The event is passed on, not consumed.
bool TfrmConcordTranLookup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Hide &&
      (watched == cmbStart_->calendarWidget()->window() || watched == cmbEnd_->calendarWidget()->window()))
    cmbChangeDateRange();
  return QDialog::eventFilter(watched, event);
}

// Restores the earlier flag value instead of clearing it, because this also runs nested inside the
// constructor, ClearOptions and cmbChangeDateRange. Clearing it here would end their protection
// too early.
void TfrmConcordTranLookup::cmbDateRangeChange() {
  const bool was = updating_;
  updating_ = true;
  ApplyDateRangeName(ComboText(cmbDateRange_), cmbStart_, cmbEnd_);
  updating_ = was;
}

// Runs for each date change, but acts only when the clerk made it and no calendar is open.
// Changing the range name fires cmbDateRangeChange in turn, hence the flag around it.
void TfrmConcordTranLookup::cmbChangeDateRange() {
  if (updating_ || CalendarShown(cmbStart_, cmbEnd_)) return;
  updating_ = true;
  cmbDateRange_->setCurrentText(kUserDefinedRange);
  updating_ = false;
}

// Puts the criteria and sort boxes back to their first entry and leaves the merchant as chosen.
// Only the first sort box stays enabled.
void TfrmConcordTranLookup::ClearOptions() {
  updating_ = true;
  cmbDateRange_->setCurrentText("Today");
  // Called explicitly because setCurrentText emits nothing when "Today" is already selected, and
  // the pickers would then keep their dates.
  ApplyDateRangeName("Today", cmbStart_, cmbEnd_);
  for (QComboBox* box :
       {cmbCC_, cmbAmount_, cmbTranType_, cmbClerk_, cmbReceipt_, cmbApproval_, cmbTranID_, cmbTranStatus_})
    box->setCurrentIndex(0);
  for (int i = 0; i < 3; ++i) {
    cmbSort_[i]->setCurrentIndex(0);
    cmbSort_[i]->setEnabled(i == 0);
    lblSort_[i]->setEnabled(i == 0);
  }
  updating_ = false;
  // The report keeps its rows for a re-sort; the grid shows none.
  lookup_->Rows.clear();
  FillLookupGrid(gridItem_, lookup_->Rows);
}

// The inner block ends the wait cursor before the last processEvents, so the normal cursor is back
// when pending events are handled.
void TfrmConcordTranLookup::ItemSearch() {
  {
    TWaitCursor wait;
    QApplication::processEvents();
    // The edit box may still have the focus, in which case editingFinished has not yet run for it.
    AllWhenEmpty(cmbCC_);
    AllWhenEmpty(cmbAmount_);
    RememberText(cmbCC_, CardText(cmbCC_), true);
    for (QComboBox* box : {cmbAmount_, cmbClerk_, cmbReceipt_, cmbApproval_, cmbTranID_})
      RememberText(box, ComboText(box), false);
    RefreshGrid(true);
  }
  QApplication::processEvents();
}

// With query false the dates, store and criteria of the last search stay untouched, even if the
// boxes have changed since; only the sort fields are read again.
void TfrmConcordTranLookup::RefreshGrid(bool query) {
  TConcordTranLookup& lookup = *lookup_;
  if (query) {
    lookup.StartDate = FromQDate(cmbStart_->date());
    lookup.EndDate = FromQDate(cmbEnd_->date());
    lookup.StoreId = ComboText(cmbMerchant_);
    // Matched by position, so the order here must agree with what TConcordTranLookup expects.
    lookup.Criteria = {CardText(cmbCC_),       ComboText(cmbAmount_),  ComboText(cmbTranType_),
                       ComboText(cmbTranStatus_), ComboText(cmbClerk_), ComboText(cmbReceipt_),
                       ComboText(cmbApproval_), ComboText(cmbTranID_)};
  }
  for (int i = 0; i < 3; ++i) lookup.SortItems[static_cast<size_t>(i)] = cmbSort_[i]->currentIndex();
  std::string failure;
  // A false return and an exception both end up as the failure text. After an exception the rows
  // are dropped, so the grid cannot show a half-finished result as if it were complete.
  try {
    if (!lookup.RefreshRows(query)) failure = lookup.Report.ResultText;
  } catch (const std::exception& error) {
    lookup.Rows.clear();
    failure = error.what();
  }
  FillLookupGrid(gridItem_, lookup.Rows);
  if (!failure.empty()) {
    // An empty grid alone would read as a period without transactions.
    ShowWarning("Error Querying Report:  " + failure, kCaption);
  } else if (query && lookup.LimitReached()) {
    // Shown only after a query; otherwise each re-sort of a full result would repeat it.
    ShowInformation(
        "The maximum limit of 10,000 records was returned from the host.  Some transaction may be missing from "
        "the report.",
        kCaption);
  }
  AutoSizeGridColumns(gridItem_, false);
  // Both buttons work on a selected row, so they are enabled only while there are rows.
  const bool rows = !lookup.Rows.empty();
  btnReceipt_->setEnabled(rows);
  btnItemReport_->setEnabled(rows);
}

// ChainSortBoxes may change the other sort boxes, which would call this handler again; the flag
// stops that. The rows are then sorted and redrawn without a new query.
void TfrmConcordTranLookup::cmbSortChange(int box) {
  if (updating_) return;
  updating_ = true;
  ChainSortBoxes(cmbSort_, lblSort_, box);
  updating_ = false;
  // Sorted again, "<None>" too: the rows then come back in their arrival order.
  for (int i = 0; i < 3; ++i) lookup_->SortItems[static_cast<size_t>(i)] = cmbSort_[i]->currentIndex();
  lookup_->ApplySort();
  RefreshGrid(false);
}

// Gives a reference into Rows, valid only until the rows are next replaced or cleared. currentRow
// is -1 without a selection, and with three rows only 0 to 2 are accepted; anything else yields
// the shared empty row, so callers need no null check.
const TConcordLookupRow& TfrmConcordTranLookup::SelectedRow() const {
  static const TConcordLookupRow empty{};
  const int row = gridItem_->currentRow();
  if (row < 0 || row >= static_cast<int>(lookup_->Rows.size())) return empty;
  return lookup_->Rows[static_cast<size_t>(row)];
}

// The approval check comes before the record is built, and with nothing selected it is made on the
// empty row.
void TfrmConcordTranLookup::btnReceiptClick() {
  const TConcordLookupRow& row = SelectedRow();
  if (!TConcordTranLookup::IsApproved(row)) {
    ShowInformation("Receipts may be printed for approved transactions only.", kCaption);
    return;
  }
  PrintReceipt(true, 1, true, TConcordTranLookup::ReceiptRecord(row));
}

void TfrmConcordTranLookup::btnItemReportClick() {
  const TConcordLookupRow& row = SelectedRow();
  // The setting is read at each click, so a change takes effect while the window is open. It
  // chooses between plain text lines in the text viewer and a CSV record printed through the page
  // layout.
  if (TVSKKDRini().Report40ColumnFormat) {
    std::vector<std::string> lines;
    TConcordTranLookup::BuildSingleTransactionText(row, lines);
    ShowDetailText(lines, "Print Preview", TWindowState::Normal);
    return;
  }
  PreviewItemReport(ConcordTranLookupLayout(), TConcordTranLookup::WriteSingleTransactionCsv(row));
}

// Each call builds a new form, so every opening starts with cleared options and writes its own
// audit entry.
void ShowConcordTranLookupDialog() {
  TfrmConcordTranLookup form;
  form.exec();
}

}  // namespace quorlen
