/*
 * Asks the operator to accept or refuse offline processing in a small modal dialog.
 * ShowOfflineDialog sets the box from the caller's flag, runs the dialog and copies the box back
 * only after OK. Each change of the box goes through chkOfflineClick, which keeps the OK button's
 * caption in step with it.
 */
#include "server/shell/forms/Foffline.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/forms/center_on_screen.h"
#include "common/forms/form_controls.h"

namespace quorlen {

namespace {

constexpr const char* kPurpose =
    "Offline Processing is used to process transactions without connecting to the processor for each transaction.  "
    "When Offline Processing is enabled, the Quorlen Server will approve all transactions and save them to be "
    "processed at a later time.";
constexpr const char* kCaution =
    "Transactions processed in offline mode are not approved by your processor and may be declined when they are "
    "actually processed at a later time.  Please refer to your Quorlen manual for complete instructions on using "
    "Offline mode.";

constexpr int kWidth = 334;
constexpr int kHeight = 270;

// Word wrap makes the label's height depend on its width, which the constructor's
// totalHeightForWidth call relies on.
QLabel* Wrapped(const char* text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

TfrmOffline::TfrmOffline(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(kFormCaption);
  auto* layout = new QVBoxLayout(this);
  auto* group = Named(new QGroupBox("Offline Processing", this), "GroupBox1");
  auto* inside = new QVBoxLayout(group);
  inside->addWidget(Wrapped(kPurpose, group));
  auto* caution = Named(new QLabel("CAUTION!", group), "lblCaution");
  MakeBold(caution);
  inside->addWidget(caution);
  inside->addWidget(Wrapped(kCaution, group));
  chkOffline_ = Named(new QCheckBox("Enable Offline Processing", group), "chkOffline");
  inside->addWidget(chkOffline_);
  layout->addWidget(group);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  btnOK_ = Named(new QPushButton("&OK", this), "btnOK");
  auto* btnCancel = Named(new QPushButton("Cancel", this), "btnCancel");
  btnOK_->setDefault(true);
  buttons->addWidget(btnOK_);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(chkOffline_, &QCheckBox::toggled, this, &TfrmOffline::chkOfflineClick);
  // 334 by 270, taller when this system's font needs it for the whole texts.
  setFixedSize(kWidth, std::max(kHeight, layout->totalHeightForWidth(kWidth)));
  CenterOnScreen(this);
}

bool TfrmOffline::Checked() const { return chkOffline_->isChecked(); }

void TfrmOffline::SetChecked(bool checked) {
  chkOffline_->setChecked(checked);
  // Called directly because setChecked emits toggled only on a change: clearing a clear box would
  // not reach the handler. A second run after a real change sets the same caption.
  chkOfflineClick();
}

void TfrmOffline::chkOfflineClick() { btnOK_->setText(chkOffline_->isChecked() ? "&I AGREE" : "&OK"); }

bool ShowOfflineDialog(bool& offline) {
  TfrmOffline form(QApplication::activeWindow());
  form.SetChecked(offline);
  // Returning before the assignment is what leaves the caller's flag untouched on Cancel.
  if (form.exec() != QDialog::Accepted) return false;
  offline = form.Checked();
  return true;
}

}  // namespace quorlen
