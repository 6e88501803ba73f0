/*
 * Uses the PIN pad for card swipes and status display, as far as its extended capability flags
 * allow. The flags are queried afresh for each action that reaches the pad, so nothing about the
 * pad is cached between calls. A swiped track goes from the pad through the card parser into the
 * caller's texts. Swipe failures go to the error reporter, while display failures are dropped.
 */
#include "terminal/devices/pin_pad_prompts.h"

#include <utility>

#include "common/base/qv_constants.h"
#include "common/cards/cc_util.h"
#include "platform/process.h"

namespace quorlen {

namespace {

constexpr int kCardPromptFlag = 2;
constexpr int kTextFlag = 6;
constexpr int kDisplayFlag = 7;

}  // namespace

// The match is exact: a prompt with a digit typed after it counts as a card number.
bool CardTextIsEmpty(const std::string& cardText) {
  return cardText.empty() || cardText == PromptSwipeCredit || cardText == PromptSwipeDebit ||
         cardText == PromptSwipeGift;
}

TPinPadPrompts::TPinPadPrompts(TPINPadDevice& pad, TCCUtil& cardUtil, TDeviceWindow mainWindow,
                               TErrorReporter reportError)
    : pad_(pad), cardUtil_(cardUtil), mainWindow_(mainWindow), reportError_(std::move(reportError)) {}

bool TPinPadPrompts::Capabilities(TDeviceFlags<10>& flags, int& result) {
  int deviceType = 0;
  std::string name;
  result = pad_.PINDevice_GetConfiguredDeviceCapsEx(deviceType, name, flags);
  return result == kPinPadSuccess;
}

bool TPinPadPrompts::PromptPinPadCardSwipe(std::string& cardText, std::string* expiryText) {
  if (!CardTextIsEmpty(cardText)) return true;
  TDeviceFlags<10> flags;
  int result = 0;
  if (!Capabilities(flags, result)) {
    // A missing pad library also gives 5 here, so a terminal without a pad stays quiet.
    if (result != kPinPadGiveUp) Report(result);
    return false;
  }
  // A pad that cannot prompt for a card is no error, so nothing is reported.
  if (!flags.Has(kCardPromptFlag)) return false;
  std::string track;
  result = pad_.PINDevice_PromptCardSwipe(mainWindow_, track);
  // Only the capability query's 5 is the silent give-up; from the prompt it
  // is an error like any other.
  if (result != kPinPadSuccess) {
    Report(result);
    return false;
  }
  // The parser's own verdict is not needed: a text it does not recognise
  // leaves its fields empty, and so the boxes.
  (void)cardUtil_.ParseSwipe(track);
  track.assign(track.size(), '\0');
  cardText = cardUtil_.Account;
  // Month "09" and year "27" give "0927".
  if (expiryText != nullptr) *expiryText = cardUtil_.ExpMonth + cardUtil_.ExpYear;
  PumpMessages();
  return true;
}

void TPinPadPrompts::Report(int result) {
  // The reporter may be empty; calling an empty std::function would throw.
  if (reportError_) reportError_(PinPadErrorText(pad_, result));
}

void TPinPadPrompts::ShowPinPadText(const std::string& text) {
  TDeviceFlags<10> flags;
  int result = 0;
  if (!Capabilities(flags, result) || !flags.Has(kTextFlag) || !flags.Has(kDisplayFlag)) return;
  (void)pad_.PINDevice_DisplayText(mainWindow_, text);
}

void TPinPadPrompts::ShowPinPadLogo() {
  TDeviceFlags<10> flags;
  int result = 0;
  if (!Capabilities(flags, result) || !flags.Has(kDisplayFlag)) return;
  (void)pad_.PINDevice_ShowLogo(mainWindow_);
}

}  // namespace quorlen
