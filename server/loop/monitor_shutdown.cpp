// The shutdown rules: a shutdown never ends the program under a running tick,
// and a tick that runs when one is asked takes nothing more.
#include "server/loop/monitor_core.h"

#include "platform/prompt.h"
#include "platform/test_stop_point.h"
#include "server/loop/restart_window.h"
#include "server/loop/stop_ways.h"

namespace quorlen {

bool TMonitorCore::StopAsked() const { return shutdownPending_ || closing_ || StopsAsked() != stopsAtStart_; }

void TMonitorCore::SayStop() {
  if (stopSaid_.exchange(true)) return;
  view_.SetTimerEnabled(false);
  view_.SetHoldLineTimerEnabled(false);
  const TStopWay* way = LastStopWay();
  Trace(std::string("Stop asked") + (way != nullptr ? std::string(" (") + way->name + ")" : std::string()) +
        ": the request in hand is answered, nothing more is taken; the requests waiting stay in their folders for "
        "the next start");
  // Whatever is in hand: its own client keeps its connection for the answer.
  listener_.StopListening();
  // Another way came first: the tray's question has nothing left to ask.
  if (exitQuestion_.exchange(false)) {
    view_.CloseQuestion();
    Trace("The question \"Exit Quorlen Server?\" was closed unanswered: the server is stopping");
  }
}

bool TMonitorCore::TakeStop() {
  if (!StopAsked()) return false;
  SayStop();
  if (std::exchange(stopTaken_, true)) return true;
  // Between two requests none of the listener's clients is in hand: those
  // waiting are answered not sent, nothing of theirs having gone out.
  listener_.Deactivate();
  if (connections_ != nullptr) connections_->StopReversals();
  // The pass this stop cuts short did not take all it listed: the next
  // start counts what came since the last whole pass as new.
  if (runMark_ != nullptr) runMark_->CutShort();
  return true;
}

void TMonitorCore::PutBackAtStop(TTakenBatch& batch, std::size_t from) {
  // Not a stop: what the window asked goes first, the server runs on.
  const bool stopping = StopAsked();
  if (from < batch.size() && !stopping) {
    std::string asked;
    {
      const std::lock_guard lock(postedLock_);
      if (!posted_.empty()) asked = ThreadMessageRow(posted_.front().first).name;
    }
    if (!asked.empty()) Trace("What the window asked (" + asked + ") is taken before the next request");
  }
  for (std::size_t i = from; i < batch.size(); ++i) {
    if (batch[i].second == nullptr) continue;
    bool back = false;
    try {
      back = batch[i].second->PutBack(stopping);
    } catch (const std::exception& e) {
      Trace(std::string("ERROR: ProcessRequests- ") + e.what());
    }
    if (!back && !stopping) {
      // The server runs on: one that cannot go back is answered now rather
      // than left held until a restart.
      AnswerTaken(*batch[i].second);
    } else if (!back) {
      Trace("ERROR: Request file " + batch[i].first->GetFileName() +
            " was taken but not begun when the server was asked to stop, and cannot go back into its folder now; "
            "it stays held for the next start");
    }
    batch[i].second.reset();
    batch[i].first.reset();
  }
}

bool TMonitorCore::Halted() {
  if (TakeStop()) return true;
  if (PostedWaiting()) return true;
  if (!stopped_) return false;
  listener_.Deactivate();
  return true;
}

void TMonitorCore::CloseMainForm() {
  closing_ = true;
  // Nothing is in hand, and nothing starts from here on: the stop is said
  // first (when it was not yet), then the shutdown that follows it.
  (void)TakeStop();
  // What the window asked and the work had not taken yet: none dropped unsaid.
  SettlePostedAtStop();
  Trace("Server shutdown");
  TestStopPoint(kStepServerStopping);
  view_.CloseMainForm();
}

void TMonitorCore::RequestShutdown() {
  if (work_.KeepsOut(TWayIn::Shutdown)) {
    // Said now, taken once what is in hand is answered.
    shutdownPending_ = true;
    SayStop();
    return;
  }
  CloseMainForm();
}

bool TMonitorCore::RunHoldLineReview(const std::function<void()>& review) {
  if (work_.KeepsOut(TWayIn::HoldLineReview) || StopAsked() || stopped_) return false;
  {
    const TWorkInHand::THold held(work_, TWorkInHand::TWork::Review);
    review();
  }
  // A stop asked while it ran (said then, the timers off) ends the server
  // now; the window's asks that came meanwhile are taken now.
  if (!StopAsked()) RunPosted();
  if (StopAsked()) {
    if (!closing_) RequestShutdown();
  } else if (stopped_) {
    // The stop command given while it ran: nothing of the listener's stays.
    listener_.Deactivate();
  } else if (std::exchange(wakePending_, false)) {
    wake_.Signal();
  }
  return true;
}

void TMonitorCore::ShutdownMessage() {
  // Later posts of a repeated "/SHUTDOWN" find the server already ending,
  // also those that the log line below lets in.
  if (closing_ || shutdownPending_ || shutdownAsked_) return;
  shutdownAsked_ = true;
  view_.SetTimerEnabled(false);
  view_.SetHoldLineTimerEnabled(false);
  RequestShutdown();
}

void TMonitorCore::EndAtOnce() {
  if (closing_) return;
  if (work_.Busy()) {
    Trace("ERROR: The server ends in the middle of its work: what it had in hand is answered from its stored "
          "row at the next start");
  }
  CloseMainForm();
}

void TMonitorCore::ExitCommand() {
  // The question pauses nothing: while it stands, requests are taken and a
  // call begun goes out, the timers running as they were (a stopped server
  // stays stopped whatever the answer); a second "E&xit" finds it standing.
  if (exitQuestion_ || closing_ || stopSaid_) return;
  exitQuestion_ = true;
  view_.AskWithoutHolding("Exit Quorlen Server?", kCaption, [this](bool yes) { ExitAnswered(yes); });
}

bool TMonitorCore::BeginExitQuestion() {
  if (closing_ || stopSaid_ || shutdownPending_) return false;
  return !exitQuestion_.exchange(true);
}

void TMonitorCore::ExitAnswered(bool yes) {
  // A stop that came another way closed the question; an answer after it changes nothing.
  if (!exitQuestion_.exchange(false) || !yes || closing_) return;
  NoteStopAsked(TStopRoute::TrayExit);
  RequestShutdown();
}

}  // namespace quorlen
