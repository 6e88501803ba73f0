/*
 * Builds the dialog's security page and moves data between its widgets and the core's user list.
 * The constructor creates and connects the widgets, but the rights lists stay empty until Load
 * fills them. Picking a user goes through ShowUserSecurity, which writes that user into the
 * widgets. An edit goes through ChangeSecuritySettings, which reads the widgets back into the
 * selected user and tells the form. Both directions walk the SecurityRights table and pair a right
 * with its list item by caption, while loadingUser_ keeps the first from setting off the second.
 */
#include "server/shell/forms/Fmonitorsetup_security.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <string>
#include <tuple>

#include "common/forms/qt_text.h"
#include "server/shell/forms/Fmonitorsetup.h"
#include "server/shell/forms/Fmonitorsetup_pages.h"
#include "server/setup/user_security_rights.h"

namespace quorlen {

namespace {

constexpr int kMaxNameLength = 15;
constexpr const char* kEnableSecurityHint = "Enable security.  If enabled users must login to access Quorlen.";
// The stand-alone list shows this many items at a time.
constexpr int kRightsRowsShown = 12;

// Ties one rights list to the names of its controls. Build makes the label's name by putting "lbl"
// before the list's name, so clbServerSecurity gives lblclbServerSecurity, the spelling
// ApplyEnabling looks up.
struct TRightsListInfo {
  TRightsList list;
  const char* name;
  const char* caption;
  const char* allButton;
};

// The order counts: Build puts entry 0 in grid column 0 and entry 1 beside it, and List takes
// entry 0 for Server and entry 1 otherwise.
constexpr TRightsListInfo kRightsLists[] = {
    {TRightsList::Server, "clbServerSecurity", "Quorlen Server Security", "btnServerSecurityAll"},
    {TRightsList::StandAlone, "clbStandAloneSecurity", "Quorlen Stand-alone Security", "btnStandAloneSecurityAll"},
};

QLabel* Caption(const char* name, const char* text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setBuddy(buddy);
  return label;
}

// A list as wide as its longest item, `rows` items high.
void SizeList(QListWidget* list, int rows) {
  const int width = list->sizeHintForColumn(0);
  // Room for a scroll bar is added when the items outnumber the rows: with 12 rows, 12 items add
  // nothing and 13 add its width.
  const int scrollBar = list->count() > rows ? list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
  list->setFixedWidth(width + 2 * list->frameWidth() + scrollBar + 8);
  list->setFixedHeight(list->sizeHintForRow(0) * rows + 2 * list->frameWidth());
}

}  // namespace

TSetupSecurityPage::TSetupSecurityPage(TfrmMonitorSetup& form) : QObject(&form), form_(form) {
  setObjectName("SecurityPage");
  Build();
  // Build has to come first, as these connections find the controls by name. toggled also fires on
  // setChecked, so code that fills the page must block signals or raise loadingUser_.
  connect(form_.Control<QAbstractButton>("chkEnableSecurity"), &QAbstractButton::toggled, this,
          &TSetupSecurityPage::chkEnableSecurityClick);
  connect(form_.Control<QListWidget>("lbUsers"), &QListWidget::currentRowChanged, this,
          &TSetupSecurityPage::lbUsersClick);
  connect(form_.Control<QAbstractButton>("chkEnableUser"), &QAbstractButton::toggled, this,
          &TSetupSecurityPage::ChangeSecuritySettings);
  for (const char* box : {"txtUserName", "txtPassword"}) {
    connect(form_.Control<QLineEdit>(box), &QLineEdit::textChanged, this, &TSetupSecurityPage::ChangeSecuritySettings);
  }
  for (const TRightsListInfo& info : kRightsLists) {
    connect(List(info.list), &QListWidget::itemChanged, this, &TSetupSecurityPage::ChangeSecuritySettings);
  }
  ConnectClicks(&form_, this,
                {{"btnServerSecurityAll", &TSetupSecurityPage::SelectAll1Click},
                 {"btnStandAloneSecurityAll", &TSetupSecurityPage::MenuItem1Click}});
}

void TSetupSecurityPage::Build() {
  QWidget* page = form_.Control("tabSecurity");
  auto* form = qobject_cast<QFormLayout*>(page->layout());
  auto* enable = new QCheckBox("Enable User Security", page);
  enable->setObjectName("chkEnableSecurity");
  enable->setToolTip(kEnableSecurityHint);
  enable->setStatusTip(kEnableSecurityHint);
  enable->installEventFilter(&form_);
  form->addRow(enable);

  auto* group = new QGroupBox("User Security", page);
  group->setObjectName("gbUserSecurity");
  auto* grid = new QGridLayout(group);
  auto* users = new QListWidget(group);
  users->setObjectName("lbUsers");
  // A default-made TUserList gives the number of slots, so the rows exist before Load reads the
  // core. Row n - 1 shows slot n, and the row serves as the index into the core's list.
  for (int n = 1; n <= static_cast<int>(TUserList().size()); ++n) users->addItem(ToQString(UserSlotName(n)));
  SizeList(users, users->count());
  auto* userColumn = new QVBoxLayout();
  userColumn->addWidget(Caption("lblUsers", "Users", users, group));
  userColumn->addWidget(users);
  userColumn->addStretch(1);
  grid->addLayout(userColumn, 0, 0);

  auto* fields = new QFormLayout();
  auto* enableUser = new QCheckBox("Enable User", group);
  enableUser->setObjectName("chkEnableUser");
  fields->addRow(enableUser);
  for (const auto& [name, label, caption, secret] :
       {std::tuple{"txtUserName", "lblUserName", "User Name", false},
        std::tuple{"txtPassword", "lblPassword", "Password", true}}) {
    auto* box = new QLineEdit(group);
    box->setObjectName(name);
    box->setMaxLength(kMaxNameLength);
    if (secret) box->setEchoMode(QLineEdit::Password);
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QString(kMaxNameLength + 2, QChar('W'))));
    fields->addRow(Caption(label, caption, box, group), box);
  }
  grid->addLayout(fields, 0, 1, Qt::AlignTop);

  for (int column = 0; column < 2; ++column) {
    const TRightsListInfo& info = kRightsLists[column];
    auto* list = new QListWidget(group);
    list->setObjectName(info.name);
    auto* all = new QPushButton("All", group);
    all->setObjectName(info.allButton);
    all->setAutoDefault(false);
    auto* rights = new QVBoxLayout();
    rights->addWidget(Caption((std::string("lbl") + info.name).c_str(), info.caption, list, group));
    rights->addWidget(list);
    rights->addWidget(all, 0, Qt::AlignLeft);
    grid->addLayout(rights, 1, column, Qt::AlignTop);
  }
  auto* server = List(TRightsList::Server);
  server->setContextMenuPolicy(Qt::ActionsContextMenu);
  for (const auto& [name, caption, handler] :
       {std::tuple{"SelectAll1", "Select &All", &TSetupSecurityPage::SelectAll1Click},
        std::tuple{"SelectNone1", "Select &None", &TSetupSecurityPage::SelectNone1Click}}) {
    auto* action = new QAction(caption, server);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    server->addAction(action);
  }
  form->addRow(group);
}

QListWidget* TSetupSecurityPage::List(TRightsList list) const {
  return form_.Control<QListWidget>(list == TRightsList::Server ? kRightsLists[0].name : kRightsLists[1].name);
}

// Null when no row is selected (currentRow is -1) or the row lies past the core's list. The
// pointer leads into that list itself, so writing through it changes the core's user.
TSecurity* TSetupSecurityPage::SelectedUser() const {
  const int row = form_.Control<QListWidget>("lbUsers")->currentRow();
  TUserList& users = form_.Core().Users();
  return row >= 0 && row < static_cast<int>(users.size()) ? &users[static_cast<size_t>(row)] : nullptr;
}

// Needs at least one user, because the security switch is read from the first. Signals are blocked
// so that loading is not taken for an edit: the switch would otherwise call the core's
// EnableUserSecurity, and the row change would show a user before the rights lists are filled.
void TSetupSecurityPage::Load() {
  const TUserList& users = form_.Core().Users();
  {
    const QSignalBlocker quiet(form_.Control("chkEnableSecurity"));
    form_.Control<QAbstractButton>("chkEnableSecurity")->setChecked(users.front().EnableAllUserSecurity);
  }
  {
    const QSignalBlocker quiet(form_.Control("lbUsers"));
    form_.Control<QListWidget>("lbUsers")->setCurrentRow(0);
  }
  for (const TRightsListInfo& info : kRightsLists) {
    QListWidget* list = List(info.list);
    const QSignalBlocker quiet(list);
    list->clear();
    for (const TSecurityRight& right : SecurityRights()) {
      if (right.list != info.list) continue;
      auto* item = new QListWidgetItem(right.caption, list);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
    SizeList(list, kRightsRowsShown);
  }
  ApplyEnabling();
  ShowUserSecurity(0);
}

void TSetupSecurityPage::ShowUserSecurity(int index) {
  TUserList& users = form_.Core().Users();
  if (index < 0 || index >= static_cast<int>(users.size())) return;
  TSecurity& user = users[static_cast<size_t>(index)];
  // The setters below signal ChangeSecuritySettings. Without the flag, setting the name would at
  // once copy the previous user's password and rights, still in the other widgets, into this user.
  loadingUser_ = true;
  user.SetUser(FromQString(form_.Control<QListWidget>("lbUsers")->item(index)->text()));
  form_.Control<QLineEdit>("txtUserName")->setText(ToQString(user.UserName));
  // A user never set up holds "(No USER)" as its password too: shown masked
  // it would be nine dots of a password nobody gave, so the box is empty.
  auto* password = form_.Control<QLineEdit>("txtPassword");
  password->setText(user.Password == NoUserText ? QString() : ToQString(user.Password));
  password->setPlaceholderText(user.Password == NoUserText ? QStringLiteral("(not set)") : QString());
  for (const TSecurityRight& right : SecurityRights()) {
    // The caption is the key from right to item, so captions within one list must differ: of two
    // equal ones the first would be used. A right without an item is passed over.
    const QList<QListWidgetItem*> items = List(right.list)->findItems(right.caption, Qt::MatchExactly);
    if (!items.isEmpty()) items.front()->setCheckState(user.*right.member ? Qt::Checked : Qt::Unchecked);
  }
  auto* enableUser = form_.Control<QAbstractButton>("chkEnableUser");
  // Index 0 shows as enabled whatever is stored, and its box cannot be changed, so the next edit
  // of that user stores EnableUser as true. The others show their own flag, which can be changed
  // while security is on.
  enableUser->setChecked(index == 0 || user.EnableUser);
  enableUser->setEnabled(index != 0 && form_.Control<QAbstractButton>("chkEnableSecurity")->isChecked());
  loadingUser_ = false;
}

void TSetupSecurityPage::lbUsersClick() { ShowUserSecurity(form_.Control<QListWidget>("lbUsers")->currentRow()); }

void TSetupSecurityPage::ChangeSecuritySettings() {
  TSecurity* user = SelectedUser();
  if (loadingUser_ || user == nullptr) return;
  user->UserName = FromQString(form_.Control<QLineEdit>("txtUserName")->text());
  std::string password = FromQString(form_.Control<QLineEdit>("txtPassword")->text());
  // The empty box of a password never set keeps it as it is stored.
  if (password.empty() && user->Password == NoUserText) password = user->Password;
  // Compared before the assignment, since afterwards both would be equal. Going from "ab" to "abc"
  // raises the flag, and typing back to "ab" does not lower it.
  if (password != user->Password) user->PasswordChanged = true;
  user->Password = password;
  for (const TSecurityRight& right : SecurityRights()) {
    const QList<QListWidgetItem*> items = List(right.list)->findItems(right.caption, Qt::MatchExactly);
    if (!items.isEmpty()) user->*right.member = items.front()->checkState() == Qt::Checked;
  }
  user->EnableUser = form_.Control<QAbstractButton>("chkEnableUser")->isChecked();
  user->SecurityChanged = true;
  form_.ChangeSettings();
}

void TSetupSecurityPage::ApplyEnabling() {
  const bool on = form_.Control<QAbstractButton>("chkEnableSecurity")->isChecked();
  // chkEnableUser is not in this list because it has a second condition: row 0, or no row, keeps
  // it disabled even with security on. chkEnableSecurity is absent too, or it could not be ticked
  // again.
  for (const char* name : {"lblUsers", "lbUsers", "lblUserName", "txtUserName", "lblPassword", "txtPassword",
                           "lblclbServerSecurity", "clbServerSecurity", "lblclbStandAloneSecurity",
                           "clbStandAloneSecurity", "btnServerSecurityAll", "btnStandAloneSecurityAll"}) {
    form_.Control(name)->setEnabled(on);
  }
  form_.Control("chkEnableUser")->setEnabled(on && form_.Control<QListWidget>("lbUsers")->currentRow() > 0);
}

void TSetupSecurityPage::chkEnableSecurityClick() {
  ApplyEnabling();
  const bool on = form_.Control<QAbstractButton>("chkEnableSecurity")->isChecked();
  // The user is shown again when the core answers true, so the widgets follow the core's list. A
  // row of -1 is turned away inside ShowUserSecurity.
  if (form_.Core().EnableUserSecurity(on)) ShowUserSecurity(form_.Control<QListWidget>("lbUsers")->currentRow());
}

void TSetupSecurityPage::CheckAll(TRightsList which, bool checked, const char* keep) {
  QListWidget* list = List(which);
  {
    // Blocked so that the batch is recorded once, by the call after the loop. Otherwise ticking 20
    // clear items would read the whole page back 20 times.
    const QSignalBlocker quiet(list);
    for (int i = 0; i < list->count(); ++i) {
      QListWidgetItem* item = list->item(i);
      if (keep == nullptr || item->text() != keep) item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
  }
  ChangeSecuritySettings();
}

void TSetupSecurityPage::SelectAll1Click() { CheckAll(TRightsList::Server, true); }

void TSetupSecurityPage::SelectNone1Click() { CheckAll(TRightsList::Server, false); }

// Passes `keep`, so the item named by kShowFullCCNumbersItem stays as it is, ticked or not, when
// All is pressed.
void TSetupSecurityPage::MenuItem1Click() { CheckAll(TRightsList::StandAlone, true, kShowFullCCNumbersItem); }

}  // namespace quorlen
