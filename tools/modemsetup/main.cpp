// FZConfigModem and KDRConfigModem: set up the modem line a local server
// dials. The command line is not read. Without a display no one could answer
// a window: the boxes go to standard error and the line's configuration is
// saved as it is, as after Cancel.
#include <memory>

#include "common/forms/modal_on_display.h"
#include "common/forms/qt_prompt.h"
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

int main() {
  quorlen::SetCurrentPrompt(std::make_shared<quorlen::modemsetup::TDisplayPrompt>());
  return quorlen::modemsetup::RunModemSetup(quorlen::modemsetup::kBuild, quorlen::modemsetup::ConfigDialog);
}
