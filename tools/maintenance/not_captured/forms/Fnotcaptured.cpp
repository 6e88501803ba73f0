/*
 * Runs the not-captured utility from a window: the user picks a start date, starts the run,
 * watches its log and may save it. The constructor builds the controls and then checks that the
 * utility can work here, asking for the window to close if not. A run is done by RunNotCaptured,
 * which reports back through hooks: btnProcessClick completes a copy of the stored hooks with ones
 * that write to the log list, the counter and the progress bar. The log list is also the source of
 * the saved file.
 */
#include "tools/maintenance/not_captured/forms/Fnotcaptured.h"

#include <QApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "common/base/qv_exception.h"
#include "common/forms/fixed_pitch_font.h"
#include "common/forms/form_controls.h"
#include "common/forms/wait_cursor.h"
#include "common/system/system_helpers.h"
#include "platform/prompt.h"
#include "tools/maintenance/not_captured/forms/force_wait.h"
#include "tools/maintenance/not_captured/not_captured_settings.h"

namespace quorlen {

namespace {

constexpr const char* kWindowCaption = "Quorlen - \"AP NOT CAPTURED\" Utility  v1.3";
constexpr const char* kExplanation =
    "This utility will locate all non-captured Quorlen transactions in the selected date range and Force the "
    "transactions into the current batch by executing a Force transaction.  Only transactions with a result of "
    "\"AP NOT CAPTURED\" will be processed.";
constexpr const char* kNotDetected = "Quorlen not detected.  Closing utility.";
constexpr const char* kNotServer =
    "The \"AP NOT CAPTURED\" utility must be run on the same computer the Quorlen Server is running on.";

QLabel* BoldLabel(const char* text, QWidget* parent, const char* name) {
  auto* label = Named(new QLabel(text, parent), name);
  MakeBold(label);
  return label;
}

QDateEdit* DatePicker(QWidget* parent, const char* name, const QDate& date) {
  auto* picker = Named(new QDateEdit(date, parent), name);
  picker->setCalendarPopup(true);
  picker->setDisplayFormat("MM/dd/yyyy");
  return picker;
}

// Fills in the date fields only; the rest of the value stays as LocalDateTime initialises it.
LocalDateTime DateOf(const QDateEdit* picker) {
  const QDate d = picker->date();
  LocalDateTime t;
  t.year = d.year();
  t.month = d.month();
  t.day = d.day();
  return t;
}

QDate Today() {
  const LocalDateTime now = LocalNow();
  return QDate(now.year, now.month, now.day);
}

}  // namespace

// Sets the two hooks that send a Force and wait for its answer; the hooks that touch the window
// are added for each run in btnProcessClick. NotCapturedServices() is called inside the lambdas,
// so it is evaluated at each Force and not when the window is built.
TNotCapturedRunHooks TForm1::DefaultHooks() {
  TNotCapturedRunHooks hooks;
  hooks.writeForce = [](const TForceValues& values) { return WriteForceRequest(values, NotCapturedServices()); };
  hooks.waitForce = [](const std::string& answer) { return WaitForForceAnswer(answer, NotCapturedServices()); };
  return hooks;
}

TForm1::TForm1(TNotCapturedRunHooks hooks) : hooks_(std::move(hooks)) {
  setWindowTitle(kWindowCaption);
  setMinimumSize(540, 499);
  resize(662, 499);

  auto* GroupBox1 = Named(new QGroupBox("Utility Options", this), "GroupBox1");
  auto* Label4 = Named(new QLabel(kExplanation, GroupBox1), "Label4");
  Label4->setWordWrap(true);
  const QDate today = Today();
  dtStart_ = DatePicker(GroupBox1, "dtStart", today);
  dtEnd_ = DatePicker(GroupBox1, "dtEnd", today);
  // The range ends today, so only the start date can be changed. The style sheet below keeps the
  // disabled date readable, in black on silver.
  dtEnd_->setEnabled(false);
  dtEnd_->setStyleSheet("QDateEdit:disabled { background-color: silver; color: black; }");
  btnProcess_ = Named(new QPushButton("&Process \"AP NOT CAPTURED\" Transactions", GroupBox1), "btnProcess");
  connect(btnProcess_, &QPushButton::clicked, this, &TForm1::btnProcessClick);

  auto* step1 = new QHBoxLayout;
  step1->addWidget(BoldLabel("Step #1 (Select Date Range) --> ", GroupBox1, "Label6"));
  step1->addWidget(Named(new QLabel("Start Date", GroupBox1), "Label1"));
  step1->addWidget(dtStart_);
  step1->addSpacing(12);
  step1->addWidget(Named(new QLabel("End Date (Today)", GroupBox1), "Label2"));
  step1->addWidget(dtEnd_);
  step1->addStretch();
  auto* step2 = new QHBoxLayout;
  step2->addWidget(BoldLabel("Step #2 (Process Transactions) --> ", GroupBox1, "Label7"));
  step2->addWidget(btnProcess_);
  step2->addStretch();
  auto* options = new QVBoxLayout(GroupBox1);
  options->addWidget(Label4);
  options->addLayout(step1);
  options->addLayout(step2);

  lbResults_ = Named(new QListWidget(this), "lbResults");
  lbResults_->setFont(FixedPitchFont(8, "Courier New"));
  lbCount_ = Named(new QLabel(this), "lbCount");
  lbCount_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  lbCount_->setMinimumWidth(90);
  ProgressBar1_ = Named(new QProgressBar(this), "ProgressBar1");
  ProgressBar1_->setRange(0, 100);
  ProgressBar1_->setValue(0);
  ProgressBar1_->setTextVisible(false);
  btnSaveLog_ = Named(new QPushButton("Save Results to File...", this), "btnSaveLog");
  // There is nothing to save yet; btnProcessClick enables the button after a run, and it then
  // stays enabled.
  btnSaveLog_->setEnabled(false);
  connect(btnSaveLog_, &QPushButton::clicked, this, &TForm1::btnSaveLogClick);
  btnExit_ = Named(new QPushButton("E&xit", this), "btnExit");
  connect(btnExit_, &QPushButton::clicked, this, &QWidget::close);

  auto* progress = new QHBoxLayout;
  progress->addWidget(lbCount_);
  progress->addWidget(ProgressBar1_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnSaveLog_);
  buttons->addStretch();
  buttons->addWidget(btnExit_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GroupBox1);
  layout->addWidget(Named(new QLabel("Result:", this), "Label3"));
  // The only stretch in this layout, so the result list takes the extra height when the window
  // grows.
  layout->addWidget(lbResults_, 1);
  layout->addLayout(progress);
  layout->addLayout(buttons);
  // Centred at its own size (CenterOnScreen would shrink it to the layout's).
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());

  StartChecks();
}

TForm1::~TForm1() = default;

// The two checks are independent, so both messages can appear one after the other. The answers are
// discarded: whatever the user replies, a failed check ends the utility.
void TForm1::StartChecks() {
  settings_ = std::make_unique<TNotCapturedSettings>();
  if (InstallDir().empty()) {
    (void)AskYesNo(kNotDetected, kNotCapturedCaption);
    RequestEnd();
  }
  if (!settings_->UseLocalModem()) {
    (void)AskYesNo(kNotServer, kNotCapturedCaption);
    RequestEnd();
  }
}

void TForm1::RequestEnd() {
  // Both checks may ask for the end; only the first request queues a close.
  if (endRequested_) return;
  endRequested_ = true;
  // StartChecks runs inside the constructor, before the caller can show the window, so the close
  // is left to the event loop instead of being made here.
  QTimer::singleShot(0, this, &QWidget::close);
}

void TForm1::AddLog(const std::string& text) {
  lbResults_->addItem(QString::fromStdString(NotCapturedLogLine(text)));
  // Making the newest line the current one scrolls the list to it, so the log follows the run.
  lbResults_->setCurrentRow(lbResults_->count() - 1);
}

// Reads the lines back from the list, which is not cleared between runs: after two runs the lines
// of the first come before those of the second.
std::vector<std::string> TForm1::LogLines() const {
  std::vector<std::string> lines;
  for (int i = 0; i < lbResults_->count(); ++i) lines.push_back(lbResults_->item(i)->text().toStdString());
  return lines;
}

void TForm1::btnProcessClick() {
  // The pump between Forces lets a second click through; one run at a time.
  if (running_) return;
  // Set before the hooks can pump messages, and reset after the catch below, so a run that ends in
  // a std::exception does not block the next one.
  running_ = true;
  // The hooks below go into a copy because the log hook refers to the local `logged`; left in
  // hooks_, it would outlive that variable.
  TNotCapturedRunHooks hooks = hooks_;
  // Wraps the stored load hook. Pending events are handled first, so the window is up to date
  // before the load holds the thread; the wait cursor object lives until the load returns or
  // throws.
  hooks.load = [this](const LocalDateTime& start, const LocalDateTime& end) {
    const TWaitCursor hourglass;
    QApplication::processEvents();
    return hooks_.load(start, end);
  };
  // Set by the log hook during the run and tested only after RunNotCaptured has returned, since ||
  // evaluates its left side first.
  bool logged = false;
  hooks.log = [this, &logged](const std::string& text) {
    AddLog(text);
    logged = true;
  };
  hooks.count = [this](const std::string& text) { lbCount_->setText(QString::fromStdString(text)); };
  hooks.progress = [this](int position, int maximum) {
    // The range must come before the value, because QProgressBar ignores a value outside its
    // range: with 0 to 100 still set, position 180 of 250 would not show.
    ProgressBar1_->setRange(0, maximum);
    ProgressBar1_->setValue(position);
  };
  // Lets the window repaint and take clicks while a run goes on; the running_ test above exists
  // because of this.
  hooks.pump = [] { QApplication::processEvents(); };
  try {
    // A run that found nothing to force may still list the Forces left to
    // be checked: those lines can be saved too.
    if (RunNotCaptured(DateOf(dtStart_), DateOf(dtEnd_), hooks) == TNotCapturedRunEnd::Complete || logged) {
      btnSaveLog_->setEnabled(true);
    }
  } catch (const std::exception& e) {
    ShowError(e.what(), kNotCapturedTitle);
  }
  running_ = false;
}

void TForm1::btnSaveLogClick() {
  QFileDialog dialog(this);
  dialog.setObjectName("SaveDialog1");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without an extension gets one: "march" is saved as "march.txt".
  dialog.setDefaultSuffix("txt");
  dialog.setNameFilter("Text Files (*.txt)");
  dialog.selectFile("AP NOT CAPTURED.txt");
  // The test for an empty selection also protects the first() below, which needs at least one
  // entry.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  try {
    // A failed save is reported and the list is left as it was, so the user can try again with
    // another name.
    SaveLogTo(dialog.selectedFiles().first().toStdString());
  } catch (const std::exception& e) {
    ShowError(e.what(), kNotCapturedTitle);
  }
}

// Needs no dialog: it writes the log as it stands now to the path given, and errors go to the
// caller.
void TForm1::SaveLogTo(const std::string& path) const { SaveNotCapturedLog(LogLines(), path); }

}  // namespace quorlen
