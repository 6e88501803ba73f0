// The check page's electronic check on the main window: the page's boxes,
// the wait dialog, the PIN pad's display and the receipt buttons handed to
// the e-check sequence; the page is cleared afterwards whatever happened.
#include <QPushButton>

#include "common/submission/forms/Fprocess.h"
#include "terminal/devices/pin_pad_prompts.h"
#include "terminal/shell/echeck_process.h"
#include "terminal/shell/forms/Fterminal.h"
#include "terminal/shell/forms/window_page.h"
#include "terminal/shell/terminal_numbers.h"

namespace quorlen {

namespace {

constexpr int kECheckAnswer = 2;

// Runs the sequence with the window's boxes, dialog and pad.
template <class Body>
void WithECheckRun(TfrmTerminal& form, Body body) {
  TWindowPage view(form);
  TPINPadDevice pad;
  TPinPadPrompts display(pad, *form.CardUtil, static_cast<TDeviceWindow>(form.winId()), {});
  TECheckRun run{view,
                 *form.Settings,
                 form.Receipt,
                 display,
                 form.GetTransactionTitle(),
                 [](const std::string& answerPath, const std::string& caption, bool& approved,
                    std::string& description, std::vector<std::string>& lines) {
                   std::string avs, cv;
                   return WaitForAnswerFile(answerPath, caption, approved, description, avs, cv, lines,
                                            kECheckAnswer);
                 },
                 [&form] { form.UpdateReceiptButtons(); }};
  body(run, display);
}

}  // namespace

void TfrmTerminal::ProcessECheckTransaction() {
  if (!CheckServerPresent() || !btnProcess_->isEnabled() || !ValidatePage(kCheckPage)) return;
  WithECheckRun(*this, [this](TECheckRun& run, TPinPadPrompts& display) {
    const auto finish = [&] {
      mnuClearClick();
      FocusFirstField();
      UpdateReceiptButtons();
      display.ShowPinPadLogo();
    };
    try {
      RunECheckSequence(run);
    } catch (...) {
      // An answer that could not be read: the Process command shows it.
      finish();
      throw;
    }
    finish();
  });
}

bool TfrmTerminal::SubmitECheckRequest(char kind, bool& approved, std::string& declineText,
                                       std::string& approvalText) {
  bool written = false;
  WithECheckRun(*this, [&](TECheckRun& run, TPinPadPrompts&) {
    written = quorlen::SubmitECheckRequest(run, kind, approved, declineText, approvalText);
  });
  return written;
}

}  // namespace quorlen
