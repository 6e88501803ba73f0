#pragma once
// Every box of the server opens on the window's thread. A box the work
// thread shows (a warning of the start command, a purge's outcome) goes to
// the window as a message (Box): one with only OK is not waited for; a
// question (those of the start-up) is waited for, which the work does only
// while no request is in hand. Once the window closes for a stop, no box
// opens any more: each is answered as closed (Cancel, No or OK).
#include <QObject>
#include <QPointer>
#include <memory>

#include "platform/prompt.h"

namespace quorlen {

class TRoutedPrompt : public TPrompt {
 public:
  // `window` lives on the window's thread; `boxes` shows the boxes there.
  TRoutedPrompt(QObject* window, std::shared_ptr<TPrompt> boxes);

  TPromptAnswer Ask(const TPromptRequest& request) override;

  // The window closes (a stop taken, the program ending): no box opens, and
  // a question the work waits for is answered as closed.
  static void SetClosing(bool closing = true);
  static bool Closing();
  // The work waits for the window's answer to a question.
  static bool WorkWaits();

 private:
  QPointer<QObject> window_;
  std::shared_ptr<TPrompt> boxes_;
};

// The answer of a box closed unanswered.
TPromptAnswer ClosedAnswer(const TPromptRequest& request);

}  // namespace quorlen
