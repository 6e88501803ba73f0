#pragma once
// The prompt of programs with windows: each box is a modal QMessageBox owned
// by the active window. A box asked for from another thread is shown by the
// window thread while the asking thread waits for the answer.
#include "platform/prompt.h"

class QMessageBox;
class QWidget;

namespace quorlen {

// The box of a request as Ask shows it, not yet shown: for a question that
// must not hold its caller (shown, and answered through its finished signal).
QMessageBox* NewPromptBox(const TPromptRequest& request, QWidget* parent);
// What the box's result (exec's or finished's) answers.
TPromptAnswer PromptAnswerOf(const TPromptRequest& request, int result);

class TQtPrompt : public TPrompt {
 public:
  TPromptAnswer Ask(const TPromptRequest& request) override;
};

}  // namespace quorlen
