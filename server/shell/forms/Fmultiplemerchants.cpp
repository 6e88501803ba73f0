/*
 * Lets the operator point one EFSNet store at a transaction folder, or load its id and key from a
 * setup file. Fill puts the caller's values into the controls and locks buttons to suit the
 * folder, and Read hands the values back. In between, the handlers pass folder work to folder_,
 * and btnOKClick closes the dialog only when the entry check finds no problem. The real key lives
 * in storeKey_, since its box holds the masked text.
 */
#include "server/shell/forms/Fmultiplemerchants.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "server/setup/efsnet_store_setup.h"
#include "server/shell/form_errors.h"
#include "server/shell/forms/Fmonitorsetup_pages.h"
#include "server/shell/forms/Fsetup_file_dialog.h"

namespace quorlen {

namespace {

constexpr const char* kExplanation =
    "The following StoreID/StoreKey will be used for all transaction request files processed from the "
    "selected Transaction Folder.";

// A caption with the box under it, the box `width` pixels wide.
void AddCaptioned(QVBoxLayout* layout, const char* caption, QWidget* box, int width, QLayout* line = nullptr) {
  layout->addWidget(new QLabel(caption));
  box->setFixedWidth(width);
  // When a line is given it goes into the layout in place of the box, which is then only sized
  // here.
  if (line == nullptr) {
    layout->addWidget(box);
  } else {
    layout->addLayout(line);
  }
}

}  // namespace

TfrmConcordMultipleMerchant::TfrmConcordMultipleMerchant(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      folder_(this) {
  setWindowTitle(kFormCaption);
  auto* layout = new QVBoxLayout(this);
  auto* group = Named(new QGroupBox(this), "GroupBox1");
  auto* fields = new QVBoxLayout(group);
  auto* explanation = Named(new QLabel(kExplanation, group), "Label4");
  explanation->setWordWrap(true);
  fields->addWidget(explanation);

  txtStoreID_ = Named(new QLineEdit(group), "txtStoreID");
  AddCaptioned(fields, "Store ID", txtStoreID_, 237);
  txtStoreKey_ = Named(new QLineEdit(group), "txtStoreKey");
  AddCaptioned(fields, "Store Key", txtStoreKey_, 477);
  // Id and key come from the caller or a setup file only.
  for (QLineEdit* box : {txtStoreID_, txtStoreKey_}) ShowReadOnly(box, true);
  QHBoxLayout* folderLine = folder_.Line();
  folderLine->addStretch(1);
  AddCaptioned(fields, "Transaction Folder", folder_.Box(), 449, folderLine);
  fields->addWidget(folder_.IPOnlyBox());
  layout->addWidget(group);
  buttons_ = AddEntryButtons(this, layout);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The group's boxes first, then Load, OK and Cancel.
  QWidget* order[] = {txtStoreID_,   txtStoreKey_, folder_.Box(),  folder_.IPOnlyBox(),
                      buttons_.load, buttons_.ok,  buttons_.cancel};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  connect(buttons_.ok, &QPushButton::clicked, this, &TfrmConcordMultipleMerchant::btnOKClick);
  connect(buttons_.cancel, &QPushButton::clicked, this, &TfrmConcordMultipleMerchant::btnCancelClick);
  connect(buttons_.load, &QPushButton::clicked, this, &TfrmConcordMultipleMerchant::btnLoadClick);
  connect(folder_.BrowseButton(), &QToolButton::clicked, this, &TfrmConcordMultipleMerchant::btnBrowseClick);
  // clicked follows the operator's press but not setChecked, so ticking this box from code does
  // not run the handler by itself.
  connect(folder_.IPOnlyBox(), &QCheckBox::clicked, this, &TfrmConcordMultipleMerchant::chkIPOnlyClick);
}

void TfrmConcordMultipleMerchant::Fill(const std::string& storeId, const std::string& storeKey,
                                       const std::string& folder) {
  txtStoreID_->setText(ToQString(storeId));
  SetStoreKey(storeKey);
  // An empty storeId means a new store, and nothing is locked. With an id such as "1001", a
  // default folder disables OK and another folder disables Load. No button is enabled again here,
  // so a dialog is meant to be filled once.
  switch (folder_.Open(folder)) {
    case TEntryFolder::TKind::IPOnly:
      break;
    case TEntryFolder::TKind::Default:
      // An existing default store is shown, not changed.
      if (!storeId.empty()) buttons_.ok->setEnabled(false);
      break;
    case TEntryFolder::TKind::Other:
      // An existing store keeps its id and key; only its folder can change.
      if (!storeId.empty()) buttons_.load->setEnabled(false);
      break;
  }
}

void TfrmConcordMultipleMerchant::Read(std::string& storeId, std::string& storeKey, std::string& folder) const {
  storeId = FromQString(txtStoreID_->text());
  // Taken from the member and not from the box, whose masked text would otherwise be stored as the
  // key.
  storeKey = storeKey_;
  folder = folder_.Text();
}

void TfrmConcordMultipleMerchant::SetStoreKey(const std::string& key) {
  // Member and box are set together, so a new key has to come through here or the mask would show
  // the old one.
  storeKey_ = key;
  txtStoreKey_->setText(ToQString(MaskedStoreKey(key)));
}

void TfrmConcordMultipleMerchant::SetIPOnly(bool ipOnly) { folder_.SetIPOnly(ipOnly); }

void TfrmConcordMultipleMerchant::chkIPOnlyClick() { folder_.IPOnlyClicked(); }

void TfrmConcordMultipleMerchant::btnBrowseClick() { folder_.Browse(); }

void TfrmConcordMultipleMerchant::btnOKClick() {
  // The check works on a local copy, which goes back into the box only after it passes, so a
  // refused entry leaves the box's text alone. A refusal keeps the dialog open, and a folder
  // problem also moves the focus to the folder box.
  std::string folder = folder_.Text();
  const TStoreEntryProblem problem =
      CheckConcordStoreEntry(FromQString(txtStoreID_->text()), storeKey_, folder, folder_.IPOnlyBox()->isChecked());
  if (problem == TStoreEntryProblem::Folder) folder_.Box()->setFocus();
  if (problem != TStoreEntryProblem::None) return;
  folder_.SetText(folder);
  accept();
}

void TfrmConcordMultipleMerchant::btnCancelClick() { reject(); }

// Leaves the dialog as it was when no file is chosen or the file yields no values. Otherwise id
// and key are replaced together, ID1 as the id and ID2 as the key, and the folder stays.
void TfrmConcordMultipleMerchant::btnLoadClick() {
  std::string path;
  if (!ChooseSetupFile(path)) return;
  Guarded([&] {
    if (const std::optional<MerchantConfigValues> values = ReadConcordSetupFile(path)) {
      txtStoreID_->setText(ToQString(values->ID1));
      SetStoreKey(values->ID2);
    }
  });
}

bool EditConcordMerchant(std::string& storeId, std::string& storeKey, std::string& folder) {
  return RunEntryDialog<TfrmConcordMultipleMerchant>(storeId, storeKey, folder);
}

}  // namespace quorlen
