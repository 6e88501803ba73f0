/*
 * Builds the pages of the setup dialog from one table of control descriptions. BuildSetupPages
 * makes a tab for each entry of SetupPages, and FillPage walks the table in order, has MakeField
 * create each widget and places it as a captioned row, a full-width row or a button attached to
 * what came before. Table order within a page is therefore screen order. The object names given
 * here are what the dialog's other classes look controls up by, so a renamed control has to be
 * renamed there too. Setup values are neither loaded nor saved here.
 */
#include "server/shell/forms/Fmonitorsetup_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>

#include "common/forms/digit_key_filters.h"
#include "common/forms/qt_text.h"
#include "server/setup/scheduled_report_setup.h"
#include "server/setup/server_setup_map.h"
#include "server/setup/server_setup_pages.h"
#include "server/setup/setup_connection.h"

namespace quorlen {

namespace {

using P = TSetupPage;

// A new kind needs its own case in MakeField, whose result FillPage uses at once, and a place in
// SpansRow if it is to stand without a caption.
enum class TKind {
  Check,       // check box over the whole row
  Radio,       // radio button over the whole row
  Note,        // explaining text over the whole row
  Edit,        // caption and text box
  Secret,      // caption and a text box that shows no text
  Spin,        // caption and a number from 1 to the row's maxLength
  Combo,       // caption and drop-down list
  Time,        // caption and time picker
  Value,       // caption and a shown value
  Button,      // push button beside the previous row's box
  ReportGrid,  // caption and the list of scheduled reports
  DayList,     // caption and the days of the week in one line
  Grid,        // list of entries over the whole row, one entry a line
  GridButton,  // push button in the line of buttons under the grid
};

// One control of one page. The table fills these fields by position, so a new field belongs at the
// end with a default value, or the existing rows shift their meaning.
struct TControlSpec {
  TSetupPage page;
  TKind kind;
  const char* name;
  const char* caption;
  int maxLength = 0;  // of a box; the largest value of a spin box
  // Called while the list is being made; null leaves the list empty.
  const std::vector<std::string>& (*items)() = nullptr;
  // Installs a key filter on the finished widget; null accepts the keys the widget itself accepts.
  void (*keys)(QWidget*) = nullptr;
  bool readOnly = false;
  bool hidden = false;
  // In characters: a box with a maximum length is as wide as that; a list
  // is at least this wide.
  int width = 0;
};

// Twelve-hour clock without a leading zero on the hour: 14:05 shows as 2:05:00 PM.
constexpr const char* kTimeFormat = "h:mm:ss AP";

// Enter in the hold-line time does nothing: it neither acts on the dialog
// nor ends an edit.
class TEnterKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<const QKeyEvent*>(event)->key();
      // Returning true stops the key before the spin box sees it. Qt reports the main Enter key
      // and the keypad's as two different keys, so both are tested.
      if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

// The control is the filter's parent, so the filter lives exactly as long as the control needs it.
void DropEnterKey(QWidget* control) { control->installEventFilter(new TEnterKeyFilter(control)); }

// The duplicate memo and the explanations of the settlement choices.
constexpr const char* kDupsNote =
    "Allow duplicate transactions by processing AP DUP transactions with an Override transaction.";
constexpr const char* kMerchantSettleNote =
    "The Merchant is responsible for settling the current batch of transactions each day.";
constexpr const char* kHostSettleNote =
    "The Host will automatically settle the current batch of transactions at the end of each day. ";
constexpr const char* kManualCloseNote =
    "The Merchant is responsible for closing the current batch of transactions each day.  The gift card "
    "transaction file will be backed up when the batch closeout is complete.";
constexpr const char* kAutoCloseNote =
    "The batch will be automatically closed at the specified time.  The gift card transaction file will be "
    "backed up when the batch closeout is complete.";

// Row order matters: a Button attaches to the row just before it, and GridButtons have to follow
// their Grid directly. Moving a row between them puts the button beside the wrong box.
const std::vector<TControlSpec>& Controls() {
  using K = TKind;
  // Built at the first call and shared from then on. The trailing values go by position: 0,
  // nullptr, nullptr, false, false, 24 means no maximum length, no items, no key filter, not read
  // only, not hidden and a width of 24 characters.
  static const std::vector<TControlSpec> controls = {
      {P::Server, K::Check, "chkRun", "Run Quorlen Server at startup"},
      {P::Server, K::Edit, "txtDir", "Transaction Folder"},
      {P::Server, K::Button, "SpeedButton2", "..."},
      {P::Server, K::Check, "chkAutoEnableOffline", "Enabled Offline Processing at startup"},
      {P::Server, K::Edit, "txtIPTranPort", "IP Transaction Port", 0, nullptr, FullNumericOnly, false, false, 6},
      {P::Server, K::Value, "lblLocalIPAddress", "Local IP Address"},

      {P::Logging, K::Combo, "cmbLevel", "Log Detail Level", 0, LogLevelItems},
      {P::Logging, K::Check, "chkLogDetail", "Save Log Detail to File"},
      {P::Logging, K::Edit, "txtLogFile", "Log File"},
      {P::Logging, K::Button, "SpeedButton1", "..."},

      {P::Report, K::Check, "chkReportEnable", "Enable Scheduled Report Printing"},
      {P::Report, K::Time, "dtpickReportStart", "Run Reports at"},
      {P::Report, K::ReportGrid, "treelistReport", "Reports"},
      {P::Report, K::DayList, "clbReportDaysOfWeek", "Days of Week"},
      {P::Report, K::Combo, "cmbReportPrinter", "Printer"},

      {P::CCTransactions, K::Note, "Memo1", kDupsNote},
      {P::CCTransactions, K::Check, "chkDups", "Allow duplicate transactions"},
      {P::CCTransactions, K::Combo, "cmbCheckType", "Check Verification", 0, CheckTypeItems},
      {P::CCTransactions, K::Edit, "txtCheckNEMBID", "NEMB Location ID", 17},
      {P::CCTransactions, K::Combo, "cmbAVSSupport", "AVS/CVV2 Support", 0, AvsSupportItems},
      {P::CCTransactions, K::Edit, "txtDefaultZIP", "Default ZIP Code", 9, nullptr, FullNumericOnly},
      {P::CCTransactions, K::Edit, "txtMaxTWLChargeValue", "Maximum Charge Value", 9, nullptr, FullNumericOnly},

      {P::ConcordTransactions, K::Edit, "txtConcordRefNo", "Current Reference Number", 6, nullptr, NumericOnly, true},
      {P::ConcordTransactions, K::Button, "btnConcordReference", "Modify..."},
      {P::ConcordTransactions, K::Combo, "cmbConcordAVS", "AVS/CVV2 Support", 0, AvsSupportItems},
      {P::ConcordTransactions, K::Edit, "txtConcordDefaultZIP", "Default ZIP Code", 0, nullptr, FullNumericOnly, false,
       false, 9},
      {P::ConcordTransactions, K::Edit, "txtMaxConcordChargeValue", "Maximum Charge Value", 0, nullptr,
       FullNumericOnly, false, false, 9},

      {P::ConcordConnection, K::Edit, "txtConcordServerLocation", "Server Location"},
      {P::ConcordConnection, K::Grid, "gridConcordMerchantInfo", "Stores"},
      {P::ConcordConnection, K::GridButton, "btnConcordAddMerchant", "Add"},
      {P::ConcordConnection, K::GridButton, "btnConcordModifyMerchant", "Modify"},
      {P::ConcordConnection, K::GridButton, "btnConcordDeleteMerchant", "Delete"},
      {P::ConcordConnection, K::GridButton, "btnConcordTestMerchant", "Test"},

      {P::CCConnection, K::Combo, "cmbCCCommType", "Connection Type", 0, CCCommTypeItems},
      {P::CCConnection, K::Edit, "txtCCIPAddress", "IP/VPN Address", 15},
      {P::CCConnection, K::Edit, "txtCCIPPort", "IP/VPN Port", 0, nullptr, nullptr, false, false, 6},
      {P::CCConnection, K::Edit, "txtCCIPSSLURL_Primary", "Primary URL"},
      {P::CCConnection, K::Edit, "txtCCIPSSLURL_Secondary", "Secondary URL"},
      {P::CCConnection, K::Combo, "cmbCCModem", "Modem", 0, nullptr, nullptr, false, false, 24},
      {P::CCConnection, K::Button, "Button4", "Configure..."},
      {P::CCConnection, K::Combo, "cmbDialAttempts", "Dial Attempts", 0, DialAttemptItems},
      {P::CCConnection, K::Spin, "spinHoldLineTime", "Hold Line Time (sec)", kMaxHoldLineTime, nullptr, DropEnterKey},
      {P::CCConnection, K::Combo, "cmbPrimaryModemSpeed", "Modem Speed", 0, ModemSpeedItems},
      {P::CCConnection, K::Edit, "txtCCAuthPrimary", "Primary Phone #", 0, nullptr, nullptr, false, false, 20},
      {P::CCConnection, K::Edit, "txtCCAuthSecondary", "Secondary Phone #", 0, nullptr, nullptr, false, false, 20},

      {P::CCMerchant, K::Grid, "gridTWLMerchantInfo", "Merchants"},
      {P::CCMerchant, K::GridButton, "btnTWLMerchantAdd", "Add"},
      {P::CCMerchant, K::GridButton, "btnTWLMerchantModify", "Modify"},
      {P::CCMerchant, K::GridButton, "btnTWLMerchantDelete", "Delete"},

      {P::CCSettlement, K::Radio, "rbTimeInitSettle", "Host/Time Initiated Settlement"},
      {P::CCSettlement, K::Note, "lblHostSettleNote", kHostSettleNote},
      {P::CCSettlement, K::Radio, "rbMerchInitSettle", "Merchant Initiated Settlement"},
      {P::CCSettlement, K::Note, "lblMerchantSettleNote", kMerchantSettleNote},
      {P::CCSettlement, K::Time, "dtSettleTime", "Automatically backup transaction files at:", 0, nullptr, nullptr,
       false, true},
      {P::CCSettlement, K::Check, "chkAutoReview", "Automatically run a settlement review at:", 0, nullptr, nullptr,
       false, true},
      {P::CCSettlement, K::Time, "dtReviewTime", "", 0, nullptr, nullptr, false, true},

      {P::CCScanning, K::Edit, "txtTrack1", "Track 1 Sentinels", 0, nullptr, nullptr, false, false, 4},
      {P::CCScanning, K::Edit, "txtTrack2", "Track 2 Sentinels", 0, nullptr, nullptr, false, false, 4},
      {P::CCScanning, K::Button, "btnDetect", "Auto detect..."},

      {P::GFSettlement, K::Radio, "rbGiftAutoBatchCloseout", "Automatic Batch Closeout"},
      {P::GFSettlement, K::Note, "lblAutoCloseNote", kAutoCloseNote},
      {P::GFSettlement, K::Time, "dtGiftAutoBatchCloseTime", "Automatically close batch at:"},
      {P::GFSettlement, K::Radio, "rbGiftManualBatchCloseout", "Manual Batch Closeout"},
      {P::GFSettlement, K::Note, "lblManualCloseNote", kManualCloseNote},

      {P::GFTransactions, K::Edit, "txtGiftBatchNo", "Current Batch Number", 6, nullptr, NumericOnly, true},
      {P::GFTransactions, K::Edit, "txtGiftBatchRefNo", "Current Batch Reference Number", 6, nullptr, NumericOnly,
       true},
      {P::GFTransactions, K::Button, "Button2", "Modify..."},

      {P::GFConnection, K::Combo, "cmbGiftCommType", "Connection Type", 0, GiftCommTypeItems},
      {P::GFConnection, K::Combo, "cmbGiftModem", "Modem", 0, nullptr, nullptr, false, false, 24},
      {P::GFConnection, K::Button, "cmbGiftModemConfig", "Configure..."},
      {P::GFConnection, K::Combo, "cmbGiftModemSpeed", "Modem Speed", 0, ModemSpeedItems},
      {P::GFConnection, K::Combo, "cmbGiftDialAttempts", "Dial Attempts", 0, DialAttemptItems},
      {P::GFConnection, K::Edit, "txtGiftPrimaryPhoneNum", "Primary Phone #", 0, nullptr, nullptr, false, false, 20},
      {P::GFConnection, K::Edit, "txtGiftSecondaryPhoneNum", "Secondary Phone #", 0, nullptr, nullptr, false, false,
       20},
      {P::GFConnection, K::Edit, "txtGiftPrimaryURL", "Primary IP URL"},
      {P::GFConnection, K::Edit, "txtGiftClientID", "Client ID", 12, nullptr, nullptr, true},
      {P::GFConnection, K::Button, "btnFZCfgFileLoad", "Load Setup File..."},
      {P::GFConnection, K::Edit, "txtGiftStoreNumber", "Store Number", 10},
      {P::GFConnection, K::Edit, "txtGiftIPClientID", "IP Client ID"},
      {P::GFConnection, K::Edit, "txtGiftIPUserName", "IP User Name"},
      {P::GFConnection, K::Secret, "txtGiftIPPassword", "IP Password"},
      {P::GFConnection, K::Secret, "txtGiftIPSessionID", "IP Session ID"},
  };
  return controls;
}

// The number column of the report list: a spin box bounded to the days a
// report may cover.
class TReportDaysDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Only the creation of the editor is replaced. The base class moves the number between cell and
  // spin box through the editor's user property, which for QSpinBox is its value.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* spin = new QSpinBox(parent);
    spin->setRange(kReportDaysMin, kReportDaysMax);
    spin->setFrame(false);
    return spin;
  }
};

QWidget* MakeReportGrid(QWidget* page) {
  auto* grid = new QTableWidget(0, 3, page);
  grid->setHorizontalHeaderLabels({"Print", "Report", "Number of Days on Report"});
  grid->verticalHeader()->hide();
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // A single click or a move to a cell is enough to start editing it.
  grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  grid->setTabKeyNavigation(true);
  // The view does not take ownership of a column delegate, so the grid is given as its parent to
  // have it deleted with the grid.
  grid->setItemDelegateForColumn(kReportDaysColumn, new TReportDaysDelegate(grid));
  // With both bars off, the grid has to be given enough room to show all its rows and columns at
  // once.
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return grid;
}

QWidget* MakeDayList(QWidget* page) {
  auto* days = new QWidget(page);
  auto* line = new QHBoxLayout(days);
  // Without this the layout's default margins would set the day boxes in from the other fields of
  // the page.
  line->setContentsMargins(0, 0, 0, 0);
  for (const char* day : ReportDayNames()) {
    auto* box = new QCheckBox(day, days);
    // The name is put together from the day, so a day called Monday gives chkDayMonday; code that
    // looks for a box has to form it the same way.
    box->setObjectName(QString("chkDay") + day);
    line->addWidget(box);
  }
  line->addStretch();
  return days;
}

// A list of entries: whole lines selected, nothing edited in place.
QWidget* MakeEntryGrid(QWidget* page) {
  // Starts without columns; FillSetupGrid sets both headings and rows.
  auto* grid = new QTableWidget(0, 0, page);
  grid->verticalHeader()->hide();
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setWordWrap(false);
  grid->horizontalHeader()->setHighlightSections(false);
  // With lines of 30 pixels this is 240. The heading row and the frame come out of that height, so
  // slightly fewer than eight entries show.
  grid->setMinimumHeight(grid->verticalHeader()->defaultSectionSize() * 8);
  return grid;
}

QLabel* MakeNote(const char* text, QWidget* page) {
  auto* note = new QLabel(text, page);
  note->setWordWrap(true);
  note->setIndent(20);
  return note;
}

// Makes the bare widget; FillPage names and places it. Checks, radios, notes and buttons carry the
// caption themselves, while the other kinds ignore it here.
QWidget* MakeField(const TControlSpec& spec, QWidget* page) {
  switch (spec.kind) {
    case TKind::Edit:
    case TKind::Secret: {
      auto* box = new QLineEdit(page);
      if (spec.kind == TKind::Secret) box->setEchoMode(QLineEdit::Password);
      if (spec.maxLength > 0) box->setMaxLength(spec.maxLength);
      // A box of a few characters is as wide as they are.
      if (const int width = spec.width > 0 ? spec.width : spec.maxLength; width > 0) {
        // For 6 characters the text measured is eight zeros; at 7 pixels each the box is 8 * 7 + 8
        // = 64 wide.
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QString(width + 2, QChar('0'))) + 8);
        // AddBesideLastField reads this policy later to decide whether the box or the empty space
        // after it stretches.
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      }
      if (spec.keys != nullptr) spec.keys(box);
      ShowReadOnly(box, spec.readOnly);
      return box;
    }
    case TKind::Spin: {
      auto* spin = new QSpinBox(page);
      spin->setRange(1, spec.maxLength);
      spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      if (spec.keys != nullptr) spec.keys(spin);
      return spin;
    }
    case TKind::Grid:
      return MakeEntryGrid(page);
    case TKind::Combo: {
      auto* list = new QComboBox(page);
      // Lists without an items function, such as cmbReportPrinter and the two modem lists, start
      // empty.
      if (spec.items != nullptr) {
        for (const std::string& item : spec.items()) list->addItem(ToQString(item));
      }
      // Together with the fixed policy below, the list is as wide as its longest entry and is
      // measured again when the entries change.
      list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      // A list filled at the load (the modem lines) keeps its width when empty.
      if (spec.width > 0) list->setMinimumContentsLength(spec.width);
      list->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      return list;
    }
    case TKind::Time: {
      auto* time = new QTimeEdit(page);
      time->setDisplayFormat(kTimeFormat);
      time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      return time;
    }
    case TKind::Value:
      return new QLabel(page);
    case TKind::ReportGrid:
      return MakeReportGrid(page);
    case TKind::DayList:
      return MakeDayList(page);
    case TKind::Check:
      return new QCheckBox(spec.caption, page);
    case TKind::Radio:
      return new QRadioButton(spec.caption, page);
    case TKind::Note:
      return MakeNote(spec.caption, page);
    case TKind::Button:
    case TKind::GridButton: {
      // The caption decides the widget: "..." gives a small tool button, anything else a push
      // button. The std::string makes this a comparison of text and not of pointers.
      if (std::string(spec.caption) == "...") {
        auto* browse = new QToolButton(page);
        browse->setText(spec.caption);
        return browse;
      }
      // The setup dialog has no default button: Enter acts on no page's button.
      auto* button = new QPushButton(spec.caption, page);
      // A push button in a QDialog is auto-default unless told otherwise, and Enter would then
      // press it.
      button->setAutoDefault(false);
      return button;
    }
  }
  // Reached only by a value outside the enum, as every case above returns.
  return nullptr;
}

// Kinds that get no caption label. The caption of a Grid row in the table, such as "Stores", is
// therefore not displayed. FillPage sorts out both button kinds before it asks.
bool SpansRow(TKind kind) {
  return kind == TKind::Check || kind == TKind::Radio || kind == TKind::Note || kind == TKind::Grid;
}

// The buttons of a grid stand in one line under it, left to right.
void AddUnderGrid(QFormLayout* form, QWidget* button) {
  const int row = form->rowCount() - 1;
  QLayoutItem* item = form->itemAt(row, QFormLayout::SpanningRole);
  // For the first button the last row holds the grid itself, which is a widget and not a layout,
  // so line is null and a new line is added as a row. Later buttons find that line and join it.
  auto* line = item != nullptr ? qobject_cast<QHBoxLayout*>(item->layout()) : nullptr;
  if (line == nullptr) {
    line = new QHBoxLayout();
    line->addStretch(1);
    form->addRow(line);
  }
  // The stretch stays last and pushes the buttons to the left: with only the stretch the count is
  // 1 and Add goes to 0, then Modify to 1 and Delete to 2.
  line->insertWidget(line->count() - 1, button);
}

// A box and the buttons that act on it share one line.
void AddBesideLastField(QFormLayout* form, QWidget* button) {
  const int row = form->rowCount() - 1;
  QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole);
  QWidget* field = item != nullptr ? item->widget() : nullptr;
  // A field that already shares a line is a layout and not a widget, so this helper joins one
  // button to a box.
  if (field == nullptr) return;
  auto* line = new QHBoxLayout();
  // The field has to leave the form first, since setLayout below needs the cell empty.
  form->removeWidget(field);
  const bool fixed = field->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed;
  // A fixed box keeps its width and the space after the button takes the rest; any other box takes
  // the spare width itself.
  line->addWidget(field, fixed ? 0 : 1);
  line->addWidget(button);
  if (fixed) line->addStretch(1);
  form->setLayout(row, QFormLayout::FieldRole, line);
}

// Goes through the whole table for each page and takes only that page's rows, so rows of different
// pages do not affect each other.
void FillPage(TSetupPage page, QWidget* widget) {
  auto* form = new QFormLayout(widget);
  // Boxes with a fixed size policy keep the width MakeField gave them; the others stretch across
  // the page.
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setRowWrapPolicy(QFormLayout::DontWrapRows);
  for (const TControlSpec& spec : Controls()) {
    if (spec.page != page) continue;
    QWidget* control = MakeField(spec, widget);
    control->setObjectName(spec.name);
    // Both button kinds are handled first because they attach to a row that already exists and do
    // not start a captioned one.
    if (spec.kind == TKind::Button) {
      AddBesideLastField(form, control);
    } else if (spec.kind == TKind::GridButton) {
      AddUnderGrid(form, control);
    } else if (SpansRow(spec.kind)) {
      form->addRow(control);
    } else {
      auto* caption = new QLabel(spec.caption, widget);
      caption->setBuddy(control);
      form->addRow(caption, control);
    }
    // Comes after the row is added, as the form finds the row through its control, and hides
    // caption and control together. A hidden control still exists and can be found by name.
    if (spec.hidden) form->setRowVisible(control, false);
  }
}

}  // namespace

// Tabs appear in the order of SetupPages. The page's object name comes from the same entry, so
// code can find a page without relying on its position.
void BuildSetupPages(QTabWidget* pages) {
  for (const TSetupPageInfo& info : SetupPages()) {
    auto* page = new QWidget(pages);
    page->setObjectName(info.name);
    FillPage(info.page, page);
    // addTab moves the page into the tab widget's inner QStackedWidget, which is what
    // WidenToShowEveryColumn looks for when it climbs from a grid to its page.
    pages->addTab(page, info.caption);
  }
}

void ShowReadOnly(QLineEdit* box, bool readOnly) {
  box->setReadOnly(readOnly);
  // Starts from the application's palette and not from the box's own, so a call with false brings
  // back the normal background after an earlier call with true.
  QPalette colours = QApplication::palette(box);
  if (readOnly) colours.setColor(QPalette::Base, colours.color(QPalette::Button));
  box->setPalette(colours);
}

// Finds the label through the form layout of the control's parent. The result is null for a null
// control, a parent without a form layout, a row without a caption, and a box that shares its line
// with a button, because the form then holds the line and not the box. Callers have to allow for
// null.
QLabel* CaptionOf(QWidget* control) {
  if (control == nullptr || control->parentWidget() == nullptr) return nullptr;
  auto* form = qobject_cast<QFormLayout*>(control->parentWidget()->layout());
  if (form == nullptr) return nullptr;
  return qobject_cast<QLabel*>(form->labelForField(control));
}

}  // namespace quorlen
