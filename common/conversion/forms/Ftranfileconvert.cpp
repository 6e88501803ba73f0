#include "common/conversion/forms/Ftranfileconvert.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "common/forms/center_on_screen.h"
#include "common/forms/qt_text.h"
#include "common/forms/still_work_wait.h"

namespace quorlen {

namespace {

// The window is brought up to date at most this often: a run calls for its
// messages after every line.
constexpr std::chrono::milliseconds kRepaintInterval{150};

QLabel* AddLabel(QVBoxLayout* layout, const char* text) {
  auto* label = new QLabel(QString::fromLatin1(text));
  layout->addWidget(label);
  return label;
}

QProgressBar* AddBar(QVBoxLayout* layout) {
  auto* bar = new QProgressBar();
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setMinimumWidth(360);
  bar->setTextVisible(false);
  layout->addWidget(bar);
  return bar;
}

bool IsHeadless() {
  const QString platform = QGuiApplication::platformName();
  return platform == "offscreen" || platform == "minimal";
}

}  // namespace

TfrmTranFileConvert::TfrmTranFileConvert(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      headless_(IsHeadless()) {
  setWindowTitle(kCaption);
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  auto* group = new QGroupBox(kCaption);
  outer->addWidget(group);
  auto* layout = new QVBoxLayout(group);
  lblWait_ = AddLabel(layout, "");
  lblWait_->setWordWrap(true);
  lblWait_->hide();
  AddLabel(layout,
           "The transaction files are being converted for version 6.0.  All files will be backed up before being "
           "converted.")
      ->setWordWrap(true);
  AddLabel(layout, "Please wait while the conversion process completes.  ");
  auto* processCaption = AddLabel(layout, "File Conversion Process");
  progressFileList_ = AddBar(layout);
  processCaption->hide();
  progressFileList_->hide();
  AddLabel(layout, "Transaction file:");
  lblFile_ = AddLabel(layout, "");
  progressFile_ = AddBar(layout);
  AddLabel(layout, "Finalize transaction file conversion");
  progressQVID_ = AddBar(layout);
  AddLabel(layout, "Encrypt backed up transaction files:");
  lblEncrypt_ = AddLabel(layout, "");
  progressFileEncrypt_ = AddBar(layout);
  CenterOnScreen(this);
  convert_ = std::make_unique<TTranFileConvert>(this);
}

TfrmTranFileConvert::~TfrmTranFileConvert() = default;

QProgressBar* TfrmTranFileConvert::Bar(TConversionBar bar) const {
  switch (bar) {
    case TConversionBar::ProgressFileList: return progressFileList_;
    case TConversionBar::ProgressFile: return progressFile_;
    case TConversionBar::ProgressQVID: return progressQVID_;
    case TConversionBar::ProgressFileEncrypt: break;
  }
  return progressFileEncrypt_;
}

// A bar repaints itself when its value changes; between the window's updates
// the value only moves without a repaint.
void TfrmTranFileConvert::SetPosition(TConversionBar bar, int position) {
  QProgressBar* target = Bar(bar);
  target->setUpdatesEnabled(false);
  target->setValue(position);
  target->setUpdatesEnabled(true);
}

// A bar of no steps stays empty; Qt would show a busy bar for it.
void TfrmTranFileConvert::SetMaximum(TConversionBar bar, int maximum) {
  Bar(bar)->setMaximum(std::max(maximum, 1));
  if (bar == TConversionBar::ProgressQVID && maximum > 0) {
    Say("Finalize transaction file conversion: renumbering " + std::to_string(maximum) + " rows");
  }
}

void TfrmTranFileConvert::SetText(TConversionLabel label, const std::string& text) {
  (label == TConversionLabel::lblFile ? lblFile_ : lblEncrypt_)->setText(ToQString(text));
  if (text.empty()) return;
  Say(label == TConversionLabel::lblFile ? "Transaction file: " + text
                                         : "Encrypt backed up transaction files: " + text);
}

void TfrmTranFileConvert::SetBusy(bool busy) {
  if (busy) {
    if (busy_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (busy_ > 0 && --busy_ == 0) {
    QApplication::restoreOverrideCursor();
  }
}

void TfrmTranFileConvert::ProcessMessages() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastMessages_ < kRepaintInterval) return;
  lastMessages_ = now;
  QCoreApplication::processEvents();
}

void TfrmTranFileConvert::Say(const std::string& line) const {
  if (headless_) {
    std::fprintf(stderr, "%s: %s\n", FromQString(QCoreApplication::applicationName()).c_str(), line.c_str());
  }
}

bool TfrmTranFileConvert::RunModal() {
  exec();
  return succeeded_;
}

// The run starts once, after the window has been shown and painted.
void TfrmTranFileConvert::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (started_) return;
  started_ = true;
  QTimer::singleShot(0, this, [this] {
    // The form stands at once; its run waits while the server answers the
    // request in hand (a stop meanwhile closes it unrun).
    const TStillWorkWait wait{waitFor_, {}, [this](const std::string& why) {
                                lblWait_->setText(ToQString(why));
                                lblWait_->setVisible(!why.empty());
                                adjustSize();
                                if (!why.empty()) Say(why);
                              }};
    RunWhenWorkStill(*this, wait, [this] { ConvertAllFiles(); });
  });
}

void TfrmTranFileConvert::ConvertAllFiles() {
  running_ = true;
  succeeded_ = convert_->ConvertAllFiles();
  running_ = false;
  while (busy_ > 0) SetBusy(false);
  accept();
}

// No border icons and no Esc while the run goes on: a run stopped half way
// would leave its work to the next run.
void TfrmTranFileConvert::closeEvent(QCloseEvent* event) {
  if (running_ || !started_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TfrmTranFileConvert::reject() {
  if (running_) return;
  QDialog::reject();
}

TConversionOutcome ConvertTranFiles(TConversionSummary* summary, std::function<std::string()> waitFor) {
  TfrmTranFileConvert form;
  form.SetWaitFor(std::move(waitFor));
  form.Convert().FillFileLists();
  bool succeeded = true;
  if (form.Convert().FileCount() > 0) succeeded = form.RunModal();
  if (summary != nullptr) {
    *summary = {form.Convert().FileCount(), form.Convert().FilesImported, form.Convert().RecordsImported};
  }
  return succeeded ? TConversionOutcome::Converted : TConversionOutcome::ErrorsLogged;
}

}  // namespace quorlen
