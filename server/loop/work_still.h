#pragma once
// Whether the server's work stands still: nothing in hand on the work thread
// and no ask of the window waiting to be taken. The window's dialogs that
// write what a request also writes (Setup's save of the settings) or call
// what a request calls (a store's test, a modem's configuration) wait for it
// (still_work_wait.h), so that two writers never meet. Any thread.
#include <functional>

namespace quorlen {

// The running server's own answer; empty when none runs (then the work
// always stands still: a setup of "/P" has no request beside it).
void SetWorkStillSource(std::function<bool()> still);
bool WorkStandsStill();

}  // namespace quorlen
