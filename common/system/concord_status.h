#pragma once
// The small "Please wait..." window of the EFSNet link, shown while a query to
// the web service or to the processing server runs. Callers without windows
// (report loaders, the terminal's queries) use it through these functions; a
// program with a display puts the window behind them, and without one they do
// nothing. One window at a time: calls are not counted, so the first hide
// ends it.
#include <memory>
#include <string>

namespace quorlen {

// What a program with a display puts behind the status window.
class TStatusWindow {
 public:
  virtual ~TStatusWindow() = default;
  // Makes the window; an empty caption keeps "Retrieving Information from Host".
  virtual void Create(const std::string& caption) = 0;
  virtual void Show() = 0;
  // Hides the window and frees it.
  virtual void Free() = 0;
};

// Installs the window (nullptr: none); gives the previous one. A window that
// is shown stays with the one that made it.
std::shared_ptr<TStatusWindow> SetConcordStatusWindow(std::shared_ptr<TStatusWindow> window);

// Makes the window when there is none (the caption only then), shows it and
// lets pending messages run once.
void ShowConcordStatus(const std::string& caption);
// When the window exists: frees it and lets pending messages run once.
void HideConcordStatus();
bool ConcordStatusShown();

// Hides the window however the work between ends.
class TConcordStatusScope {
 public:
  explicit TConcordStatusScope(const std::string& caption) { ShowConcordStatus(caption); }
  ~TConcordStatusScope() { HideConcordStatus(); }
  TConcordStatusScope(const TConcordStatusScope&) = delete;
  TConcordStatusScope& operator=(const TConcordStatusScope&) = delete;
};

}  // namespace quorlen
