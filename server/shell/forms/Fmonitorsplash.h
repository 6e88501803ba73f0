#pragma once
// The server's hidden main form. It is never shown; its window of the class
// "TfrmMonitorSplash" is how other processes find the running server and send
// it "show the monitor" and "shut down". Closing it frees the monitor form and
// ends the program.
#include <QSocketNotifier>
#include <QWidget>
#include <string>
#include <utility>

#include "platform/message_window.h"

namespace quorlen {

class TfrmMonitor;

class TfrmMonitorSplash : public QWidget {
  Q_OBJECT

 public:
  TfrmMonitorSplash();
  ~TfrmMonitorSplash() override;

  // Creates the window other processes find; false when another server's
  // window already answers.
  [[nodiscard]] bool CreateWindowHandle();
  // A program that runs the form of an ending switch (/P, /C) is no server,
  // though it holds the server's place: another start's "show the monitor"
  // is refused with `why` (the starter ends with it, not as if a server ran)
  // and the form comes to the front instead. Before CreateWindowHandle.
  void RefuseShowing(std::string why) { showRefusal_ = std::move(why); }
  void SetMonitor(TfrmMonitor* monitor) { monitor_ = monitor; }
  TfrmMonitor* Monitor() const { return monitor_; }

  // The messages of other processes and of the system.
  void HandleMessage(unsigned message);
  void EndSession();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TMessageWindow window_;
  std::string showRefusal_;
  TfrmMonitor* monitor_ = nullptr;
  QSocketNotifier* signals_ = nullptr;
};

}  // namespace quorlen
