// The clerk's log-in at the main window and what follows from it: the
// rights applied to every page, button and menu item, the command line of
// point-of-sale software, and the result file that software reads back.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolBox>
#include <algorithm>
#include <functional>

#include "common/forms/Fsecurity.h"
#include "common/settings/settings_helpers.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "terminal/shell/command_line.h"
#include "terminal/shell/forms/Fterminal.h"
#include "terminal/shell/forms/header_panel.h"
#include "terminal/shell/result_file.h"
#include "terminal/shell/terminal_login.h"
#include "terminal/shell/forms/form_strings.h"

namespace quorlen {

namespace {

constexpr const char* kTitle = "Quorlen Transaction";

void ApplyControlState(const TfrmTerminal& form, const TControlState& state) {
  QObject* control = form.findChild<QObject*>(Q(state.name));
  if (auto* item = qobject_cast<QAction*>(control)) {
    if (state.enabled) item->setEnabled(*state.enabled);
    if (state.visible) item->setVisible(*state.visible);
    return;
  }
  auto* widget = qobject_cast<QWidget*>(control);
  if (widget == nullptr) return;
  if (state.enabled) {
    widget->setEnabled(*state.enabled);
    // A navigation group is enabled through its heading too.
    auto* bar = form.Control<QToolBox>("DCOutBar");
    if (const int group = bar->indexOf(widget); group >= 0) bar->setItemEnabled(group, *state.enabled);
  }
  if (state.visible) widget->setVisible(*state.visible);
}

void SetBoxText(const TfrmTerminal& form, const std::string& box, const std::string& text) {
  if (auto* edit = form.Control<QLineEdit>(box.c_str())) {
    edit->setText(Q(text));
  } else if (auto* combo = form.Control<QComboBox>(box.c_str())) {
    combo->setEditText(Q(text));
  }
}

void FillBarList(QListWidget* list, const std::vector<TBarEntry>& entries) {
  list->clear();
  for (const TBarEntry& entry : entries) {
    auto* item = new QListWidgetItem(PageMarkIcon(entry.image), Q(entry.caption), list);
    item->setData(Qt::UserRole, entry.image);
  }
}

void ApplyLogInView(const TfrmTerminal& form, const TLogInView& view) {
  for (const TControlState& state : view.controls) ApplyControlState(form, state);
  FillBarList(form.Control<QListWidget>("DCOBVertListViewCredit"), view.creditEntries);
  FillBarList(form.Control<QListWidget>("DCOBVertListViewGift"), view.giftEntries);
}

// A failure is the clerk's to see; the caller decides what follows.
bool WriteResult(const std::string& path, const std::function<TResultLines()>& lines) {
  try {
    WriteResultFile(path, lines());
    return true;
  } catch (const std::exception& error) {
    ShowWarning(ResultFileErrorMessage(error.what(), path), kTitle);
  }
  return false;
}

}  // namespace

void TfrmTerminal::UserLogIn() {
  if (!CheckServerPresent()) {
    if (!terminated_) ConfigurePages();
    return;
  }
  const TVSKKDRini settings(false);
  // Behind the log-in box no page shows: which pages the clerk may see is
  // what the log-in decides. They show again once its rights are applied.
  QWidget* pages = centralWidget();
  pages->setVisible(false);
  struct TShowAgain {
    QWidget* widget;
    ~TShowAgain() { widget->setVisible(true); }
  } showAgain{pages};
  const TTerminalLogIn login = RunTerminalLogIn(settings, ShowLogInDialog);
  mnuClearClick();

  logIn_ = std::make_unique<TTerminalLogIn>(login);
  logIn_->password.clear();
  const TLogInView view = LogInView(login, settings);
  ApplyLogInView(*this, view);
  PumpMessages();

  Control<QLabel>("StatusUser")->setText(Q(view.userLine));
  if (!view.clerk.empty()) {
    if (std::find(ClerkList.begin(), ClerkList.end(), view.clerk) == ClerkList.end()) ClerkList.push_back(view.clerk);
    RememberClerk();
  }

  PumpMessages();
  ConfigurePages();
  pages->setVisible(true);
  PumpMessages();
  ApplyCommandLine();
}

void TfrmTerminal::ReapplyLogIn() {
  if (!logIn_) return;
  const TVSKKDRini settings(false);
  ApplyLogInView(*this, LogInView(*logIn_, settings));
}

void TfrmTerminal::mnuSecurityClick() {
  QMetaObject::invokeMethod(this, [this] { UserLogIn(); }, Qt::QueuedConnection);
}

void TfrmTerminal::ApplyCommandLine() {
  const TCommandLinePlan plan =
      PlanCommandLine(ScanCommandLine(SwitchScanArguments()), [this](const std::string& name) {
        const QAction* item = Item(name.c_str());
        return item != nullptr && item->isEnabled();
      });
  if (!plan.refusedType.empty()) {
    ShowInformation(kInsufficientRightsText + plan.refusedType, kTitle);
    return;
  }
  for (const auto& [box, text] : plan.boxes) SetBoxText(*this, box, text);
  if (plan.page >= 0) SelectPage(plan.page);
  if (!plan.focusBox.empty()) Control(plan.focusBox.c_str())->setFocus();
}

void TfrmTerminal::ResultAfterTransaction() {
  const TCommandLine line = ScanCommandLine(SwitchScanArguments());
  // The Receipt button is enabled exactly when the last transaction left
  // receipt data: a completed card or gift transaction.
  if (!line.autoClose || !Control("btnReceipt")->isEnabled()) return;
  // Without a result the caller must learn it from the exit status.
  if (!line.resultFile.empty() && !WriteResult(line.resultFile, [this] { return CompletedResultLines(Receipt); })) {
    exitCode_ = 1;
  }
  TerminateApplication();
}

void TfrmTerminal::ResultAtTheEnd() {
  const TCommandLine line = ScanCommandLine(SwitchScanArguments());
  const QWidget* receipt = Control("btnReceipt");
  if (!line.autoClose || receipt == nullptr || receipt->isEnabled() || line.resultFile.empty()) return;
  (void)WriteResult(line.resultFile, NotCompletedResultLines);
}

}  // namespace quorlen
