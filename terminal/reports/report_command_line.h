#pragma once
// The record of a report printed from the command line (the server's
// scheduled reports). Nobody sits at such a run: each box it would show is
// written to the event log as a warning report-view entry instead, and any
// box at all means the report did not come out as asked, so the run ends
// with a status that says so. With "/PREVIEW" someone is there, and the box
// is shown as well.
#include <memory>
#include <mutex>
#include <string>

#include "platform/prompt.h"

namespace quorlen {

// A report-view entry of the run (event 10): a warning (also written to
// standard error), or the one information entry that names the report.
void LogCommandLineReport(const std::string& text, bool warning);

class TCommandLinePrompt : public TPrompt {
 public:
  // `shown`: the prompt that also shows each box; nullptr shows none.
  explicit TCommandLinePrompt(std::shared_ptr<TPrompt> shown) : shown_(std::move(shown)) {}
  // Unshown, a question gets the answer that changes nothing.
  TPromptAnswer Ask(const TPromptRequest& request) override;
  int Count() const;

 private:
  std::shared_ptr<TPrompt> shown_;
  mutable std::mutex mutex_;
  int count_ = 0;
};

// Puts a command-line prompt in place for its life and the one before back after.
class TCommandLinePromptScope {
 public:
  explicit TCommandLinePromptScope(bool showBoxes);
  ~TCommandLinePromptScope();
  TCommandLinePromptScope(const TCommandLinePromptScope&) = delete;
  TCommandLinePromptScope& operator=(const TCommandLinePromptScope&) = delete;
  // The boxes so far.
  int Count() const { return prompt_->Count(); }

 private:
  std::shared_ptr<TCommandLinePrompt> prompt_;
  std::shared_ptr<TPrompt> previous_;
};

}  // namespace quorlen
