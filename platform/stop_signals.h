#pragma once
// The signals that ask a program of the system to stop the orderly way: the
// service manager's stop, kill's default, ^C and the end of the terminal, and
// SIGQUIT, whose default core dump a payment program never wants (it would
// hold card data in the clear). The processing server's stop table has a row
// for each; the link servers take them as one.
#include <signal.h>

namespace quorlen {

inline constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The stop signals blocked in the calling thread (and the threads it starts
// afterwards, so no system call of theirs is cut by one) and told instead by
// the descriptor given: readable once one came, read with TakeStopSignal.
// -1 when it cannot be made (the signals are left as they were).
int BlockStopSignalsIntoFd();
// The signal the descriptor holds (0 when none).
int TakeStopSignal(int fd);
// "SIGTERM", ... for a stop signal; "signal N" for another.
const char* StopSignalName(int signal);

}  // namespace quorlen
