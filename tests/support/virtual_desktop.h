#pragma once
// A display of the test's own for the programs' windows: Xvfb on a free
// display it takes itself and, for a desktop, a window manager (Openbox) and
// a tray (trayer) that holds the icons of the programs shown on it; and the X
// tools (xdotool, xwininfo) that click and look, run on it. Everything it
// started ends with it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace quorlen::testing {

class TVirtualDisplay {
 public:
  enum class TKind { Bare, Desktop };

  // Whether the programs a kind needs are installed (scripts/install-deps.sh).
  static bool Installed(TKind kind);

  // Starts the display (and the desktop); Display() is empty when it could not.
  explicit TVirtualDisplay(TKind kind);
  ~TVirtualDisplay();
  TVirtualDisplay(const TVirtualDisplay&) = delete;
  TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;

  // ":N", for DISPLAY.
  const std::string& Display() const { return display_; }
  // The X server ends, as at the end of the desktop session.
  void End();
  // Runs an X tool (a path) on the display: its standard output, or empty
  // when it failed or ran for more than ten seconds.
  std::string Run(const std::vector<std::string>& argv) const;

 private:
  pid_t Spawn(const std::vector<std::string>& argv) const;

  std::string display_;
  pid_t server_ = -1;
  std::vector<pid_t> desktop_;
};

}  // namespace quorlen::testing
