/*
 * Shows the gift-card link's settings in a modal dialog and writes them back on Save. One table,
 * kEdits, drives it: the constructor builds and fills an edit from each row, and OnSave writes
 * each through the same row's setter. The texts last loaded or saved are kept in `shown_`, at the
 * same index as the edit and its row, and decide whether a write may replace a key or only fill in
 * a missing one. Save leaves the dialog open; Exit closes it without writing.
 */
#include "FZCom/forms/FConfigureFZCom.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <string>

#include "common/forms/center_on_screen.h"
#include "common/forms/modal_on_display.h"
#include "common/forms/qt_text.h"
#include "linkservers/support/key_table_ini.h"

namespace quorlen {

namespace {

// The values index the captions, boxes and grids, so kGroupCount must stay last and a new group
// needs its caption at the same position.
enum TGroup { kModem, kMerchant, kPhone, kGroupCount };

constexpr const char* kGroupCaptions[kGroupCount] = {"Modem Settings", "Merchant Details", "Phone Numbers"};

using TRead = std::string (*)(const CFZIniFile&);
using TWrite = void (CFZIniFile::*)(const std::string&) const;

// The getter is a template argument, so each use is a plain function that fits TRead, and numeric
// and text settings can share one table column.
template <std::int32_t (CFZIniFile::*Getter)() const>
std::string Number(const CFZIniFile& settings) {
  return std::to_string((settings.*Getter)());
}
template <std::string (CFZIniFile::*Getter)() const>
std::string Text(const CFZIniFile& settings) {
  return (settings.*Getter)();
}

// The edits in the order the dialog lists them: the control id, the label,
// the group, the row in it, and the key.
struct TEditRow {
  int Id;
  const char* Label;
  TGroup Group;
  int Row;
  TRead Read;
  TWrite Write;
};

// A row's position is also its index in `edits_` and `shown_`, while its Id names the control and
// is what kSaveOrder refers to. A new row needs a larger kEditCount and an entry in kSaveOrder, or
// it is shown but not written.
constexpr TEditRow kEdits[CConfigFZComDlg::kEditCount] = {
    {201, "Device &Name    :", kModem, 0, Text<&CFZIniFile::GetLineName>, &CFZIniFile::SetLineName},
    {202, "Baud &Rate     :", kModem, 1, Number<&CFZIniFile::GetPrimModemSpeed>, &CFZIniFile::SetPrimModemSpeed},
    {205, "Dial Attempt :", kModem, 2, Number<&CFZIniFile::GetMaxDialAttempts>, &CFZIniFile::SetMaxDialAttempts},
    {207, "Store No     :", kMerchant, 0, Text<&CFZIniFile::GetStoreNumber>, &CFZIniFile::SetStoreNumber},
    {208, "Client Id      :", kMerchant, 1, Text<&CFZIniFile::GetClientId>, &CFZIniFile::SetClientId},
    {209, "Primary Number", kPhone, 0, Text<&CFZIniFile::GetCCPrimaryAuthPhNo>, &CFZIniFile::SetCCPrimaryAuthPhNo},
    {210, "Secondary Number", kPhone, 1, Text<&CFZIniFile::GetCCSecAuthPhNo>, &CFZIniFile::SetCCSecAuthPhNo},
};

// The order in which Save writes the edits' keys; LOG follows them.
constexpr int kSaveOrder[CConfigFZComDlg::kEditCount] = {208, 205, 207, 201, 202, 209, 210};

constexpr int kTextLimit = 255;

// Turns a control id into its table position: 208 gives 4. Pass only ids that kEdits lists, since
// any other gives 0, the position of the first row.
std::size_t IndexOf(int id) {
  for (std::size_t i = 0; i < std::size(kEdits); ++i) {
    if (kEdits[i].Id == id) return i;
  }
  return 0;
}

}  // namespace

CConfigFZComDlg::CConfigFZComDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(kCaption);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  // Plain pointers are enough here: each widget has a Qt parent, which deletes it.
  std::array<QGridLayout*, kGroupCount> grids{};
  std::array<QGroupBox*, kGroupCount> boxes{};
  for (int g = 0; g < kGroupCount; ++g) {
    boxes[g] = new QGroupBox(kGroupCaptions[g], this);
    grids[g] = new QGridLayout(boxes[g]);
  }
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    const TEditRow& row = kEdits[i];
    auto* edit = new QLineEdit(boxes[row.Group]);
    edit->setObjectName(QString("ctl%1").arg(row.Id));
    edit->setMaxLength(kTextLimit);
    auto* label = new QLabel(row.Label, boxes[row.Group]);
    // The buddy makes a label's "&" letter a shortcut to its edit: Alt+N in "Device &Name" moves
    // the focus there.
    label->setBuddy(edit);
    grids[row.Group]->addWidget(label, row.Row, 0);
    grids[row.Group]->addWidget(edit, row.Row, 1);
    edits_[i] = edit;
  }
  // The window is wider than tall: the merchant's details beside the numbers.
  layout->addWidget(boxes[kModem]);
  auto* middle = new QHBoxLayout();
  middle->addWidget(boxes[kMerchant]);
  middle->addWidget(boxes[kPhone]);
  layout->addLayout(middle);
  auto* logging = new QGroupBox("Logging Details", this);
  auto* loggingRow = new QHBoxLayout(logging);
  log_ = new QCheckBox("Generate Log Y/N", logging);
  log_->setObjectName("ctl212");
  loggingRow->addWidget(log_);
  layout->addWidget(logging);

  auto* buttons = new QHBoxLayout();
  save_ = new QPushButton("Save", this);
  save_->setObjectName("btnSave");
  // As the default button, Save also answers the Enter key.
  save_->setDefault(true);
  auto* exit = new QPushButton("Exit", this);
  exit->setObjectName("btnExit");
  buttons->addStretch(1);
  buttons->addWidget(save_);
  buttons->addWidget(exit);
  layout->addLayout(buttons);

  // The edits are filled before textChanged is connected below, so loading the settings does not
  // count as a change by the user.
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    shown_[i] = ToQString(kEdits[i].Read(settings_));
    edits_[i]->setText(shown_[i]);
  }
  // The box shows the file's setting, so a Save keeps the log as it was.
  logShown_ = settings_.ShouldLog();
  log_->setChecked(logShown_);
  // Starts as true so that a first Save with nothing edited still runs and fills in the keys the
  // file lacks.
  changed_ = true;
  connect(save_, &QPushButton::clicked, this, &CConfigFZComDlg::OnSave);
  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
  for (QLineEdit* edit : edits_) connect(edit, &QLineEdit::textChanged, this, &CConfigFZComDlg::OnChange);
}

QLineEdit* CConfigFZComDlg::Edit(int id) const { return edits_[IndexOf(id)]; }

void CConfigFZComDlg::OnChange() {
  save_->setEnabled(true);
  changed_ = true;
}

// Does nothing when no change has come since the last Save. Otherwise it goes through all the
// edits, changed or not, and then the log flag.
void CConfigFZComDlg::OnSave() {
  if (!changed_) return;
  // A value left as shown only fills in a key the file lacks.
  for (const int id : kSaveOrder) {
    const QString text = Edit(id)->text();
    std::optional<TFillOnlyWrites> fill;
    // The guard has to exist before the write below and lasts until the end of this pass, so it
    // covers this one key and not the next.
    if (text == shown_[IndexOf(id)]) fill.emplace();
    (settings_.*kEdits[IndexOf(id)].Write)(FromQString(text));
    // The saved text becomes the one to compare with, so a later Save treats it as unchanged.
    shown_[IndexOf(id)] = text;
  }
  {
    std::optional<TFillOnlyWrites> fill;
    // Compared before `logShown_` takes the new state on the next line; the other way round, each
    // write would look unchanged and only fill in.
    if (log_->isChecked() == logShown_) fill.emplace();
    logShown_ = log_->isChecked();
    settings_.SetLogFlag(logShown_ ? "YES" : "NO");
  }
  changed_ = false;
  save_->setEnabled(false);
}

bool ShowConfigureFZCom() {
  return RunModalOnDisplay("FennickCom", [] {
    // Built anew each time it is shown, so it starts from the settings as they then are. It lives
    // on the stack, and exec returns only once it is closed.
    CConfigFZComDlg dialog(QApplication::activeWindow());
    CenterOnScreen(&dialog);
    dialog.exec();
  });
}

}  // namespace quorlen
