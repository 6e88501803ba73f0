/*
 * Stands in for the current prompt while a scope object lives, so that each request is counted and
 * logged before it goes to the replaced prompt or is answered here.
 */
#include "terminal/reports/report_command_line.h"

#include <iostream>

#include "common/system/sys_event_log.h"

namespace quorlen {

void LogCommandLineReport(const std::string& text, bool warning) {
  if (TSysEventLog* log = SysEventLog()) log->LogReportView("", text, warning);
  // Whoever started the run sees its failures on standard error as well.
  if (warning) std::cerr << text << std::endl;
}

TPromptAnswer TCommandLinePrompt::Ask(const TPromptRequest& request) {
  {
    // The lock covers the count alone, so Count can be called while a shown box still waits for
    // its answer.
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
  }
  LogCommandLineReport(request.text, true);
  if (shown_) return shown_->Ask(request);
  switch (request.buttons) {
    case TPromptButtons::Ok:
      return TPromptAnswer::Ok;
    case TPromptButtons::YesNo:
      return TPromptAnswer::No;
    case TPromptButtons::YesNoCancel:
      break;
  }
  return TPromptAnswer::Cancel;
}

int TCommandLinePrompt::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

// prompt_ must stay declared before previous_: members are built in that order, so the old prompt
// is read before it is replaced.
TCommandLinePromptScope::TCommandLinePromptScope(bool showBoxes)
    : prompt_(std::make_shared<TCommandLinePrompt>(showBoxes ? CurrentPrompt() : nullptr)),
      previous_(SetCurrentPrompt(prompt_)) {}

TCommandLinePromptScope::~TCommandLinePromptScope() { SetCurrentPrompt(previous_); }

}  // namespace quorlen
