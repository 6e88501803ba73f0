#pragma once
// The PIN pad outside the PIN entry of the debit pages: the customer swipes
// the card at the pad when the clerk has typed no card number, and the pad's
// display shows a status text or its idle picture while a transaction runs.
// Works on texts; the main window binds them to its boxes, and connects the
// error reporter to its validation message. Every call blocks while the pad
// works.
#include <functional>
#include <string>

#include "terminal/devices/pin_pad_device.h"

namespace quorlen {

class TCCUtil;

class TPinPadPrompts {
 public:
  using TErrorReporter = std::function<void(const std::string& message)>;

  // `mainWindow` owns the pad's own windows; `cardUtil` is the main window's
  // card-swipe parser, which keeps the tracks of the last swipe for the page
  // checks and request builders.
  TPinPadPrompts(TPINPadDevice& pad, TCCUtil& cardUtil, TDeviceWindow mainWindow, TErrorReporter reportError);

  // A card text other than empty and the three swipe prompts counts as a card
  // number: true at once, the pad left alone. Otherwise the card is read at
  // the pad when it can prompt for one (flag 2): the card text takes the
  // parsed account and the expiry, when given, "MMYY" (both empty when the
  // pad's text is not a card), true. False when the pad gives up or fails; a
  // failure other than the silent one is reported once.
  bool PromptPinPadCardSwipe(std::string& cardText, std::string* expiryText = nullptr);
  // The text on the pad's display when the pad can show text (flags 6 and 7);
  // never a message, whatever the pad answers.
  void ShowPinPadText(const std::string& text);
  // The pad's idle picture when it can show one (flag 7); never a message.
  void ShowPinPadLogo();

 private:
  // The extended capabilities when the query succeeded; false on any other result.
  bool Capabilities(TDeviceFlags<10>& flags, int& result);
  void Report(int result);

  TPINPadDevice& pad_;
  TCCUtil& cardUtil_;
  TDeviceWindow mainWindow_;
  TErrorReporter reportError_;
};

// True for a card text that holds no card number: empty or a swipe prompt.
bool CardTextIsEmpty(const std::string& cardText);

}  // namespace quorlen
