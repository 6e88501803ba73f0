/*
 * Shows a modal window that drives one check scan from the Qt event loop. The constructor queues
 * ScanCheck, which begins the scan and makes the first poll; a timer then repeats PollTimer until
 * the scan is over or the cancel flag is seen. Cancel and Esc only set that flag, so resetting the
 * scanner and closing the window happen between polls. ScanCheckMICR wraps this in a blocking
 * call.
 */
#include "terminal/devices/forms/FMICRScan.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "common/forms/center_on_screen.h"
#include "common/forms/qt_text.h"
#include "common/forms/wait_cursor.h"
#include "platform/prompt.h"

namespace quorlen {

namespace {

// The program's main window, which owns the scanner's own windows; 0 before
// there is one.
TDeviceWindow ApplicationWindow() {
  // The first main window found wins; the active window is only the fallback.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(widget) != nullptr) return static_cast<TDeviceWindow>(widget->winId());
  }
  QWidget* active = QApplication::activeWindow();
  return active != nullptr ? static_cast<TDeviceWindow>(active->winId()) : 0;
}

}  // namespace

// scan_ keeps a reference to imager_, so imager_ must stay declared before it in the class.
TfrmMICRScan::TfrmMICRScan(const std::string& amount, QWidget* parent, std::chrono::milliseconds limit)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), scan_(imager_, amount, limit) {
  setObjectName("frmMICRScan");
  setWindowTitle("Check Scan");
  setFixedSize(289, 104);
  setModal(true);

  lblStatus_ = new QLabel("Insert check scanning", this);
  lblStatus_->setObjectName("lblStatus");
  lblStatus_->setAlignment(Qt::AlignCenter);
  lblStatus_->setGeometry(8, 16, 273, 24);

  Button3_ = new QPushButton("&Cancel", this);
  Button3_->setObjectName("Button3");
  Button3_->setGeometry(107, 64, 75, 25);
  // Enter must not cancel a scan by accident; Esc does (reject).
  Button3_->setAutoDefault(false);
  connect(Button3_, &QPushButton::clicked, this, &TfrmMICRScan::Button3Click);

  pollTimer_ = new QTimer(this);
  pollTimer_->setObjectName("PollTimer");
  pollTimer_->setInterval(static_cast<int>(kCheckScanPollInterval.count()));
  connect(pollTimer_, &QTimer::timeout, this, &TfrmMICRScan::PollTimer);

  CenterOnScreen(this);
  // Runs once the modal window is showing.
  QMetaObject::invokeMethod(this, &TfrmMICRScan::ScanCheck, Qt::QueuedConnection);
}

void TfrmMICRScan::ShowStatus(const std::string& text) {
  lblStatus_->setText(ToQString(text));
  // Lets the new text paint before the device call that follows. A Cancel click handled here only
  // sets the flag, so it cannot close the window in the middle of ScanCheck.
  QCoreApplication::processEvents();
}

void TfrmMICRScan::reject() { Button3Click(); }

// Refuses close requests from the window system, so the window cannot vanish while a scan is
// running.
void TfrmMICRScan::closeEvent(QCloseEvent* event) { event->ignore(); }

void TfrmMICRScan::Button3Click() { cancelled_ = true; }

void TfrmMICRScan::ScanCheck() {
  ShowStatus("Initializing Check Imager...");
  if (!scan_.Begin()) {
    // With no scanner the window still ends as accepted, with a warning and an empty MICR line.
    Finish();
    return;
  }
  ShowStatus("Insert Check into scanner");
  // Polling directly picks up a Cancel made during initialization without waiting for the first
  // tick.
  PollTimer();
}

void TfrmMICRScan::PollTimer() {
  // Restarted only when the scan goes on, so the interval counts from the end of a poll and no
  // tick arrives while Finish shows its message.
  pollTimer_->stop();
  if (cancelled_) {
    scan_.Abandon();
    QDialog::done(QDialog::Rejected);
    return;
  }
  if (scan_.Poll()) {
    Finish();
    return;
  }
  pollTimer_->start();
}

void TfrmMICRScan::Finish() {
  if (scan_.Micr().empty()) ShowWarning(scan_.ErrorText(), "MICR Scan");
  QDialog::done(QDialog::Accepted);
}

bool ScanCheckMICR(std::string& micr, const std::string& amount, std::chrono::milliseconds limit) {
  // OpenCheckImager returns true whatever the scanner answers, so opening is tried once per
  // process and not repeated after a failure.
  if (!CheckImagerOpened()) CheckImagerOpened() = OpenCheckImager();
  TfrmMICRScan window(amount, QApplication::activeWindow(), limit);
  if (window.exec() != QDialog::Accepted) return false;
  micr = window.Micr();
  return true;
}

bool OpenCheckImager() {
  TCheckImagerDevice imager;
  if (CheckImagerConfigured(imager)) {
    TWaitCursor hourglass;
    QCoreApplication::processEvents();
    (void)imager.CheckImager_Open(ApplicationWindow());
  }
  return true;
}

void CloseCheckImager() {
  try {
    TCheckImagerDevice imager;
    if (CheckImagerConfigured(imager)) (void)imager.CheckImager_Close();
  } catch (...) {
  }
}

bool& CheckImagerOpened() {
  static bool opened = false;
  return opened;
}

}  // namespace quorlen
