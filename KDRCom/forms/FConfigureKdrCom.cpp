#include "KDRCom/forms/FConfigureKdrCom.h"

#include <QApplication>
#include <QFontMetrics>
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
#include "common/forms/form_controls.h"
#include "common/forms/modal_on_display.h"
#include "common/forms/qt_text.h"
#include "linkservers/support/key_table_ini.h"

namespace quorlen {

namespace {

enum TGroup { kModem, kMerchant, kPhone, kApplication, kGroupCount };

struct TGroupBox {
  const char* Name;
  const char* Caption;
};

constexpr TGroupBox kGroups[kGroupCount] = {
    {"grpModem", "Modem Settings"},
    {"grpMerchant", "Merchant Details"},
    {"grpPhone", "Phone Numbers"},
    {"grpApplication", "Application Details"},
};

template <std::int32_t (CIniFile::*Getter)()>
std::string Number(CIniFile& settings) {
  return std::to_string((settings.*Getter)());
}
template <std::string (CIniFile::*Getter)()>
std::string Text(CIniFile& settings) {
  return (settings.*Getter)();
}

// The edits in the order the dialog lists them (and tabs through them): the
// control id, the label as it stands, where it sits in its group, its width
// in dialog units and its key.
struct TEditRow {
  int Id;
  const char* Label;
  TGroup Group;
  int Row;
  int Column;
  int Width;
  std::string (*Read)(CIniFile&);
  void (CIniFile::*Write)(const std::string&);
};

constexpr TEditRow kEdits[CConfigureKdrCom::kEditCount] = {
    {201, "Device &Name  :", kModem, 0, 0, 170, Text<&CIniFile::GetLineName>, &CIniFile::SetLineName},
    {202, "Baud &Rate : ", kModem, 1, 0, 36, Number<&CIniFile::GetPrimModemSpeed>, &CIniFile::SetPrimModemSpeed},
    {204, "&Hold Line Time  :", kModem, 1, 1, 40, Number<&CIniFile::GetHoldLineTime>, &CIniFile::SetHoldLineTime},
    {203, "&Dial Attempts :", kModem, 1, 2, 40, Number<&CIniFile::GetMaxDialAttempts>,
     &CIniFile::SetMaxDialAttempts},
    {205, "&Bank ID          :", kMerchant, 0, 0, 55, Text<&CIniFile::GetBankId>, &CIniFile::SetBankId},
    {206, "&Merchant ID   :", kMerchant, 1, 0, 55, Text<&CIniFile::GetMerchantId>, &CIniFile::SetMerchantId},
    {207, "&Primary        :", kPhone, 0, 0, 81, Text<&CIniFile::GetCCPrimaryAuthPhNo>,
     &CIniFile::SetCCPrimaryAuthPhNo},
    {208, "&Secondary  :", kPhone, 1, 0, 81, Text<&CIniFile::GetCCSecAuthPhNo>, &CIniFile::SetCCSecAuthPhNo},
    {213, "S&ys Info     :", kApplication, 0, 0, 67, Text<&CIniFile::GetSysInfo>, &CIniFile::SetSysInfo},
};

// The order in which Save writes the keys.
constexpr int kSaveOrder[CConfigureKdrCom::kEditCount] = {205, 207, 208, 204, 203, 206, 201, 202, 213};

constexpr int kSaveId = 215;
constexpr int kExitId = 216;
// The longest text an edit gives.
constexpr int kTextLimit = 255;

const TEditRow& RowOf(int id) {
  for (const TEditRow& row : kEdits) {
    if (row.Id == id) return row;
  }
  return kEdits[0];
}

std::size_t IndexOf(int id) { return static_cast<std::size_t>(&RowOf(id) - kEdits); }

QString ControlName(int id) { return QString("ctl%1").arg(id); }

QPushButton* Button(int id, const char* caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(ControlName(id));
  // Enter presses no button: the dialog knows no default command.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

CConfigureKdrCom::CConfigureKdrCom(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(kCaption);
  setModal(true);
  // Widths are given in dialog units, a quarter of the average character of
  // the font they were laid out for; this system's fonts are wider, so a
  // third of ours keeps a field's usual text whole.
  const int unit = QFontMetrics(font()).averageCharWidth();
  auto* layout = new QVBoxLayout(this);

  std::array<QGridLayout*, kGroupCount> grids{};
  std::array<QGroupBox*, kGroupCount> boxes{};
  for (int g = 0; g < kGroupCount; ++g) {
    boxes[g] = Named(new QGroupBox(kGroups[g].Caption, this), kGroups[g].Name);
    grids[g] = new QGridLayout(boxes[g]);
  }
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    const TEditRow& row = kEdits[i];
    QGroupBox* box = boxes[row.Group];
    auto* edit = new QLineEdit(box);
    edit->setObjectName(ControlName(row.Id));
    edit->setMaxLength(kTextLimit);
    edit->setFixedWidth(row.Width * unit / 3);
    auto* label = new QLabel(row.Label, box);
    label->setObjectName(QString("lbl%1").arg(row.Id));
    label->setBuddy(edit);
    // The line name's edit, alone in its row, reaches over the columns below it.
    const int span = row.Group == kModem && row.Row == 0 ? 5 : 1;
    grids[row.Group]->addWidget(label, row.Row, row.Column * 2);
    grids[row.Group]->addWidget(edit, row.Row, row.Column * 2 + 1, 1, span, Qt::AlignLeft);
    edits_[i] = edit;
  }
  layout->addWidget(boxes[kModem]);
  auto* middle = new QHBoxLayout();
  middle->addWidget(boxes[kMerchant]);
  middle->addWidget(boxes[kPhone]);
  layout->addLayout(middle);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(boxes[kApplication]);
  bottom->addStretch(1);
  layout->addLayout(bottom);

  auto* buttons = Named(new QGroupBox(this), "grpButtons");
  auto* row = new QHBoxLayout(buttons);
  save_ = Button(kSaveId, "S&ave", buttons);
  auto* exit = Button(kExitId, "E&xit", buttons);
  row->addWidget(save_);
  row->addSpacing(4 * unit);
  row->addWidget(exit);
  auto* buttonRow = new QHBoxLayout();
  buttonRow->addStretch(1);
  buttonRow->addWidget(buttons);
  buttonRow->addStretch(1);
  layout->addLayout(buttonRow);

  connect(save_, &QPushButton::clicked, this, &CConfigureKdrCom::OnSave);
  connect(exit, &QPushButton::clicked, this, &CConfigureKdrCom::OnExit);
  OnInitDialog();
  for (QLineEdit* edit : edits_) connect(edit, &QLineEdit::textChanged, this, &CConfigureKdrCom::OnChange);
  setFixedSize(sizeHint());
}

QLineEdit* CConfigureKdrCom::Edit(int id) const { return edits_[IndexOf(id)]; }

void CConfigureKdrCom::OnInitDialog() {
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    shown_[i] = ToQString(kEdits[i].Read(settings_));
    edits_[i]->setText(shown_[i]);
  }
  save_->setEnabled(false);
  changed_ = false;
}

void CConfigureKdrCom::OnChange() {
  save_->setEnabled(true);
  changed_ = true;
}

void CConfigureKdrCom::OnSave() {
  if (!changed_) return;
  // A value left as shown only fills in a key the file lacks.
  for (const int id : kSaveOrder) {
    const QString text = Edit(id)->text();
    std::optional<TFillOnlyWrites> fill;
    if (text == shown_[IndexOf(id)]) fill.emplace();
    (settings_.*RowOf(id).Write)(FromQString(text));
    shown_[IndexOf(id)] = text;
  }
  save_->setEnabled(false);
  changed_ = false;
}

void CConfigureKdrCom::OnExit() { done(kExitId); }

bool ShowConfigureKdrCom() {
  return RunModalOnDisplay("KdrCom", [] {
    CConfigureKdrCom dialog(QApplication::activeWindow());
    CenterOnScreen(&dialog);
    dialog.exec();
  });
}

}  // namespace quorlen
