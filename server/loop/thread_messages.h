#pragma once
// Everything that crosses between the server's two threads: the work thread
// (the request loop, the intake, the timers, the link calls and the writes)
// and the window's thread (the window, its menus, dialogs and boxes). Nothing
// else is shared but the stop flags and the guard's counts, both atomic. One
// table, read by the code that posts each message and by its test: a message
// without its row does not build.
#include <cstddef>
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

struct TThreadMessageRow {
  TThreadMessage message;
  const char* name;
  TMessageWay way;
  // What it carries, and what the receiver does with it.
  const char* carries;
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
    {TThreadMessage::ShowWindow, "ShowWindow", TMessageWay::ToWindow, "nothing: the window is shown and raised"},
    {TThreadMessage::TrayIcon, "TrayIcon", TMessageWay::ToWindow, "nothing: the tray icon is made"},
    {TThreadMessage::GridHeadings, "GridHeadings", TMessageWay::ToWindow, "nothing: the log grid gets its headings"},
    {TThreadMessage::Box, "Box", TMessageWay::ToWindow,
     "a box of the work: one with only OK is shown and not waited for; a question (the start-up's) is waited for "
     "only while no request is in hand",
     "the work, for a question's answer: looked at every 50 ms, and ended unanswered the moment the window closes "
     "for a stop or the display's end (TRoutedPrompt::SetClosing)"},
    {TThreadMessage::Question, "Question", TMessageWay::ToWindow,
     "the tray's question of the work, asked without holding: its answer comes back as ExitAnswer"},
    {TThreadMessage::CloseQuestion, "CloseQuestion", TMessageWay::ToWindow, "nothing: the question is closed unanswered"},
    {TThreadMessage::Held, "Held", TMessageWay::ToWindow,
     "the window's own step that waited for the work to stand still (the conversion)"},
    {TThreadMessage::EndingForm, "EndingForm", TMessageWay::ToWindow,
     "the form of an ending switch (/P's setup, /C's conversion): shown like any dialog of the window, which a stop "
     "or the display's end closes; the program ends when it closes. The start-up has ended meanwhile"},
    {TThreadMessage::Startup, "Startup", TMessageWay::ToWindow,
     "how the start-up ended: running, ended or failed (with why)"},
    {TThreadMessage::Close, "Close", TMessageWay::ToWindow,
     "nothing: the stop is taken; every dialog and box closes and the program ends"},
    {TThreadMessage::FormCreate, "FormCreate", TMessageWay::ToWork, "the command line: the start-up runs"},
    {TThreadMessage::TraceLine, "TraceLine", TMessageWay::ToWork,
     "nothing: lines of other threads wait in the log to be shown and written"},
    {TThreadMessage::Start, "Start", TMessageWay::ToWork, "nothing: the start command"},
    {TThreadMessage::Stop, "Stop", TMessageWay::ToWork, "nothing: the stop command"},
    {TThreadMessage::Shutdown, "Shutdown", TMessageWay::ToWork,
     "nothing: the shutdown (the message, a signal, the session's end), noted in the stop table first"},
    {TThreadMessage::EndAtOnce, "EndAtOnce", TMessageWay::ToWork, "nothing: the display ended, the program ends"},
    {TThreadMessage::Exit, "Exit", TMessageWay::ToWork,
     "nothing: the tray's question answered Yes, the stop noted in the stop table first; taken at once when idle"},
    {TThreadMessage::ExitAnswer, "ExitAnswer", TMessageWay::ToWork, "the answer to the tray's question"},
    {TThreadMessage::Offline, "Offline", TMessageWay::ToWork,
     "offline on or off, and whether the pending offline file is processed"},
    {TThreadMessage::OfflineFile, "OfflineFile", TMessageWay::ToWork, "the offline file chosen, to be processed"},
    {TThreadMessage::SetupHold, "SetupHold", TMessageWay::ToWork,
     "nothing: the setup dialog opened; the server stops and no review calls"},
    {TThreadMessage::SetupDone, "SetupDone", TMessageWay::ToWork,
     "nothing: the setup dialog closed; the settings are read again and the server starts"},
    {TThreadMessage::Processor, "Processor", TMessageWay::ToWork,
     "the processors chosen: saved, and the server restarts before another request"},
    {TThreadMessage::Purge, "Purge", TMessageWay::ToWork, "the days and date of the purge, written and audited"},
    {TThreadMessage::KeyChangeHold, "KeyChangeHold", TMessageWay::ToWork,
     "nothing: the key dialog opened; the server stops and no review calls"},
    {TThreadMessage::KeyChangeDone, "KeyChangeDone", TMessageWay::ToWork,
     "nothing: the key dialog closed unchanged; the server starts again as it was"},
    {TThreadMessage::KeyChangeRestart, "KeyChangeRestart", TMessageWay::ToWork,
     "nothing: the key changed; the server restarts"},
    {TThreadMessage::ConversionHold, "ConversionHold", TMessageWay::ToWork,
     "nothing: the server stops for the conversion and says Held"},
    {TThreadMessage::ConversionDone, "ConversionDone", TMessageWay::ToWork,
     "nothing: the conversion ended; the server runs again as it did"},
    {TThreadMessage::Release, "Release", TMessageWay::ToWork,
     "nothing: the program ends; the work's objects are released on their thread",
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

}  // namespace quorlen
