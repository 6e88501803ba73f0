// The shutdown rules: a shutdown never ends the program under a running tick.
#include "server/loop/monitor_core.h"

#include "platform/prompt.h"

namespace quorlen {

void TMonitorCore::CloseMainForm() {
  closing_ = true;
  view_.CloseMainForm();
}

void TMonitorCore::RequestShutdown() {
  if (tickRunning_ || holdLineRunning_) {
    shutdownPending_ = true;
    return;
  }
  CloseMainForm();
}

void TMonitorCore::ShutdownMessage() {
  // Later posts of a repeated "/SHUTDOWN" find the server already ending,
  // also those that the log line below lets in.
  if (closing_ || shutdownPending_ || shutdownAsked_) return;
  shutdownAsked_ = true;
  view_.SetTimerEnabled(false);
  view_.SetHoldLineTimerEnabled(false);
  Trace("Server shutdown");
  RequestShutdown();
}

void TMonitorCore::ExitCommand() {
  // "No" leaves both timers as they were, so a stopped server stays stopped.
  const bool timer = view_.TimerEnabled();
  const bool holdLine = view_.HoldLineTimerEnabled();
  view_.SetTimerEnabled(false);
  view_.SetHoldLineTimerEnabled(false);
  if (!AskYesNo("Exit Quorlen Server?", kCaption)) {
    view_.SetTimerEnabled(timer);
    view_.SetHoldLineTimerEnabled(holdLine);
    return;
  }
  if (tickRunning_ || holdLineRunning_) {
    shutdownPending_ = true;
    return;
  }
  Trace("Server shutdown");
  CloseMainForm();
}

}  // namespace quorlen
