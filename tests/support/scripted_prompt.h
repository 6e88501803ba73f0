#pragma once
// Answers every message box and question of the code under test from a script
// for the life of the object, and records what was shown.
#include <memory>

#include "platform/prompt.h"

namespace quorlen::testing {

class PromptScript {
 public:
  PromptScript() : prompt_(std::make_shared<TScriptedPrompt>()), previous_(SetCurrentPrompt(prompt_)) {}
  ~PromptScript() { SetCurrentPrompt(previous_); }
  PromptScript(const PromptScript&) = delete;
  PromptScript& operator=(const PromptScript&) = delete;

  TScriptedPrompt* operator->() const { return prompt_.get(); }
  TScriptedPrompt& Prompt() const { return *prompt_; }

 private:
  std::shared_ptr<TScriptedPrompt> prompt_;
  std::shared_ptr<TPrompt> previous_;
};

}  // namespace quorlen::testing
