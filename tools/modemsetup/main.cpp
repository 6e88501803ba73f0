// FZConfigModem and KDRConfigModem: set up the modem line a local server
// dials. They take no switch but --help and --version. Without a display no
// one could answer a window: the boxes go to standard error and the line's
// configuration is saved as it is, as after Cancel.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/forms/modal_on_display.h"
#include "common/forms/qt_prompt.h"
#include "common/system/program_start.h"
#include "platform/prompt.h"
#include "tools/modemsetup/dialog/line_config_dialog.h"
#include "tools/modemsetup/setup/setup_modem.h"

namespace quorlen::modemsetup {
namespace {

constexpr const TSetupBuild& kBuild = MODEM_SETUP_BUILD;

class TDisplayPrompt : public TPrompt {
 public:
  TPromptAnswer Ask(const TPromptRequest& request) override {
    TPromptAnswer answer = TPromptAnswer::Ok;
    if (!RunModalOnDisplay(kBuild.Title, [&] { answer = TQtPrompt().Ask(request); })) {
      answer = headless_.Ask(request);
    }
    return answer;
  }

 private:
  TScriptedPrompt headless_{true};
};

bool ConfigDialog(const std::string& lineName, std::string& configuration) {
  bool accepted = false;
  RunModalOnDisplay(kBuild.Title, [&] { accepted = RunLineConfigDialog(lineName, configuration); });
  return accepted;
}

}  // namespace
}  // namespace quorlen::modemsetup

int main(int argc, char** argv) {
  using namespace quorlen;
  const char* program = modemsetup::kBuild.Title;
  const TProgramArguments line = SortCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), {});
  const std::string usage = NoSwitchUsage(
      program,
      std::string("Sets up the modem line that ") + modemsetup::kBuild.Server +
          " dials: picks the line of its settings from etc/modems.ini and saves\nits configuration "
          "(the initialization string) in its folder. Without a display its boxes go to\nstandard error and the "
          "configuration is saved as it is.\n",
      "Status 0: the configuration was saved, or Cancel left a line that has none as it was; 1: it was\n"
      "not saved (the folder or the line missing, a write failed), or the system root is out of reach.\n");
  if (const int status = AnswerCommandLine(program, line, usage); status >= 0) return status;
  if (const std::string problem = SystemRootProblem(program); !problem.empty()) return CannotRun(program, problem);
  SetCurrentPrompt(std::make_shared<modemsetup::TDisplayPrompt>());
  return modemsetup::RunModemSetup(modemsetup::kBuild, modemsetup::ConfigDialog);
}
