#pragma once
// Every way the server is asked to stop, one row each. All of them end it the
// one orderly way: the request in hand is answered (a call at the host is
// never cut), nothing more is taken, no timed job or reversal due starts, the
// requests not begun stay in their folders for the next start, and the TCP
// clients waiting are closed unanswered (nothing of theirs went out). A stop
// is noted the moment it is asked, from whatever thread or signal handler
// carries it, so that a pass of the request loop sees it between two
// requests without waiting for the main thread's events, and a second ask
// finds the first already under way, never dropped.
#include <signal.h>

#include <cstddef>

namespace quorlen {

// How an ask reaches the server.
enum class TStopRoute : unsigned char {
  Message,   // the shutdown message of another process ("QorlnSrv /SHUTDOWN")
  Signal,    // a signal (the service manager's stop, kill, the end of the terminal)
  TrayExit,  // the tray's "E&xit", once the operator said Yes
  Session,   // the end of the desktop session
  Restart,   // the server ending to start again after a card-data key change
};

struct TStopWay {
  const char* name;  // as the trace names it
  TStopRoute route;
  int signal;        // the signal of a Signal row, else 0
};

// The signals are those the handlers are installed for (shutdown_signals.h);
// SIGTERM is the one the package's unit stops the server with.
inline constexpr TStopWay kStopWays[] = {
    {"QorlnSrv /SHUTDOWN", TStopRoute::Message, 0},
    {"SIGTERM", TStopRoute::Signal, SIGTERM},
    {"SIGINT", TStopRoute::Signal, SIGINT},
    {"SIGHUP", TStopRoute::Signal, SIGHUP},
    {"the tray's Exit", TStopRoute::TrayExit, 0},
    {"the end of the session", TStopRoute::Session, 0},
    {"the restart after a card-data key change", TStopRoute::Restart, 0},
};

// Notes an ask. Any thread, and safe in a signal handler.
void NoteStopAsked(TStopRoute route, int signal = 0) noexcept;
// How many asks were noted in this process so far: an object that counted
// them when it began sees a stop asked of it as a change of the count.
unsigned StopsAsked() noexcept;
// The row of the last ask noted (null before any).
const TStopWay* LastStopWay() noexcept;

}  // namespace quorlen
