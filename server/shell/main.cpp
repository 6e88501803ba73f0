// QorlnSrv: the processing server. It shows an icon in the tray and a monitor
// window on demand, takes request files and TCP requests once a second and
// answers them through the processor links.
//
//   QorlnSrv [/S] [/T] [/U] [/C] [/P] [/UNINSTALL] [/SHUTDOWN]
//   QorlnSrv /DECRYPT <file>   (prints a file the server keeps encrypted, then ends)
//   QorlnSrv --help | -h       (lists the switches, then ends)
#include <QApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/conversion/forms/Ftranfileconvert.h"
#include "common/forms/Fencryptionkey.h"
#include "common/forms/qt_services.h"
#include "common/settings/monitor_setup.h"
#include "platform/message_window.h"
#include "platform/prompt.h"
#include "platform/system_root.h"
#include "server/processors/server_processor_links.h"
#include "server/loop/connection_processing.h"
#include "server/shell/forms/Fmonitor.h"
#include "server/shell/forms/Fmonitorsetup.h"
#include "server/shell/forms/Fmonitorsplash.h"
#include "server/shell/headless_notices.h"
#include "server/log/moved_file_print.h"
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

bool Headless() {
  const QString platform = QGuiApplication::platformName();
  return platform == "offscreen" || platform == "minimal";
}

int Main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  if (std::string path; DecryptSwitch(arguments, path)) return PrintDecryptedFile(path, std::cout, std::cerr);
  if (AsksForHelp(arguments)) {
    std::fputs(ServerUsage().c_str(), stdout);
    return 0;
  }
  switch (EntrySwitch(arguments)) {
    case TServerSwitch::Uninstall:
      return Uninstall();
    case TServerSwitch::Shutdown:
      if (PostShutdownMessages(11) == 0) {
        std::fprintf(stderr, "QorlnSrv: no Quorlen Server is running on the system root %s\n", QuorlenRoot().c_str());
        return 1;
      }
      return 0;
    default:
      break;
  }
  // A server already runs: bring its monitor window to the front instead.
  if (PostWindowMessage(kMonitorWindowClass, kShowMonitorMessage)) return 0;

  QApplication application(argc, argv);
  QApplication::setApplicationName("Quorlen Server");
  QApplication::setQuitOnLastWindowClosed(false);
  InstallQtServices();
  InstallServerSetupHook();
  SetServerConversionHook([] { (void)ConvertTranFiles(); });
  SetProcessorLinkFactory(ServerProcessorLinks());
  // Without a display nobody can answer a box: it is written to standard
  // error and answered with "No". Nor can anyone act on the platform's
  // notices about the windows it cannot show.
  if (Headless()) {
    SetCurrentPrompt(std::make_shared<TScriptedPrompt>(true));
    DropHeadlessPlatformNotices();
  }

  auto* splash = new TfrmMonitorSplash();
  if (!splash->CreateWindowHandle() && PostWindowMessage(kMonitorWindowClass, kShowMonitorMessage)) {
    delete splash;
    return 0;
  }
  auto* monitor = new TfrmMonitor(splash, CreateConnectionProcessing);
  monitor->SetUnseen(Headless());
  splash->SetMonitor(monitor);
  // The key dialog has no monitor of its own: after a change it ends this server through it.
  SetEncryptionKeyRestartHook([monitor] { monitor->Core().RestartAfterKeyChange(); });
  QObject::connect(&application, &QGuiApplication::commitDataRequest, splash,
                   [splash](QSessionManager&) { splash->EndSession(); });
  TMonitorCore::TStartup startup = TMonitorCore::TStartup::End;
  try {
    startup = monitor->FormCreate(arguments);
  } catch (const std::exception& e) {
    // What the start-up could not get past is shown, and the program ends
    // with what was created released.
    ShowError(e.what(), "Quorlen Server");
    delete splash;
    return 1;
  }
  if (startup != TMonitorCore::TStartup::Running || monitor->CloseRequested()) {
    delete splash;
    return startup == TMonitorCore::TStartup::Failed ? 1 : 0;
  }
  const int code = application.exec();
  // Closing the main form frees the monitor form, whose release runs now.
  splash->close();
  delete splash;
  return code;
}

}  // namespace
}  // namespace quorlen

int main(int argc, char** argv) {
  return quorlen::GuardedMain("QorlnSrv", [&] { return quorlen::Main(argc, argv); });
}
