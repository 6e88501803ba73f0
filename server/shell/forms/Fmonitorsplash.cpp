#include "server/shell/forms/Fmonitorsplash.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>

#include "common/base/qv_constants.h"
#include "common/settings/vskkdr_ini.h"
#include "server/processors/first/twl_ip_utils.h"
#include "server/shell/forms/Fmonitor.h"
#include "server/loop/shutdown_signals.h"
#include "server/loop/stop_ways.h"
#include "server/shell/forms/thread_crossing.h"

namespace quorlen {

namespace {

// A tunnel the server's IP/VPN connection opened is not left up after the
// server ends. Nothing here may keep the program from ending.
void TakeDownVpnTunnel() {
  try {
    const TVSKKDRini merchants;
    if (merchants.IPType != ConnTypeIPVPN || merchants.CommTypePrimary != ConnTypeIP) return;
    TTWLIPUtils vpn;
    if (vpn.IsConnected()) vpn.Disconnect();
  } catch (...) {
  }
}

}  // namespace

TfrmMonitorSplash::TfrmMonitorSplash() {
  setWindowTitle("Zindell Monitor");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(209, 63);
  setStyleSheet("background-color: teal;");
  auto* label1 = new QLabel("Starting Quorlen Server", this);
  label1->setStyleSheet("color: white;");
  label1->move(20, 22);

  const int fd = InstallShutdownSignals();
  if (fd >= 0) {
    signals_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(signals_, &QSocketNotifier::activated, this, [this, fd] {
      DrainShutdownSignals(fd);
      HandleMessage(kShutdownMessage);
    });
  }
}

TfrmMonitorSplash::~TfrmMonitorSplash() {
  window_.Destroy();
  delete monitor_;
  monitor_ = nullptr;
}

bool TfrmMonitorSplash::CreateWindowHandle() {
  return window_.Create(kMonitorWindowClass, TMessageWindow::TakingHandler([this](unsigned message,
                                                                                  TMessageWindow::Taken taken) {
    // The window's thread only hands the message to the main thread, and
    // notes a shutdown at once: a pass of the request loop sees it between
    // two requests, before the main thread reads its messages. A sender that
    // waits hears that it was taken only once the main thread has taken it:
    // a program whose main thread no longer runs is not a running server.
    if (message == kShutdownMessage) NoteStopAsked(TStopRoute::Message);
    if (message == kShowMonitorMessage && !showRefusal_.empty()) {
      CrossThreads(
          this,
          [] {
            if (QWidget* form = QApplication::activeModalWidget()) {
              form->raise();
              form->activateWindow();
            }
          },
          Qt::QueuedConnection);
      taken.Refuse(showRefusal_);
      return;
    }
    CrossThreads(
        this,
        [this, message, taken = std::move(taken)] {
          HandleMessage(message);
          if (taken) taken();
        },
        Qt::QueuedConnection);
  }));
}

void TfrmMonitorSplash::HandleMessage(unsigned message) {
  if (monitor_ == nullptr) return;
  if (message == kShowMonitorMessage) {
    monitor_->ShowMonitor();
  } else if (message == kShutdownMessage) {
    monitor_->ShutdownMessage();
  }
}

void TfrmMonitorSplash::EndSession() {
  NoteStopAsked(TStopRoute::Session);
  HandleMessage(kShutdownMessage);
}

void TfrmMonitorSplash::closeEvent(QCloseEvent* event) {
  // Whoever closes the main form: the VPN tunnel is taken down, the monitor
  // goes (its release runs), the window disappears for other processes, and
  // the program ends.
  TakeDownVpnTunnel();
  try {
    delete monitor_;
  } catch (...) {
  }
  monitor_ = nullptr;
  window_.Destroy();
  event->accept();
  QCoreApplication::quit();
}

}  // namespace quorlen
