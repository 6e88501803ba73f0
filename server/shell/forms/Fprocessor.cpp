/*
 * Lets the operator pick a credit-card and a gift-card processor from two groups of radio buttons
 * and carries the picks into the merchant settings. The constructor builds the controls, loads
 * settings_ and checks the matching buttons; ChangeProcessor then keeps the gift group in line
 * with the credit choice. OK copies the buttons into settings_ and, unless the dialog only
 * collects, saves them before it closes. SetCollectOnly therefore has to be called before exec.
 */
#include "server/shell/forms/Fprocessor.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/forms/center_on_screen.h"
#include "common/forms/form_controls.h"
#include "common/settings/vskkdr_ini.h"
#include "server/shell/form_errors.h"

namespace quorlen {

namespace {

constexpr const char* kNote =
    "NOTE:  Merchant accounts with these processors must be acquired directly from the maker of Quorlen "
    "before a processor is selected here.";

// The client area the dialog was laid out for; a larger font makes it grow.
constexpr QSize kDesignedSize(310, 218);

// The group's layout must already exist, so the group comes from Group first. Having the group box
// as common parent also makes its radio buttons exclusive among themselves, independent of the
// other group.
QRadioButton* Radio(const char* name, const char* caption, QGroupBox* group) {
  auto* button = Named(new QRadioButton(caption, group), name);
  group->layout()->addWidget(button);
  return button;
}

QGroupBox* Group(const char* name, const char* caption, QWidget* parent) {
  auto* group = Named(new QGroupBox(caption, parent), name);
  new QVBoxLayout(group);
  group->layout()->setAlignment(Qt::AlignTop);
  return group;
}

}  // namespace

TfrmProcessor::TfrmProcessor(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(kFormCaption);
  auto* layout = new QVBoxLayout(this);
  auto* note = Named(new QLabel(kNote, this), "Label1");
  MakeBold(note);
  note->setWordWrap(true);
  layout->addWidget(note);

  auto* groups = new QHBoxLayout();
  QGroupBox* creditCard = Group("GroupBox1", "Credit Card Processor", this);
  rbCCTWL_ = Radio("rbCCTWL", "ORV/Tarnwell", creditCard);
  rbCCConcord_ = Radio("rbCCConcord", "ORV/Concord EFS", creditCard);
  QGroupBox* giftCard = Group("GroupBox2", "Gift Card Processor", this);
  rbGCConcord_ = Radio("rbGCConcord", "ORV/Concord EFS", giftCard);
  rbGCFennick_ = Radio("rbGCFennick", "Fennick", giftCard);
  // Gift cards through EFSNet are not offered.
  rbGCConcord_->setVisible(false);
  groups->addWidget(creditCard);
  groups->addWidget(giftCard);
  layout->addLayout(groups, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* ok = Named(new QPushButton("&OK", this), "Button1");
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton("&Cancel", this), "Button2");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  // The clicked signal comes from the operator and not from setChecked, so ChangeProcessor can
  // check a button itself without being called again.
  for (QRadioButton* button : {rbCCTWL_, rbCCConcord_, rbGCConcord_, rbGCFennick_}) {
    connect(button, &QRadioButton::clicked, this, &TfrmProcessor::ChangeProcessor);
  }
  connect(ok, &QPushButton::clicked, this, &TfrmProcessor::Button1Click);
  connect(cancel, &QPushButton::clicked, this, &TfrmProcessor::Button2Click);

  // The width is settled first because the wrapped note needs more height in a narrower dialog. A
  // layout hint 280 wide gives a width of 310, and the height is then worked out for 310, not for
  // 280.
  const int width = std::max(kDesignedSize.width(), layout->sizeHint().width());
  const int height = std::max(kDesignedSize.height(), layout->hasHeightForWidth()
                                                          ? layout->totalHeightForWidth(width)
                                                          : layout->sizeHint().height());
  setFixedSize(width, height);

  // FormCreate.
  settings_ = std::make_unique<TVSKKDRini>();
  (settings_->CreditCardProcessor == 1 ? rbCCConcord_ : rbCCTWL_)->setChecked(true);
  // isHidden reports the explicit hiding above; isVisible would be false for every button here, as
  // the dialog is not on screen yet. While the EFSNet gift button is hidden, a stored 1 checks
  // Fennick.
  const bool giftByEFSNet = settings_->GiftCardProcessor == 1 && !rbGCConcord_->isHidden();
  (giftByEFSNet ? rbGCConcord_ : rbGCFennick_)->setChecked(true);
  ChangeProcessor();
}

// Defined here because the header only declares TVSKKDRini, and the unique_ptr needs the whole
// type to delete it.
TfrmProcessor::~TfrmProcessor() = default;

void TfrmProcessor::ChangeProcessor() {
  changed_ = true;
  if (rbCCTWL_->isChecked()) {
    // Checking Fennick unchecks the EFSNet gift button, so the button disabled next can't be left
    // as the chosen one.
    rbGCFennick_->setChecked(true);
    rbGCConcord_->setEnabled(false);
  } else if (rbCCConcord_->isChecked()) {
    rbGCConcord_->setEnabled(true);
  }
}

void TfrmProcessor::Button1Click() {
  if (changed_) {
    // Credit and Gift read settings_ and not the buttons, so the copy is made in collect mode too.
    // Concord with Fennick, for example, gives 1 and 0.
    if (rbCCConcord_->isChecked()) {
      settings_->CreditCardProcessor = 1;
    } else if (rbCCTWL_->isChecked()) {
      settings_->CreditCardProcessor = 0;
    }
    if (rbGCConcord_->isChecked()) {
      settings_->GiftCardProcessor = 1;
    } else if (rbGCFennick_->isChecked()) {
      settings_->GiftCardProcessor = 0;
    }
    // A choice that could not be stored keeps the dialog open: reporting it as
    // saved would restart the programs for nothing.
    if (!collectOnly_ && !Guarded([this] { settings_->Save(); })) return;
  }
  accept();
}

void TfrmProcessor::Button2Click() {
  changed_ = false;
  reject();
}

int TfrmProcessor::Credit() const { return settings_->CreditCardProcessor; }

int TfrmProcessor::Gift() const { return settings_->GiftCardProcessor; }

bool ShowProcessorDialog() {
  const auto form = std::make_unique<TfrmProcessor>(QApplication::activeWindow());
  CenterOnScreen(form.get());
  return form->exec() == QDialog::Accepted && form->Changed();
}

bool ShowProcessorDialog(int& credit, int& gift) {
  const auto form = std::make_unique<TfrmProcessor>(QApplication::activeWindow());
  form->SetCollectOnly();
  CenterOnScreen(form.get());
  if (form->exec() != QDialog::Accepted || !form->Changed()) return false;
  credit = form->Credit();
  gift = form->Gift();
  return true;
}

}  // namespace quorlen
