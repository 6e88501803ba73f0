/*
 * Shows a modal dialog while a request waits for its answer, and runs the whole wait for the
 * callers. Two timers drive the dialog: Timer_ asks the shared TAnswerWait whether the wait is
 * over, and Timer1_ moves the lit cells and keeps the Cancel button current. The dialog ends only
 * through QDialog::done, called by the poll or by a successful cancel. WaitForAnswerFile creates
 * the wait, chooses between the dialog and a wait without one, and has the wait hand over the
 * result.
 */
#include "common/submission/forms/Fprocess.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "common/forms/qt_text.h"
#include "common/submission/answer_wait.h"

namespace quorlen {

namespace {

constexpr int kPollMs = 250;
constexpr int kAnimationMs = 100;
// One sweep: the run enters, crosses the strip and leaves it.
constexpr int kLastPosition = TfrmProcess::kImageCount + TfrmProcess::kRunLength + 1;

QPixmap CellPicture() {
  QPixmap picture(8, 12);
  picture.fill(QColor(0, 120, 215));
  QPainter painter(&picture);
  painter.fillRect(1, 1, 6, 4, QColor(120, 190, 255));
  return picture;
}

// The outline is drawn with 283 and 16 because a one-pixel pen covers one pixel more than the size
// given, which fills the 284 by 17 picture exactly.
QPixmap StripPicture() {
  QPixmap picture(284, 17);
  picture.fill(QColor(228, 228, 228));
  QPainter painter(&picture);
  painter.setPen(QColor(128, 128, 128));
  painter.drawRect(0, 0, 283, 16);
  return picture;
}

// Waits the time given in a loop of its own, so the windows are painted and
// their timers run.
void WaitPainting(std::chrono::milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(time.count()), &loop, &QEventLoop::quit);
  loop.exec();
}

// While a wait without a dialog runs, no window takes input (keys, mouse,
// wheel, touch): the caller's window must not start another submission, nor
// act later on what the clerk typed meanwhile.
class TInputBlock : public QObject {
 public:
  // The filter sits on the application, so it sees the events of all windows. The destructor
  // removes it, also when the wait ends by an exception.
  TInputBlock() { qApp->installEventFilter(this); }
  ~TInputBlock() override { qApp->removeEventFilter(this); }

 protected:
  // True swallows the event. Paint and timer events are not input events and pass through.
  bool eventFilter(QObject*, QEvent* event) override { return event->isInputEvent(); }
};

}  // namespace

// Keeps a reference to the wait, which must therefore outlive the dialog. The widgets and timers
// belong to their Qt parents and are not deleted by hand.
TfrmProcess::TfrmProcess(TAnswerWait& wait, const std::string& caption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), wait_(wait) {
  setObjectName("frmProcess");
  setWindowTitle("Quorlen - Processing...");
  setFixedSize(326, 158);
  setModal(true);

  auto* box = new QGroupBox(this);
  box->setGeometry(8, 4, 309, 117);
  auto* heading = new QLabel("Processing Quorlen Transaction", box);
  heading->setObjectName("lblProcessing1");
  heading->setGeometry(12, 12, 285, 26);
  // The heading's 19-pixel font, smaller where this machine's font would not
  // show it whole.
  QFont headingFont = heading->font();
  // Needs the geometry set above, since it measures against the label's width. If no size fits,
  // the last one tried, 10 pixels, stays.
  for (int pixels = 19; pixels >= 10; --pixels) {
    headingFont.setPixelSize(pixels);
    if (QFontMetrics(headingFont).horizontalAdvance(heading->text()) <= heading->width()) break;
  }
  heading->setFont(headingFont);
  auto* bevel = new QFrame(box);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(13, 44, 284, 2);
  lblCaption_ = new QLabel(ToQString(caption), box);
  lblCaption_->setObjectName("lblCaption");
  lblCaption_->setAlignment(Qt::AlignCenter);
  lblCaption_->setGeometry(12, 60, 285, 20);
  BuildStrip(box);

  btnCancel_ = new QPushButton("Cancel", this);
  btnCancel_->setObjectName("btnCancel");
  btnCancel_->setGeometry(125, 128, 75, 25);
  // Otherwise Qt would make the dialog's only button its default, and Enter would cancel the
  // request.
  btnCancel_->setAutoDefault(false);
  connect(btnCancel_, &QPushButton::clicked, this, &TfrmProcess::btnCancelClick);

  Timer_ = new QTimer(this);
  Timer_->setObjectName("Timer");
  Timer_->setInterval(kPollMs);
  connect(Timer_, &QTimer::timeout, this, &TfrmProcess::TimerTimer);
  Timer1_ = new QTimer(this);
  Timer1_->setObjectName("Timer1");
  Timer1_->setInterval(kAnimationMs);
  connect(Timer1_, &QTimer::timeout, this, &TfrmProcess::Timer1Timer);
  // The animation starts at once, but Timer_ waits for showEvent, because polling makes sense only
  // after the wait has been started.
  Timer1_->start();
}

void TfrmProcess::BuildStrip(QWidget* box) {
  auto* background = new QLabel(box);
  background->setObjectName("ImageBackground");
  background->setGeometry(11, 87, 284, 17);
  background->setScaledContents(true);
  background->setPixmap(StripPicture());
  const QPixmap cell = CellPicture();
  for (int i = 0; i < kImageCount; ++i) {
    QLabel* image = new QLabel(box);
    image->setObjectName(QString("Image%1").arg(i + 1));
    // Cells are 8 pixels wide and 10 apart: cell 1 starts at 14 and cell 28 at 284, ending inside
    // the background.
    image->setGeometry(14 + 10 * i, 90, 8, 12);
    image->setPixmap(cell);
    image->hide();
    images_[static_cast<std::size_t>(i)] = image;
  }
  lblTime_ = new QLabel("0:00", box);
  lblTime_->setObjectName("lblTime");
  lblTime_->setAlignment(Qt::AlignCenter);
  lblTime_->setGeometry(12, 89, 285, 14);
  lblTime_->setAttribute(Qt::WA_TranslucentBackground);
  lblTime_->raise();
}

void TfrmProcess::SetImageVisible(int image, bool visible) {
  // Timer1Timer relies on this check, as it passes numbers off both ends of the strip.
  if (image < 1 || image > kImageCount) return;
  images_[static_cast<std::size_t>(image - 1)]->setVisible(visible);
}

std::vector<int> TfrmProcess::LitImages() const {
  std::vector<int> lit;
  for (int i = 0; i < kImageCount; ++i) {
    // isHidden gives the cell's own state; isVisible would be false for all cells while the dialog
    // itself is not shown.
    if (!images_[static_cast<std::size_t>(i)]->isHidden()) lit.push_back(i + 1);
  }
  return lit;
}

// Because this does nothing, code that really ends the dialog must call QDialog::done.
void TfrmProcess::reject() {}

void TfrmProcess::closeEvent(QCloseEvent* event) { event->ignore(); }

void TfrmProcess::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Comes before Timer_ starts, so that the first poll finds a started wait.
  wait_.Start();
  lblTime_->setText("0:00");
  Timer_->start();
}

void TfrmProcess::hideEvent(QHideEvent* event) {
  Timer_->stop();
  QDialog::hideEvent(event);
}

void TfrmProcess::TimerTimer() {
  // Stopped during the check so that ticks cannot overlap; the next 250 ms count from the end of
  // the check.
  Timer_->stop();
  bool over = false;
  bool found = false;
  lblTime_->setText(ToQString(ElapsedText(wait_.Elapsed())));
  wait_.CheckAnswer(over, found);
  if (over) {
    QDialog::done(found ? QDialog::Accepted : QDialog::Rejected);
    return;
  }
  Timer_->start();
}

void TfrmProcess::Timer1Timer() {
  btnCancel_->setEnabled(wait_.RequestExists());
  // Positions run from 0 to 33. At 1 only cell 1 is lit; at 5 cells 2 to 5 are lit and cell 1 goes
  // dark; at 32 cell 28 goes dark. The strip stays empty at 33 and 0, then the run enters again.
  if (++position_ > kLastPosition) position_ = 0;
  for (int k = 0; k < kRunLength; ++k) SetImageVisible(position_ - k, true);
  SetImageVisible(position_ - kRunLength, false);
}

void TfrmProcess::btnCancelClick() {
  // When the request can no longer be withdrawn, the dialog stays open and polling goes on for the
  // answer.
  if (!wait_.Cancel()) {
    btnCancel_->setEnabled(false);
    return;
  }
  QDialog::done(QDialog::Rejected);
}

bool WaitForAnswerFile(const std::string& answerPath, const std::string& captionText, bool& approved,
                       std::string& message, std::string& avsResult, std::string& cvResult,
                       std::vector<std::string>& answerLines, int kind, const TSubmissionServices& services,
                       bool* requestWithdrawn) {
  // A copy, so that the caller's services keep their own wait function.
  TSubmissionServices waitServices = services;
  if (kind == 1) waitServices.wait = WaitPainting;
  TAnswerWait wait(answerPath, kind, GetTransactionTimeout(), waitServices);
  if (ServerBesideThisProgram()) wait.WatchServer();
  bool found = false;
  if (kind == 1) {
    // Lives only as long as this branch, so input works again before the result is handed over.
    const TInputBlock noInput;
    found = WaitWithoutDialog(wait);
  } else {
    TfrmProcess dialog(wait, " " + captionText);
    found = dialog.exec() == QDialog::Accepted;
  }
  // Set before HandOver, which can raise, so the caller learns of a withdrawal even then.
  if (requestWithdrawn != nullptr) *requestWithdrawn = wait.RequestWithdrawn();
  return wait.HandOver(found, approved, message, avsResult, cvResult, answerLines);
}

}  // namespace quorlen
