#pragma once
// The server's work thread: the monitor core with its request loop, the tick
// and hold-line timers, the wake-up of the folder watch and the TCP intake,
// the timed jobs and the report queries, all living on a thread of their own
// whose event loop serves nothing of the window. A QThread with its own event
// loop, so that the timers and the wake-up's notifier are the thread's own
// and the window's asks arrive as queued calls, taken in order, between two
// requests at the latest (TMonitorCore::Post). What the core asks of its
// window goes to the window's thread as the messages of thread_messages.h;
// nothing here waits for that thread.
//
// Until Start, the object lives on the thread that made it and the calls
// are direct: tests drive the core so, their own thread being both.
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/jobs/server_timed_jobs.h"
#include "server/loop/monitor_core.h"
#include "server/loop/thread_messages.h"
#include "server/loop/transact_thread.h"

class QSocketNotifier;
class QThread;
class QTimer;

namespace quorlen {

class TfrmMonitor;

class TMonitorWork : public QObject, public TMonitorView {
  Q_OBJECT

 public:
  TMonitorWork(TfrmMonitor& window, TRequestProcessingFactory processing);
  ~TMonitorWork() override;

  TMonitorCore& Core() { return *core_; }
  TServerTimedJobs& TimedJobs() { return *timedJobs_; }

  // Moves onto `thread` (not started yet) and starts it; the start-up runs
  // there with `arguments`, and its outcome goes to the window (Startup).
  void Start(QThread& thread, std::vector<std::string> arguments);
  // The window's thread, at the program's end: the work's objects are
  // released on their own thread (the request in hand answered first), and
  // the thread ends; returns once it has.
  static void Release(TMonitorWork* work, QThread* thread);

  // TMonitorView: the timers are this thread's; the rest goes to the window.
  void SetCaption(const std::string& caption) override;
  void SetStatusText(const std::string& text) override;
  void ShowMonitor() override;
  void CreateTrayIcon() override;
  void WriteGridHeadings() override;
  void ShowOfflinePanel(bool visible) override;
  void SetServerStarted(bool started) override;
  void ShowListenerProblem(const std::string& notice) override;
  void ShowWaitingSpell(const std::string& notice) override;
  void SetTimerEnabled(bool enabled) override;
  bool TimerEnabled() const override;
  void SetHoldLineTimerEnabled(bool enabled) override;
  bool HoldLineTimerEnabled() const override;
  void SetHoldLineInterval(int milliseconds) override;
  void CloseMainForm() override;
  void RunHeld(std::function<void()> step) override;
  void AskWithoutHolding(const std::string& text, const std::string& caption,
                         std::function<void(bool yes)> answered) override;
  void CloseQuestion() override;

 private:
  // A message of the table to the window's thread: queued once the work
  // runs on its own thread, direct before.
  void ToWindow(TThreadMessage message, std::function<void()> run);
  void RunFormCreate(const std::vector<std::string>& arguments);

  TfrmMonitor& window_;
  QTimer* timer_ = nullptr;
  QTimer* timerHoldLine_ = nullptr;
  QSocketNotifier* wake_ = nullptr;
  std::unique_ptr<TMonitorCore> core_;
  std::unique_ptr<TServerTimedJobs> timedJobs_;
  // Report queries run here; waited for before the core goes.
  std::unique_ptr<TQueryThreads> queryThreads_;
};

}  // namespace quorlen
