#include "common/forms/modal_on_display.h"

#include <QApplication>
#include <QString>
#include <cstdlib>
#include <memory>
#include <string>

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
  if (QApplication::instance() == nullptr) application = std::make_unique<QApplication>(argc, argv);
  if (OffscreenPlatform(QGuiApplication::platformName())) return false;
  run();
  return true;
}

}  // namespace quorlen
