/*
 * Shows a list of text lines in a modal window and lets the clerk print or save them. SetLines
 * keeps its own copy of the lines, and printing and saving work from that copy rather than from
 * the memo. The printer selection is shared state outside the window: FormCreate remembers it and
 * switches to the receipt printer, and the destructor puts it back. The print and save dialogs are
 * reached through a replaceable object guarded by a mutex, so they can be answered without a user.
 */
#include "terminal/reports/forms/Fdisplay_detail.h"

#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <mutex>

#include "common/forms/center_on_screen.h"
#include "common/forms/fixed_pitch_font.h"
#include "common/forms/form_controls.h"
#include "common/forms/printer_choice.h"
#include "common/forms/qt_text.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/receipt_printing.h"
#include "platform/printer.h"
#include "platform/prompt.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr int kClientWidth = 471;
constexpr int kClientHeight = 516;
constexpr int kPanelHeight = 33;

// The machine's one printer choice, and the save-file dialog.
class TQtDetailDialogs : public TDetailDialogs {
 public:
  bool ChoosePrinter(QWidget* parent, std::string& printer) override { return ChoosePrinterDialog(parent, printer); }

  // Leaves `file` unchanged when cancelled; an accepted dialog with no selection counts as
  // cancelled too. The suffix is added to a name typed without one, so "report" becomes
  // "report.TXT". Qt's own question about replacing an existing file is switched off.
  bool ChooseSaveFile(QWidget* parent, const std::string& filter, const std::string& defaultSuffix,
                      std::string& file) override {
    QFileDialog dialog(parent, QString(), QString(), ToQString(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDefaultSuffix(ToQString(defaultSuffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    file = FromQString(dialog.selectedFiles().front());
    return true;
  }
};

// Guards the pointer below, which stays null until dialogs are installed or first asked for.
std::mutex g_dialogsMutex;
std::shared_ptr<TDetailDialogs> g_dialogs;

// A printer: the paper above, the body below.
QIcon PrinterIcon() {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(QColor(64, 64, 64));
  painter.setBrush(Qt::white);
  // With a one-pixel pen a rectangle covers one pixel more than its width and height: this sheet
  // spans 4 to 11 across and 1 to 7 down. The drawing order matters, as the body covers the
  // sheet's lower edge and the second sheet then covers part of the body.
  painter.drawRect(4, 1, 7, 6);
  painter.setBrush(QColor(160, 160, 160));
  painter.drawRect(1, 6, 13, 6);
  painter.setBrush(Qt::white);
  painter.drawRect(4, 10, 7, 4);
  return QIcon(picture);
}

// Takes no focus, so clicking the button leaves it with the hidden-away edit box.
QToolButton* SpeedButton(QWidget* parent, const char* name, const QIcon& icon, const char* hint) {
  auto* button = Named(new QToolButton(parent), name);
  button->setAutoRaise(true);
  button->setIcon(icon);
  button->setToolTip(hint);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

// The result is null if no dialogs were installed or used before. Passing it back later restores
// the earlier state in either case.
std::shared_ptr<TDetailDialogs> SetDetailDialogs(std::shared_ptr<TDetailDialogs> dialogs) {
  std::lock_guard<std::mutex> lock(g_dialogsMutex);
  std::shared_ptr<TDetailDialogs> previous = std::move(g_dialogs);
  g_dialogs = std::move(dialogs);
  return previous;
}

// Creates the Qt dialogs on first use. The caller gets a shared pointer, so a dialog in progress
// keeps its object even if another is installed meanwhile.
std::shared_ptr<TDetailDialogs> DetailDialogs() {
  std::lock_guard<std::mutex> lock(g_dialogsMutex);
  if (!g_dialogs) g_dialogs = std::make_shared<TQtDetailDialogs>();
  return g_dialogs;
}

TfrmDisplayDetail::TfrmDisplayDetail(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("frmDisplayDetail");
  setWindowTitle("Quorlen - Transaction Review");
  setSizeGripEnabled(true);

  auto* panel = Named(new QFrame(this), "Panel1");
  panel->setFixedHeight(kPanelHeight);
  panel->setFrameShape(QFrame::StyledPanel);
  auto* print = SpeedButton(panel, "SpeedButton1", QIcon::fromTheme("document-print", PrinterIcon()), "Print");
  auto* saveAs = SpeedButton(panel, "SpeedButton2", style()->standardIcon(QStyle::SP_DialogSaveButton), "Save As...");
  auto* close = Named(new QPushButton("Close", panel), "Button1");
  close->setFocusPolicy(Qt::NoFocus);
  // Push buttons in a QDialog are auto-default, so without this the Enter key could press Close.
  close->setAutoDefault(false);
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->setContentsMargins(4, 2, 4, 2);
  panelLayout->addWidget(print);
  panelLayout->addWidget(saveAs);
  panelLayout->addStretch();
  panelLayout->addWidget(close);
  connect(print, &QToolButton::clicked, this, &TfrmDisplayDetail::btnPrintClick);
  connect(saveAs, &QToolButton::clicked, this, &TfrmDisplayDetail::btnSaveAsClick);
  connect(close, &QPushButton::clicked, this, &TfrmDisplayDetail::btnOKClick);

  // The memo shows the text only: the focus it would take goes to the edit
  // box behind it, so it never shows a caret.
  auto* body = new QWidget(this);
  Edit1_ = Named(new QLineEdit(body), "Edit1");
  mmoDetail_ = Named(new QPlainTextEdit(body), "mmoDetail");
  mmoDetail_->setReadOnly(true);
  mmoDetail_->setLineWrapMode(QPlainTextEdit::NoWrap);
  mmoDetail_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoDetail_->setFocusPolicy(Qt::NoFocus);
  mmoDetail_->setTextInteractionFlags(Qt::NoTextInteraction);
  mmoDetail_->viewport()->setCursor(Qt::ArrowCursor);
  // NoFocus stops clicks and the Tab key, but not focus set by code; the filter catches that case.
  mmoDetail_->installEventFilter(this);
  mmoDetail_->setFont(FixedPitchFont(8, "Courier New"));
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->addWidget(mmoDetail_);
  // Kept out of the layout, one pixel in size and beneath the memo. It is not hidden, because a
  // hidden widget cannot hold the focus.
  Edit1_->setGeometry(0, 0, 1, 1);
  Edit1_->lower();

  StatusBar1_ = Named(new QStatusBar(this), "StatusBar1");
  StatusBar1_->setSizeGripEnabled(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(panel);
  layout->addWidget(body, 1);
  layout->addWidget(StatusBar1_);
  CenterOnScreen(this);
  Edit1_->setFocus();
  FormCreate();
}

// Undoes both FormCreate's switch to the receipt printer and any choice made in the print dialog.
TfrmDisplayDetail::~TfrmDisplayDetail() { SetPrinterIndex(rememberedPrinter_); }

void TfrmDisplayDetail::FormCreate() {
  const TVSKKDRini settings(false);
  // Must be read before the next line changes the selection, or the destructor would restore the
  // wrong printer.
  rememberedPrinter_ = PrinterIndex();
  SetPrinterIndex(PrinterIndexOf(settings.ReceiptPrinter));
}

// Replaces the earlier text. The count is that of list entries, so three entries show " 3 Lines",
// even if one of them contains a line break.
void TfrmDisplayDetail::SetLines(const std::vector<std::string>& lines) {
  lines_ = lines;
  QStringList texts;
  for (const std::string& line : lines) texts << ToQString(line);
  mmoDetail_->setPlainText(texts.join('\n'));
  StatusBar1_->showMessage(QString(" %1 Lines").arg(lines.size()));
}

std::vector<std::string> TfrmDisplayDetail::Lines() const { return lines_; }

QSize TfrmDisplayDetail::sizeHint() const { return {kClientWidth, kClientHeight}; }

bool TfrmDisplayDetail::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mmoDetail_ && event->type() == QEvent::FocusIn) mmoDetailEnter();
  return QDialog::eventFilter(watched, event);
}

void TfrmDisplayDetail::mmoDetailEnter() { Edit1_->setFocus(); }

// Cancelling leaves the printer as it was. A chosen printer stays selected for further prints
// until the window closes.
void TfrmDisplayDetail::btnPrintClick() {
  std::string printer = CurrentPrinterName();
  if (!DetailDialogs()->ChoosePrinter(this, printer)) return;
  SetPrinterIndex(PrinterIndexOf(printer));
  // Two blank lines go ahead of the text, so three lines print as five; lines_ itself is not
  // changed.
  std::vector<std::string> page{" ", " "};
  page.insert(page.end(), lines_.begin(), lines_.end());
  PrintStringListWithReceiptSettings(page, "");
}

void TfrmDisplayDetail::btnSaveAsClick() {
  std::string file;
  if (!DetailDialogs()->ChooseSaveFile(this, "Text Files (*.TXT);;All Files (*.*)", "TXT", file)) return;
  std::string text;
  // Every line gets its own CR LF, the last one included: "A" and "B" give "A\r\nB\r\n". An empty
  // list gives an empty file.
  for (const std::string& line : lines_) text += line + "\r\n";
  if (!WriteFileAtomic(file, text)) ShowError("Cannot write the file " + file);
}

void TfrmDisplayDetail::btnOKClick() { accept(); }

// Builds a new form for each call and blocks until it closes; the form's destruction on return
// brings back the earlier printer. For the Normal state neither condition applies and the window
// opens at its own size.
void TQtDetailTextViewer::Show(const std::vector<std::string>& lines, const std::string& caption, TWindowState state) {
  TfrmDisplayDetail form;
  if (state == TWindowState::Minimized) form.setWindowState(Qt::WindowMinimized);
  if (state == TWindowState::Maximized) form.setWindowState(Qt::WindowMaximized);
  form.SetLines(lines);
  form.setWindowTitle(ToQString(caption));
  form.exec();
}

// One viewer object serves all later calls; it holds no state of its own, since Show creates the
// form.
void InstallDetailTextViewer() { SetDetailTextViewer(std::make_shared<TQtDetailTextViewer>()); }

}  // namespace quorlen
