/*
 * Shows the modal dialog that edits one merchant entry: ids, market type and transaction folder.
 * EditTWLMerchant drives it: Fill puts the values into the widgets, exec runs the dialog, and Read
 * takes them back if it was accepted. Acceptance goes through btnOKClick, which leaves the dialog
 * open until CheckMerchantEntry finds no problem. The widgets are the sole store of the values in
 * between. The folder field has a locked state, shared by the IP Only box and the default entry.
 */
#include "server/shell/Ftwlmultiplemerchants.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <optional>

#include "common/forms/browse_for_folder.h"
#include "common/forms/center_on_screen.h"
#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "server/shell/Fmonitorsetup_pages.h"
#include "server/shell/Fsetup_file_dialog.h"
#include "server/shell/form_errors.h"
#include "server/shell/setup_account_lists.h"
#include "server/shell/twl_merchant_entry.h"

namespace quorlen {

namespace {

constexpr const char* kExplanation =
    "The following Merchant ID/Bank ID will be used for all transaction request files processed from the "
    "selected Transaction Folder.";

}  // namespace

TfrmTWLMultipleMerchant::TfrmTWLMultipleMerchant(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(kFormCaption);
  auto* layout = new QVBoxLayout(this);
  auto* explanation = new QLabel(kExplanation, this);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);

  auto* fields = new QFormLayout();
  txtMerchantID_ = Named(new QLineEdit(this), "txtMerchantID");
  fields->addRow("Merchant ID", txtMerchantID_);
  cmbBankID_ = Named(new QComboBox(this), "cmbBankID");
  // Editable with a read-only line: the text can show a bank id that is not in the list, which a
  // plain drop-down cannot, yet the user cannot type one.
  cmbBankID_->setEditable(true);
  cmbBankID_->lineEdit()->setReadOnly(true);
  cmbBankID_->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string& id : BankIDItems()) cmbBankID_->addItem(ToQString(id));
  // Arrow, deleting and typing keys are handled in eventFilter before the box sees them.
  cmbBankID_->installEventFilter(this);
  fields->addRow("Bank ID", cmbBankID_);
  cmbMarketType_ = Named(new QComboBox(this), "cmbMarketType");
  for (const std::string& item : MarketTypeItems()) cmbMarketType_->addItem(ToQString(item));
  fields->addRow("Market Type", cmbMarketType_);
  txtTransactionFolder_ = Named(new QLineEdit(this), "txtTransactionFolder");
  txtTransactionFolder_->setMinimumWidth(fontMetrics().horizontalAdvance(QString(36, QChar('0'))));
  btnBrowse_ = Named(new QToolButton(this), "btnBrowse");
  btnBrowse_->setText("...");
  // A speed button: clicked, never focused.
  btnBrowse_->setFocusPolicy(Qt::NoFocus);
  auto* folderLine = new QHBoxLayout();
  folderLine->addWidget(txtTransactionFolder_, 1);
  folderLine->addWidget(btnBrowse_);
  fields->addRow("Transaction Folder", folderLine);
  chkIPOnly_ = Named(new QCheckBox("IP Only - No folder required", this), "chkIPOnly");
  fields->addRow(QString(), chkIPOnly_);
  layout->addLayout(fields);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  btnOK_ = Named(new QPushButton("&OK", this), "btnOK");
  btnLoad_ = Named(new QPushButton("Load Setup File...", this), "btnLoad");
  btnCancel_ = Named(new QPushButton("&Cancel", this), "btnCancel");
  for (QPushButton* button : {btnOK_, btnLoad_, btnCancel_}) buttons->addWidget(button);
  btnOK_->setDefault(true);
  layout->addLayout(buttons);
  // Keeps the dialog at the size its layout asks for, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The browse button is left out because it never takes the focus.
  QWidget* order[] = {txtMerchantID_, cmbBankID_, cmbMarketType_, txtTransactionFolder_,
                      chkIPOnly_,     btnOK_,     btnLoad_,       btnCancel_};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  connect(btnOK_, &QPushButton::clicked, this, &TfrmTWLMultipleMerchant::btnOKClick);
  connect(btnCancel_, &QPushButton::clicked, this, &TfrmTWLMultipleMerchant::btnCancelClick);
  connect(btnLoad_, &QPushButton::clicked, this, &TfrmTWLMultipleMerchant::btnLoadClick);
  connect(btnBrowse_, &QToolButton::clicked, this, &TfrmTWLMultipleMerchant::btnBrowseClick);
  // The signal is clicked, which setChecked does not emit; SetIPOnly therefore calls the handler
  // itself.
  connect(chkIPOnly_, &QCheckBox::clicked, this, &TfrmTWLMultipleMerchant::chkIPOnlyClick);

  // FormCreate: the first bank id, and Retail.
  cmbBankID_->setCurrentIndex(0);
  cmbMarketType_->setCurrentIndex(0);
}

// Expects a freshly built form: it locks the folder or disables the load button where needed but
// never undoes either.
void TfrmTWLMultipleMerchant::Fill(const std::string& merchantId, const std::string& bankId,
                                   const std::string& folder, const std::string& marketType) {
  txtMerchantID_->setText(ToQString(merchantId));
  // An empty bank id leaves the first listed one selected, as the constructor set it.
  if (!bankId.empty()) SetBankID(bankId);
  txtTransactionFolder_->setText(ToQString(folder));
  cmbMarketType_->setCurrentIndex(MarketTypeIndex(marketType));
  // The folder text tells the kinds of entry apart. "<IP Only>" ticks the box and locks the
  // folder, "<Default>" locks the folder with the box unticked, and a real folder stays editable.
  // A new entry, with an empty merchant id, keeps the load button.
  if (folder == TAccountListSetup::kIPOnlyFolder) {
    SetIPOnly(true);
  } else if (folder == TAccountListSetup::kDefaultFolder) {
    LockFolder(true);
  } else if (!merchantId.empty()) {
    // An entry already set up keeps the ids it was set up with.
    btnLoad_->setEnabled(false);
  }
}

// Does no checking of its own, so it is meant for an accepted dialog, where btnOKClick has already
// put the checked folder back into its field.
void TfrmTWLMultipleMerchant::Read(std::string& merchantId, std::string& bankId, std::string& folder,
                                   std::string& marketType) const {
  merchantId = FromQString(txtMerchantID_->text());
  bankId = FromQString(cmbBankID_->currentText());
  folder = FromQString(txtTransactionFolder_->text());
  marketType = MarketTypeOfIndex(cmbMarketType_->currentIndex());
}

// For "095000" findText gives 1 and that item is selected. For an id not listed it gives -1;
// selecting -1 clears the text, so the id has to be written after that call, not before.
void TfrmTWLMultipleMerchant::SetBankID(const std::string& bankId) {
  const int listed = cmbBankID_->findText(ToQString(bankId));
  cmbBankID_->setCurrentIndex(listed);
  if (listed < 0) cmbBankID_->setEditText(ToQString(bankId));
}

void TfrmTWLMultipleMerchant::LockFolder(bool locked) {
  ShowReadOnly(txtTransactionFolder_, locked);
  btnBrowse_->setEnabled(!locked);
}

void TfrmTWLMultipleMerchant::SetIPOnly(bool ipOnly) {
  chkIPOnly_->setChecked(ipOnly);
  chkIPOnlyClick();
}

// Replaces the folder text both ways: ticking writes the marker, unticking leaves the field empty
// and editable, and a path entered earlier is not brought back.
void TfrmTWLMultipleMerchant::chkIPOnlyClick() {
  const bool ipOnly = chkIPOnly_->isChecked();
  txtTransactionFolder_->setText(ipOnly ? TAccountListSetup::kIPOnlyFolder : "");
  LockFolder(ipOnly);
}

void TfrmTWLMultipleMerchant::btnBrowseClick() {
  std::string folder = FromQString(txtTransactionFolder_->text());
  if (BrowseForFolder(folder)) txtTransactionFolder_->setText(ToQString(folder));
}

void TfrmTWLMultipleMerchant::btnOKClick() {
  // A local copy, since the check may rewrite the folder; after a refusal the field still shows
  // what the user entered.
  std::string folder = FromQString(txtTransactionFolder_->text());
  const TMerchantEntryProblem problem =
      CheckMerchantEntry(FromQString(txtMerchantID_->text()), FromQString(cmbBankID_->currentText()), folder,
                         chkIPOnly_->isChecked(), cmbMarketType_->currentIndex());
  // Only a folder problem moves the focus; the other refusals just leave the dialog open.
  if (problem == TMerchantEntryProblem::Folder) txtTransactionFolder_->setFocus();
  if (problem != TMerchantEntryProblem::None) return;
  // Must come before the dialog is read, as Read takes the folder from this field.
  txtTransactionFolder_->setText(ToQString(folder));
  accept();
}

void TfrmTWLMultipleMerchant::btnCancelClick() { reject(); }

// Fills in the two ids and leaves folder and market type alone. A file for another processor
// yields no values after its own warning, and a reading error is shown by Guarded; in both cases
// the fields keep their contents.
void TfrmTWLMultipleMerchant::btnLoadClick() {
  std::string path;
  if (!ChooseSetupFile(path)) return;
  Guarded([&] {
    if (const std::optional<MerchantConfigValues> values = ReadTarnwellSetupFile(path)) {
      txtMerchantID_->setText(ToQString(values->ID1));
      SetBankID(values->ID2);
    }
  });
}

// Returning true swallows the key, false lets the box handle it. Stepping and blocking are done
// here because the line edit is read-only but the box would still react to keys.
bool TfrmTWLMultipleMerchant::eventFilter(QObject* watched, QEvent* event) {
  if (watched != cmbBankID_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* key = static_cast<const QKeyEvent*>(event);
  int step = 0;
  switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
      step = -1;
      break;
    case Qt::Key_Down:
    case Qt::Key_Right:
      // Alt+Down opens the list, as in every drop-down.
      if (key->modifiers() & Qt::AltModifier) return false;
      step = 1;
      break;
    // Swallowed so that they cannot alter the bank id.
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      return true;
    default:
      // Keys that type nothing (Tab, Enter, Escape) keep their meaning.
      return !key->text().isEmpty() && key->text().front().isPrint();
  }
  const int current = cmbBankID_->currentIndex();
  // From an unlisted id (-1) any arrow goes to the first item. Otherwise the step stops at the
  // ends: with three items, Down on index 2 gives 3, clamped back to 2. The clamp needs at least
  // one item in the list.
  const int next = current < 0 ? 0 : std::clamp(current + step, 0, cmbBankID_->count() - 1);
  cmbBankID_->setCurrentIndex(next);
  return true;
}

// The arguments are both input and output and change only on OK; after Cancel they still hold the
// caller's values.
bool EditTWLMerchant(std::string& merchantId, std::string& bankId, std::string& folder, std::string& marketType) {
  const auto form = std::make_unique<TfrmTWLMultipleMerchant>(QApplication::activeWindow());
  form->Fill(merchantId, bankId, folder, marketType);
  CenterOnScreen(form.get());
  if (form->exec() != QDialog::Accepted) return false;
  form->Read(merchantId, bankId, folder, marketType);
  return true;
}

}  // namespace quorlen
