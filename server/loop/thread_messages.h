#pragma once
// Everything that crosses between the server's two threads: the work thread
// (the request loop, the intake, the timers, the link calls and the writes)
// and the window's thread (the window, its menus, dialogs and boxes). Nothing
// else is shared but the stop flags and the guard's counts, both atomic. One
// table, read by the code that posts each message and by its test: a message
// without its row does not build.
#include <cstddef>
#include <functional>
#include <string>

namespace quorlen {

enum class TThreadMessage : unsigned char {
  // The work thread to the window's.
  Caption,
  Status,
  TraceRows,
  Started,
  OfflinePanel,
  ListenerProblem,
  WaitingSpell,
  ShowWindow,
  TrayIcon,
  GridHeadings,
  Box,
  Question,
  CloseQuestion,
  Held,
  EndingForm,
  Startup,
  Close,
  // The window's thread to the work thread.
  FormCreate,
  TraceLine,
  Start,
  Stop,
  Shutdown,
  EndAtOnce,
  Exit,
  ExitAnswer,
  Offline,
  OfflineFile,
  OfflineReplay,
  SetupHold,
  SetupDone,
  Processor,
  Purge,
  KeyChangeHold,
  KeyChangeDone,
  KeyChangeRestart,
  ConversionHold,
  ConversionDone,
  Release,
};

enum class TMessageWay : unsigned char { ToWindow, ToWork };

// When the work takes an ask of the window's. The work is never cut inside
// a line: a call at its host is always answered.
enum class TAskTaken : unsigned char {
  // No ask: a message to the window, or the threads' own machinery.
  NoAsk,
  // Between two requests: a request of several lines in hand is answered
  // whole first.
  BetweenRequests,
  // It stops or holds the work: taken once the line in hand is answered, as
  // a stop is; the lines after it go to no host and are answered not sent,
  // to be sent again, and the requests taken behind it go back.
  AtTheLine,
  // A stop of the stop table (stop_ways.h), noted there before it is posted:
  // taken at the line as every stop is.
  AsAStop,
};

// What becomes of an ask still waiting when the server ends (a stop asked
// in any way before the work took it): none is dropped unsaid.
enum class TAskAtStop : unsigned char {
  // Nothing of it is lost: the stop holds or ends the work anyway, or what
  // it stood for is saved already and read at the next start. Traced as not
  // taken.
  Moot,
  // A change the owner confirmed that needs no request: carried out before
  // the program ends, and traced so.
  Done,
  // A change that would send requests once the server runs: not done,
  // traced and audited, to be asked again.
  NotDone,
  // The same, noted on disk when it was confirmed: not done now, and the
  // next start that runs online carries it out; traced and audited so.
  AtNextStart,
};

struct TThreadMessageRow {
  TThreadMessage message;
  const char* name;
  TMessageWay way;
  // What it carries, and what the receiver does with it.
  const char* carries;
  // An ask of the window's (to the work): when it is taken, what becomes of
  // it at a stop, and how the trace and the window name it.
  TAskTaken taken = TAskTaken::NoAsk;
  TAskAtStop atStop = TAskAtStop::Moot;
  const char* ask = nullptr;
  // Who waits for it to be done, and what ends the wait; empty when the
  // sender goes on at once. No other wait crosses between the threads: a
  // wait without its row here is a wait without a bound.
  const char* waits = "";
};

inline constexpr TThreadMessageRow kThreadMessages[] = {
    {TThreadMessage::Caption, "Caption", TMessageWay::ToWindow, "the window's title"},
    {TThreadMessage::Status, "Status", TMessageWay::ToWindow, "the status line's text"},
    {TThreadMessage::TraceRows, "TraceRows", TMessageWay::ToWindow,
     "nothing: the trace lines written since the last are waiting in the window's mailbox"},
    {TThreadMessage::Started, "Started", TMessageWay::ToWindow, "started or stopped: the grid menu's checks"},
    {TThreadMessage::OfflinePanel, "OfflinePanel", TMessageWay::ToWindow, "whether offline processing is on"},
    {TThreadMessage::ListenerProblem, "ListenerProblem", TMessageWay::ToWindow,
     "why TCP requests are not taken (empty: they are)"},
    {TThreadMessage::WaitingSpell, "WaitingSpell", TMessageWay::ToWindow,
     "how many offline lines wait unsent, and where (empty: none)"},
    {TThreadMessage::ShowWindow, "ShowWindow", TMessageWay::ToWindow, "nothing: the window is shown and raised"},
    {TThreadMessage::TrayIcon, "TrayIcon", TMessageWay::ToWindow, "nothing: the tray icon is made"},
    {TThreadMessage::GridHeadings, "GridHeadings", TMessageWay::ToWindow, "nothing: the log grid gets its headings"},
    {TThreadMessage::Box, "Box", TMessageWay::ToWindow,
     "a box of the work: one with only OK is shown and not waited for; a question (the start-up's) is waited for "
     "only while no request is in hand",
     TAskTaken::NoAsk, TAskAtStop::Moot, nullptr,
     "the work, for a question's answer: looked at every 50 ms, and ended unanswered the moment the window closes "
     "for a stop or the display's end (TRoutedPrompt::SetClosing)"},
    {TThreadMessage::Question, "Question", TMessageWay::ToWindow,
     "the tray's question of the work, asked without holding: its answer comes back as ExitAnswer"},
    {TThreadMessage::CloseQuestion, "CloseQuestion", TMessageWay::ToWindow, "nothing: the question is closed unanswered"},
    {TThreadMessage::Held, "Held", TMessageWay::ToWindow,
     "the conversion's hold is taken: the conversion's form, open since the command, may start its run once the "
     "work stands still"},
    {TThreadMessage::EndingForm, "EndingForm", TMessageWay::ToWindow,
     "the form of an ending switch (/P's setup, /C's conversion): shown like any dialog of the window, which a stop "
     "or the display's end closes; the program ends when it closes. The start-up has ended meanwhile"},
    {TThreadMessage::Startup, "Startup", TMessageWay::ToWindow,
     "how the start-up ended: running, ended or failed (with why)"},
    {TThreadMessage::Close, "Close", TMessageWay::ToWindow,
     "nothing: the stop is taken; every dialog and box closes and the program ends"},
    {TThreadMessage::FormCreate, "FormCreate", TMessageWay::ToWork, "the command line: the start-up runs"},
    {TThreadMessage::TraceLine, "TraceLine", TMessageWay::ToWork,
     "nothing: lines of other threads, in the log file already (each thread writes its own line there, under the "
     "log's one file lock), wait in the log to be shown as rows"},
    {TThreadMessage::Start, "Start", TMessageWay::ToWork, "nothing: the start command",
     TAskTaken::BetweenRequests, TAskAtStop::Moot, "The window's Start"},
    {TThreadMessage::Stop, "Stop", TMessageWay::ToWork, "nothing: the stop command",
     TAskTaken::AtTheLine, TAskAtStop::Moot, "The window's Stop"},
    {TThreadMessage::Shutdown, "Shutdown", TMessageWay::ToWork,
     "nothing: the shutdown (the message, a signal, the session's end), noted in the stop table first",
     TAskTaken::AsAStop, TAskAtStop::Moot, "The shutdown"},
    {TThreadMessage::EndAtOnce, "EndAtOnce", TMessageWay::ToWork, "nothing: the display ended, the program ends",
     TAskTaken::AsAStop, TAskAtStop::Moot, "The end of the display"},
    {TThreadMessage::Exit, "Exit", TMessageWay::ToWork,
     "nothing: the tray's question answered Yes, the stop noted in the stop table first; taken at once when idle",
     TAskTaken::AsAStop, TAskAtStop::Moot, "The tray's Exit"},
    {TThreadMessage::ExitAnswer, "ExitAnswer", TMessageWay::ToWork, "the answer to the tray's question",
     TAskTaken::BetweenRequests, TAskAtStop::Moot, "The answer to the tray's question"},
    {TThreadMessage::Offline, "Offline", TMessageWay::ToWork,
     "offline on or off, and whether the pending offline file is processed",
     TAskTaken::BetweenRequests, TAskAtStop::Done, "The offline switch"},
    {TThreadMessage::OfflineFile, "OfflineFile", TMessageWay::ToWork, "the offline file chosen, to be processed",
     TAskTaken::BetweenRequests, TAskAtStop::NotDone, "The processing of an offline file"},
    {TThreadMessage::OfflineReplay, "OfflineReplay", TMessageWay::ToWork,
     "nothing: the owner's Yes to processing the pending offline transactions, noted in the offline folder first",
     TAskTaken::BetweenRequests, TAskAtStop::AtNextStart, "The processing of the pending offline transactions"},
    {TThreadMessage::SetupHold, "SetupHold", TMessageWay::ToWork,
     "nothing: the setup dialog opened; the server stops and no review calls",
     TAskTaken::AtTheLine, TAskAtStop::Moot, "Setup"},
    {TThreadMessage::SetupDone, "SetupDone", TMessageWay::ToWork,
     "nothing: the setup dialog closed; the settings are read again and the server starts",
     TAskTaken::BetweenRequests, TAskAtStop::Moot, "Setup's close"},
    {TThreadMessage::Processor, "Processor", TMessageWay::ToWork,
     "the processors chosen: saved, and the server restarts before another request",
     TAskTaken::AtTheLine, TAskAtStop::Done, "The processor change"},
    {TThreadMessage::Purge, "Purge", TMessageWay::ToWork, "the days and date of the purge, written and audited",
     TAskTaken::BetweenRequests, TAskAtStop::Done, "The purge of card numbers"},
    {TThreadMessage::KeyChangeHold, "KeyChangeHold", TMessageWay::ToWork,
     "nothing: the key dialog opened; the server stops and no review calls",
     TAskTaken::AtTheLine, TAskAtStop::Moot, "The key change"},
    {TThreadMessage::KeyChangeDone, "KeyChangeDone", TMessageWay::ToWork,
     "nothing: the key dialog closed unchanged; the server starts again as it was",
     TAskTaken::BetweenRequests, TAskAtStop::Moot, "The key dialog's close"},
    {TThreadMessage::KeyChangeRestart, "KeyChangeRestart", TMessageWay::ToWork,
     "nothing: the key changed; the server restarts",
     TAskTaken::AtTheLine, TAskAtStop::Moot, "The restart after the key change"},
    {TThreadMessage::ConversionHold, "ConversionHold", TMessageWay::ToWork,
     "nothing: the server stops for the conversion, whose form is open already, and says Held",
     TAskTaken::AtTheLine, TAskAtStop::Moot, "The conversion"},
    {TThreadMessage::ConversionDone, "ConversionDone", TMessageWay::ToWork,
     "nothing: the conversion's form closed; the server runs again as it did",
     TAskTaken::BetweenRequests, TAskAtStop::Moot, "The conversion's end"},
    {TThreadMessage::Release, "Release", TMessageWay::ToWork,
     "nothing: the program ends; the work's objects are released on their thread",
     TAskTaken::NoAsk, TAskAtStop::Moot, nullptr,
     "the window's thread, for the work thread's end: the request in hand is answered first, within its call's own "
     "time limit, and nothing more is taken"},
};

inline constexpr std::size_t kThreadMessageCount = sizeof kThreadMessages / sizeof kThreadMessages[0];

constexpr const TThreadMessageRow& ThreadMessageRow(TThreadMessage message) {
  return kThreadMessages[static_cast<std::size_t>(message)];
}

// The rows stand in the order of the messages.
static_assert([] {
  for (std::size_t i = 0; i < kThreadMessageCount; ++i) {
    if (static_cast<std::size_t>(kThreadMessages[i].message) != i) return false;
  }
  return kThreadMessageCount == static_cast<std::size_t>(TThreadMessage::Release) + 1;
}());

// Each post is noted with the thread it came from (thread_role.h): a message
// posted by the thread it goes to, or by a thread of the wrong role, is
// misplaced.
void NoteThreadMessage(TThreadMessage message);
int ThreadMessagePosts(TThreadMessage message);
// "name from role" lines of the misplaced posts; empty when none was.
std::string MisplacedThreadMessages();
void ClearThreadMessages();

// The asks that hold the work (TAskTaken::AtTheLine) posted in this process
// so far, never cleared, and the name of the last (null before any): a
// request that counted them when it was taken sees one posted since as a
// change of the count. Any thread.
unsigned HoldsAsked();
const char* LastHoldAsked();
// Who asked the work to stop or hold since this was called, for a request's
// check between two of its lines: "Stop" for a stop of the stop table
// (stop_ways.h), the ask's name for a hold, null while nobody did. Any thread.
std::function<const char*()> AskedSinceNow();

}  // namespace quorlen
