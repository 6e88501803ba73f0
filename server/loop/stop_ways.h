#pragma once
// Every way the server is asked to stop, one row each. All of them end it the
// one orderly way: the request in hand is answered (a call at the host is
// never cut), nothing more is taken, no timed job or reversal due starts, the
// requests not begun stay in their folders for the next start, and the TCP
// clients waiting are answered not sent (nothing of theirs went out). A stop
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
  Display,   // the end of the display the windows are on (its X server gone)
  Restart,   // the server ending to start again after a card-data key change
  ProcessorRestart,  // the server ending to start again after the processor's change
  // Two ways that reach the server as their signal's row: the signal while
  // the tray's question stands (the question closes unanswered), and the
  // signal to the server and its link servers together (a logout, the
  // service manager's kill of the whole unit: each link server finishes the
  // call in hand for the server, then ends).
  TrayQuestion,
  LinkServers,
};

struct TStopWay {
  const char* name;  // as the trace names it
  TStopRoute route;
  int signal;        // the signal of a Signal, TrayQuestion or LinkServers row, else 0
};

// The signals are those the handlers are installed for (shutdown_signals.h),
// the system's stop signals (platform/stop_signals.h); SIGTERM is the one the
// package's unit stops the server with. SIGQUIT stops it too: a payment
// server never leaves a core dump of its memory behind.
inline constexpr TStopWay kStopWays[] = {
    {"QorlnSrv /SHUTDOWN", TStopRoute::Message, 0},
    {"SIGTERM", TStopRoute::Signal, SIGTERM},
    {"SIGINT", TStopRoute::Signal, SIGINT},
    {"SIGHUP", TStopRoute::Signal, SIGHUP},
    {"SIGQUIT", TStopRoute::Signal, SIGQUIT},
    {"the tray's Exit", TStopRoute::TrayExit, 0},
    {"SIGTERM while the tray's question stands", TStopRoute::TrayQuestion, SIGTERM},
    {"the end of the session", TStopRoute::Session, 0},
    {"the end of the display", TStopRoute::Display, 0},
    {"SIGTERM to the server and its link servers together", TStopRoute::LinkServers, SIGTERM},
    {"the restart after a card-data key change", TStopRoute::Restart, 0},
    {"the restart after a processor change", TStopRoute::ProcessorRestart, 0},
};

// The row a way is noted as: its own, or for a TrayQuestion or LinkServers
// row the row of its signal.
const TStopWay& NotedAs(const TStopWay& way) noexcept;

// Notes an ask. Any thread, and safe in a signal handler.
void NoteStopAsked(TStopRoute route, int signal = 0) noexcept;
// How many asks were noted in this process so far: an object that counted
// them when it began sees a stop asked of it as a change of the count.
unsigned StopsAsked() noexcept;
// The row of the last ask noted (null before any).
const TStopWay* LastStopWay() noexcept;

}  // namespace quorlen
