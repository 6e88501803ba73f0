/*
 * Sends message boxes and questions through one replaceable prompt object. The ShowXxx and AskXxx
 * functions pass their text, icon and buttons to Show, which looks up the current prompt and waits
 * for its answer. That prompt is shared by the whole process behind a mutex; while none is
 * installed, a scripted one stands in. A scripted prompt records the request, picks an answer and
 * fits it to the buttons, and guards its queue, default and record with a mutex of its own.
 */
#include "platform/prompt.h"

#include <cstdio>

#include "platform/log_batch.h"

namespace quorlen {

namespace {

std::mutex g_promptMutex;
std::shared_ptr<TPrompt> g_prompt;

// Built on first use and kept for the life of the process, so callers without an installed prompt
// share one script and one record of boxes.
std::shared_ptr<TPrompt> HeadlessPrompt() {
  static const std::shared_ptr<TPrompt> headless = std::make_shared<TScriptedPrompt>(true);
  return headless;
}

// A scripted answer that the box cannot give (Cancel to a Yes/No question)
// becomes the nearest one it can.
TPromptAnswer Fit(TPromptAnswer answer, TPromptButtons buttons) {
  switch (buttons) {
    case TPromptButtons::Ok:
      return TPromptAnswer::Ok;
    case TPromptButtons::YesNo:
      return answer == TPromptAnswer::Yes || answer == TPromptAnswer::Ok ? TPromptAnswer::Yes
                                                                         : TPromptAnswer::No;
    case TPromptButtons::YesNoCancel:
      // The box has buttons for Yes, No and Cancel, so just Ok needs changing: a queued Ok counts
      // as Yes.
      return answer == TPromptAnswer::Ok ? TPromptAnswer::Yes : answer;
  }
  return answer;
}

TPromptAnswer Show(TPromptIcon icon, TPromptButtons buttons, const std::string& text,
                   const std::string& caption) {
  // A box waits for whoever reads it: the log lines before it go first, and
  // those traced while it is shown go at once.
  const TLogLinesAtOnce atOnce;
  // The returned shared pointer keeps the prompt alive through the wait even if another thread
  // installs a different one, and g_promptMutex is already free again while the box is open.
  return CurrentPrompt()->Ask(TPromptRequest{icon, buttons, caption, text});
}

}  // namespace

TPromptAnswer TScriptedPrompt::Ask(const TPromptRequest& request) {
  TPromptAnswer answer = TPromptAnswer::Ok;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back(request);
    // A box with just an Ok button leaves the script alone, so answers are queued for the
    // questions alone, whatever messages come between them.
    if (request.buttons != TPromptButtons::Ok) {
      if (script_.empty()) {
        answer = defaultAnswer_;
      } else {
        answer = script_.front();
        script_.pop_front();
      }
    }
  }
  answer = Fit(answer, request.buttons);
  if (echo_) {
    std::fprintf(stderr, "%s%s%s\n", request.caption.c_str(), request.caption.empty() ? "" : ": ",
                 request.text.c_str());
  }
  return answer;
}

void TScriptedPrompt::QueueAnswer(TPromptAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.push_back(answer);
}

void TScriptedPrompt::SetDefaultAnswer(TPromptAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  defaultAnswer_ = answer;
}

std::vector<TPromptRequest> TScriptedPrompt::Shown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shown_;
}

std::vector<std::string> TScriptedPrompt::Texts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> texts;
  for (const TPromptRequest& r : shown_) texts.push_back(r.text);
  return texts;
}

void TScriptedPrompt::ClearShown() {
  std::lock_guard<std::mutex> lock(mutex_);
  shown_.clear();
}

std::shared_ptr<TPrompt> CurrentPrompt() {
  std::lock_guard<std::mutex> lock(g_promptMutex);
  return g_prompt ? g_prompt : HeadlessPrompt();
}

std::shared_ptr<TPrompt> SetCurrentPrompt(std::shared_ptr<TPrompt> prompt) {
  std::lock_guard<std::mutex> lock(g_promptMutex);
  std::shared_ptr<TPrompt> previous = g_prompt;
  g_prompt = std::move(prompt);
  return previous;
}

void ShowMessage(const std::string& text, const std::string& caption) {
  Show(TPromptIcon::None, TPromptButtons::Ok, text, caption);
}

void ShowInformation(const std::string& text, const std::string& caption) {
  Show(TPromptIcon::Information, TPromptButtons::Ok, text, caption);
}

void ShowWarning(const std::string& text, const std::string& caption) {
  Show(TPromptIcon::Warning, TPromptButtons::Ok, text, caption);
}

void ShowError(const std::string& text, const std::string& caption) {
  Show(TPromptIcon::Error, TPromptButtons::Ok, text, caption);
}

bool AskYesNo(const std::string& text, const std::string& caption, TPromptIcon icon) {
  return Show(icon, TPromptButtons::YesNo, text, caption) == TPromptAnswer::Yes;
}

TPromptAnswer AskYesNoCancel(const std::string& text, const std::string& caption, TPromptIcon icon) {
  return Show(icon, TPromptButtons::YesNoCancel, text, caption);
}

}  // namespace quorlen
