#pragma once
// The monitor window of the processing server: the log view, the status line,
// the start and stop commands, the log's save, print and clear, and the tray
// icon. All processing lives in TMonitorCore; this form shows it and drives it
// from its timer, menus and the messages of other processes.
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/loop/monitor_core.h"
#include "server/jobs/server_timed_jobs.h"
#include "server/loop/transact_thread.h"

class QAction;
class QLabel;
class QMenu;
class QPoint;
class QSocketNotifier;
class QTableView;
class QTimer;
class QWidget;

namespace quorlen {

class TTrayIcon;
class TLogGridModel;
class TLogGridDelegate;

class TfrmMonitor : public QMainWindow, public TMonitorView, public TMonitorDialogs {
  Q_OBJECT

 public:
  // `mainForm` is the hidden main form, which owns the monitor.
  TfrmMonitor(QWidget* mainForm, TRequestProcessingFactory processing);
  ~TfrmMonitor() override;

  TMonitorCore::TStartup FormCreate(const std::vector<std::string>& arguments) {
    return core_->FormCreate(arguments);
  }
  TMonitorCore& Core() { return *core_; }
  // Nobody can see the window (a headless run): it is never shown, and the
  // grid and the status line are brought up to date only when asked for
  // (Grid), so that no request pays for painting a window no one sees.
  void SetUnseen(bool unseen) { unseen_ = unseen; }
  TServerTimedJobs& TimedJobs() { return *timedJobs_; }

  // TMonitorView
  void SetCaption(const std::string& caption) override;
  void SetStatusText(const std::string& text) override;
  void ShowMonitor() override;
  void CreateTrayIcon() override;
  void WriteGridHeadings() override;
  void ShowOfflinePanel(bool visible) override;
  void SetServerStarted(bool started) override;
  void ShowListenerProblem(const std::string& notice) override;
  void SetTimerEnabled(bool enabled) override;
  bool TimerEnabled() const override;
  void SetHoldLineTimerEnabled(bool enabled) override;
  bool HoldLineTimerEnabled() const override;
  void SetHoldLineInterval(int milliseconds) override;
  void CloseMainForm() override;
  // The main form was asked to close (before the message loop ran, too).
  bool CloseRequested() const { return closeRequested_; }
  void ProcessMessages() override;
  bool HasDisplay() const override;
  void AskWithoutHolding(const std::string& text, const std::string& caption,
                         std::function<void(bool yes)> answered) override;
  void CloseQuestion() override;
  // The question asked without holding, while it stands (tests answer it).
  QMessageBox* StandingQuestion() const { return question_; }

  // TMonitorDialogs: the real dialogs.
  bool LogIn(std::string& userName, std::string& password) override;
  bool ShowOfflineDialog(bool& offline) override;
  std::string ChooseOfflineFile(const std::string& folder) override;
  void ShowServerSetup() override;
  bool ShowProcessorDialog() override;
  void ShowPurgeCCNumbersDialog() override;
  void ShowEncryptionKeyDialog() override;
  void ShowAboutBox(const std::string& title, const std::string& text) override;

  // Commands given while a request or a call was in hand, waiting for its
  // answer (WhenAnswered).
  std::size_t WaitingCommands() const { return waiting_.size(); }

  // The log grid with every line logged so far shown.
  QTableView* Grid() {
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
  // A command opens a dialog or a box, which holds this thread until it is
  // closed: given while a request or a call is in hand (the window answers
  // then too), it runs once that is answered, between two requests or when
  // the pass ends; a command given again meanwhile runs once.
  void WhenAnswered(int command, std::function<void()> run);
  void Command(TMonitorCore::TCommand command) {
    WhenAnswered(static_cast<int>(command), [this, command] { core_->RunCommand(command); });
  }
  void RunWaitingCommands();
  void SaveLog();
  void PrintLog();
  // The log grid's pop-up menu, without an event loop of its own: a call
  // waiting under it is answered while it is open.
  void PopUpGridMenu(const QPoint& at);
  // Lines and the status come in batches: the grid and the status line are
  // brought up to date from the event loop, at most a few times a second, and
  // never while a request waits for its answer; the events are pumped only
  // when a handler has kept the event loop from the window for a while, not
  // once per line.
  void NoteRows(std::size_t row);
  void ShowPendingRows();
  void PumpEvents();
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
  QLabel* status_ = nullptr;
  QTimer* timer_ = nullptr;
  QTimer* timerHoldLine_ = nullptr;
  QTimer* rowsTimer_ = nullptr;
  QTimer* waitingTimer_ = nullptr;
  std::vector<std::pair<int, std::function<void()>>> waiting_;
  QSocketNotifier* wake_ = nullptr;
  QAction* mnuStartMonitor_ = nullptr;
  QAction* mnuStopMonitor_ = nullptr;
  QAction* mnuOfflineMode_ = nullptr;
  QMenu* popupMenuTray_ = nullptr;
  TTrayIcon* trayIcon_ = nullptr;
  QPointer<QMessageBox> question_;
  std::unique_ptr<TMonitorCore> core_;
  std::unique_ptr<TServerTimedJobs> timedJobs_;
  // Report queries run here; waited for before the core goes.
  std::unique_ptr<TQueryThreads> queryThreads_;
  bool closeRequested_ = false;
  bool unseen_ = false;
  bool timeColumnSized_ = false;
  // Rows or the status changed since the grid was last brought up to date.
  bool rowsPending_ = false;
  std::chrono::steady_clock::time_point pendingSince_{};
  std::size_t currentRow_ = 0;
  std::string statusText_;
  std::chrono::steady_clock::time_point pumped_{};
};

}  // namespace quorlen
