#pragma once
// The terminal's main window: the menus and tool bar, the navigation bar of
// the credit and gift transactions, the page header, the nineteen
// transaction pages with the Process button, and the status bar. It owns the
// settings, the card-swipe parser, the pick lists and the last receipt for
// its whole life, and it makes the process's event-log writer.
#include <QMainWindow>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/cards/cc_util.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/sys_event_log.h"
#include "terminal/receipts/rcpt_data.h"
#include "terminal/shell/kept_cards.h"
#include "terminal/shell/terminal_login.h"
#include "terminal/shell/transaction_pages.h"

class QAction;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolBox;
class QToolButton;

namespace quorlen {

class THeaderPanel;

class TfrmTerminal : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmTerminal(QWidget* parent = nullptr);
  ~TfrmTerminal() override;

  std::unique_ptr<TVSKKDRini> Settings;
  std::unique_ptr<TCCUtil> CardUtil;
  std::vector<std::string> ZipList;
  std::vector<std::string> ClerkList;
  Rcpt_Data Receipt;
  bool ReportMode = false;

  // The application was told to end while the window was made (report mode,
  // or Exit in the server-not-found dialog); the program then runs no loop.
  bool Terminated() const { return terminated_; }
  // The program's exit status: 1 when a report run could not print, or when
  // the result file of a completed transaction could not be written.
  int ExitCode() const { return exitCode_; }

  // A control of the window by its name; null when there is none.
  template <class T = QWidget>
  T* Control(const char* name) const {
    return findChild<T*>(name);
  }
  QAction* Item(const char* name) const;
  // The Transaction menu item and the tab sheet of page 0 to 18.
  QAction* TransactionItem(int page) const;
  QWidget* TabSheet(int page) const;

  QTabWidget* PageControl() const { return pageControl_; }
  QPushButton* ProcessButton() const { return btnProcess_; }
  QTimer* TimerSwipe() const { return timerSwipe_; }
  // The whole card numbers picked rows put, masked, into card boxes.
  const TKeptCards& KeptCards() const { return keptCards_; }

  bool CheckServerPresent();
  // The server-not-found dialog; the clerk's choice.
  char ShowClientError();

  void UncheckTransactionItems();
  std::string GetTransactionTitle() const;
  void ShowValidationError(const std::string& text);
  void FocusFirstField();
  // Puts the Process button on `page` with its left and top edges given in
  // the page's coordinates, in front of the page's boxes.
  void PlaceProcessButton(QWidget* page, int left, int top);
  // The position of a control within its tab sheet.
  static QPoint PagePosition(const QWidget* control);

  // Refill every clerk and ZIP pick box from the lists, keeping their texts.
  void FillClerkBoxes();
  void FillZipBoxes();

  // In local mode with the server down: starts it (live, as the server runs
  // without its training switch) and says so on the status bar, since
  // nothing else on this computer shows which mode it runs in.
  void StartServer();
  void ShowServerStartedLive();

  // Handlers of this window's commands.
  void mnuPrintReceiptClick();
  void mnuSetupClick();
  void mnuExitClick();
  void btnExitClick();
  void mnuReportsClick();
  void btnReportsClick();
  void mnuSettleClick();
  void btnSettleClick();
  void mnuAboutClick();

  // ---- Pages and navigation (terminal_navigation.cpp) ----
  // Applies the settings to the pages: required-field marks, the debit and
  // check items, the check layout, the current page, the title, the colours.
  void ConfigurePages();
  // Makes page 0 to 18 current; any other index only unchecks the items.
  void SelectPage(int index);
  // The current page (the checked Transaction item); -1 when none.
  int CurrentPage() const;
  void mnuTransactionClick(const std::string& itemName);
  void DCOBVertListViewCreditButtonClick(const std::string& caption);
  void DCOutBarChange();
  void HighlightOutbarItem(const std::string& caption);
  void ApplyColors();
  void btnItemBrowseClick();
  void btnForceSearchClick();
  void mnuTransLookupClick();
  void mnuQuorlenServerClick();
  void QuorlenHelp1Click();

  // ---- Keys, swipes, prompts and pick lists (terminal_input.cpp) ----
  // Moves to the next tab stop, or the previous one after Shift+Enter.
  void SelectNextField();
  void TimerSwipeTimer();
  // Parses the current page's card box (the six swipe routines in one).
  void ApplySwipe(int page);
  void FormatAmount(QWidget* sender);
  void RememberZip();
  void RememberClerk();
  // `sender`: the button or menu item; the focus moves only for them.
  void mnuClearClick(QObject* sender = nullptr);
  void ClearReceiptData();
  void UpdateReceiptButtons();

  // ---- Page checks (terminal_checks.cpp) ----
  // Runs the checks of page 0 to 18; on the first failure shows its message,
  // moves the focus and gives false.
  bool ValidatePage(int page);

  // ---- Processing (terminal_process.cpp) ----
  // The Process command: the page's transaction, then the result step of the
  // command line. An error of the request or the answer is shown, the page kept.
  void mnuProcessClick();
  void ProcessCardTransaction();
  // Checks the current page and writes its request; false when nothing was written.
  bool SubmitCurrentPage(std::string& answerPath);

  // ---- Electronic checks (Fterminal_echeck.cpp) ----
  // The check page's road when the check verification type is the
  // electronic check: verification, override, receipt, signature, void.
  void ProcessECheckTransaction();
  // One e-check request ('S', 'O', 'V') from the check page; false when its
  // file could not be written (the writer's error is the decline text).
  bool SubmitECheckRequest(char kind, bool& approved, std::string& declineText, std::string& approvalText);

  // ---- Handlers of single pages (Fterminal_page_handlers.cpp) ----
  void cmbGFMultiTypeChange();
  void btnGFMultiListAddClick();
  void btnGFMultiListDeleteClick();
  void btnGFVoidSearchClick();
  void btnAdjustmentSearchClick();
  // The exit handler of the gift adjustment's signed amount box.
  void FormatPosNegAmount(QWidget* sender);
  void cmbECheckIDTypeChange();
  void cmbECheckCheckTypeChange();
  void btnECheckMICRScanClick();
  void mnuCheckforupdateClick();

  void ShowSetupDialog();
  void ShowTransactionFolderSetup();
  void ShowSettleDialog();

  // ---- Log-in, command line and result file (Fterminal_login.cpp) ----
  // Runs queued, after the window is up, and again after "&Log Off": the
  // server's presence, the clerk's log-in, the rights applied to every page,
  // button and menu item, the page configuration and the command line.
  virtual void UserLogIn();
  void mnuSecurityClick();
  // After the setup dialog: the pages, items and navigation entries the
  // settings now allow the logged-in user, so a page turned on appears at once.
  void ReapplyLogIn();
  // Opens and fills the page that the command line asks for, when the
  // logged-in user has its right.
  void ApplyCommandLine();
  // With "/AUTOCLOSE": after a completed transaction the result file and the
  // end of the program; at the window's end the not-completed result.
  void ResultAfterTransaction();
  void ResultAtTheEnd();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void WireNavigation();
  void WireInput();
  void WirePageHandlers();
  // Leaves an amount box with its amount formatted, or says it is none.
  void ShowFormattedAmount(QWidget* sender, bool signedAmount);
  void PlaceProcessButtonUnder(int page);
  void LayOutCheckPanel();
  bool KeyPress(QWidget* box, const TPageBox& spec, QKeyEvent* key);
  bool CardKey(QLineEdit* box, const std::string& testedBox, const std::string& prompt, QKeyEvent* key);
  bool AutoSearch(QComboBox* box, QKeyEvent* key);
  void EnterField(QWidget* box, const TPageBox& spec);
  void ExitField(QWidget* box, const TPageBox& spec);
  void ShowHint(const QString& hint);
  void BuildForm();
  void BuildMenus();
  void BuildToolBar();
  QWidget* BuildNavigationBar();
  QAction* AddItem(QMenu* menu, const char* name, const char* caption);
  void FormCreate();
  void FormDestroy();
  void TerminateApplication();
  void LoadPickLists();
  void SavePickLists();
  void SetSwipeInterval();
  void FillPickBoxes(TPickListKind kind, const std::vector<std::string>& list);

  QTabWidget* pageControl_ = nullptr;
  QPushButton* btnProcess_ = nullptr;
  QTimer* timerSwipe_ = nullptr;
  THeaderPanel* header_ = nullptr;
  std::unique_ptr<TSysEventLog> eventLog_;
  std::map<const QObject*, const TPageBox*> pageBoxes_;
  TKeptCards keptCards_;
  bool nextFieldBackward_ = false;
  // F12 came while a swipe was still being read: the swipe timer processes
  // the page once the card is in its boxes.
  bool processAfterSwipe_ = false;
  // The last log-in's rights, without its password; none before the first.
  std::unique_ptr<TTerminalLogIn> logIn_;
  bool terminated_ = false;
  bool destroyed_ = false;
  int exitCode_ = 0;
};

}  // namespace quorlen
