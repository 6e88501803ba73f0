#pragma once
// Every message box and question of the system goes through one prompt, so the
// core never needs a window: the programs' forms answer with dialogs, while
// tests and headless runs answer from a script and never block on a box.
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorlen {

enum class TPromptIcon { None, Information, Warning, Error, Question };
enum class TPromptButtons { Ok, YesNo, YesNoCancel };
enum class TPromptAnswer { Ok, Yes, No, Cancel };

struct TPromptRequest {
  TPromptIcon icon = TPromptIcon::None;
  TPromptButtons buttons = TPromptButtons::Ok;
  std::string caption;  // empty: the program's own title
  std::string text;
};

class TPrompt {
 public:
  virtual ~TPrompt() = default;
  // Shows the request and waits for the user's answer.
  virtual TPromptAnswer Ask(const TPromptRequest& request) = 0;
};

// Answers from a script instead of a user. Each box is recorded; a question
// takes the next scripted answer, or the default answer once the script is used
// up ("No" unless set otherwise, the answer that changes nothing). With `echo`
// every box is also written to standard error, as a headless program shows it.
class TScriptedPrompt : public TPrompt {
 public:
  explicit TScriptedPrompt(bool echo = false) : echo_(echo) {}

  TPromptAnswer Ask(const TPromptRequest& request) override;

  void QueueAnswer(TPromptAnswer answer);
  void SetDefaultAnswer(TPromptAnswer answer);
  std::vector<TPromptRequest> Shown() const;
  // The texts of the boxes shown so far.
  std::vector<std::string> Texts() const;
  void ClearShown();

 private:
  mutable std::mutex mutex_;
  bool echo_;
  std::deque<TPromptAnswer> script_;
  TPromptAnswer defaultAnswer_ = TPromptAnswer::No;
  std::vector<TPromptRequest> shown_;
};

// The process's prompt. Until a program installs its own, boxes go to a
// scripted prompt that writes them to standard error and answers "No".
std::shared_ptr<TPrompt> CurrentPrompt();
// Installs a prompt (nullptr: back to the headless one); gives the previous one.
std::shared_ptr<TPrompt> SetCurrentPrompt(std::shared_ptr<TPrompt> prompt);

// The shapes of box the system uses.
void ShowMessage(const std::string& text, const std::string& caption = {});
void ShowInformation(const std::string& text, const std::string& caption = {});
void ShowWarning(const std::string& text, const std::string& caption = {});
void ShowError(const std::string& text, const std::string& caption = {});
// True for Yes.
bool AskYesNo(const std::string& text, const std::string& caption = {},
              TPromptIcon icon = TPromptIcon::Question);
TPromptAnswer AskYesNoCancel(const std::string& text, const std::string& caption = {},
                             TPromptIcon icon = TPromptIcon::Question);

}  // namespace quorlen
