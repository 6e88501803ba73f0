// The page checks on the window's boxes: the boxes seen through a view, the
// PIN pad for the card capture and the debit card test, and the failure shown
// and focused.
#include <QTableWidget>

#include "terminal/devices/pin_pad_prompts.h"
#include "terminal/shell/forms/Fterminal.h"
#include "terminal/shell/forms/window_page.h"
#include "terminal/shell/page_checks.h"

namespace quorlen {

namespace {

constexpr int kPadReadsCardFlag = 2;

}  // namespace

bool TfrmTerminal::ValidatePage(int page) {
  TWindowPage view(*this);
  TPINPadDevice pad;
  const auto window = static_cast<TDeviceWindow>(winId());
  TPinPadPrompts prompts(pad, *CardUtil, window, [this](const std::string& text) { ShowValidationError(text); });
  TCheckContext context{view, *Settings, *CardUtil,
                        [&](std::string& card, std::string* expiry) { (void)prompts.PromptPinPadCardSwipe(card, expiry); },
                        [&] {
                          int deviceType = 0;
                          std::string name;
                          TDeviceFlags<4> flags;
                          // The answer alone counts, whatever the call's result.
                          (void)pad.PINDevice_GetConfiguredDeviceCaps(deviceType, name, flags);
                          return flags.Has(kPadReadsCardFlag);
                        }};
  const std::optional<TCheckFailure> failure = CheckPage(page, context);
  if (!failure) return true;
  ShowValidationError(failure->message);
  if (QWidget* control = Control(failure->focus.c_str())) control->setFocus();
  if (failure->gridRow >= 0) {
    auto* grid = Control<QTableWidget>("gridGFMultiList");
    grid->setCurrentCell(failure->gridRow, 0);
    grid->selectRow(failure->gridRow);
  }
  return false;
}

}  // namespace quorlen
