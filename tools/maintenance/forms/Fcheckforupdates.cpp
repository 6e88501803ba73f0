#include "tools/maintenance/forms/Fcheckforupdates.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>

#include "common/forms/center_on_screen.h"
#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "platform/prompt.h"
#include "tools/maintenance/forms/Fupdatechooser.h"

namespace quorlen {

namespace {

// How long the first drawing waits for the desktop to show the window.
constexpr qint64 kExposeWaitMs = 2000;

QLabel* CentredLabel(const char* text, QWidget* parent, const char* name) {
  auto* label = Named(new QLabel(text, parent), name);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

TfrmCheckForUpdates::TfrmCheckForUpdates(TOpenAction open, std::string programFolder)
    : check_(*this, Callback_, std::move(open), std::move(programFolder)) {
  setWindowTitle("Quorlen - Updates");
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(309, 105);

  lblCaption_ = CentredLabel("Checking for Quorlen Updates...", this, "lblCaption");
  lblStatus_ = CentredLabel("", this, "lblStatus");
  ProgressBar_ = Named(new QProgressBar(this), "ProgressBar");
  ProgressBar_->setRange(0, 100);
  ProgressBar_->setValue(0);
  ProgressBar_->setTextVisible(false);
  btnCancel_ = Named(new QPushButton("&Cancel", this), "btnCancel");
  connect(btnCancel_, &QPushButton::clicked, this, &TfrmCheckForUpdates::btnCancelClick);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] {
    if (btnCancel_->isVisible()) btnCancel_->click();
  });
  for (QWidget* hidden : {static_cast<QWidget*>(lblStatus_), static_cast<QWidget*>(ProgressBar_),
                          static_cast<QWidget*>(btnCancel_)}) {
    hidden->hide();
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(4);
  layout->addWidget(lblCaption_);
  layout->addWidget(lblStatus_);
  layout->addWidget(ProgressBar_);
  layout->addStretch();
  layout->addWidget(btnCancel_, 0, Qt::AlignHCenter);

  Callback_.Pump = [] { QApplication::processEvents(); };
  CenterOnScreen(this);
}

// The run starts once the window shows and the message loop turns.
void TfrmCheckForUpdates::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started_) return;
  started_ = true;
  QTimer::singleShot(0, this, &TfrmCheckForUpdates::CheckForUpdates);
}

void TfrmCheckForUpdates::CheckForUpdates() {
  // Drawn before any message of the run, which would otherwise stand over an
  // empty frame.
  Pump();
  try {
    check_.CheckForUpdates();
  } catch (const std::exception& error) {
    // The run stops here; the window stays until the user closes it.
    ShowError(error.what(), kUpdateTitle);
    return;
  }
  End();
}

void TfrmCheckForUpdates::End() {
  ended_ = true;
  close();
}

// Closing the window during the download ends it as a confirmed Cancel does.
void TfrmCheckForUpdates::closeEvent(QCloseEvent* event) {
  Callback_.Cancelled = true;
  event->accept();
}

void TfrmCheckForUpdates::btnCancelClick() {
  if (AskYesNo("Cancel the file download?", kUpdateTitle)) Callback_.Cancelled = true;
}

void TfrmCheckForUpdates::Pump() {
  QApplication::processEvents();
  // The check that follows blocks the thread: a window the desktop has not
  // mapped yet would stay an empty frame behind its message, so wait (a
  // bounded while) until it is shown, then draw it at once.
  QElapsedTimer waited;
  waited.start();
  while (isVisible() && windowHandle() != nullptr && !windowHandle()->isExposed() && waited.elapsed() < kExposeWaitMs)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  if (isVisible()) repaint();
}

bool TfrmCheckForUpdates::SelectUpdate(const DefinitionFile& definitions, std::string& fileName) {
  return TfrmMain::SelectUpdate(definitions, fileName);
}

void TfrmCheckForUpdates::ShowDownloading() {
  lblCaption_->setText("Downloading Quorlen Update...");
  btnCancel_->show();
  ProgressBar_->show();
  lblStatus_->show();
  Callback_.ProgressControl = [this](int position) { ProgressBar_->setValue(position); };
  Callback_.StatusControl = [this](const std::string& text) { lblStatus_->setText(ToQString(text)); };
  Pump();
}

}  // namespace quorlen
