#include "common/forms/modal_on_display.h"

#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "common/forms/application_on_display.h"
#include "platform/event_log.h"

namespace quorlen {

namespace {

// No window can be shown: the user, who sees none, learns why on standard
// error and in the log, once in the program's run.
void TellNoWindow(const char* programName, const std::string& problem) {
  static bool told = false;
  if (told) return;
  told = true;
  const std::string text = std::string(programName) + ": " + problem + "; its messages go to standard error";
  std::fprintf(stderr, "%s\n", text.c_str());
  if (const auto log = RegisterEventSource(programName)) (void)log->Report(TEventType::Warning, 0, 0, {text});
}

}  // namespace

bool RunModalOnDisplay(const char* programName, const std::function<void()>& run) {
  if (OffscreenAsked()) return false;
  std::unique_ptr<QApplication> application;
  if (QApplication::instance() == nullptr) {
    static std::string name;
    name = programName;
    static char* argv[] = {name.data(), nullptr};
    static int argc = 1;
    std::string problem;
    application = OpenApplicationOnDisplay(argc, argv, problem);
    if (!application) {
      TellNoWindow(programName, problem);
      return false;
    }
  }
  if (RunsWithoutDisplay()) return false;
  run();
  return true;
}

}  // namespace quorlen
