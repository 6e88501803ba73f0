#pragma once
// The monitor window of the processing server: the log view, the status line,
// the start and stop commands, the log's save, print and clear, and the tray
// icon. All processing lives in TMonitorCore, on the work thread
// (monitor_work.h): this form shows what it is told by message and runs on
// the window's thread only, never waiting for the work. Its commands open
// their dialogs and boxes at once, whatever is in hand, and post what they
// change (thread_messages.h).
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/log/log_ring.h"
#include "server/loop/monitor_core.h"
#include "server/jobs/server_timed_jobs.h"

class QAction;
class QLabel;
class QMenu;
class QPoint;
class QTableView;
class QThread;
class QTimer;
class QWidget;

namespace quorlen {

class TMonitorWork;
class TTrayIcon;
class TLogGridModel;
class TLogGridDelegate;

class TfrmMonitor : public QMainWindow, public TMonitorDialogs {
  Q_OBJECT

 public:
  // `mainForm` is the hidden main form, which owns the monitor.
  TfrmMonitor(QWidget* mainForm, TRequestProcessingFactory processing);
  ~TfrmMonitor() override;

  // The start-up on this thread, which is then the work thread too (tests).
  TMonitorCore::TStartup FormCreate(const std::vector<std::string>& arguments);
  // The program: the work thread starts and runs the start-up; its outcome
  // comes back (StartupEnded), and an ending one ends the event loop with
  // the program's status.
  void StartWork(const std::vector<std::string>& arguments);
  // The core. Once the work thread runs, only that thread may touch it: the
  // window posts (TMonitorCore::Post).
  TMonitorCore& Core();
  // Nobody can see the window (a headless run): it is never shown, and the
  // grid and the status line are brought up to date only when asked for
  // (Grid), so that no request pays for painting a window no one sees.
  void SetUnseen(bool unseen) { unseen_ = unseen; }
  TServerTimedJobs& TimedJobs();

  // The stops asked of the window's thread: the shutdown message (also
  // SIGTERM and the end of the session), taken by the work thread once the
  // request in hand is answered; and the display's end, after which this
  // returns once the work has ended.
  void ShutdownMessage();
  void EndAtOnce();

  // What the work thread shows (the messages of thread_messages.h).
  void SetCaption(const std::string& caption);
  void SetStatusText(const std::string& text);
  void ShowMonitor();
  void CreateTrayIcon();
  void WriteGridHeadings();
  void ShowOfflinePanel(bool visible);
  void SetServerStarted(bool started);
  void ShowListenerProblem(const std::string& notice);
  void ShowWaitingSpell(const std::string& notice);
  // The stop is taken: every dialog and box closes, and the event loop ends.
  void CloseMainForm();
  void StartupEnded(TMonitorCore::TStartup startup, const std::string& error);
  // The form of an ending switch (/P, /C), asked by the start-up on the work
  // thread, which goes on without waiting for it (EndingForm): shown here as
  // every dialog is, so a stop or the display's end closes it, and the
  // program ends once it has closed and the start-up has ended.
  void ShowEndingForm(std::function<void()> form);
  // The main form was asked to close (before the message loop ran, too).
  bool CloseRequested() const { return closeRequested_; }
  // The status the program ends with, once CloseRequested.
  int ExitCode() const { return exitCode_; }
  void AskWithoutHolding(const std::string& text, const std::string& caption,
                         std::function<void(bool yes)> answered);
  void CloseQuestion();
  // The question asked without holding, while it stands (tests answer it).
  QMessageBox* StandingQuestion() const { return question_; }
  // A row of the log, on the log's thread: kept for the window; true when
  // the window must be woken to show it (ShowRows).
  bool TakeRow(const std::string& time, const std::string& text, bool notice);
  void ShowRows();

  // TMonitorDialogs: the real dialogs.
  bool LogIn(std::string& userName, std::string& password) override;
  bool ShowOfflineDialog(bool& offline) override;
  std::string ChooseOfflineFile(const std::string& folder) override;
  void ShowServerSetup() override;
  bool ShowProcessorDialog(int& credit, int& gift) override;
  void ShowPurgeCCNumbersDialog(std::function<void(int dayCount, const std::string& priorTo)> purge) override;
  void ShowEncryptionKeyDialog() override;
  void ShowAboutBox(const std::string& title, const std::string& text) override;

  // The log grid with every line logged so far shown.
  QTableView* Grid() {
    ShowRows();
    ShowPendingRows();
    return gridDebug_;
  }
  TTrayIcon* TrayIcon() const { return trayIcon_; }

 public slots:
  void SaveAs1Click();
  void PrintLog1Click();
  void mnuClearDisplayClick();
  void ExitMonitor1Click();
  void mnuFileClick();
  void mnuOfflineModeClick() { Command(TMonitorCore::TCommand::SwitchOffline); }
  void mnuStartMonitorClick();
  void mnuStopMonitorClick();
  void mnuProcessOfflineFileClick() { Command(TMonitorCore::TCommand::ProcessOfflineFile); }
  void mnuSetupClick() { Command(TMonitorCore::TCommand::Setup); }
  void mnuProcessorClick() { Command(TMonitorCore::TCommand::Processor); }
  void mnuExitClick() { hide(); }
  void APNotCapturedUtility1Click() { Command(TMonitorCore::TCommand::APNotCaptured); }
  void HistoryFileCheck1Click() { Command(TMonitorCore::TCommand::ConvertHistory); }
  void mnuPurgeCreditCardNumbersClick() { Command(TMonitorCore::TCommand::PurgeCardNumbers); }
  void mnuEncryptionKeyManagementClick() { Command(TMonitorCore::TCommand::EncryptionKey); }
  void QuorlenServerHelp1Click() { Command(TMonitorCore::TCommand::Help); }
  void Checkforupdate1Click() { Command(TMonitorCore::TCommand::CheckForUpdate); }
  void mnuAboutClick() { Command(TMonitorCore::TCommand::About); }

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildMenus();
  // Every command runs at once on this thread: its dialogs and boxes open
  // whatever is in hand, and what it changes is posted to the work thread.
  void Command(TMonitorCore::TCommand command);
  void SaveLog();
  // Where Save Log As starts: a file of the log's folder.
  static std::string SaveLogStart();
  void PrintLog();
  std::vector<std::string> RowLines() const;
  // Closes every dialog, box and menu of the window, unanswered.
  void CloseEveryWindow();
  // The log grid's pop-up menu, without an event loop of its own.
  void PopUpGridMenu(const QPoint& at);
  // Lines and the status come in batches: the grid and the status line are
  // brought up to date from the event loop, at most a few times a second.
  void NoteRows(std::size_t row);
  void ShowPendingRows();
  void SizeColumns();
  void FitDescriptionColumn();

  QWidget* mainForm_;
  QTableView* gridDebug_ = nullptr;
  TLogGridModel* logRows_ = nullptr;
  TLogGridDelegate* logDelegate_ = nullptr;
  QWidget* pnlOffLine_ = nullptr;
  // Above the log while TCP requests are not taken, with why.
  QWidget* pnlListener_ = nullptr;
  QLabel* lblListener_ = nullptr;
  QWidget* pnlWaitingSpell_ = nullptr;
  QLabel* lblWaitingSpell_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* rowsTimer_ = nullptr;
  QAction* mnuStartMonitor_ = nullptr;
  QAction* mnuStopMonitor_ = nullptr;
  QAction* mnuOfflineMode_ = nullptr;
  QMenu* popupMenuTray_ = nullptr;
  TTrayIcon* trayIcon_ = nullptr;
  QPointer<QMessageBox> question_;
  // The work; on its own thread once StartWork ran.
  TMonitorWork* work_ = nullptr;
  QThread* workThread_ = nullptr;
  // The window's own rows, and those the log gave since the window last took them.
  TLogRing rows_;
  struct TRowIn {
    std::string time;
    std::string text;
    bool notice = false;
  };
  std::mutex rowsInLock_;
  std::vector<TRowIn> rowsIn_;
  bool closeRequested_ = false;
  int exitCode_ = 0;
  // An ending switch's form stands; the start-up's end waits for it.
  bool endingFormStands_ = false;
  bool exitAfterEndingForm_ = false;
  bool unseen_ = false;
  bool timeColumnSized_ = false;
  // Rows or the status changed since the grid was last brought up to date.
  bool rowsPending_ = false;
  std::chrono::steady_clock::time_point pendingSince_{};
  std::size_t currentRow_ = 0;
  std::string statusText_;
};

}  // namespace quorlen
