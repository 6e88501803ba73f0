/*
 * Edits one merchant entry: merchant ID, bank ID, market type and the transaction folder it
 * applies to. Fill puts the stored values into the controls and Read takes them out again, while
 * folder_ looks after the folder box, its browse button and the IP-only box. OK closes the dialog
 * only when CheckMerchantEntry finds no problem, and Load can fill the two ids from a setup file.
 * The bank ID box is led by eventFilter, which allows stepping through the list but no typing.
 */
#include "server/shell/forms/Ftwlmultiplemerchants.h"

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
#include <optional>

#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "server/shell/form_errors.h"
#include "server/shell/forms/Fsetup_file_dialog.h"
#include "server/setup/twl_merchant_entry.h"

namespace quorlen {

namespace {

constexpr const char* kTwlMerchantsExplanation =
    "The following Merchant ID/Bank ID will be used for all transaction request files processed from the "
    "selected Transaction Folder.";

}  // namespace

TfrmTWLMultipleMerchant::TfrmTWLMultipleMerchant(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      folder_(this) {
  setWindowTitle(kFormCaption);
  auto* layout = new QVBoxLayout(this);
  auto* explanation = new QLabel(kTwlMerchantsExplanation, this);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);

  auto* fields = new QFormLayout();
  txtMerchantID_ = Named(new QLineEdit(this), "txtMerchantID");
  fields->addRow("Merchant ID", txtMerchantID_);
  cmbBankID_ = Named(new QComboBox(this), "cmbBankID");
  // An editable box can show an id that is not in its list, which SetBankID needs. Its line edit
  // is read-only so that the operator still can't type one.
  cmbBankID_->setEditable(true);
  cmbBankID_->lineEdit()->setReadOnly(true);
  cmbBankID_->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string& id : BankIDItems()) cmbBankID_->addItem(ToQString(id));
  cmbBankID_->installEventFilter(this);
  fields->addRow("Bank ID", cmbBankID_);
  cmbMarketType_ = Named(new QComboBox(this), "cmbMarketType");
  for (const std::string& item : MarketTypeItems()) cmbMarketType_->addItem(ToQString(item));
  fields->addRow("Market Type", cmbMarketType_);
  folder_.Box()->setMinimumWidth(fontMetrics().horizontalAdvance(QString(36, QChar('0'))));
  QHBoxLayout* folderLine = folder_.Line();
  folderLine->setStretch(0, 1);
  fields->addRow("Transaction Folder", folderLine);
  fields->addRow(QString(), folder_.IPOnlyBox());
  layout->addLayout(fields);
  buttons_ = AddEntryButtons(this, layout);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  QWidget* order[] = {txtMerchantID_,      cmbBankID_,  cmbMarketType_, folder_.Box(),
                      folder_.IPOnlyBox(), buttons_.ok, buttons_.load,  buttons_.cancel};
  // Each call links one pair of neighbours, so the eight controls take seven calls, and a control
  // added to the array joins the chain at its place.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  connect(buttons_.ok, &QPushButton::clicked, this, &TfrmTWLMultipleMerchant::btnOKClick);
  connect(buttons_.cancel, &QPushButton::clicked, this, &TfrmTWLMultipleMerchant::btnCancelClick);
  connect(buttons_.load, &QPushButton::clicked, this, &TfrmTWLMultipleMerchant::btnLoadClick);
  connect(folder_.BrowseButton(), &QToolButton::clicked, this, &TfrmTWLMultipleMerchant::btnBrowseClick);
  connect(folder_.IPOnlyBox(), &QCheckBox::clicked, this, &TfrmTWLMultipleMerchant::chkIPOnlyClick);

  // FormCreate: the first bank id, and Retail.
  cmbBankID_->setCurrentIndex(0);
  cmbMarketType_->setCurrentIndex(0);
}

// An empty bank ID leaves the constructor's first entry selected. Open stands on the left of the
// && because the folder must reach folder_ even when the merchant ID is empty; with the operands
// swapped, such an entry would skip it.
void TfrmTWLMultipleMerchant::Fill(const std::string& merchantId, const std::string& bankId,
                                   const std::string& folder, const std::string& marketType) {
  txtMerchantID_->setText(ToQString(merchantId));
  if (!bankId.empty()) SetBankID(bankId);
  cmbMarketType_->setCurrentIndex(MarketTypeIndex(marketType));
  // An entry already set up keeps the ids it was set up with.
  if (folder_.Open(folder) == TEntryFolder::TKind::Other && !merchantId.empty()) buttons_.load->setEnabled(false);
}

void TfrmTWLMultipleMerchant::Read(std::string& merchantId, std::string& bankId, std::string& folder,
                                   std::string& marketType) const {
  merchantId = FromQString(txtMerchantID_->text());
  // The text is read rather than the list index, so an unlisted id comes back as it was shown.
  bankId = FromQString(cmbBankID_->currentText());
  folder = folder_.Text();
  marketType = MarketTypeOfIndex(cmbMarketType_->currentIndex());
}

void TfrmTWLMultipleMerchant::SetBankID(const std::string& bankId) {
  const int listed = cmbBankID_->findText(ToQString(bankId));
  // An id that is not listed gives -1, which deselects and empties the box. The text has to be set
  // after that, or the index change would wipe it out.
  cmbBankID_->setCurrentIndex(listed);
  if (listed < 0) cmbBankID_->setEditText(ToQString(bankId));
}

void TfrmTWLMultipleMerchant::SetIPOnly(bool ipOnly) { folder_.SetIPOnly(ipOnly); }

void TfrmTWLMultipleMerchant::chkIPOnlyClick() { folder_.IPOnlyClicked(); }

void TfrmTWLMultipleMerchant::btnBrowseClick() { folder_.Browse(); }

void TfrmTWLMultipleMerchant::btnOKClick() {
  // The check works on a local copy of the folder, written back to the box only once the entry
  // passes, so a refused entry keeps what the operator entered.
  std::string folder = folder_.Text();
  const TMerchantEntryProblem problem =
      CheckMerchantEntry(FromQString(txtMerchantID_->text()), FromQString(cmbBankID_->currentText()), folder,
                         folder_.IPOnlyBox()->isChecked(), cmbMarketType_->currentIndex());
  if (problem == TMerchantEntryProblem::Folder) folder_.Box()->setFocus();
  if (problem != TMerchantEntryProblem::None) return;
  folder_.SetText(folder);
  accept();
}

void TfrmTWLMultipleMerchant::btnCancelClick() { reject(); }

void TfrmTWLMultipleMerchant::btnLoadClick() {
  std::string path;
  if (!ChooseSetupFile(path)) return;
  // The file is read before either field is written, so a file that fails or yields no values
  // leaves both ids as they were.
  Guarded([&] {
    if (const std::optional<MerchantConfigValues> values = ReadTarnwellSetupFile(path)) {
      txtMerchantID_->setText(ToQString(values->ID1));
      SetBankID(values->ID2);
    }
  });
}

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
    // Swallowed by name because their text is not printable, so the default case would let them
    // through.
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      return true;
    default:
      // Keys that type nothing (Tab, Enter, Escape) keep their meaning.
      return !key->text().isEmpty() && key->text().front().isPrint();
  }
  const int current = cmbBankID_->currentIndex();
  // With five ids, Down on index 4 gives 5, which is held at 4, so the ends do not wrap round.
  // When an unlisted id is shown the index is -1, and any of the arrows goes to the first entry.
  const int next = current < 0 ? 0 : std::clamp(current + step, 0, cmbBankID_->count() - 1);
  cmbBankID_->setCurrentIndex(next);
  return true;
}

// The four strings run in the same order as in Fill and Read. As they share one type, the compiler
// would not notice two of them swapped.
bool EditTWLMerchant(std::string& merchantId, std::string& bankId, std::string& folder, std::string& marketType) {
  return RunEntryDialog<TfrmTWLMultipleMerchant>(merchantId, bankId, folder, marketType);
}

}  // namespace quorlen
