#include "server/shell/forms/Fentry_dialog_parts.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <algorithm>

#include "common/forms/browse_for_folder.h"
#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "server/shell/forms/Fmonitorsetup_pages.h"
#include "server/setup/setup_account_lists.h"

namespace quorlen {

TEntryFolder::TEntryFolder(QWidget* parent)
    : box_(Named(new QLineEdit(parent), "txtTransactionFolder")),
      browse_(Named(new QToolButton(parent), "btnBrowse")),
      ipOnly_(Named(new QCheckBox("IP Only - No folder required", parent), "chkIPOnly")) {
  browse_->setText("...");
  // A speed button: clicked, never focused.
  browse_->setFocusPolicy(Qt::NoFocus);
}

QHBoxLayout* TEntryFolder::Line() const {
  auto* line = new QHBoxLayout();
  line->addWidget(box_);
  line->addWidget(browse_);
  return line;
}

TEntryFolder::TKind TEntryFolder::Open(const std::string& folder) {
  SetText(folder);
  if (folder == TAccountListSetup::kIPOnlyFolder) {
    SetIPOnly(true);
    return TKind::IPOnly;
  }
  if (folder == TAccountListSetup::kDefaultFolder) {
    Lock(true);
    return TKind::Default;
  }
  return TKind::Other;
}

void TEntryFolder::SetIPOnly(bool ipOnly) {
  ipOnly_->setChecked(ipOnly);
  IPOnlyClicked();
}

void TEntryFolder::IPOnlyClicked() {
  const bool ipOnly = ipOnly_->isChecked();
  SetText(ipOnly ? TAccountListSetup::kIPOnlyFolder : "");
  Lock(ipOnly);
}

void TEntryFolder::Browse() {
  std::string folder = Text();
  if (BrowseForFolder(folder)) SetText(folder);
}

std::string TEntryFolder::Text() const { return FromQString(box_->text()); }

void TEntryFolder::SetText(const std::string& folder) {
  box_->setText(ToQString(folder));
  // The box widens to the whole path, as far as the screen leaves room, so
  // its end (the merchant's own folder) is not cut; a path longer still
  // shows its start, where the root and the store's folders are told apart,
  // and the whole path is in the tip.
  const QFontMetrics metrics = box_->fontMetrics();
  const int needed = metrics.horizontalAdvance(box_->text()) + 4 * metrics.averageCharWidth();
  const QScreen* screen = box_->screen();
  const int room = screen != nullptr ? screen->availableGeometry().width() * 2 / 3 : 800;
  if (needed > box_->minimumWidth()) box_->setMinimumWidth(std::min(needed, room));
  box_->setCursorPosition(0);
  box_->setToolTip(box_->text());
}

void TEntryFolder::Lock(bool locked) {
  ShowReadOnly(box_, locked);
  browse_->setEnabled(!locked);
}

TEntryButtons AddEntryButtons(QDialog* dialog, QBoxLayout* layout) {
  auto* line = new QHBoxLayout();
  line->addStretch(1);
  const TEntryButtons buttons{Named(new QPushButton("&OK", dialog), "btnOK"),
                              Named(new QPushButton("Load Setup File...", dialog), "btnLoad"),
                              Named(new QPushButton("&Cancel", dialog), "btnCancel")};
  for (QPushButton* button : {buttons.ok, buttons.load, buttons.cancel}) line->addWidget(button);
  buttons.ok->setDefault(true);
  layout->addLayout(line);
  return buttons;
}

}  // namespace quorlen
