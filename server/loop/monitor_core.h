#pragma once
// The processing server's monitor without its widgets: the start-up steps of
// the monitor form, the start and stop commands, the once-a-second tick with
// its request loop, and the shutdown rules that keep a shutdown from ending
// the program under a running tick. It runs on the server's work thread
// (monitor_work.h), which shows what this asks for through TMonitorView by
// messages to the window's thread (thread_messages.h); the window's commands
// open their dialogs on their own thread and post their effects here (Post).
// Tests drive it on one thread, which then is both.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/named_lock.h"
#include "platform/prompt.h"
#include "server/core/qv_tran.h"
#include "server/intake/ip_request_queue.h"
#include "server/intake/transact_file_queue.h"
#include "server/loop/ip_listener.h"
#include "server/loop/thread_messages.h"
#include "server/loop/request_wake.h"
#include "server/loop/server_command_line.h"
#include "server/loop/stop_ways.h"
#include "server/loop/work_in_hand.h"
#include "server/processors/base/requests_first.h"
#include "server/log/server_log.h"

namespace quorlen {

class TCommitGroup;
class TMonitorSetup;
class TRunMark;
class TVSKKDRini;
class TGiftIni;
class TConcordINI;
class TSysEventLog;

// What the monitor asks of its window; called on the work thread, each a
// message to the window's thread (thread_messages.h) but for the timers,
// which are the work thread's own.
class TMonitorView {
 public:
  virtual ~TMonitorView() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  // Shows the monitor window and brings it to the front.
  virtual void ShowMonitor() = 0;
  virtual void CreateTrayIcon() = 0;
  virtual void WriteGridHeadings() = 0;
  virtual void ShowOfflinePanel(bool visible) = 0;
  // Checks "St&art Quorlen Server" (started) or "St&op Quorlen Server".
  virtual void SetServerStarted(bool started) = 0;
  // Why TCP requests are not taken while the server runs (ListenerNotice);
  // empty once they are, and while the server is stopped.
  virtual void ShowListenerProblem(const std::string& /*notice*/) {}
  // How many offline lines wait unsent, and where; empty once none does.
  virtual void ShowWaitingSpell(const std::string& /*notice*/) {}
  virtual void SetTimerEnabled(bool enabled) = 0;
  virtual bool TimerEnabled() const = 0;
  virtual void SetHoldLineTimerEnabled(bool enabled) = 0;
  virtual bool HoldLineTimerEnabled() const = 0;
  // The hold-line timer's interval in milliseconds (server_timed_jobs.h).
  virtual void SetHoldLineInterval(int /*milliseconds*/) {}
  // Closes the hidden main form, which ends the program once the running
  // event handler has returned; every dialog and box of the window closes.
  virtual void CloseMainForm() = 0;
  // Tells the window that the work's hold for its own step (the conversion)
  // is taken: `step` runs on the window's thread. By default at once.
  virtual void RunHeld(std::function<void()> step) { step(); }
  // Each wait step of a link call of the loop or the review, on the work
  // thread: nothing of the window's runs there, so nothing by default (a test
  // that drives the core on one thread brings its other threads' asks here).
  virtual void CallWaits() {}
  // Asks a Yes/No question without holding the caller or the request loop:
  // `answered` runs with the answer once the operator gives it, and requests
  // are processed meanwhile. By default the process's prompt answers it
  // before this returns.
  virtual void AskWithoutHolding(const std::string& text, const std::string& caption,
                                 std::function<void(bool yes)> answered) {
    answered(AskYesNo(text, caption));
  }
  // Closes the question asked so unanswered (the server stops another way).
  virtual void CloseQuestion() {}
};

// A request taken into its hold state, waiting to be answered.
class TTakenRequest {
 public:
  virtual ~TTakenRequest() = default;
  // Processes and answers it; an IP request's transactions as answered.
  virtual std::vector<TQVTran> Answer() = 0;
  // A stop (or, not `stopping`, an ask of the window's to be taken first)
  // came before its answer began: it goes back into its folder as its client
  // wrote it, for the next start or the next pass (false: it stays held,
  // traced, for the next start to put back). By default nothing of it was
  // touched yet.
  virtual bool PutBack(bool /*stopping*/) { return true; }
};

// How requests are answered: the processor connections and the per-request
// processing object. The program wires the real ones; tests their own.
class TRequestProcessing {
 public:
  virtual ~TRequestProcessing() = default;
  // The folders of the request loop, the clean-up and the settings copies;
  // the same object while they stay the same.
  virtual TFolderList GetTransactionFolders() = 0;
  // Reads, processes and answers one request that is not a report query;
  // gives an IP request's transactions as answered.
  virtual std::vector<TQVTran> Process(TRequest& request, bool offline) = 0;
  // The first half of Process: the request taken (a file request renamed
  // to its hold name, read and kept encrypted), its answer left to the
  // result's Answer. By default all of Process waits for Answer.
  virtual std::unique_ptr<TTakenRequest> Take(TRequest& request, bool offline);
  // Reads an IP request's transactions without processing or answering them.
  virtual std::vector<TQVTran> ReadTransactions(TRequest& request) = 0;
  // The setup dialog saved new settings (request processing is stopped).
  virtual void Reload() {}
  // The hold-line totals review and the gift-card batch close-out, each with
  // a processing object made for `request` as for a request of the loop.
  virtual int HoldLineTotalsReview(TRequest& /*request*/, bool /*offline*/) { return 0; }
  virtual void GiftBatchCloseout(TRequest& /*request*/, bool /*offline*/) {}
  // The reversals due may go, beside the request loop (the database is ready).
  virtual void SendDueReversals() {}
  // The server stops: no reversal try starts any more (one in flight ends
  // first); what is due stays due for the next start.
  virtual void StopReversals() {}
  // Calls whose rows are not in yet are finished without waiting for a
  // request (a link server that ended during a call started again, rows no
  // disk could take stored); once a second, before the requests.
  virtual void FinishLeftCalls() {}
};
using TRequestProcessingFactory = std::function<std::unique_ptr<TRequestProcessing>()>;

// The dialogs that the menu commands open. The form shows the real ones;
// tests answer from a script. The window's thread only: none saves what it
// collects, the work thread does.
class TMonitorDialogs {
 public:
  virtual ~TMonitorDialogs() = default;
  // The log-in (ShowLogInDialog): true at once while user security is off;
  // false when the operator cancelled.
  virtual bool LogIn(std::string& userName, std::string& password) = 0;
  virtual bool ShowOfflineDialog(bool& offline) = 0;
  // "Open Offline Transaction Files" in `folder`: the chosen file, or empty.
  virtual std::string ChooseOfflineFile(const std::string& folder) = 0;
  virtual void ShowServerSetup() = 0;
  // True when the processor choice changed: `credit` and `gift` hold it,
  // not yet saved.
  virtual bool ShowProcessorDialog(int& credit, int& gift) = 0;
  // `purge` is handed each purge the operator confirms (its days and date).
  virtual void ShowPurgeCCNumbersDialog(std::function<void(int dayCount, const std::string& priorTo)> purge) = 0;
  virtual void ShowEncryptionKeyDialog() = 0;
  virtual void ShowAboutBox(const std::string& title, const std::string& text) = 0;
};

// A job of the tick that runs before the request loop when it is due.
struct TTimedJob {
  std::string name;
  std::function<bool()> isDue;
  std::function<void()> run;
  // Also run, once a tick's time, between two requests of a pass that goes
  // on (a stream of report queries), none taken: what it finishes waits for
  // no pass's end.
  bool duringPass = false;
};

class TMonitorCore {
 public:
  // End: nothing more to do (another server runs, a switch's work is done);
  // Failed: the server cannot run, and ends with a non-zero status.
  enum class TStartup { Running, End, Failed };

  TMonitorCore(TMonitorView& view, TRequestProcessingFactory processing);
  // The release at the end: timers off, settings copies deleted, stop flags
  // written, listener closed, connections freed, the lock given back.
  ~TMonitorCore();
  TMonitorCore(const TMonitorCore&) = delete;
  TMonitorCore& operator=(const TMonitorCore&) = delete;

  // The start-up steps; End when the program must end (another instance, no
  // key service, an ending switch, the operator's No). `arguments` is the
  // command line, program path first.
  TStartup FormCreate(const std::vector<std::string>& arguments);

  void StartCommand();
  void StopCommand();
  // What the key-management command runs before a card-data key change: the
  // stop command and the hold-line timer off, so no request is processed
  // (and no row written under the old key) while the values are re-encrypted.
  void StopForKeyChange();
  // "Convert Transaction Files to v6": the request loop and the hold-line
  // timer stop for the conversion (`convert`, the history converter's form by
  // default, on the window's thread) and run again afterwards when they were
  // running. The hold is taken once what is in hand is answered; the form
  // opens at once and its run waits for ConversionWaitReason to be empty.
  // The window's thread.
  void ConvertTransactionFilesCommand(std::function<void()> convert = RunServerConversion);
  // Why the conversion's run may not start yet (its hold not yet taken, or
  // the work not standing still); empty when it may. Any thread.
  std::string ConversionWaitReason() const;
  // Why a key change may not start now (a tick or a hold-line review runs,
  // or the window's asks wait to be taken); empty when it may. Any thread.
  std::string KeyChangeBusyReason() const;
  // After a successful key change every program must fetch the new key: the
  // restart program is started with this server's switches (it waits until
  // this server and its local servers have ended, then starts the server
  // again) and the server ends along its orderly path, which lets the request
  // in hand be answered first.
  // A server the owner had stopped before the key dialog opened starts
  // again stopped.
  void RestartAfterKeyChange() { RestartServer(TStopRoute::Restart, !keyChangeWasRunning_); }
  // `way`: the row of the stop table it is traced as; `stoppedByOwner`: the
  // server that starts again stays stopped, as the owner's Stop left this one.
  void RestartServer(TStopRoute way, bool stoppedByOwner);

  // The menu commands (monitor_commands.cpp), on the window's thread: the
  // dialogs and boxes at once, whatever is in hand; what changes the work is
  // posted. Those that change the server's behaviour ask for a log-in and a
  // right first; a failure is traced, never raised to the menu.
  enum class TCommand {
    SwitchOffline,
    ProcessOfflineFile,
    Setup,
    Processor,
    CheckForUpdate,
    PurgeCardNumbers,
    EncryptionKey,
    About,
    APNotCaptured,
    ConvertHistory,
    Help,
  };
  void SetDialogs(TMonitorDialogs* dialogs) { dialogs_ = dialogs; }
  void RunCommand(TCommand command);
  // The about box's three lines.
  static std::string AboutText();

  // An ask of the window's thread (any thread): `run` is taken on the work
  // thread once nothing is in hand, between two requests at the latest: the
  // pass puts back the requests it took behind the one answered, ends, and
  // the loop takes them again after `run`.
  void Post(TThreadMessage message, std::function<void()> run);
  // Called (any thread) after each post: whoever runs the work thread's
  // events has RunPosted called there soon. By default RunPosted at once.
  void SetPostedWake(std::function<void()> wake) { postedWake_ = std::move(wake); }
  // The work thread: what was posted, when nothing is in hand; once the
  // server ends, each ask left is settled by its row (TAskAtStop).
  void RunPosted();
  // The window's thread, told (from Post) that an ask which holds the work
  // waits for the line in hand: `shown` gets what the window says meanwhile.
  void SetAskWaits(std::function<void(const std::string& text)> shown) { askWaits_ = std::move(shown); }
  bool PostedWaiting() const { return postedCount_.load() > 0; }

  // One tick of the main timer.
  void TimerTick();
  void ProcessRequests();
  // Readable when a request waits (a request file closed or renamed into a
  // folder of the loop, or an IP request queued), and when other changes of
  // the folders were reported (WakeUp then takes them and runs nothing); -1
  // when only the timer can start the loop.
  int WakeFd() const { return wake_.Fd(); }
  // Work thread, when WakeFd is readable: runs the request loop at once as a
  // tick without its timed jobs, under the tick's rules. While a tick runs
  // the loop runs again right after it; while the timer is off (stopped,
  // ending, the exit question open) the request waits for the timer.
  void WakeUp();

  // "E&xit" of the tray menu: its question stands without holding anything
  // (requests and calls go on), and a stop asked another way meanwhile
  // closes it.
  void ExitCommand();
  bool ExitQuestionStands() const { return exitQuestion_.load(); }
  // The same question asked by the window itself (any thread): false when it
  // stands already or the server stops; else it stands from now on.
  bool BeginExitQuestion();
  // Its answer came (any thread): false when a stop closed it first, which
  // leaves the answer nothing to change.
  bool EndExitQuestion() { return exitQuestion_.exchange(false); }
  // The shutdown message (also SIGTERM and the end of the session).
  void ShutdownMessage();
  void RequestShutdown();
  // The program is ending now, whatever runs (its display ended under the
  // event loop): the stop is said and the main form closed at once.
  void EndAtOnce();

  // Jobs of the tick, run in the order added.
  void AddTimedJob(TTimedJob job) { jobs_.push_back(std::move(job)); }
  // What runs at start-up once the settings are read (the schedules and the
  // hold-line interval), and after each processed request.
  void AddStartupStep(std::function<void()> step) { startupSteps_.push_back(std::move(step)); }
  void AddAfterRequest(std::function<void()> step) { afterRequest_.push_back(std::move(step)); }
  // The request processing; null when it could not be made.
  TRequestProcessing* Processing() { return connections_.get(); }
  // What runs once the setup dialog has saved new settings, in the order
  // added: the timed jobs take their schedules and the hold-line timer its
  // interval afresh.
  void AddSetupReload(std::function<void()> reload) { setupReloads_.push_back(std::move(reload)); }
  // Re-arms the hold-line timer (reset) when offline processing is switched
  // on; without it the timer is only switched off.
  void SetHoldLineArm(std::function<void(bool reset)> arm) { holdLineArm_ = std::move(arm); }
  // Report queries go here; without a handler they stay in their folders.
  void SetReportQueryHandler(std::function<void(TRequestPtr)> handler) { reportQuery_ = std::move(handler); }
  void SetListenerLimits(const TIPListenerLimits& limits);
  void SetSecurityServiceWait(std::chrono::milliseconds wait) { securityWait_ = wait; }
  // How long the start waits for the card-data key before it takes up what
  // the last run left (WaitForTheKey).
  void SetStartKeyWait(std::chrono::milliseconds wait) { startKeyWait_ = wait; }
  // How often a port that could not be listened on is tried again.
  void SetListenRetryInterval(std::chrono::milliseconds interval) { listenRetry_ = interval; }
  // "Waiting for transactions...", with why TCP requests are not taken when
  // the port cannot be listened on.
  std::string WaitingText() const;
  // "TCP requests are not taken: cannot listen on port N: why (tried again
  // every 5 seconds)" while the port cannot be listened on; else empty.
  std::string ListenerNotice() const;

  // The server's lock exists (some process holds it).
  static bool ServerMutexExists();

  TServerLog& Log() { return log_; }
  TIPRequestQueue& IPRequests() { return ipRequests_; }
  TIPListener& Listener() { return listener_; }
  bool Offline() const { return offline_.load(); }
  bool TickRunning() const { return work_.Holds(TWorkInHand::TWork::Pass); }
  // The one guard of the ways into the request loop (work_in_hand.h).
  const TWorkInHand& WorkInHand() const { return work_; }
  // A request, a review or a call is in hand.
  bool Answering() const { return work_.Answering(); }
  // Whether `way` must wait or be refused now (ways_in.h).
  bool KeepsOut(TWayIn way) const { return work_.KeepsOut(way); }
  bool ShutdownPending() const { return shutdownPending_.load(); }
  // The stop command ran and no start command has succeeded since.
  bool Stopped() const { return stopped_; }
  // A stop was asked of this server, by any way of the stop table
  // (stop_ways.h), on any thread: nothing more is taken or started.
  bool StopAsked() const;
  // The hold-line totals review (server_timed_jobs.h): `review` runs when
  // nothing is in hand and no stop was asked (false: it did not run); a
  // shutdown or a wake-up that came meanwhile is taken once it ends.
  bool RunHoldLineReview(const std::function<void()>& review);

  static constexpr const char* kCaption = "Quorlen Server";
  // The window's title in training mode, which says so once.
  static constexpr const char* kTrainingCaption = "Quorlen Server - TRAINING MODE";
  static constexpr const char* kWaiting = "Waiting for transactions...";
  static constexpr const char* kProcessing = "Processing transaction, please wait...";
  static constexpr const char* kProcessingQuery = "Processing query transaction";
  static constexpr const char* kStopped = "Quorlen Server stopped!";

 private:
  void Trace(const std::string& text);
  void TraceBeforeStart(const std::string& text, bool isError = false);
  // The folders as a copy, and as the shared list (never null).
  std::vector<std::string> Folders();
  TFolderList FolderList();
  std::vector<std::string> SettingsCopyFolders();
  // The start-up's steps, in order; a step that ends it gives how.
  // The lock, the key service and a key change cut short.
  std::optional<TStartup> TakeInstallation();
  // The switches that end the program before it starts ("/C", "/P", ...).
  std::optional<TStartup> RunEndingSwitches(const std::vector<std::string>& arguments);
  void OpenLogAndSettings();
  // The timed jobs' schedules, offline mode, the processing objects and the folders.
  void PrepareProcessing();
  // A client computer's server runs only when the user says so.
  bool ConfirmServerComputer();
  void CleanUpFolders();
  // The requests the last run left held are read and answered under the
  // card-data key: the start waits for the key service's answer (a service
  // slow or busy at a loaded moment) up to startKeyWait_, and says so while
  // it waits; a service that says the key cannot be had ends the wait at once.
  void WaitForTheKey();
  void SwitchBackFailedOverLinks();
  void VerifyDatabase();
  void RunTick(bool timedJobs);
  // While a link call of the request loop or the review waits for its reply
  // (the platform's call wait): a stop asked meanwhile is said, and taken
  // once the call is answered. Nothing else runs inside a call.
  void WhileCallIsOut();
  // Where a pass stands in the order of requests waiting.
  struct TRequestCursor {
    std::string name;
    bool isQuery = false;
    TRequestPtr request;
    bool more = false;
  };
  using TTakenBatch = std::vector<std::pair<TRequestPtr, std::unique_ptr<TTakenRequest>>>;
  // The requests of one batch taken from the order, then answered.
  void TakeBatch(TTransactFileQueue& queue, TRequestCursor& cursor, TTakenBatch& batch);
  void AnswerBatch(TCommitGroup& group, TTakenBatch& batch);
  // A file request taken (its hold written) for answering later; none when its taking failed (traced).
  std::unique_ptr<TTakenRequest> TakeRequest(TRequest& request);
  // Between two requests of a batch: a request of a source with hardly any
  // waiting, taken and answered alone, when one waits and fits beside the
  // `inHand` bytes of request files the batch still holds.
  void AnswerLoneRequest(std::uint64_t inHand);
  // Listens on the port of the settings; a failure is traced, audited and
  // said on standard error once for each reason, shown in the window and
  // tried again. Standard output is told the port each time the listener
  // opens after it was down (or at the first start).
  void Listen();
  void ListenAgainWhenDue();
  void FinishTick();
  // The timed jobs (`duringPass`: only those that may run within a pass).
  void RunTimedJobs(bool duringPass);
  // Within a pass, nothing taken: the jobs that may run so, once a tick's time.
  void RunJobsWithinPass();
  // The pass's mark (listed_) held while a request other than a report query
  // is listed and not yet taken (the cursor's among them), let go otherwise.
  void KeepListedMark(const TTransactFileQueue& queue, const TRequestCursor& cursor);
  // Sets or lets go the mark of requests learnt of (requestsKnown_).
  void MarkRequestsKnown(bool known);
  // The pass's first request shows that requests are processed.
  void BeginProcessing();
  // A report query handed to its thread.
  void HandOverQuery(TRequestPtr request);
  // An IP request, processed and answered at once.
  void ProcessIPRequest(TRequest& request);
  // The answer of a request taken, and what follows each request.
  void AnswerTaken(TTakenRequest& taken);
  void AfterRequest();
  // The merchant and gift-card settings read again.
  void ReloadSettings();
  // The shutdown itself, nothing in hand: the stop said (when it was not
  // yet) and taken, "Server shutdown", and the main form closed.
  void CloseMainForm();
  void ExitAnswered(bool yes);
  // Work thread, whatever is in hand: the first time a stop is seen, it is
  // said and the timers go off, so the trace tells the stop when it came.
  void SayStop();
  // Work thread, between two requests (or before a tick's work): whether a
  // stop was asked; the first time, the server stops taking anything (the
  // timers, the listener with its waiting clients, the reversals due) and
  // says so.
  bool TakeStop();
  // The next ask posted, taken from the queue; false when none waits.
  bool TakePosted(std::pair<TThreadMessage, std::function<void()>>& next);
  void RunAsk(const std::pair<TThreadMessage, std::function<void()>>& ask);
  // The server ends: every ask still waiting is carried out, or traced (and
  // audited) as not done or not taken, by its row of the message table.
  void SettlePostedAtStop();
  // After an ask that held the work (`resumed`: its end), the start command
  // with the trace saying why the server starts again.
  void StartAgainAfter(TThreadMessage resumed);
  // At the close of a dialog that held the work (`closed`: its end): the
  // server runs again only when it ran as the dialog opened (`wasRunning`)
  // and nobody asked it to stop since; one the owner had stopped stays
  // stopped until the owner's Start, and the trace says so.
  void ResumeAfterHold(TThreadMessage closed, bool wasRunning);
  // Between two requests: whether the pass takes nothing more, a stop asked
  // (TakeStop), an ask of the window's posted (taken once the pass ends), or
  // the stop command given meanwhile (its listener closes now that no client
  // is in hand).
  bool Halted();
  // The requests of a batch from `from` on, not begun when the stop came, go
  // back into their folders.
  void PutBackAtStop(TTakenBatch& batch, std::size_t from);
  // The log-in and the right; a refusal is shown, a cancelled log-in is not.
  bool Authorised(int right);
  void SwitchOfflineMode();
  void ProcessOfflineFile();
  void Setup();
  // The effects the commands post, each on the work thread.
  void ApplyOffline(bool offline, bool processPending);
  void FeedOfflineFile(std::string path);
  void StopForSetup();
  void ReloadAfterSetup();
  void SaveProcessors(int credit, int gift);
  void PurgeNow(int dayCount, const std::string& priorTo);
  void HoldForConversion();
  void ChangeProcessor();
  void CheckForUpdate();
  void PurgeCardNumbers();
  void ManageEncryptionKey();
  void ShowAbout();
  void OpenAPNotCaptured();
  void ConvertHistory();
  void OpenHelp();
  // A program or document of the installation a menu item opens: its file,
  // and what the owner is told the installation has none of without it.
  struct TInstalledPart {
    const char* file;
    const char* what;
  };
  static constexpr TInstalledPart kNotCapturedTool{"QVAPNotCaptured.exe", "AP Not Captured utility"};
  static constexpr TInstalledPart kHelpFile{"QUORLEN Help.HLP", "help file"};
  static constexpr TInstalledPart kUpdateChecker{"QVUpgrade.exe", "update checker"};
  // Opens it, or says (in a box and the log) that the installation has none.
  void OpenInstalled(const TInstalledPart& part);

  TMonitorView& view_;
  TRequestProcessingFactory processingFactory_;
  TServerLog log_;
  TRequestWake wake_;
  // Requests the loop has learnt of and not yet answered go before the
  // reversals due, from the wake-up that tells of them (or the pass that
  // lists them) until each is taken and holds its own mark, for its link
  // once the host it calls is known: a reversal's try never starts between
  // a request's arrival and its processing, nor between two requests of a
  // pass.
  std::optional<TRequestInHand> requestsKnown_;
  std::optional<TRequestInHand> listed_;
  // When requestsKnown_ was last taken: within a pass that goes on it is let
  // go once the pass has had the time to list what it told of.
  std::chrono::steady_clock::time_point knownAt_{};
  // A wake-up tells of a request other than a report query (any thread).
  std::atomic<bool> requestTold_{false};
  TIPRequestQueue ipRequests_;
  // Refreshed on every tick; kept so that the folders' listings carry over.
  TTransactFileQueue requests_{ipRequests_};
  TIPListener listener_;
  TNamedLock instanceLock_;
  std::unique_ptr<TSysEventLog> eventLog_;
  std::unique_ptr<TMonitorSetup> serverSetup_;
  std::unique_ptr<TVSKKDRini> merchantSettings_;
  std::unique_ptr<TGiftIni> giftSettings_;
  std::unique_ptr<TConcordINI> concordSettings_;
  std::unique_ptr<TRequestProcessing> connections_;
  std::vector<TTimedJob> jobs_;
  std::vector<std::function<void()>> startupSteps_;
  std::vector<std::function<void()>> afterRequest_;
  std::vector<std::function<void()>> setupReloads_;
  std::function<void(bool)> holdLineArm_;
  std::function<void(TRequestPtr)> reportQuery_;
  TMonitorDialogs* dialogs_ = nullptr;
  std::chrono::milliseconds securityWait_{1000};
  std::chrono::milliseconds startKeyWait_{120000};
  std::chrono::milliseconds listenRetry_{5000};
  std::chrono::steady_clock::time_point nextListen_{};
  // Why the port cannot be listened on; empty while it is (or need not be).
  std::string listenProblem_;
  // The port whoever started the server was last told it listens on; 0 since
  // it was told the listener is down (or before anything was told).
  int portSaid_ = 0;
  std::atomic<bool> offline_{false};
  TWorkInHand work_;
  // The window's asks, in the order posted (Post).
  mutable std::mutex postedLock_;
  std::deque<std::pair<TThreadMessage, std::function<void()>>> posted_;
  std::atomic<int> postedCount_{0};
  std::function<void()> postedWake_;
  std::function<void(const std::string&)> askWaits_;
  bool runningPosted_ = false;
  // The server ran when Setup or the key dialog held it.
  bool setupWasRunning_ = false;
  bool keyChangeWasRunning_ = false;
  // What the conversion's hold stopped, to run again at its end (the work
  // thread), and whether the hold is taken (told to the window's thread).
  struct TConversionResume {
    bool processing = false;
    bool holdLine = false;
  };
  TConversionResume conversionResume_;
  std::atomic<bool> conversionHeld_{false};
  // When the timed jobs last ran, all of them and those that run within a
  // pass: wake-ups that come faster than the timer (each tick restarts it)
  // do not keep them waiting.
  std::chrono::steady_clock::time_point timedJobsRun_{};
  std::chrono::steady_clock::time_point passJobsRun_{};
  std::atomic<bool> shutdownPending_{false};
  // The stops asked of the process when this server was made (stop_ways.h),
  // whether one was said, and whether it has stopped taking anything since.
  unsigned stopsAtStart_ = 0;
  std::atomic<bool> stopSaid_{false};
  bool stopTaken_ = false;
  // When the loop last took what had come, kept for the next start.
  std::shared_ptr<TRunMark> runMark_;
  bool shutdownAsked_ = false;
  // The tray's "Exit Quorlen Server?" waits for its answer.
  std::atomic<bool> exitQuestion_{false};
  // A wake-up came while something was in hand: the loop runs when it ends.
  bool wakePending_ = false;
  // This pass has processed a request (its status is shown).
  bool processing_ = false;
  // A replay of offline transactions was taken: its answer is taken back
  // once a pass has put it in place.
  bool replayTaken_ = false;
  // Settings files written by this process when the settings were last read.
  std::uint64_t settingsWrites_ = 0;
  // The stop command ran and no start command has succeeded since.
  bool stopped_ = false;
  bool created_ = false;
  // This thread's calls notice a stop while they wait (WhileCallIsOut).
  bool callWaitSet_ = false;
  std::atomic<bool> closing_{false};
};

}  // namespace quorlen
