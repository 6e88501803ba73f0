// QorlnSrv: the processing server. It shows an icon in the tray and a monitor
// window on demand, takes request files and TCP requests once a second and
// answers them through the processor links.
//
//   QorlnSrv [/S] [/T] [/U] [/C] [/P] [/UNINSTALL] [/SHUTDOWN]
//   QorlnSrv /DECRYPT <file>   (prints a file the server keeps encrypted, then ends)
//   QorlnSrv --help | -h       (lists the switches, then ends)
//   QorlnSrv --version
#include <QApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QThread>
#include <QTimer>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/conversion/forms/Ftranfileconvert.h"
#include "common/forms/Fencryptionkey.h"
#include "common/forms/application_on_display.h"
#include "common/forms/qt_services.h"
#include "common/settings/monitor_setup.h"
#include "common/system/memory_image_programs.h"
#include "common/system/program_start.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/access_check.h"
#include "platform/fd_io.h"
#include "platform/lock_holder.h"
#include "platform/named_lock.h"
#include "platform/user_name.h"
#include "platform/message_window.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/system_root.h"
#include "server/processors/server_processor_links.h"
#include "server/loop/connection_processing.h"
#include "server/shell/forms/Fmonitor.h"
#include "server/shell/forms/Fmonitorsetup.h"
#include "server/shell/forms/Fmonitorsplash.h"
#include "server/shell/forms/display_end.h"
#include "server/shell/forms/routed_prompt.h"
#include "server/shell/headless_notices.h"
#include "server/log/moved_file_print.h"
#include "server/loop/restart_reason.h"
#include "server/loop/server_command_line.h"
#include "server/shell/server_usage.h"
#include "platform/guarded_main.h"

namespace quorlen {
namespace {

int Uninstall() {
  try {
    TMonitorSetup setup;
    setup.AutoStart = false;
    setup.Save();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "QorlnSrv: %s\n", e.what());
  }
  return 0;
}

constexpr const char* kProgram = "QorlnSrv";

// The conversion as the server runs it (the menu's command, "/C"): a run that
// found nothing to convert says so, where a run's own window would not show.
// The text to say; empty when there is none.
std::string ConvertFromTheServer(std::function<std::string()> waitFor) {
  TConversionSummary summary;
  // The lists always hold each kind's fixed file, there or not: a run that
  // met no error and imported nothing found nothing to convert.
  if (ConvertTranFiles(&summary, std::move(waitFor)) != TConversionOutcome::Converted || summary.filesImported > 0) {
    return {};
  }
  const std::string nothing = "No transaction files to convert were found: nothing was converted.";
  TransactLog(false, 0, nothing);
  return nothing;
}

void SayConverted(const std::string& said) {
  if (!said.empty()) ShowInformation(said, "Quorlen Server");
}

// The form of an ending switch, asked on the work thread, goes to the
// window's thread without the start-up waiting for it; asked on the window's
// thread already (a start-up run there), it runs at once.
std::function<void()> EndingForm(TfrmMonitor* monitor, std::function<void()> form) {
  return [monitor, form = std::move(form)] {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
      form();
      return;
    }
    monitor->ShowEndingForm(form);
  };
}

// The server's own switches, whole arguments in any case ("/T" is read by
// the settings), and the file that follows "/DECRYPT".
std::size_t ServerSwitchLength(const std::vector<std::string>& arguments, std::size_t at) {
  const TServerSwitch value = ServerSwitchOf(arguments[at]);
  if (value == TServerSwitch::Decrypt) return at + 1 < arguments.size() ? 2 : 1;
  return value != TServerSwitch::None || ::strcasecmp(arguments[at].c_str(), "/T") == 0 ? 1 : 0;
}

// How long a running server's window thread may take to answer; it runs
// nothing but the window, so only a hung or ending one is slower.
constexpr std::chrono::seconds kServerAnswerWait{10};

std::string NotAnsweringText() {
  const std::string lockFile = TNamedLock::LockFilePath(kServerLockName);
  return "the Quorlen Server on the system root " + QuorlenRoot() + " holds its lock (" + LockHolderText(lockFile) +
         ") but does not answer (it is starting, ending or hung); try again, or end that process";
}

// "/SHUTDOWN" that reached no server: why, when one runs all the same.
int ShutdownReachedNone() {
  const std::string root = QuorlenRoot();
  if (!IsServerRunning()) {
    // Nothing to stop is no failure: a script that stops the server before
    // its work goes on.
    std::fprintf(stderr, "%s: no Quorlen Server is running on the system root %s\n", kProgram, root.c_str());
    return 0;
  }
  struct stat window {};
  if (::stat(MessageWindowPath(kMonitorWindowClass).c_str(), &window) == 0 && window.st_uid != ::geteuid()) {
    const std::string owner = UserNameOf(window.st_uid);
    return CannotRun(kProgram, "the Quorlen Server running on the system root " + root + " is the user " + owner +
                                   "'s, and the user " + ProcessUserName() + " cannot stop it (as " + owner +
                                   ": QorlnSrv /SHUTDOWN, or systemctl stop quorlen-server.service for the unit's)");
  }
  return CannotRun(kProgram, NotAnsweringText());
}

// A server whose window takes messages but whose program does not run them
// (hung, or ending) is no running server: the start says so and fails, so
// that neither the owner nor a service manager takes it for one.
int StartBesideServer() {
  std::string refusal;
  switch (SendWindowMessage(kMonitorWindowClass, kShowMonitorMessage, kServerAnswerWait, &refusal)) {
    case TSendResult::Taken:
      return 0;
    case TSendResult::NotTaken:
      return CannotRun(kProgram, NotAnsweringText());
    case TSendResult::Refused:
      // The form of an ending switch holds the place: no server runs.
      return CannotRun(kProgram, refusal);
    case TSendResult::NoWindow:
      break;
  }
  return -1;
}

// "/P" beside a running server whose window came to the front: the set-up
// form edits the settings only while no server holds them, so the owner is
// told where that server's Setup is, and the start fails. Any other start
// keeps `status`.
int SetupBesideServer(const std::vector<std::string>& arguments, int status) {
  if (status != 0 || StartupSwitches(arguments).ending != TServerSwitch::Setup) return status;
  return CannotRun(kProgram, "the Quorlen Server runs on the system root " + QuorlenRoot() +
                                 ", and its settings are changed through it: its window is shown now, choose "
                                 "File, Setup... there (or stop it with QorlnSrv /SHUTDOWN and run QorlnSrv /P again)");
}

// What a start beside this program is told when this program runs the form
// of an ending switch instead of a server; empty when it runs a server.
std::string EndingFormHoldsThePlace(const std::vector<std::string>& arguments) {
  const char* form = nullptr;
  switch (StartupSwitches(arguments).ending) {
    case TServerSwitch::Setup:
      form = "the set-up form of QorlnSrv /P";
      break;
    case TServerSwitch::Convert:
      form = "the conversion form of QorlnSrv /C";
      break;
    default:
      return {};
  }
  return std::string(form) + " (process " + std::to_string(::getpid()) +
         ") holds the Quorlen Server's place on the system root " + QuorlenRoot() +
         ": no server runs until that form closes; close it, then start the server again";
}

// Room for the descriptors of a batch of requests and of the answers being
// put in place behind it, made before the server's threads start.
constexpr int kDescriptorRoom = 1024;

int Main(int argc, char** argv) {
  ReserveDescriptorRoom(kDescriptorRoom);
  // Before any thread: the environment is changed here alone.
  TakeRestartReason();
  const std::vector<std::string> arguments(argv, argv + argc);
  const TProgramArguments line = SortCommandLine(std::vector<std::string>(arguments.begin() + 1, arguments.end()),
                                            EitherSwitch(ServerSwitchLength, QtSwitchLength));
  if (const int status = AnswerCommandLine(kProgram, line, ServerUsage()); status >= 0) return status;
  // Named as the server's own start-up checks name it.
  if (const std::string problem = SystemRootProblem("Quorlen Server"); !problem.empty()) {
    return CannotRun(kProgram, problem);
  }
  if (std::string path; DecryptSwitch(arguments, path)) return PrintDecryptedFile(path, std::cout, std::cerr);
  switch (EntrySwitch(arguments)) {
    case TServerSwitch::Uninstall:
      return Uninstall();
    case TServerSwitch::Shutdown:
      return PostShutdownMessages(11) == 0 ? ShutdownReachedNone() : 0;
    default:
      break;
  }
  // A server already runs: bring its monitor window to the front instead.
  if (const int status = StartBesideServer(); status >= 0) return SetupBesideServer(arguments, status);

  std::string problem;
  const std::unique_ptr<QApplication> application = OpenApplicationOnDisplay(argc, argv, problem);
  if (!application) {
    return CannotRun(kProgram, problem + "; QT_QPA_PLATFORM=offscreen runs the server without windows");
  }
  QApplication::setApplicationName("Quorlen Server");
  QApplication::setQuitOnLastWindowClosed(false);
  InstallQtServices();
  SetProcessorLinkFactory(ServerProcessorLinks());
  // Without a display nobody can answer a box: it is written to standard
  // error and answered with "No". Nor can anyone act on the platform's
  // notices about the windows it cannot show.
  if (RunsWithoutDisplay()) {
    SetCurrentPrompt(std::make_shared<TScriptedPrompt>(true));
    DropHeadlessPlatformNotices();
  }

  auto* splash = new TfrmMonitorSplash();
  splash->RefuseShowing(EndingFormHoldsThePlace(arguments));
  if (!splash->CreateWindowHandle()) {
    if (const int status = StartBesideServer(); status >= 0) {
      delete splash;
      return SetupBesideServer(arguments, status);
    }
  }
  auto* monitor = new TfrmMonitor(splash, CreateConnectionProcessing);
  monitor->SetUnseen(RunsWithoutDisplay());
  splash->SetMonitor(monitor);
  // The forms of the ending switches (/C, /P) open on the window's thread as
  // every dialog does; the start-up, on the work thread, does not wait for
  // them, so a stop or the display's end finds both threads free.
  SetServerSetupHook(EndingForm(monitor, ShowServerSetup));
  // "/C" as an ending form; the menu's conversion at once, on the window's
  // thread, its run once the work is held for it.
  SetServerConversionHook([monitor] {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
      monitor->ShowEndingForm([] { SayConverted(ConvertFromTheServer({})); });
      return;
    }
    // The menu's command: the form opens at once, its run waits for the
    // work's hold; the box holds nothing, it opens once the hold is let go.
    const std::string said = ConvertFromTheServer([monitor] { return monitor->Core().ConversionWaitReason(); });
    QTimer::singleShot(0, monitor, [said] { SayConverted(said); });
  });
  // The key dialog has no monitor of its own: after a change it ends this
  // server through it, the restart taken by the work thread.
  SetEncryptionKeyRestartHook([monitor] {
    TMonitorCore& core = monitor->Core();
    core.Post(TThreadMessage::KeyChangeRestart, [&core] { core.RestartAfterKeyChange(); });
  });
  QObject::connect(application.get(), &QGuiApplication::commitDataRequest, splash,
                   [splash](QSessionManager&) { splash->EndSession(); });
  // Every box opens on the window's thread; the work's go there as messages.
  SetCurrentPrompt(std::make_shared<TRoutedPrompt>(monitor, CurrentPrompt()));
  // What pumps events while it waits pumps the window's, on the window's
  // thread only: nothing of the window runs inside the work.
  QThread* const windowThread = QThread::currentThread();
  SetMessagePump([windowThread] {
    if (QThread::currentThread() == windowThread) ProcessEventsWhileDisplayLasts();
  });
  // A request in hand goes on to its answer if the display ends under it,
  // and the release runs at the display's end as at any stop.
  SetReleaseAtDisplayEnd([monitor] { monitor->EndAtOnce(); });
  // The start-up runs on the work thread; an ending one ends the event loop
  // with the program's status.
  monitor->StartWork(arguments);
  const int code = QApplication::exec();
  SetReleaseAtDisplayEnd(nullptr);
  // Closing the main form frees the monitor form, whose release runs now.
  splash->close();
  delete splash;
  return code;
}

}  // namespace
}  // namespace quorlen

int main(int argc, char** argv) {
  quorlen::LeaveNoMemoryImage(quorlen::ProgramMemoryRow("QorlnSrv"));
  return quorlen::GuardedMain("QorlnSrv", [&] { return quorlen::Main(argc, argv); });
}
