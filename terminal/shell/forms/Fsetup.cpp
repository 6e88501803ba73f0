/*
 * Builds the setup dialog from the rows of TerminalSetupMap and carries values between the
 * settings object and the controls. A row ties a control name to a settings member, so building,
 * loading and saving walk the same table. The constructor builds the pages, wires the change
 * signals and then loads, with loading_ muting those signals. The enabled state of the Save button
 * is the one mark of unsaved edits, and the close question relies on it. A successful save writes
 * the lists and settings and then loads the window afresh from the files.
 */
#include "terminal/shell/forms/Fsetup.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <variant>

#include "common/base/qv_exception.h"
#include "common/cards/option_tables.h"
#include "common/forms/browse_for_folder.h"
#include "common/forms/center_on_screen.h"
#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "platform/ascii_text.h"
#include "platform/printer.h"
#include "platform/prompt.h"
#include "platform/system_root.h"
#include "terminal/devices/check_imager_device.h"
#include "terminal/devices/pin_pad_device.h"
#include "terminal/shell/forms/color_dialog.h"
#include "terminal/shell/forms/header_panel.h"
#include "terminal/shell/page_input.h"
#include "terminal/shell/pick_lists.h"

namespace quorlen {

namespace {

constexpr const char* kSwipeNote =
    "The swipe delay determines the number of milliseconds Quorlen pauses before processing a credit card swipe.  "
    "1000 milliseconds = 1 second.";

// The memos and the files they edit.
struct TListMemo {
  const char* memo;
  const char* group;
  const char* file;
};
// AddPageExtras, LoadControls and SaveLists all walk this table, so a further list needs only a
// row here.
constexpr TListMemo kListMemos[] = {{"mmoClerk", "Clerk List", kClerkListFile},
                                    {"mmoZIP", "ZIP Code List", kZipListFile}};

// The controls that the check verification box enables with its state.
constexpr const char* kCheckVerificationControls[] = {"cmbCheckType", "lblImagerCaption", "lblImagerDevice",
                                                       "btnCheckImagerSetup", "txtCheckMID"};

// Packs red into the low byte, green above it and blue above that, the layout of a Windows
// COLORREF. Red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
unsigned long ColorNumber(const QColor& color) {
  return static_cast<unsigned long>(color.red()) | (static_cast<unsigned long>(color.green()) << 8) |
         (static_cast<unsigned long>(color.blue()) << 16);
}

// "pnlCCStartColor" -> "btnCCStartColor".
std::string ColorButtonName(const std::string& panel) { return "btn" + panel.substr(3); }

QLabel* WrappedNote(const char* text, QWidget* parent) {
  auto* note = new QLabel(text, parent);
  note->setWordWrap(true);
  note->setIndent(20);
  return note;
}

QPushButton* PushButton(const char* name, const char* caption, QWidget* parent) {
  auto* button = Named(new QPushButton(caption, parent), name);
  // Enter in a box must not press a button of the dialog.
  button->setAutoDefault(false);
  return button;
}

// AddSettingControl names a label this way and SetEnabledWithLabel finds it the same way:
// "txtCheckMID" has the label "txtCheckMIDLabel".
std::string LabelName(const char* control) { return std::string(control) + "Label"; }

}  // namespace

// The steps depend on their order. WireEvents reaches only controls that already exist, so the
// pages come first, and LoadControls runs after the printers are listed. Save is switched off at
// the very end.
TfrmSetup::TfrmSetup(QWidget* parent) : QDialog(parent) {
  setObjectName("frmSetup");
  setWindowTitle(kSetupCaption);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BuildToolBar());
  auto* body = new QHBoxLayout;
  body->setContentsMargins(6, 6, 6, 6);
  body->addWidget(BuildNavigationBar());
  pages_ = Named(new QTabWidget(this), "PageControl1");
  for (const TTerminalSetupPageInfo& info : TerminalSetupPages()) pages_->addTab(BuildPage(info.page), info.caption);
  body->addWidget(pages_, 1);
  layout->addLayout(body, 1);
  statusBar_ = Named(new QStatusBar(this), "StatusBar1");
  statusBar_->setSizeGripEnabled(false);
  layout->addWidget(statusBar_);
  // The window always takes the size its layout asks for, so the minimum size given to pages_
  // below is what settles the size of the dialog.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The hidden menu: its keys act only while their button is enabled.
  const std::pair<QKeySequence, void (TfrmSetup::*)()> keys[] = {{Qt::Key_F10, &TfrmSetup::mnuSaveClick},
                                                                 {Qt::Key_F12, &TfrmSetup::mnuExitClick}};
  for (const auto& [key, handler] : keys) {
    auto* item = new QAction(this);
    item->setShortcut(key);
    connect(item, &QAction::triggered, this, handler);
    // A shortcut works only while its action belongs to a widget, hence the actions are added to
    // the dialog itself.
    addAction(item);
  }

  WireEvents();
  // Creation: a fresh settings object, the printers, the controls, "Multi-User".
  settings_ = std::make_unique<TVSKKDRini>(false);
  // The list must be filled before LoadControls, which picks the stored printer by its text and
  // would find nothing in an empty list.
  auto* printers = Control<QComboBox>("cmbReceiptPrinter");
  for (const std::string& printer : PrinterBackend()->Printers()) printers->addItem(ToQString(printer));
  LoadControls();
  // One size for every category: the window does not change its width as
  // the clerk goes from one category to the next.
  QSize largest;
  // Walks through the categories, since each shows other tabs, and takes the greatest width and
  // height separately: hints of 400 x 300 and 350 x 420 give 400 x 420.
  for (int item = 0; item < static_cast<int>(SetupCategories().size()); ++item) {
    ShowCategory(item);
    largest = largest.expandedTo(pages_->sizeHint());
  }
  pages_->setMinimumSize(largest);
  ShowCategory(0);
  pages_->setCurrentWidget(Control(TerminalSetupPageInfo(TTerminalSetupPage::MultiUser).name));
  // Adding the first printer above changes the current index of that list while loading_ is still
  // false, which enables Save. Without this line the dialog would open as if it had been edited.
  btnSave_->setEnabled(false);
}

TfrmSetup::~TfrmSetup() = default;

// ---- The form ------------------------------------------------------------------

QWidget* TfrmSetup::BuildToolBar() {
  auto* bar = Named(new QFrame(this), "ToolBar1");
  bar->setFrameShape(QFrame::StyledPanel);
  auto* line = new QHBoxLayout(bar);
  line->setContentsMargins(4, 2, 4, 2);
  // Makes one tool button. The hint is set as status tip as well, which reaches the status bar
  // through event() when the mouse is over the button.
  const auto button = [this, bar, line](const char* name, const char* caption, const char* hint,
                                         QStyle::StandardPixmap glyph, void (TfrmSetup::*handler)()) {
    QPushButton* b = PushButton(name, caption, bar);
    b->setIcon(style()->standardIcon(glyph));
    b->setFlat(true);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    connect(b, &QPushButton::clicked, this, handler);
    line->addWidget(b);
    return b;
  };
  // The button and F10 share mnuSaveClick, so both go through its check that Save is enabled.
  btnSave_ = button("btnSave", "&Save", "Save setup options", QStyle::SP_DialogSaveButton, &TfrmSetup::mnuSaveClick);
  btnExit_ = button("btnExit", "E&xit", "Exit setup", QStyle::SP_DialogCloseButton, &TfrmSetup::btnExitClick);
  line->addStretch();
  return bar;
}

QWidget* TfrmSetup::BuildNavigationBar() {
  auto* bar = Named(new QFrame(this), "DCOutBar1");
  bar->setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(bar);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* heading = Named(new QLabel("Setup Categories", bar), "DCOutBar1Heading");
  heading->setAlignment(Qt::AlignCenter);
  heading->setFrameShape(QFrame::Panel);
  heading->setFrameShadow(QFrame::Raised);
  heading->setMargin(3);
  column->addWidget(heading);
  categories_ = Named(new QListWidget(bar), "DCOutBarVertListView1");
  categories_->setViewMode(QListView::IconMode);
  categories_->setFlow(QListView::TopToBottom);
  categories_->setMovement(QListView::Static);
  categories_->setWrapping(false);
  categories_->setIconSize(QSize(32, 32));
  categories_->setSpacing(8);
  categories_->setFrameShape(QFrame::NoFrame);
  // Icons are matched to categories by index. The array has three entries, so SetupCategories may
  // not grow beyond three without another icon here.
  const QStyle::StandardPixmap glyphs[] = {QStyle::SP_ComputerIcon, QStyle::SP_DriveHDIcon, QStyle::SP_DriveCDIcon};
  int width = heading->sizeHint().width();
  for (std::size_t i = 0; i < SetupCategories().size(); ++i) {
    const char* caption = SetupCategories()[i].caption;
    auto* item = new QListWidgetItem(style()->standardIcon(glyphs[i]), caption, categories_);
    item->setTextAlignment(Qt::AlignHCenter);
    item->setData(Qt::UserRole, SetupCategories()[i].helpContext);
    // The list becomes as wide as its heading or its widest caption plus 24 pixels, whichever is
    // more.
    width = std::max(width, fontMetrics().horizontalAdvance(caption) + 24);
  }
  categories_->setFixedWidth(width);
  column->addWidget(categories_, 1);
  connect(categories_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { DCOutBarVertListView1ButtonClick(categories_->row(item)); });
  return bar;
}

// Goes through the settings table and places the rows of this page. Rows without a group go
// straight into the page grid; a group box is made at the first row that names it, so the boxes
// stand in table order and not in the sorted order of the map.
QWidget* TfrmSetup::BuildPage(TTerminalSetupPage page) {
  // Made a child at once, so that the page's parts find each other by name.
  auto* sheet = Named(new QWidget(this), TerminalSetupPageInfo(page).name);
  auto* column = new QVBoxLayout(sheet);
  auto* pageGrid = new QGridLayout;
  column->addLayout(pageGrid);
  std::map<std::string, QGridLayout*> groups;
  for (const TSetupSetting& row : TerminalSetupMap()) {
    if (row.page != page) continue;
    QWidget* parent = sheet;
    QGridLayout* grid = pageGrid;
    if (row.group != nullptr) {
      auto found = groups.find(row.group);
      if (found == groups.end()) {
        auto* box = new QGroupBox(row.group, sheet);
        found = groups.emplace(row.group, new QGridLayout(box)).first;
        column->addWidget(box);
      }
      grid = found->second;
      // The controls must be children of the group box and not of the sheet, as its grid lays out
      // only the box's own children.
      parent = grid->parentWidget();
    }
    AddSettingControl(row, parent, grid);
  }
  // The device blocks look up group boxes by title and append below their rows, so they must wait
  // until the table rows are placed.
  AddPageExtras(page, sheet, pageGrid);
  for (auto& [caption, grid] : groups) {
    // Added after all rows, so that rowCount() puts the note below the last control of its group.
    if (caption == "Credit Card Swipe Delay") grid->addWidget(WrappedNote(kSwipeNote, grid->parentWidget()), grid->rowCount(), 0, 1, 3);
  }
  column->addStretch();
  return sheet;
}

void TfrmSetup::AddSettingControl(const TSetupSetting& row, QWidget* parent, QGridLayout* grid) {
  // QGridLayout reports at least one row even when empty, so the first control goes into row 1.
  // Later calls continue below whatever the earlier ones used.
  const int line = grid->rowCount();
  // The controls keep the widths their contents need, left in their column.
  grid->setColumnStretch(1, 1);
  // Puts a named label before the control. As its buddy, the control gets the focus through an
  // accelerator in the caption.
  const auto labelled = [&](QWidget* control, Qt::Alignment align = Qt::AlignLeft) {
    auto* label = Named(new QLabel(row.caption, parent), LabelName(row.control).c_str());
    label->setBuddy(control);
    grid->addWidget(label, line, 0);
    grid->addWidget(control, line, 1, align);
  };
  QWidget* control = nullptr;
  switch (row.kind) {
    case TSetupKind::Check:
      control = Named(new QCheckBox(row.caption, parent), row.control);
      grid->addWidget(control, line, 0, 1, 3);
      break;
    // One bool setting makes two buttons: the control stands for true, the partner for false.
    // Buttons and notes take four grid rows, from line to line + 3.
    case TSetupKind::Radio: {
      auto* first = Named(new QRadioButton(row.caption, parent), row.control);
      auto* second = Named(new QRadioButton(row.partnerCaption, parent), row.partner);
      grid->addWidget(first, line, 0, 1, 3);
      grid->addWidget(WrappedNote(row.note, parent), line + 1, 0, 1, 3);
      grid->addWidget(second, line + 2, 0, 1, 3);
      grid->addWidget(WrappedNote(row.partnerNote, parent), line + 3, 0, 1, 3);
      // Without a group of its own, the pair would exclude other radio buttons under the same
      // parent too, since Qt treats those as one set.
      auto* both = new QButtonGroup(parent);
      both->addButton(first);
      both->addButton(second);
      control = first;
      break;
    }
    case TSetupKind::Text: {
      auto* box = Named(new QLineEdit(parent), row.control);
      if (row.maxLength > 0) {
        box->setMaxLength(row.maxLength);
        // Leaves room for three characters more than the limit, plus 12 pixels. With a limit of 10
        // and characters 7 pixels wide, that is 13 * 7 + 12 = 103.
        box->setFixedWidth(box->fontMetrics().averageCharWidth() * (row.maxLength + 3) + 12);
      } else {
        box->setMinimumWidth(box->fontMetrics().averageCharWidth() * 45);
      }
      if (row.upperCase) {
        // textEdited comes from typing and not from setText, so the handler does not call itself.
        // setText moves the cursor to the end, so the position is put back to let the clerk edit
        // in the middle.
        connect(box, &QLineEdit::textEdited, box, [box](const QString& text) {
          const int at = box->cursorPosition();
          box->setText(text.toUpper());
          box->setCursorPosition(at);
        });
      }
      // An empty alignment lets a box without a limit fill its column, while a limited box stays
      // at the left.
      labelled(box, row.maxLength > 0 ? Qt::AlignLeft : Qt::Alignment());
      if (std::string(row.control) == "txtRemoteTransDir") {
        grid->addWidget(PushButton("btnRemoteBrowse", "...", parent), line, 2);
      }
      control = box;
      break;
    }
    case TSetupKind::Spin: {
      auto* spin = Named(new QSpinBox(parent), row.control);
      // QSpinBox holds setValue to this range, so a stored value outside it is shown as the
      // nearest limit.
      spin->setRange(row.minimum, row.maximum);
      spin->setSingleStep(row.step);
      spin->setFixedWidth(spin->fontMetrics().averageCharWidth() * 8 + 40);
      labelled(spin);
      control = spin;
      break;
    }
    case TSetupKind::Printer:
    case TSetupKind::CheckType: {
      auto* list = Named(new QComboBox(parent), row.control);
      list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      // The list is still empty: the constructor adds the printers and LoadControls the check
      // types. The minimum keeps it readable until then.
      list->setMinimumContentsLength(row.kind == TSetupKind::Printer ? 30 : 18);
      labelled(list);
      control = list;
      break;
    }
    case TSetupKind::Color: {
      // In colour rows the note holds the name of the header that previews the colours. The first
      // row with that name makes the header; later ones find it and add only their panel and
      // button.
      if (findChild<THeaderPanel*>(row.note) == nullptr) {
        const bool credit = std::string(row.note) == "hdrCCColors";
        auto* header = Named(new THeaderPanel(credit ? "Credit Cards" : "Gift Cards", parent), row.note);
        header->setMinimumSize(260, 32);
        grid->addWidget(header, line, 0, 1, 3);
      }
      auto* panel = Named(new QFrame(parent), row.control);
      panel->setFrameShape(QFrame::Panel);
      panel->setFrameShadow(QFrame::Sunken);
      panel->setFixedSize(60, 22);
      panel->setAutoFillBackground(true);
      panel->setCursor(Qt::PointingHandCursor);
      // A QFrame has no click signal, so eventFilter turns the mouse release on the panel into
      // ColorClick.
      panel->installEventFilter(this);
      QPushButton* button = PushButton(ColorButtonName(row.control).c_str(), row.caption, parent);
      // The lambda runs long after this call, so it keeps its own copy of the name.
      const std::string name = row.control;
      connect(button, &QPushButton::clicked, this, [this, name] { ColorClick(name); });
      grid->addWidget(panel, line + 1, 0);
      grid->addWidget(button, line + 1, 1, Qt::AlignLeft);
      control = panel;
      break;
    }
  }
  if (row.hint != nullptr) control->setStatusTip(row.hint);
  // A hidden control is still loaded and saved with the others, as both passes go by the table and
  // not by what is visible.
  if (row.hidden) control->hide();
}

void TfrmSetup::AddPageExtras(TTerminalSetupPage page, QWidget* sheet, QGridLayout* grid) {
  // Appends a caption, a device name and a set-up button to an existing group. The box is found by
  // its title, so the text passed here must equal a group name in the settings table.
  const auto device = [this](const char* group, const char* captionName, const char* caption, const char* label,
                             const char* button, const char* buttonCaption) {
    QGroupBox* box = nullptr;
    for (QGroupBox* candidate : findChildren<QGroupBox*>()) {
      if (candidate->title() == group) box = candidate;
    }
    auto* layout = static_cast<QGridLayout*>(box->layout());
    const int line = layout->rowCount();
    layout->addWidget(Named(new QLabel(caption, box), captionName), line, 0);
    layout->addWidget(Named(new QLabel(kNoDeviceConfigured, box), label), line, 1);
    layout->addWidget(PushButton(button, buttonCaption, box), line + 1, 0, 1, 2, Qt::AlignLeft);
  };
  if (page == TTerminalSetupPage::Transactions) {
    device("Check Verification", "lblImagerCaption", "Configured Imager Device:", "lblImagerDevice",
           "btnCheckImagerSetup", "Check Imager Device Setup...");
    device("Debit Card", "lblPINPadCaption", "Configured PIN Pad Device:", "lblPINPadDevice", "btnPINPadSetup",
           "PIN Pad Device Setup...");
  }
  if (page == TTerminalSetupPage::Lists) {
    int column = 0;
    for (const TListMemo& list : kListMemos) {
      auto* box = new QGroupBox(list.group, sheet);
      auto* layout = new QVBoxLayout(box);
      auto* memo = Named(new QPlainTextEdit(box), list.memo);
      memo->setMinimumSize(220, 260);
      layout->addWidget(memo);
      // The memos stand side by side in row 0, the first in column 0 and the second in column 1.
      grid->addWidget(box, 0, column++);
    }
  }
}

// Connects whatever controls exist at this moment, found by type, so it must run after all pages
// are built. A control created later would not enable Save.
void TfrmSetup::WireEvents() {
  // DataChanges: the change or click event of nearly every control.
  for (QLineEdit* box : findChildren<QLineEdit*>()) {
    connect(box, &QLineEdit::textChanged, this, &TfrmSetup::DataChanges);
  }
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
    // Check boxes and radio buttons are checkable; plain push buttons are not and must not count
    // as an edit.
    if (button->isCheckable()) connect(button, &QAbstractButton::toggled, this, &TfrmSetup::DataChanges);
  }
  for (QComboBox* list : findChildren<QComboBox*>()) {
    connect(list, &QComboBox::currentIndexChanged, this, &TfrmSetup::DataChanges);
  }
  for (QSpinBox* spin : findChildren<QSpinBox*>()) {
    connect(spin, &QSpinBox::valueChanged, this, &TfrmSetup::DataChanges);
  }
  for (QPlainTextEdit* memo : findChildren<QPlainTextEdit*>()) {
    connect(memo, &QPlainTextEdit::textChanged, this, &TfrmSetup::DataChanges);
  }
  // The status bar shows the hint of the control that has the focus.
  for (QWidget* control : pages_->findChildren<QWidget*>()) {
    if (control->focusPolicy() != Qt::NoFocus) control->installEventFilter(this);
  }
  // clicked is not raised by setChecked, unlike toggled. LoadControls therefore calls the mode and
  // check verification handlers itself.
  connect(Control<QRadioButton>("rbLocalModem"), &QRadioButton::clicked, this, &TfrmSetup::rbLocalModemClick);
  connect(Control<QRadioButton>("rbRemoteModem"), &QRadioButton::clicked, this, &TfrmSetup::rbRemoteModemClick);
  connect(Control<QPushButton>("btnRemoteBrowse"), &QPushButton::clicked, this, &TfrmSetup::btnRemoteBrowseClick);
  connect(Control<QCheckBox>("chkCheckVerification"), &QCheckBox::clicked, this,
          &TfrmSetup::chkCheckVerificationClick);
  connect(Control<QCheckBox>("chkDebit"), &QCheckBox::clicked, this, &TfrmSetup::chkDebitClick);
  connect(Control<QPushButton>("btnPINPadSetup"), &QPushButton::clicked, this, &TfrmSetup::btnPINPadSetupClick);
  connect(Control<QPushButton>("btnCheckImagerSetup"), &QPushButton::clicked, this,
          &TfrmSetup::btnCheckImagerSetupClick);
}

// ---- Loading and saving ---------------------------------------------------------

void TfrmSetup::LoadControls() {
  // Filling a control raises its change signal, and DataChanges would then enable Save for values
  // nobody edited. The flag stays up until the last control is filled.
  loading_ = true;
  categories_->setCurrentRow(0);
  TVSKKDRini& s = *settings_;
  for (const TSetupSetting& row : TerminalSetupMap()) {
    QWidget* control = Control(row.control);
    // The variant holds a pointer to a bool, int or string member. if constexpr compiles only the
    // branch for that type, since the others would not compile with it; within a branch, row.kind
    // picks the control.
    std::visit(
        [&](auto member) {
          const auto& value = s.*member;
          using V = std::remove_cv_t<std::remove_reference_t<decltype(value)>>;
          if constexpr (std::is_same_v<V, bool>) {
            if (row.kind == TSetupKind::Radio) {
              // Only the button for the stored value is checked; the button group unchecks the
              // other.
              Control<QRadioButton>(value ? row.control : row.partner)->setChecked(true);
            } else {
              qobject_cast<QCheckBox*>(control)->setChecked(value);
            }
          } else if constexpr (std::is_same_v<V, int>) {
            if (row.kind == TSetupKind::CheckType) {
              auto* list = qobject_cast<QComboBox*>(control);
              // The choices depend on the card processor, so the list is built anew on every load,
              // and the position is looked up for these items instead of using the stored number
              // as an index.
              const std::vector<std::string> items = CheckServiceItems(s.CreditCardProcessor == kEFSNetProcessor);
              list->clear();
              for (const std::string& item : items) list->addItem(ToQString(item));
              list->setCurrentIndex(CheckServiceIndex(items, value));
            } else {
              qobject_cast<QSpinBox*>(control)->setValue(value);
            }
          } else if (row.kind == TSetupKind::Color) {
            SetPanelColor(row, ColorFromNumber(ColorSetting(value, ColorSetting(row.defaultValue, 0))));
          } else if (row.kind == TSetupKind::Printer) {
            auto* list = qobject_cast<QComboBox*>(control);
            // A printer that is not in the list gives -1, which leaves nothing selected;
            // ReadControl turns that into an empty name.
            list->setCurrentIndex(list->findText(ToQString(value), Qt::MatchExactly));
          } else {
            // A stored value longer than the box allows is shown and kept whole.
            auto* box = qobject_cast<QLineEdit*>(control);
            const QString text = ToQString(row.path ? ShownPath(value) : value);
            // With a limit of 10 and a stored text of 14 characters the limit becomes 14. It must
            // be raised before setText, which would cut the text to 10.
            if (row.maxLength > 0) box->setMaxLength(std::max(row.maxLength, static_cast<int>(text.size())));
            box->setText(text);
          }
        },
        row.member);
  }
  // Brings the folder box, its browse button and the shut-down option in line with the loaded
  // mode.
  if (s.UseLocalModem) {
    rbLocalModemClick();
  } else {
    rbRemoteModemClick();
  }
  chkCheckVerificationClick();
  ShowDeviceNames(true, true);
  for (const TListMemo& list : kListMemos) {
    std::string text;
    for (const std::string& line : LoadPickList(PickListPath(list.file))) text += line + "\n";
    // Drops the last newline, so that lines "A" and "B" give "A\nB" and the memo does not end in
    // an empty line.
    if (!text.empty()) text.pop_back();
    Control<QPlainTextEdit>(list.memo)->setPlainText(ToQString(text));
  }
  // Keeps the values as the window shows them. btnSaveClick holds this against the edited settings
  // and a fresh reading of the files to tell edits made here from changes made elsewhere.
  shown_ = SetupRowValues(s);
  loading_ = false;
}

// SaveControls picks among these overloads by the type of the member. For a radio pair the first
// button alone gives the value, as it stands for true.
void TfrmSetup::ReadControl(const TSetupSetting& row, bool& value) {
  value = qobject_cast<QAbstractButton*>(Control(row.control))->isChecked();
}

void TfrmSetup::ReadControl(const TSetupSetting& row, int& value) {
  QWidget* control = Control(row.control);
  if (row.kind == TSetupKind::CheckType) {
    // Mapped back from the text, because the items vary with the processor and a position in the
    // list need not be the stored number.
    value = CheckVerTypeIndex(FromQString(qobject_cast<QComboBox*>(control)->currentText()));
  } else {
    value = qobject_cast<QSpinBox*>(control)->value();
  }
}

void TfrmSetup::ReadControl(const TSetupSetting& row, std::string& value) {
  QWidget* control = Control(row.control);
  if (row.kind == TSetupKind::Color) {
    // Reads the property that SetPanelColor keeps and stores its packed number as decimal text.
    value = std::to_string(ColorNumber(control->property("color").value<QColor>()));
  } else if (row.kind == TSetupKind::Printer) {
    auto* list = qobject_cast<QComboBox*>(control);
    value = list->currentIndex() < 0 ? std::string() : FromQString(list->currentText());
  } else {
    value = FromQString(qobject_cast<QLineEdit*>(control)->text());
    // Text that was loaded and never edited has not gone through the typing handler, so the upper
    // case is applied here too.
    if (row.upperCase) value = UpperCase(value);
  }
}

// Fills settings_ from the controls and writes no file itself; btnSaveClick does that with Save
// afterwards.
void TfrmSetup::SaveControls() {
  TVSKKDRini& s = *settings_;
  const bool client = Control<QRadioButton>("rbRemoteModem")->isChecked();
  for (const TSetupSetting& row : TerminalSetupMap()) {
    // With the local mode chosen, client rows keep the value they had in settings_, and anything
    // typed into their controls is dropped.
    if (row.clientOnly && !client) continue;
    std::visit([&](auto member) { ReadControl(row, s.*member); }, row.member);
  }
}

bool TfrmSetup::SaveLists() {
  // Stops at the first list that cannot be written; a list before it has been written by then.
  for (const TListMemo& list : kListMemos) {
    const std::string path = PickListPath(list.file);
    const std::vector<std::string> lines =
        WithoutBlankLines(SplitTextLines(FromQString(Control<QPlainTextEdit>(list.memo)->toPlainText())));
    if (!SavePickList(path, lines)) {
      ShowError("The list could not be saved to " + path + ".", kSetupMessageTitle);
      return false;
    }
  }
  return true;
}

// Gives true only when the whole save went through. closeEvent depends on that: a false result
// keeps the window open with the edits in it.
bool TfrmSetup::btnSaveClick() {
  const bool client = Control<QRadioButton>("rbRemoteModem")->isChecked();
  auto* folder = Control<QLineEdit>("txtRemoteTransDir");
  if (client && !ValidTransactionFolder(FromQString(folder->text()))) {
    // Nothing is saved and Save stays enabled, so the clerk's edits are not lost.
    ShowWarning(kInvalidFolderMessage, kSetupMessageTitle);
    QWidget* multiUser = Control(TerminalSetupPageInfo(TTerminalSetupPage::MultiUser).name);
    // On another category the Multi-User tab is hidden and could not become the current one, so
    // the first category is brought up before it.
    if (!pages_->isTabVisible(pages_->indexOf(multiUser))) ShowCategory(0);
    pages_->setCurrentWidget(multiUser);
    folder->setFocus();
    return false;
  }
  try {
    SaveControls();
    if (client) SwitchServerAutoStartOff();
    // The lists go first, so a list that cannot be written ends the save before settings_->Save()
    // is reached.
    if (!SaveLists()) return false;
    // Only what the owner changed here is written, into the files as they
    // are now; what the server changed meanwhile stands, and is shown.
    const std::vector<std::string> left = SetupKeysChangedMeanwhile(shown_, *settings_, TVSKKDRini(false));
    // The comparison above must be done before this line, because afterwards the files hold the
    // new values and the changes made meanwhile could no longer be told apart.
    settings_->Save();
    ShareCheckServiceChangedHere(shown_, *settings_);
    // The window shows the files as they are now, on the page it was on.
    const int category = categories_->currentRow();
    QWidget* page = pages_->currentWidget();
    // LoadControls moves the category list to row 0, hence the two values kept above. ShowCategory
    // selects the first page of its category, so the page is restored after it. The load also
    // renews shown_ for the next save.
    settings_->Load();
    LoadControls();
    ShowCategory(category);
    pages_->setCurrentWidget(page);
    if (!left.empty()) ShowInformation(KeysLeftMessage(left), kSetupMessageTitle);
    // Only a warning: the settings are already saved and the method still gives true.
    if (settings_->UseDebit && !PinPadConfigured()) ShowWarning(kDebitWithoutPinPad, kSetupMessageTitle);
  } catch (const EQuorlenError& error) {
    ShowError(error.what(), kSetupMessageTitle);
    return false;
  }
  // Reached only after a full success. The early returns leave Save enabled, so the edits still
  // count as unsaved.
  btnSave_->setEnabled(false);
  return true;
}

void TfrmSetup::btnExitClick() { close(); }

void TfrmSetup::mnuSaveClick() {
  if (btnSave_->isEnabled()) btnSaveClick();
}

void TfrmSetup::mnuExitClick() {
  if (btnExit_->isEnabled()) btnExitClick();
}

// ---- Handlers -------------------------------------------------------------------

void TfrmSetup::DataChanges() {
  // Any change enables Save, even one typed back to the old value, as nothing is compared here.
  if (!loading_ && btnSave_ != nullptr) btnSave_->setEnabled(true);
}

void TfrmSetup::SetEnabledWithLabel(const char* control, bool enabled) {
  Control(control)->setEnabled(enabled);
  // Buttons and captions among the controls have no label of their own; the lookup then gives null
  // and only the control is switched.
  if (QLabel* label = Control<QLabel>(LabelName(control).c_str())) label->setEnabled(enabled);
}

// The local mode allows the shut-down option and closes the folder box; the remote mode does the
// reverse. LoadControls calls both handlers with loading_ set, so their DataChanges has no effect
// then.
void TfrmSetup::rbLocalModemClick() {
  Control("chkSingleShutDownServer")->setEnabled(true);
  SetEnabledWithLabel("txtRemoteTransDir", false);
  Control("btnRemoteBrowse")->setEnabled(false);
  DataChanges();
}

void TfrmSetup::rbRemoteModemClick() {
  Control("chkSingleShutDownServer")->setEnabled(false);
  SetEnabledWithLabel("txtRemoteTransDir", true);
  Control("btnRemoteBrowse")->setEnabled(true);
  DataChanges();
}

void TfrmSetup::btnRemoteBrowseClick() {
  auto* box = Control<QLineEdit>("txtRemoteTransDir");
  std::string folder = FromQString(box->text());
  // A cancelled choice leaves the box alone. A new folder raises textChanged, which enables Save.
  if (BrowseForFolder(folder)) box->setText(ToQString(folder));
}

void TfrmSetup::chkCheckVerificationClick() {
  const bool enabled = Control<QCheckBox>("chkCheckVerification")->isChecked();
  for (const char* control : kCheckVerificationControls) SetEnabledWithLabel(control, enabled);
  DataChanges();
}

void TfrmSetup::chkDebitClick() { DataChanges(); }

void TfrmSetup::SetPanelColor(const TSetupSetting& row, const QColor& color) {
  QWidget* panel = Control(row.control);
  // The property is the value that ColorClick and ReadControl work with; the palette only paints
  // it.
  panel->setProperty("color", color);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, color);
  panel->setPalette(palette);
  // The header of the page follows: a start colour is its colour and
  // gradient start, an end colour its gradient end.
  auto* header = Control<THeaderPanel>(row.note);
  const bool start = std::string(row.key).find("START") != std::string::npos;
  // The side that does not change is taken from the header itself: a start row passes the new
  // colour with the present end colour, an end row the present start colour with the new one.
  header->SetColors(start ? color : header->StartColor(), start ? header->EndColor() : color);
}

void TfrmSetup::ColorClick(const std::string& panel) {
  const TSetupSetting* row = SetupSetting(panel);
  QColor color = Control(row->control)->property("color").value<QColor>();
  if (!ChooseColor(color)) return;
  SetPanelColor(*row, color);
  // Needed here because a new property and palette raise none of the signals that are wired to
  // DataChanges.
  btnSave_->setEnabled(true);
}

// The two flags let a set-up button refresh its own device without asking the other one.
void TfrmSetup::ShowDeviceNames(bool pinPad, bool imager) {
  int type = 0;
  std::string name;
  if (pinPad) {
    TPINPadDevice pad;
    TDeviceFlags<4> flags;
    (void)pad.PINDevice_GetConfiguredDeviceCaps(type, name, flags);
    Control<QLabel>("lblPINPadDevice")->setText(ToQString(name));
  }
  if (imager) {
    TCheckImagerDevice device;
    TDeviceFlags<3> flags;
    // When the imager gives no answer, the label keeps the text it had, at first
    // kNoDeviceConfigured.
    if (device.CheckImager_GetDeviceCaps(type, name, flags)) Control<QLabel>("lblImagerDevice")->setText(ToQString(name));
  }
}

// A device's set-up dialog belongs to its component; without one the button
// would do nothing at all, so the owner is told which file is missing.
static bool SayDeviceComponentMissing(const char* device, const std::string& missing) {
  // An empty name means the component was found. A true result tells the caller that the warning
  // was shown and that it should stop.
  if (missing.empty()) return false;
  ShowWarning(std::string("No ") + device + " can be set up on this computer: its component " + missing +
                  ".\n\nQuorlen drives the " + device + " through that library, which comes with the device; "
                  "install it there to use one.",
              "Quorlen - Setup");
  return true;
}

bool TfrmSetup::PinPadConfigured() {
  TPINPadDevice pad;
  int type = 0;
  std::string name;
  TDeviceFlags<4> flags;
  // Success alone is not enough: the name must also be neither empty nor the one that stands for
  // no PIN pad.
  return pad.PINDevice_GetConfiguredDeviceCaps(type, name, flags) == kPinPadSuccess && !name.empty() &&
         name != kNoPinPadName;
}

void TfrmSetup::btnPINPadSetupClick() {
  TPINPadDevice pad;
  if (SayDeviceComponentMissing("PIN pad", pad.MissingComponent())) return;
  (void)pad.PINDevice_EditSetup(static_cast<TDeviceWindow>(winId()));
  // The result of the set-up dialog is ignored; reading the name again shows whatever is
  // configured now.
  ShowDeviceNames(true, false);
}

void TfrmSetup::btnCheckImagerSetupClick() {
  TCheckImagerDevice imager;
  if (SayDeviceComponentMissing("check imager", imager.MissingComponent())) return;
  (void)imager.CheckImager_Setup(static_cast<TDeviceWindow>(winId()));
  ShowDeviceNames(false, true);
}

void TfrmSetup::ShowCategory(int item) {
  // Signals of the list stay off until the method ends, and the page switch is called directly, so
  // it happens once.
  const QSignalBlocker quiet(categories_);
  categories_->setCurrentRow(item);
  DCOutBarVertListView1ButtonClick(item);
}

void TfrmSetup::DCOutBarVertListView1ButtonClick(int item) {
  // A row outside the table changes nothing, so the lookup below always has a valid index.
  if (item < 0 || item >= static_cast<int>(SetupCategories().size())) return;
  const std::vector<TTerminalSetupPage>& shown = SetupCategories()[static_cast<std::size_t>(item)].pages;
  for (const TTerminalSetupPageInfo& info : TerminalSetupPages()) {
    const bool visible = std::find(shown.begin(), shown.end(), info.page) != shown.end();
    pages_->setTabVisible(pages_->indexOf(Control(info.name)), visible);
  }
  // Takes the first page of the category, so a category in the table must list at least one.
  pages_->setCurrentWidget(Control(TerminalSetupPageInfo(shown.front()).name));
}

void TfrmSetup::LimitToTransactionFolder() {
  QWidget* multiUser = Control(TerminalSetupPageInfo(TTerminalSetupPage::MultiUser).name);
  // Made current before the other tabs are hidden, so the tab in front is never one that
  // disappears.
  pages_->setCurrentWidget(multiUser);
  for (int i = 0; i < pages_->count(); ++i) pages_->setTabVisible(i, pages_->widget(i) == multiUser);
  // Picking a category would make its other tabs visible again, so the whole category bar is
  // disabled.
  Control("DCOutBar1")->setEnabled(false);
}

// ---- Events ---------------------------------------------------------------------

void TfrmSetup::closeEvent(QCloseEvent* event) {
  // An enabled Save button means unsaved edits. Cancel keeps the window open, while No falls
  // through and closes it without saving.
  if (btnSave_->isEnabled()) {
    const TPromptAnswer answer = AskYesNoCancel(kSaveChangesQuestion, kSetupMessageTitle);
    // Yes closes only when the save succeeded, so a refused folder loses nothing.
    if (answer == TPromptAnswer::Cancel || (answer == TPromptAnswer::Yes && !btnSaveClick())) {
      event->ignore();
      return;
    }
  }
  // QDialog::closeEvent calls reject() on a visible dialog. The flag makes the override below pass
  // that on to QDialog; without it, reject() would call close() again from inside the closing.
  closing_ = true;
  QDialog::closeEvent(event);
  closing_ = false;
}

// Escape first takes the close() branch, which runs closeEvent and its question. closeEvent then
// comes back here with closing_ set, and only that second call ends the dialog.
void TfrmSetup::reject() {
  // Escape closes as Exit does, through the close question.
  if (closing_) {
    QDialog::reject();
  } else {
    close();
  }
}

bool TfrmSetup::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    // Hints of controls under the mouse climb from parent to parent up to the dialog; returning
    // true ends the journey here.
    statusBar_->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QDialog::event(event);
}

bool TfrmSetup::eventFilter(QObject* watched, QEvent* event) {
  // The cast holds because the filter is installed on widgets only: the focusable controls of the
  // pages and the colour panels.
  auto* widget = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::FocusIn: {
      // The inner box of a number box has the focus for it.
      QWidget* hinted = widget;
      while (hinted->statusTip().isEmpty() && qobject_cast<QSpinBox*>(hinted->parentWidget())) {
        hinted = hinted->parentWidget();
      }
      statusBar_->showMessage(hinted->statusTip());
      break;
    }
    case QEvent::FocusOut:
      statusBar_->clearMessage();
      break;
    case QEvent::KeyPress: {
      // Enter in the number boxes does nothing.
      const int key = static_cast<QKeyEvent*>(event)->key();
      // The event may come from the spin box or from the line edit inside it, so both the widget
      // and its parent are looked at.
      const bool inSpin = qobject_cast<QSpinBox*>(widget) || qobject_cast<QSpinBox*>(widget->parentWidget());
      if (inSpin && (key == Qt::Key_Return || key == Qt::Key_Enter)) return true;
      break;
    }
    case QEvent::MouseButtonRelease: {
      // Not every filtered widget is a setting, so the lookup may give null. Only a colour panel
      // consumes the release; for other controls it goes on, or they would miss their clicks.
      const TSetupSetting* row = SetupSetting(widget->objectName().toStdString());
      if (row != nullptr && row->kind == TSetupKind::Color) {
        ColorClick(row->control);
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

// ---- Entry points ---------------------------------------------------------------

void ShowSetupDialog() {
  // Every opening makes a new form, and with it a new settings object, so nothing left unsaved in
  // an earlier one carries over.
  TfrmSetup form;
  CenterOnScreen(&form);
  form.exec();
}

void ShowTransactionFolderSetup() {
  TfrmSetup form;
  // Must follow the constructor, which brings up the first category with all its tabs, and come
  // before exec(), so the clerk sees only the Multi-User page.
  form.LimitToTransactionFolder();
  CenterOnScreen(&form);
  form.exec();
}

}  // namespace quorlen
