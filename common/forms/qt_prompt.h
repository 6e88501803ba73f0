#pragma once
// The prompt of programs with windows: each box is a modal QMessageBox owned
// by the active window. A box asked for from another thread is shown by the
// window thread while the asking thread waits for the answer.
#include "platform/prompt.h"

namespace quorlen {

class TQtPrompt : public TPrompt {
 public:
  TPromptAnswer Ask(const TPromptRequest& request) override;
};

}  // namespace quorlen
