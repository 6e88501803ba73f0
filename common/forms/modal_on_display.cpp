#include "common/forms/modal_on_display.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/event_log.h"

namespace quorlen {

namespace {

bool OffscreenPlatform(const QString& name) { return name == "offscreen" || name == "minimal"; }

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool DisplayNamed() {
  const std::string platform = Variable("QT_QPA_PLATFORM");
  if (OffscreenPlatform(QString::fromStdString(platform).section(';', 0, 0))) return false;
  return !Variable("DISPLAY").empty() || !Variable("WAYLAND_DISPLAY").empty();
}


// What Qt said while it looked for the display: the reason it gave up on it.
QStringList g_qtMessages;
void KeepQtMessage(QtMsgType, const QMessageLogContext&, const QString& message) { g_qtMessages << message; }

// A display was named and could not be used: the user, who sees no window,
// learns why on standard error and in the log, once in the program's run.
void TellNoWindow(const char* programName) {
  static bool told = false;
  if (told) return;
  told = true;
  std::string reason = g_qtMessages.join("; ").toStdString();
  if (reason.empty()) reason = "the window system did not answer";
  const std::string display = !Variable("WAYLAND_DISPLAY").empty() ? Variable("WAYLAND_DISPLAY") : Variable("DISPLAY");
  const std::string text = std::string(programName) + ": cannot show its window on the display \"" + display +
                           "\" (" + reason + "); its messages go to standard error";
  std::fprintf(stderr, "%s\n", text.c_str());
  if (const auto log = RegisterEventSource(programName)) (void)log->Report(TEventType::Warning, 0, 0, {text});
}

}  // namespace

bool RunModalOnDisplay(const char* programName, const std::function<void()>& run) {
  if (!DisplayNamed()) return false;
  // A display that cannot be reached must not end the program: Qt falls back
  // to its offscreen platform instead, which is then taken as no display.
  std::string platforms = Variable("QT_QPA_PLATFORM");
  if (platforms.empty()) platforms = Variable("WAYLAND_DISPLAY").empty() ? "xcb" : "wayland;xcb";
  platforms += ";offscreen";
  std::string name = programName;
  std::string option = "-platform";
  char* argv[] = {name.data(), option.data(), platforms.data(), nullptr};
  int argc = 3;
  std::unique_ptr<QApplication> application;
  if (QApplication::instance() == nullptr) {
    g_qtMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepQtMessage);
    application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
  }
  if (OffscreenPlatform(QGuiApplication::platformName())) {
    TellNoWindow(programName);
    return false;
  }
  run();
  return true;
}

}  // namespace quorlen
