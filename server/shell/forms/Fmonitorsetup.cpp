/*
 * Builds the setup dialog and carries values between its controls and TServerSetupCore. The
 * constructor lays out the bars and pages, creates the core, wires the edit signals and then opens
 * the core, which works on the dialog through the TServerSetupView overrides. Controls are looked
 * up by object name at run time, so the names in the settings map and in the code here must match
 * those the pages give. Edits flow through ChangeSettings to the core, while a save, or a close
 * with changes pending, first waits until the server's work stands still.
 */
#include "server/shell/forms/Fmonitorsetup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <variant>

#include "common/forms/auto_size_grid_columns.h"
#include "common/forms/browse_for_folder.h"
#include "common/forms/center_on_screen.h"
#include "common/forms/qt_text.h"
#include "common/forms/still_work_wait.h"
#include "platform/prompt.h"
#include "server/shell/form_errors.h"
#include "server/shell/forms/Fmonitorsetup_accounts.h"
#include "server/shell/forms/Fmonitorsetup_connection.h"
#include "server/shell/forms/Fmonitorsetup_pages.h"
#include "server/shell/forms/Fmonitorsetup_security.h"
#include "server/shell/forms/Fscancheck.h"
#include "server/loop/server_command_line.h"
#include "server/loop/work_still.h"

namespace quorlen {

namespace {

// Wraps at a day, since QTime holds nothing beyond 23:59:59: 90000 seconds leave 3600 and show as
// 01:00.
QTime ToTime(std::chrono::seconds s) { return QTime(0, 0).addSecs(static_cast<int>(s.count() % 86400)); }
// Gives 0 to 86399, so a stored value of a day or more does not survive a round trip: 90000 shown
// by ToTime comes back as 3600. An invalid time counts as 0.
std::chrono::seconds FromTime(const QTime& t) { return std::chrono::seconds(QTime(0, 0).secsTo(t)); }

// The glyph of a category: a screen for the general options, a card for the
// card categories.
QIcon CategoryIcon(int item) {
  // The size matches the icon size set in BuildCategoryBar, so the glyph is drawn unscaled.
  QPixmap glyph(40, 32);
  glyph.fill(Qt::transparent);
  QPainter paint(&glyph);
  paint.setRenderHint(QPainter::Antialiasing);
  paint.setPen(Qt::NoPen);
  if (item == 0) {
    paint.setBrush(QColor(70, 70, 80));
    paint.drawRoundedRect(QRectF(4, 2, 32, 22), 3, 3);
    paint.setBrush(QColor(120, 170, 220));
    paint.drawRect(QRectF(7, 5, 26, 16));
    paint.setBrush(QColor(70, 70, 80));
    paint.drawRect(QRectF(17, 24, 6, 4));
    paint.drawRoundedRect(QRectF(11, 28, 18, 3), 1.5, 1.5);
    return QIcon(glyph);
  }
  // Item 1 gets the blue card, and any item past it the green one, so a further category needs no
  // change here to have an icon.
  paint.setBrush(item == 1 ? QColor(40, 90, 170) : QColor(40, 140, 70));
  paint.drawRoundedRect(QRectF(1, 4, 38, 24), 4, 4);
  paint.setBrush(QColor(30, 30, 30));
  paint.drawRect(QRectF(1, 9, 38, 5));
  paint.setBrush(QColor(235, 200, 90));
  paint.drawRoundedRect(QRectF(6, 17, 9, 7), 1.5, 1.5);
  return QIcon(glyph);
}

// One value between a control of the map and its member of the values.
struct TShow {
  // The overload is picked by the type of the member a row names, and the control's class then
  // decides how the value is set. Outside the text overload the cast is used without a test, so a
  // row must pair its member with a fitting control: a bool with a button, a time with a
  // QTimeEdit.
  QWidget* control;
  void operator()(std::monostate) const {}
  // Tries the three kinds of text control in turn. In a combo box a text that is not among the
  // items makes findText return -1, which leaves nothing selected.
  void operator()(const std::string& text) const {
    if (auto* box = qobject_cast<QLineEdit*>(control)) box->setText(ToQString(text));
    else if (auto* list = qobject_cast<QComboBox*>(control)) list->setCurrentIndex(list->findText(ToQString(text)));
    else if (auto* label = qobject_cast<QLabel*>(control)) label->setText(ToQString(text));
  }
  void operator()(bool checked) const { qobject_cast<QAbstractButton*>(control)->setChecked(checked); }
  // For a combo box the number is the index of the item, so the order of its items is part of the
  // stored setting's meaning.
  void operator()(int number) const {
    if (auto* spin = qobject_cast<QSpinBox*>(control)) spin->setValue(number);
    else qobject_cast<QComboBox*>(control)->setCurrentIndex(number);
  }
  void operator()(std::chrono::seconds time) const { qobject_cast<QTimeEdit*>(control)->setTime(ToTime(time)); }
  // The list is refilled before the choice is made. Adding the first item to an empty combo box
  // selects it, so the index is set explicitly at the end: a text that is not offered then shows
  // as no selection instead of passing for the first item.
  void operator()(const TSetupChoice& choice) const {
    auto* list = qobject_cast<QComboBox*>(control);
    list->clear();
    for (const std::string& item : choice.items) list->addItem(ToQString(item));
    list->setCurrentIndex(list->findText(ToQString(choice.text)));
  }
  void operator()(const TSetupGrid& grid) const { FillSetupGrid(qobject_cast<QTableWidget*>(control), grid); }
};

// The way back from TShow, with the same pairing of member types and controls. It writes through
// references into the values, and a combo box with nothing selected gives -1 to a number.
struct TRead {
  QWidget* control;
  void operator()(std::monostate) const {}
  void operator()(std::string& text) const {
    if (auto* box = qobject_cast<QLineEdit*>(control)) text = FromQString(box->text());
    else if (auto* list = qobject_cast<QComboBox*>(control)) text = FromQString(list->currentText());
    else if (auto* label = qobject_cast<QLabel*>(control)) text = FromQString(label->text());
  }
  void operator()(bool& checked) const { checked = qobject_cast<QAbstractButton*>(control)->isChecked(); }
  void operator()(int& number) const {
    if (auto* spin = qobject_cast<QSpinBox*>(control)) number = spin->value();
    else number = qobject_cast<QComboBox*>(control)->currentIndex();
  }
  void operator()(std::chrono::seconds& time) const { time = FromTime(qobject_cast<QTimeEdit*>(control)->time()); }
  // Only the chosen text is written; the items stay as they were, since the user cannot edit them
  // here.
  void operator()(TSetupChoice& choice) const {
    choice.text = FromQString(qobject_cast<QComboBox*>(control)->currentText());
  }
  // A grid member is left as it is, so edits made in such a grid do not reach the values by this
  // way.
  void operator()(TSetupGrid&) const {}
};

// Calls `f` with the member a row names, as a reference into `values`.
template <class Values, class F>
void VisitMember(const TSettingRow& row, Values& values, F f) {
  // The variant holds a pointer to a member, and std::visit turns it into the member itself: a row
  // with a pointer to a bool calls f with that bool of `values`. With const values f gets const
  // references, as ShowValues needs for TShow; ReadValues passes plain ones, which TRead can write
  // to.
  std::visit(
      [&](auto member) {
        // A row without a member has nothing to dereference, so f gets the empty monostate, which
        // TShow and TRead both ignore.
        if constexpr (std::is_same_v<decltype(member), std::monostate>) {
          f(member);
        } else {
          f(values.*member);
        }
      },
      row.member);
}

// Greys the control's label along with it. A null control is accepted, so a name that finds
// nothing does no harm here.
void SetEnabledWithCaption(QWidget* control, bool enabled) {
  if (control == nullptr) return;
  control->setEnabled(enabled);
  if (QLabel* caption = CaptionOf(control)) caption->setEnabled(enabled);
}

}  // namespace

// The order matters. The pages must exist before BindEditingEvents looks up their controls, and
// the core must exist before Open(). As the signals are bound before the load, filling the
// controls sends the same signals as an edit by the user.
TfrmMonitorSetup::TfrmMonitorSetup(QWidget* parent) : QDialog(parent) {
  setWindowTitle(kFormCaption);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BuildCoolBar());
  auto* body = new QHBoxLayout();
  body->setContentsMargins(6, 6, 6, 6);
  body->addWidget(BuildCategoryBar());
  PageControl1_ = new QTabWidget(this);
  PageControl1_->setObjectName("PageControl1");
  BuildSetupPages(PageControl1_);
  body->addWidget(PageControl1_, 1);
  layout->addLayout(body, 1);
  StatusBar1_ = new QStatusBar(this);
  StatusBar1_->setObjectName("StatusBar1");
  StatusBar1_->setSizeGripEnabled(false);
  layout->addWidget(StatusBar1_);

  core_ = std::make_unique<TServerSetupCore>(*this);
  BindEditingEvents();
  new TSetupAccountPages(*this);
  new TSetupConnectionPages(*this);
  // ShowValues calls security_->Load(), so this has to be set before Open() leads to values being
  // shown.
  security_ = new TSetupSecurityPage(*this);
  // Opening: the Server page first, then the load.
  PageControl1_->setCurrentWidget(Control("tabServer"));
  core_->Open();
  // A fixed border: the dialog keeps the size its pages need.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Adds up the heights of the rows that ShowReport created, so it has to follow the load; before
  // it the sum would hold no rows.
  SizeReportGrid();
}

TfrmMonitorSetup::~TfrmMonitorSetup() = default;

QWidget* TfrmMonitorSetup::BuildCoolBar() {
  auto* bar = new QFrame(this);
  bar->setObjectName("CoolBar1");
  bar->setFrameShape(QFrame::StyledPanel);
  auto* line = new QHBoxLayout(bar);
  line->setContentsMargins(4, 2, 4, 2);
  const auto button = [this, bar, line](const char* name, const char* caption, const char* hint,
                                         QStyle::StandardPixmap glyph, void (TfrmMonitorSetup::*handler)()) {
    auto* b = new QPushButton(style()->standardIcon(glyph), caption, bar);
    b->setObjectName(name);
    b->setFlat(true);
    // Otherwise Enter in a text box of the dialog could press one of these buttons, and so save or
    // close while the user is typing.
    b->setAutoDefault(false);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    connect(b, &QPushButton::clicked, this, handler);
    line->addWidget(b);
    return b;
  };
  btnSave_ = button("btnSave", "&Save", "Save setup options", QStyle::SP_DialogSaveButton, &TfrmMonitorSetup::mnuSaveClick);
  btnExit_ = button("btnExit", "E&xit", "Exit setup", QStyle::SP_DialogCloseButton, &TfrmMonitorSetup::mnuExitClick);
  lblWorkWait_ = new QLabel(bar);
  lblWorkWait_->setObjectName("lblWorkWait");
  lblWorkWait_->setWordWrap(true);
  // Stays hidden until WhenWorkStill has a reason to show in it.
  lblWorkWait_->hide();
  line->addWidget(lblWorkWait_, 1);
  line->addStretch();
  return bar;
}

QWidget* TfrmMonitorSetup::BuildCategoryBar() {
  auto* group = new QFrame(this);
  group->setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(group);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* heading = new QLabel("Setup Categories", group);
  heading->setAlignment(Qt::AlignCenter);
  heading->setFrameShape(QFrame::Panel);
  heading->setFrameShadow(QFrame::Raised);
  heading->setMargin(3);
  column->addWidget(heading);
  DCOutBar1_ = new QListWidget(group);
  DCOutBar1_->setObjectName("DCOutBar1");
  DCOutBar1_->setViewMode(QListView::IconMode);
  DCOutBar1_->setFlow(QListView::TopToBottom);
  DCOutBar1_->setMovement(QListView::Static);
  DCOutBar1_->setResizeMode(QListView::Adjust);
  DCOutBar1_->setWrapping(false);
  DCOutBar1_->setIconSize(QSize(40, 32));
  DCOutBar1_->setSpacing(8);
  DCOutBar1_->setFrameShape(QFrame::NoFrame);
  DCOutBar1_->setFixedWidth(std::max(heading->sizeHint().width(), fontMetrics().horizontalAdvance("CC/Gift Cards") + 40));
  column->addWidget(DCOutBar1_, 1);
  // Two signals lead to the same handler. This one follows a change of row, also by keyboard; the
  // click below also covers a click on the row that is already current, which puts back that
  // category's pages after ShowControl has made another one visible. A click that changes the row
  // runs the handler twice with the same result.
  connect(DCOutBar1_, &QListWidget::currentRowChanged, this, &TfrmMonitorSetup::DCOutBarVertListView1ButtonClick);
  connect(DCOutBar1_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { DCOutBarVertListView1ButtonClick(DCOutBar1_->row(item)); });
  return group;
}

void TfrmMonitorSetup::BindEditingEvents() {
  for (int i = 0; i < PageControl1_->count(); ++i) {
    QWidget* page = PageControl1_->widget(i);
    for (QLineEdit* box : page->findChildren<QLineEdit*>()) {
      connect(box, &QLineEdit::textChanged, this, &TfrmMonitorSetup::ChangeSettings);
    }
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
      // Plain push buttons hold no setting, so only buttons with a checked state count as edits.
      if (button->isCheckable()) connect(button, &QAbstractButton::toggled, this, &TfrmMonitorSetup::ChangeSettings);
    }
    for (QComboBox* list : page->findChildren<QComboBox*>()) {
      connect(list, &QComboBox::currentIndexChanged, this, &TfrmMonitorSetup::ChangeSettings);
    }
    for (QTimeEdit* time : page->findChildren<QTimeEdit*>()) {
      connect(time, &QTimeEdit::timeChanged, this, &TfrmMonitorSetup::ChangeSettings);
    }
    for (QWidget* control : page->findChildren<QWidget*>()) {
      // Lets eventFilter put the control's hint in the status bar when it gains the focus.
      if (control->focusPolicy() != Qt::NoFocus) control->installEventFilter(this);
    }
  }
  auto* grid = Control<QTableWidget>("treelistReport");
  connect(grid, &QTableWidget::itemChanged, this, &TfrmMonitorSetup::ChangeSettings);
  connect(grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
    // Moving between cells of one row is no change, but moving to another row is reported as one.
    if (row != previousRow) ChangeSettings();
  });
  connect(Control<QComboBox>("cmbCheckType"), &QComboBox::currentIndexChanged, this,
          &TfrmMonitorSetup::cmbCheckTypeChange);
  for (const char* radio : {"rbTimeInitSettle", "rbMerchInitSettle", "rbGiftAutoBatchCloseout",
                            "rbGiftManualBatchCloseout"}) {
    // Choosing a radio button toggles two of them, the one going off and the one coming on, so the
    // handler may run twice for one choice. It reads the buttons' state afresh and does not depend
    // on which one sent the signal.
    connect(Control<QAbstractButton>(radio), &QAbstractButton::toggled, this, &TfrmMonitorSetup::rbTimeInitSettleClick);
  }
  connect(Control<QAbstractButton>("chkReportEnable"), &QAbstractButton::toggled, this,
          &TfrmMonitorSetup::chkReportEnableClick);
  connect(Control<QAbstractButton>("SpeedButton2"), &QAbstractButton::clicked, this, &TfrmMonitorSetup::SpeedButton2Click);
  connect(Control<QAbstractButton>("SpeedButton1"), &QAbstractButton::clicked, this, &TfrmMonitorSetup::SpeedButton1Click);
  connect(Control<QAbstractButton>("btnConcordReference"), &QAbstractButton::clicked, this,
          &TfrmMonitorSetup::btnConcordReferenceClick);
  connect(Control<QAbstractButton>("btnDetect"), &QAbstractButton::clicked, this, &TfrmMonitorSetup::btnDetectClick);
  SetReadOnlyLook("txtConcordRefNo", true);
}

// Fills every mapped control first and applies the enabling rules after, because those read the
// controls. The handlers are called directly since a control that already held the loaded value
// sends no change signal, and its dependants would keep their old state.
void TfrmMonitorSetup::ShowValues(const TSetupValues& values) {
  for (const TSettingRow& row : SetupMap()) {
    VisitMember(row, values, [&](const auto& value) { TShow{Control(row.control)}(value); });
  }
  ShowReport(values.report);
  cmbCheckTypeChange();
  rbTimeInitSettleClick();
  // Has to come after rbTimeInitSettleClick(), which enables chkAutoReview and dtReviewTime when
  // rbTimeInitSettle is checked and would otherwise undo this.
  if (core_->CreditProcessor() == 1) {
    // EFSNet settles by the host's time only.
    for (const char* control : {"rbMerchInitSettle", "chkAutoReview", "dtReviewTime"}) {
      Control(control)->setEnabled(false);
    }
  }
  chkReportEnableClick();
  security_->Load();
}

// The report rows are written into the entries that values.report already has, so the caller must
// pass values whose list of reports is filled.
void TfrmMonitorSetup::ReadValues(TSetupValues& values) {
  for (const TSettingRow& row : SetupMap()) {
    VisitMember(row, values, [&](auto& value) { TRead{Control(row.control)}(value); });
  }
  ReadReport(values.report);
}

void TfrmMonitorSetup::ShowReport(const TScheduledReportValues& report) {
  auto* printers = Control<QComboBox>("cmbReportPrinter");
  printers->clear();
  for (const std::string& printer : report.printers) printers->addItem(ToQString(printer));
  printers->setCurrentIndex(printers->findText(ToQString(report.printer)));
  Control<QAbstractButton>("chkReportEnable")->setChecked(report.enabled);
  Control<QTimeEdit>("dtpickReportStart")->setTime(ToTime(report.startTime));
  for (size_t d = 0; d < report.days.size(); ++d) {
    // The check box is found by a name put together from "chkDay" and the day's name, so the texts
    // of ReportDayNames() must match the object names on the page.
    Control<QAbstractButton>((std::string("chkDay") + ReportDayNames()[d]).c_str())->setChecked(report.days[d]);
  }
  auto* grid = Control<QTableWidget>("treelistReport");
  grid->setRowCount(static_cast<int>(report.reports.size()));
  for (int r = 0; r < grid->rowCount(); ++r) {
    const TScheduledReportRow& row = report.reports[static_cast<size_t>(r)];
    auto* print = new QTableWidgetItem();
    print->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    print->setCheckState(row.print ? Qt::Checked : Qt::Unchecked);
    grid->setItem(r, kReportPrintColumn, print);
    auto* name = new QTableWidgetItem(ToQString(row.name));
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(r, kReportNameColumn, name);
    auto* days = new QTableWidgetItem();
    // The number is stored as an int, not as text, and is held to the allowed range. An
    // out-of-range setting therefore shows as the nearest limit, and that limit is what ReadReport
    // returns.
    days->setData(Qt::EditRole, std::clamp(row.days, kReportDaysMin, kReportDaysMax));
    days->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->setItem(r, kReportDaysColumn, days);
  }
}

void TfrmMonitorSetup::ReadReport(TScheduledReportValues& report) {
  auto* grid = Control<QTableWidget>("treelistReport");
  // Moving to the name column commits a number still being edited.
  if (grid->currentRow() >= 0) grid->setCurrentCell(grid->currentRow(), kReportNameColumn);
  report.printer = FromQString(Control<QComboBox>("cmbReportPrinter")->currentText());
  report.enabled = Control<QAbstractButton>("chkReportEnable")->isChecked();
  report.startTime = FromTime(Control<QTimeEdit>("dtpickReportStart")->time());
  for (size_t d = 0; d < report.days.size(); ++d) {
    report.days[d] = Control<QAbstractButton>((std::string("chkDay") + ReportDayNames()[d]).c_str())->isChecked();
  }
  // Grid row r belongs to entry r of the list, so the grid must keep the order in which ShowReport
  // filled it. The shorter of the two ends the loop, and names are not read back.
  for (int r = 0; r < grid->rowCount() && r < static_cast<int>(report.reports.size()); ++r) {
    TScheduledReportRow& row = report.reports[static_cast<size_t>(r)];
    row.print = grid->item(r, kReportPrintColumn)->checkState() == Qt::Checked;
    // A cell whose content is not a number, such as one left blank, counts as 0 days.
    bool number = false;
    row.days = grid->item(r, kReportDaysColumn)->data(Qt::EditRole).toInt(&number);
    if (!number) row.days = 0;
  }
}

void TfrmMonitorSetup::SizeReportGrid() {
  // The list shows its six rows whole, its columns sized to their texts.
  auto* grid = Control<QTableWidget>("treelistReport");
  AutoSizeGridColumns(grid, false);
  // The frame counts on both sides: with a frame of 1 and columns of 40, 200 and 60 the width is 2
  // + 300 = 302. With exactly this size the list needs no scroll bars.
  int width = 2 * grid->frameWidth();
  for (int c = 0; c < grid->columnCount(); ++c) width += grid->columnWidth(c);
  int height = 2 * grid->frameWidth() + grid->horizontalHeader()->sizeHint().height();
  for (int r = 0; r < grid->rowCount(); ++r) height += grid->rowHeight(r);
  grid->setFixedSize(width, height);
}

void TfrmMonitorSetup::SetSaveEnabled(bool enabled) { btnSave_->setEnabled(enabled); }

void TfrmMonitorSetup::SetCategories(const std::vector<std::string>& captions) {
  // Clearing the list and choosing a row would each call the category handler, at first with a
  // list half built. The signals are held back and the handler is called once at the end. It uses
  // core_ without a test, so the core may call this only after the constructor has stored it.
  const QSignalBlocker quiet(DCOutBar1_);
  DCOutBar1_->clear();
  for (size_t i = 0; i < captions.size(); ++i) {
    auto* item = new QListWidgetItem(CategoryIcon(static_cast<int>(i)), ToQString(captions[i]), DCOutBar1_);
    item->setTextAlignment(Qt::AlignHCenter);
  }
  DCOutBar1_->setCurrentRow(0);
  DCOutBarVertListView1ButtonClick(0);
}

void TfrmMonitorSetup::DCOutBarVertListView1ButtonClick(int item) {
  const std::vector<TSetupPage> pages = core_->PagesOf(item);
  // An item without pages leaves the tabs as they are instead of hiding them all.
  if (pages.empty()) return;
  for (const TSetupPageInfo& info : SetupPages()) {
    const bool shown = std::find(pages.begin(), pages.end(), info.page) != pages.end();
    PageControl1_->setTabVisible(PageControl1_->indexOf(Control(info.name)), shown);
  }
  // Follows the loop, so that the page is already visible when it is selected. The first page
  // PagesOf names is the one the category opens on.
  PageControl1_->setCurrentWidget(Control(SetupPageInfo(pages.front()).name));
}

// Each control is named to the user by its label, failing that by its button text, and failing
// that by its raw name, which also covers a name the dialog does not have.
void TfrmMonitorSetup::ShowChangedMeanwhile(const std::vector<std::string>& controls) {
  std::vector<std::string> captions;
  for (const std::string& name : controls) {
    QWidget* control = Control(name.c_str());
    QString caption;
    if (QLabel* label = control == nullptr ? nullptr : CaptionOf(control)) caption = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control); caption.isEmpty() && button != nullptr) {
      caption = button->text();
    }
    // Turns the label into plain words: "Log &file: " loses the shortcut mark, then the blank,
    // then the colon, and reads "Log file".
    caption.remove('&');
    caption = caption.trimmed();
    if (caption.endsWith(':')) caption.chop(1);
    captions.push_back(caption.isEmpty() ? name : FromQString(caption));
  }
  ShowInformation(TServerSetupCore::ChangedMeanwhileText(captions), TServerSetupCore::kCaption);
}

void TfrmMonitorSetup::ShowControl(const std::string& name) {
  QWidget* control = Control(name.c_str());
  if (control == nullptr) return;
  for (int i = 0; i < PageControl1_->count(); ++i) {
    QWidget* page = PageControl1_->widget(i);
    if (!page->isAncestorOf(control)) continue;
    if (!PageControl1_->isTabVisible(i)) {
      // The category that holds the page, or the page alone when none shows it.
      const TSetupPage wanted = SetupPages()[static_cast<size_t>(i)].page;
      for (int item = 0; item < DCOutBar1_->count(); ++item) {
        const std::vector<TSetupPage> pages = core_->PagesOf(item);
        if (std::find(pages.begin(), pages.end(), wanted) != pages.end()) {
          // Changing the row runs the category handler, which shows that category's pages and goes
          // to its first one. The wanted tab is therefore made visible and selected only after
          // this loop.
          DCOutBar1_->setCurrentRow(item);
          break;
        }
      }
      PageControl1_->setTabVisible(i, true);
    }
    PageControl1_->setCurrentIndex(i);
    break;
  }
  control->setFocus();
}

namespace {

constexpr const char* kWorkNotStill =
    "Waiting for the server to answer the request in hand; this goes on once it has stopped.";
constexpr const char* kWorkStillNotInTime =
    "The server did not stop for the request in hand in time: nothing was done. Try again once it has answered.";

}  // namespace

void TfrmMonitorSetup::WhenWorkStill(std::function<void()> step) {
  // The first function gives the reason for waiting, and an empty text means the work stands
  // still. The last one shows that reason beside the buttons and hides the label again when the
  // text is empty.
  TStillWorkWait wait{[] { return WorkStandsStill() ? std::string() : std::string(kWorkNotStill); },
                      {btnSave_, btnExit_},
                      [this](const std::string& why) {
                        lblWorkWait_->setText(ToQString(why));
                        lblWorkWait_->setVisible(!why.empty());
                      }};
  for (const char* name : {"btnConcordTestMerchant", "Button4", "cmbGiftModemConfig"}) {
    // A button that is not found is simply not switched off.
    if (QWidget* button = Control(name)) wait.off.emplace_back(button);
  }
  // Past the wait's bound the step is run all the same; none of these meets
  // the busy work itself, so none writes or calls beside it.
  RunWhenWorkStill(*this, wait, [step = std::move(step)] {
    if (!WorkStandsStill()) {
      ShowWarning(kWorkStillNotInTime, TServerSetupCore::kCaption);
      return;
    }
    step();
  });
}

void TfrmMonitorSetup::mnuSaveClick() {
  // Guarded is inside the step, so it is around Save() at the time the save really runs, not just
  // around the request to wait.
  WhenWorkStill([this] { Guarded([this] { core_->Save(); }); });
}

void TfrmMonitorSetup::mnuExitClick() { close(); }

void TfrmMonitorSetup::ChangeSettings() {
  // The slot can be reached while core_ is not yet set, since the constructor stores it only after
  // the pages are built.
  if (core_ != nullptr) core_->ChangeSettings();
}

void TfrmMonitorSetup::SpeedButton2Click() {
  auto* box = Control<QLineEdit>("txtDir");
  std::string folder = FromQString(box->text());
  // The box's text goes in as the starting folder and the choice comes back in the same variable.
  // When the call returns false the box is left alone.
  if (BrowseForFolder(folder)) box->setText(ToQString(folder));
}

void TfrmMonitorSetup::SpeedButton1Click() {
  QFileDialog dialog(this, QString(), QString(), "Log files (*.log *.LOG)");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Allows the name of a file that does not exist yet, which an open dialog would otherwise
  // refuse.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix("LOG");
  dialog.selectFile("Monitor.log");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  Control<QLineEdit>("txtLogFile")->setText(dialog.selectedFiles().front());
}

void TfrmMonitorSetup::btnConcordReferenceClick() {
  if (!AskYesNo("Warning!  Modifiying the current Reference Number can cause duplicate transaction rejections! "
                "\n\nModify the current Reference Number?",
                TServerSetupCore::kCaption, TPromptIcon::Warning)) {
    return;
  }
  // Undoes the lock that BindEditingEvents put on the box. This handler does not lock it again.
  SetReadOnlyLook("txtConcordRefNo", false);
  Control("txtConcordRefNo")->setFocus();
}

void TfrmMonitorSetup::btnDetectClick() {
  std::string track1Start, track1End, track2Start, track2End;
  if (!DetectTrackSentinels(track1Start, track1End, track2Start, track2End, this)) return;
  // The boxes' change events mark the settings changed; Save writes them.
  Control<QLineEdit>("txtTrack1")->setText(ToQString(track1Start + track1End));
  Control<QLineEdit>("txtTrack2")->setText(ToQString(track2Start + track2End));
}

void TfrmMonitorSetup::SetReadOnlyLook(const char* name, bool readOnly) {
  ShowReadOnly(Control<QLineEdit>(name), readOnly);
}

void TfrmMonitorSetup::cmbCheckTypeChange() {
  const bool nemb = TServerSetupCore::NEMBEnabled(FromQString(Control<QComboBox>("cmbCheckType")->currentText()));
  SetEnabledWithCaption(Control("txtCheckNEMBID"), nemb);
}

void TfrmMonitorSetup::rbTimeInitSettleClick() {
  const auto checked = [this](const char* name) { return Control<QAbstractButton>(name)->isChecked(); };
  // With neither button checked the three controls keep their state. The gift card buttons come
  // here as well; for them this part just repeats the present state, and the call at the end
  // reports the edit.
  if (checked("rbTimeInitSettle") || checked("rbMerchInitSettle")) {
    const bool enabled = checked("rbTimeInitSettle");
    for (const char* control : {"dtSettleTime", "chkAutoReview", "dtReviewTime"}) {
      SetEnabledWithCaption(Control(control), enabled);
    }
  }
  ChangeSettings();
}

void TfrmMonitorSetup::chkReportEnableClick() {
  const bool enabled = Control<QAbstractButton>("chkReportEnable")->isChecked();
  for (const char* control : {"dtpickReportStart", "treelistReport", "clbReportDaysOfWeek", "cmbReportPrinter"}) {
    SetEnabledWithCaption(Control(control), enabled);
  }
  // ShowValues calls this handler too, so the core also hears of a change while values are being
  // shown.
  ChangeSettings();
}

// With changes pending and the server busy, the event is refused and close() is called again once
// the work stands still, which comes back here and goes on to the question. Without changes there
// is nothing to wait for.
void TfrmMonitorSetup::closeEvent(QCloseEvent* event) {
  // Its question may save: it is asked once the work stands still.
  if (core_->Changed() && !WorkStandsStill()) {
    event->ignore();
    // WhenWorkStill switches this button off while it waits, so a disabled button means a wait is
    // under way, and a second attempt to close does not start another.
    if (btnExit_->isEnabled()) WhenWorkStill([this] { close(); });
    return;
  }
  bool mayClose = false;
  // A failure during the question counts as a refusal, so the dialog stays open and the edits are
  // kept.
  if (!Guarded([this, &mayClose] { mayClose = core_->CloseQuery(); }) || !mayClose) {
    event->ignore();
    return;
  }
  // QDialog::closeEvent calls reject() on a visible dialog. Without this flag the override would
  // call close() again from within the close; with it, reject() goes on to the base class and ends
  // the dialog.
  closing_ = true;
  QDialog::closeEvent(event);
  closing_ = false;
}

void TfrmMonitorSetup::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The lists widen to their columns as the dialog shows, after it was
  // centred: centred again once that size is laid out.
  QTimer::singleShot(0, this, [this] { CenterShownOnScreen(this); });
}

void TfrmMonitorSetup::reject() {
  // Escape closes as Exit does, through the close question.
  if (closing_) {
    QDialog::reject();
  } else {
    close();
  }
}

bool TfrmMonitorSetup::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    StatusBar1_->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
    // Qt hands a status tip up from the widget under the pointer to its parents, so the tips of
    // the buttons arrive here. An empty tip, sent when the pointer leaves, clears the bar.
    return true;
  }
  return QDialog::event(event);
}

bool TfrmMonitorSetup::eventFilter(QObject* watched, QEvent* event) {
  // The status bar shows the hint of the control that has the focus.
  if (event->type() == QEvent::FocusIn) {
    // The cast relies on the filter being installed on widgets only, as BindEditingEvents does.
    StatusBar1_->showMessage(static_cast<QWidget*>(watched)->statusTip());
  } else if (event->type() == QEvent::FocusOut) {
    StatusBar1_->clearMessage();
  }
  // The event is only observed; passing it on lets the control handle its focus as usual.
  return QDialog::eventFilter(watched, event);
}

void ShowServerSetup() {
  const std::unique_ptr<TfrmMonitorSetup> form = std::make_unique<TfrmMonitorSetup>();
  CenterOnScreen(form.get());
  form->exec();
}

void InstallServerSetupHook() { SetServerSetupHook(ShowServerSetup); }

}  // namespace quorlen
