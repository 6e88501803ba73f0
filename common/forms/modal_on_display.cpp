#include "common/forms/modal_on_display.h"

#include <QApplication>
#include <cstdlib>
#include <memory>

namespace quorlen {

namespace {

bool OffscreenPlatform(const QString& name) { return name == "offscreen" || name == "minimal"; }

bool DisplayNamed() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && OffscreenPlatform(QString(platform).section(';', 0, 0))) return false;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

bool RunModalOnDisplay(const char* programName, const std::function<void()>& run) {
  if (!DisplayNamed()) return false;
  std::unique_ptr<QApplication> application;
  if (QApplication::instance() == nullptr) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programName), nullptr};
    application = std::make_unique<QApplication>(argc, argv);
  }
  if (OffscreenPlatform(QGuiApplication::platformName())) return false;
  run();
  return true;
}

}  // namespace quorlen
