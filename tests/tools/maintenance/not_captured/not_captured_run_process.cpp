// The not-captured tool's window in a process of its own, for the test of two
// runs at once over one database: offscreen, every question answered Yes,
// the tool's own writer and waiter. Once its rows are loaded it writes
// "loaded-<pid>" into the folder named by its argument and waits there for
// "go", so that both runs force from lists loaded before either of them
// forced anything. Its log lines go to standard output, its boxes to standard
// error; it ends with 1 when an error box was shown.
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/prompt.h"
#include "platform/system_root.h"
#include "tools/maintenance/not_captured/forms/Fnotcaptured.h"

namespace {

using namespace std::chrono_literals;

// Tells the test that the list is loaded and waits for its word to go on;
// false when the word does not come within a minute.
bool MeetAtBarrier(const std::string& folder) {
  if (!quorlen::WriteFileAtomic(folder + "/loaded-" + std::to_string(::getpid()), "", 0600)) return false;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!quorlen::FileExists(folder + "/go")) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: not_captured_run_process <barrier folder>\n";
    return 2;
  }
  const std::string barrier = argv[1];
  QApplication app(argc, argv);
  auto prompt = std::make_shared<quorlen::TScriptedPrompt>(true);
  prompt->SetDefaultAnswer(quorlen::TPromptAnswer::Yes);
  quorlen::SetCurrentPrompt(prompt);

  quorlen::TNotCapturedRunHooks hooks = quorlen::TForm1::DefaultHooks();
  hooks.load = [&barrier](const quorlen::LocalDateTime& start, const quorlen::LocalDateTime& end) {
    std::vector<quorlen::TNotCapturedRow> rows = quorlen::LoadNotCapturedRows(start, end);
    if (!MeetAtBarrier(barrier)) throw std::runtime_error("No word to go on came from the test");
    return rows;
  };
  quorlen::TForm1 form(hooks);
  if (form.EndRequested()) return 3;
  form.btnProcessClick();
  for (const std::string& line : form.LogLines()) std::cout << line << '\n';
  for (const quorlen::TPromptRequest& shown : prompt->Shown()) {
    if (shown.icon == quorlen::TPromptIcon::Error) return 1;
  }
  return 0;
}
