// The window's asks: posted from its thread, taken on the work thread once
// nothing is in hand, or settled by their row's rule when the server ends
// before it took them.
#include "server/loop/monitor_core.h"

#include <exception>
#include <string>
#include <utility>

#include "common/system/sys_event_log.h"

namespace quorlen {

void TMonitorCore::Post(TThreadMessage message, std::function<void()> run) {
  NoteThreadMessage(message);
  {
    const std::lock_guard lock(postedLock_);
    posted_.emplace_back(message, std::move(run));
    postedCount_.fetch_add(1);
  }
  // An ask that holds the work waits for the line in hand, and a change the
  // owner confirmed between two requests for the whole request in hand (a
  // file of several lines may take a while): the window says so until the
  // work takes it (and shows what it did).
  const TThreadMessageRow& row = ThreadMessageRow(message);
  if (askWaits_ && work_.Answering()) {
    if (row.taken == TAskTaken::AtTheLine) {
      askWaits_(std::string(row.ask) + " waits for the transaction in hand to be answered");
    } else if (row.taken == TAskTaken::BetweenRequests && row.atStop != TAskAtStop::Moot) {
      askWaits_(std::string(row.ask) + " waits for the request in hand to be answered, every line of it");
    }
  }
  if (postedWake_) {
    postedWake_();
  } else {
    RunPosted();
  }
}

bool TMonitorCore::TakePosted(std::pair<TThreadMessage, std::function<void()>>& next) {
  const std::lock_guard lock(postedLock_);
  if (posted_.empty()) return false;
  next = std::move(posted_.front());
  posted_.pop_front();
  postedCount_.fetch_sub(1);
  return true;
}

void TMonitorCore::RunAsk(const std::pair<TThreadMessage, std::function<void()>>& ask) {
  try {
    ask.second();
  } catch (const std::exception& e) {
    Trace(std::string("ERROR: ") + ThreadMessageRow(ask.first).name + "- " + e.what());
  } catch (...) {
    Trace(std::string("ERROR: ") + ThreadMessageRow(ask.first).name + "- unknown error");
  }
}

void TMonitorCore::RunPosted() {
  // A pass, a review or a job of the tick in hand: the pass ends at its next
  // request (Halted), the others end soon, and each then takes what waits.
  // An ask posted by one being run is taken after it, by this loop.
  if (runningPosted_ || !PostedWaiting()) return;
  // The server ends: what a closing window still asked is settled by its row.
  if (closing_) {
    SettlePostedAtStop();
    return;
  }
  if (work_.KeepsOut(TWayIn::Posted)) return;
  runningPosted_ = true;
  // An ask that ends the server (the tray's Exit, a restart) leaves the rest
  // to be settled as at any stop.
  for (std::pair<TThreadMessage, std::function<void()>> next; !closing_ && TakePosted(next);) {
    const TThreadMessageRow& row = ThreadMessageRow(next.first);
    if (row.taken == TAskTaken::AtTheLine) Trace(std::string(row.ask) + " holds the server now: nothing is in hand");
    RunAsk(next);
  }
  runningPosted_ = false;
  if (closing_) SettlePostedAtStop();
}

void TMonitorCore::StartAgainAfter(TThreadMessage resumed) {
  Trace(std::string(ThreadMessageRow(resumed).ask) + ": the server starts again");
  StartCommand();
}

void TMonitorCore::ResumeAfterHold(TThreadMessage closed, bool wasRunning) {
  if (closing_ || shutdownPending_ || shutdownAsked_ || StopAsked()) return;
  if (!wasRunning) {
    Trace(std::string(ThreadMessageRow(closed).ask) +
          ": the server stays stopped, as the window's Stop left it, until the log's Start Quorlen Server");
    return;
  }
  StartAgainAfter(closed);
}

void TMonitorCore::SettlePostedAtStop() {
  if (runningPosted_) return;
  runningPosted_ = true;
  for (std::pair<TThreadMessage, std::function<void()>> next; TakePosted(next);) {
    const TThreadMessageRow& row = ThreadMessageRow(next.first);
    // A stop's own message left behind is the end being taken now.
    if (row.ask == nullptr || row.taken == TAskTaken::AsAStop) continue;
    switch (row.atStop) {
      case TAskAtStop::Moot:
        Trace(std::string(row.ask) + " is not taken: the server ends");
        break;
      case TAskAtStop::Done:
        Trace(std::string(row.ask) + " was confirmed before the server was asked to stop: it is carried out before "
                                     "the server ends");
        RunAsk(next);
        break;
      case TAskAtStop::NotDone: {
        const std::string said = std::string(row.ask) +
                                 " was confirmed before the server was asked to stop and was not done: ask for it "
                                 "again once the server runs";
        Trace("ERROR: " + said);
        if (TSysEventLog* audit = SysEventLog()) audit->LogSecurityStateChange("", said, false);
        break;
      }
      case TAskAtStop::AtNextStart: {
        const std::string said = std::string(row.ask) +
                                 " was confirmed before the server was asked to stop and was not done: the next "
                                 "start that runs online carries it out";
        Trace(said);
        if (TSysEventLog* audit = SysEventLog()) audit->LogSecurityStateChange("", said, true);
        break;
      }
    }
  }
  runningPosted_ = false;
}

}  // namespace quorlen
