#include "server/shell/forms/monitor_work.h"

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <exception>
#include <utility>

#include "platform/thread_role.h"
#include "platform/thread_sanitizer.h"
#include "server/shell/forms/Fmonitor.h"
#include "server/shell/forms/thread_crossing.h"

namespace quorlen {

TMonitorWork::TMonitorWork(TfrmMonitor& window, TRequestProcessingFactory processing) : window_(window) {
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  timer_->setSingleShot(false);
  timerHoldLine_ = new QTimer(this);
  timerHoldLine_->setInterval(30000);

  core_ = std::make_unique<TMonitorCore>(*this, std::move(processing));
  connect(timer_, &QTimer::timeout, this, [this] { core_->TimerTick(); });
  timedJobs_ = std::make_unique<TServerTimedJobs>(*core_, *this, RealFailBackLinks());
  timedJobs_->Install();
  connect(timerHoldLine_, &QTimer::timeout, this, [this] { timedJobs_->TimerHoldLineTimer(); });
  if (core_->WakeFd() >= 0) {
    wake_ = new QSocketNotifier(core_->WakeFd(), QSocketNotifier::Read, this);
    connect(wake_, &QSocketNotifier::activated, this, [this] { core_->WakeUp(); });
  }
  // The window's asks are taken here, in the order posted; one posted on
  // this thread (a test's, or a step of an ask) is looked at at once.
  core_->SetPostedWake([this] {
    CrossThreads(this, [this] { core_->RunPosted(); }, Qt::AutoConnection);
  });

  // An ask that holds the work, given while a line is in hand: the window's
  // status says it waits (on the window's thread, which posted it).
  core_->SetAskWaits([this](const std::string& text) {
    CrossThreads(&window_, [this, text] { window_.SetStatusText(text); }, Qt::AutoConnection);
  });

  TServerLog& log = core_->Log();
  // Each row goes to the window's own rows; the window is woken once for
  // the rows that came while it had not yet taken the last.
  log.SetShown([this](const std::string& time, const std::string& text, bool notice) {
    if (window_.TakeRow(time, text, notice)) ToWindow(TThreadMessage::TraceRows, [this] { window_.ShowRows(); });
  });
  // Lines of other threads (the window's, the listener's, the queries') are
  // in the file already; they are shown here, in the order they came.
  log.SetWake([this] {
    PostThreadMessage(this, TThreadMessage::TraceLine, [this] { core_->Log().DrainPending(); });
  });
  log.RegisterAsTraceSink();
  queryThreads_ = std::make_unique<TQueryThreads>();
  core_->SetReportQueryHandler([this](TRequestPtr request) { queryThreads_->Start(std::move(request)); });
}

TMonitorWork::~TMonitorWork() {
  // A query thread still loading traces through the log and reads what the
  // core holds: it ends first.
  queryThreads_.reset();
  delete wake_;
  wake_ = nullptr;
  timedJobs_.reset();
  core_.reset();
}

void TMonitorWork::Start(QThread& thread, std::vector<std::string> arguments) {
  moveToThread(&thread);
  thread.start();
  PostThreadMessage(this, TThreadMessage::FormCreate,
                    [this, arguments = std::move(arguments)] { RunFormCreate(arguments); });
}

void TMonitorWork::RunFormCreate(const std::vector<std::string>& arguments) {
  MarkThreadRole(TThreadRole::Work);
  core_->Log().AdoptThisThread();
  TMonitorCore::TStartup startup = TMonitorCore::TStartup::Failed;
  std::string error;
  try {
    startup = core_->FormCreate(arguments);
  } catch (const std::exception& e) {
    error = e.what();
  }
  ToWindow(TThreadMessage::Startup, [this, startup, error] { window_.StartupEnded(startup, error); });
}

void TMonitorWork::Release(TMonitorWork* work, QThread* thread) {
  if (thread == nullptr || !thread->isRunning()) {
    delete work;
    return;
  }
  PostThreadMessage(work, TThreadMessage::Release, [work, thread] {
    delete work;
    // Its last rows went into the window before this: the window's end frees
    // them once the thread is waited for, an order kept inside Qt, where
    // ThreadSanitizer cannot see it.
    SanitizerRelease(thread);
    QThread::currentThread()->quit();
  });
  thread->wait();
  SanitizerAcquire(thread);
}

void TMonitorWork::ToWindow(TThreadMessage message, std::function<void()> run) {
  PostThreadMessage(&window_, message, std::move(run), Qt::AutoConnection);
}

void TMonitorWork::SetCaption(const std::string& caption) {
  ToWindow(TThreadMessage::Caption, [this, caption] { window_.SetCaption(caption); });
}

void TMonitorWork::SetStatusText(const std::string& text) {
  ToWindow(TThreadMessage::Status, [this, text] { window_.SetStatusText(text); });
}

void TMonitorWork::ShowMonitor() {
  ToWindow(TThreadMessage::ShowWindow, [this] { window_.ShowMonitor(); });
}

void TMonitorWork::CreateTrayIcon() {
  ToWindow(TThreadMessage::TrayIcon, [this] { window_.CreateTrayIcon(); });
}

void TMonitorWork::WriteGridHeadings() {
  ToWindow(TThreadMessage::GridHeadings, [this] { window_.WriteGridHeadings(); });
}

void TMonitorWork::ShowOfflinePanel(bool visible) {
  ToWindow(TThreadMessage::OfflinePanel, [this, visible] { window_.ShowOfflinePanel(visible); });
}

void TMonitorWork::SetServerStarted(bool started) {
  ToWindow(TThreadMessage::Started, [this, started] { window_.SetServerStarted(started); });
}

void TMonitorWork::ShowListenerProblem(const std::string& notice) {
  ToWindow(TThreadMessage::ListenerProblem, [this, notice] { window_.ShowListenerProblem(notice); });
}

void TMonitorWork::ShowWaitingSpell(const std::string& notice) {
  ToWindow(TThreadMessage::WaitingSpell, [this, notice] { window_.ShowWaitingSpell(notice); });
}

namespace {

void SwitchTimer(QTimer& timer, bool enabled) {
  if (enabled) {
    timer.start();
  } else {
    timer.stop();
  }
}

}  // namespace

void TMonitorWork::SetTimerEnabled(bool enabled) { SwitchTimer(*timer_, enabled); }

bool TMonitorWork::TimerEnabled() const { return timer_->isActive(); }

void TMonitorWork::SetHoldLineTimerEnabled(bool enabled) { SwitchTimer(*timerHoldLine_, enabled); }

bool TMonitorWork::HoldLineTimerEnabled() const { return timerHoldLine_->isActive(); }

void TMonitorWork::SetHoldLineInterval(int milliseconds) { timerHoldLine_->setInterval(milliseconds); }

void TMonitorWork::CloseMainForm() {
  // The stop is taken: nothing more runs here but the release.
  timer_->stop();
  timerHoldLine_->stop();
  ToWindow(TThreadMessage::Close, [this] { window_.CloseMainForm(); });
}

void TMonitorWork::RunHeld(std::function<void()> step) {
  ToWindow(TThreadMessage::Held, [step = std::move(step)] { step(); });
}

void TMonitorWork::AskWithoutHolding(const std::string& text, const std::string& caption,
                                     std::function<void(bool yes)> answered) {
  ToWindow(TThreadMessage::Question, [this, text, caption, answered = std::move(answered)] {
    window_.AskWithoutHolding(text, caption, [this, answered](bool yes) {
      core_->Post(TThreadMessage::ExitAnswer, [answered, yes] { answered(yes); });
    });
  });
}

void TMonitorWork::CloseQuestion() {
  ToWindow(TThreadMessage::CloseQuestion, [this] { window_.CloseQuestion(); });
}

}  // namespace quorlen
