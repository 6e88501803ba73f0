#pragma once
// A test of the real server on a desktop of its own (virtual_desktop.h): the
// test is skipped where the desktop's programs are not installed, and the
// programs started while a TOnDesktop stands show their windows there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/real_server.h"
#include "tests/support/virtual_desktop.h"

namespace quorlen::testing {

class DesktopServerTest : public RealServerTest {
 protected:
  // A subclass's SetUp calls this first and returns when it skipped or failed.
  void SetUp() override {
    if (!TVirtualDisplay::Installed(TVirtualDisplay::TKind::Desktop)) {
      GTEST_SKIP() << "the virtual desktop's programs are not installed (scripts/install-deps.sh)";
    }
    desktop_ = std::make_unique<TVirtualDisplay>(TVirtualDisplay::TKind::Desktop);
    ASSERT_FALSE(desktop_->Display().empty());
  }
  bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }

  // For its life, the programs started show on the desktop; the test's own
  // Qt stays offscreen.
  class TOnDesktop {
   public:
    explicit TOnDesktop(const TVirtualDisplay& desktop) {
      ::setenv("DISPLAY", desktop.Display().c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ~TOnDesktop() {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::unsetenv("DISPLAY");
    }
    TOnDesktop(const TOnDesktop&) = delete;
    TOnDesktop& operator=(const TOnDesktop&) = delete;
  };

  // An X tool run on the desktop: its standard output.
  std::string X(const std::vector<std::string>& argv) const { return desktop_->Run(argv); }

  // A window of the server's on the desktop.
  struct TWindow {
    std::string id;
    std::string name;
    int width = 0;
  };
  // The server's windows shown now (its tray icon, menus, boxes, dialogs and
  // the monitor), from the display's tree.
  std::vector<TWindow> Shown() const {
    std::vector<TWindow> shown;
    std::istringstream tree(X({kXwininfo, "-root", "-tree"}));
    for (std::string line; std::getline(tree, line);) {
      if (line.find("(\"QorlnSrv\" ") == std::string::npos) continue;
      std::istringstream fields(line);
      TWindow window;
      fields >> window.id;
      const std::size_t open = line.find('"');
      const std::size_t close = line.find("\":", open + 1);
      if (open != std::string::npos && close != std::string::npos && line.compare(open, 2, "\"(") != 0) {
        window.name = line.substr(open + 1, close - open - 1);
      }
      const std::size_t size = line.find(")  ");
      if (size != std::string::npos) window.width = std::atoi(line.c_str() + size + 3);
      if (X({kXwininfo, "-id", window.id}).find("IsViewable") != std::string::npos) shown.push_back(window);
    }
    return shown;
  }
  // The server's tray icon: the small window the tray embedded for it.
  std::string TrayIcon() const {
    for (const TWindow& window : Shown()) {
      if (window.width > 0 && window.width <= 32) return window.id;
    }
    return {};
  }
  // A shown window of the server besides those in `before` and besides its
  // tray icon (a menu, a box or a dialog); empty when there is none.
  std::string NewWindowOrMenu(const std::vector<TWindow>& before) const {
    for (const TWindow& window : Shown()) {
      const bool old = std::any_of(before.begin(), before.end(), [&](const TWindow& w) { return w.id == window.id; });
      if (!old && window.width > 32) return window.id;
    }
    return {};
  }
  // Opens a menu by `open` (a click or a key) and waits until it is shown:
  // its window, or empty when it never showed. A click or key the program
  // was not yet ready for goes nowhere and is given again, a few times, each
  // once the last has had its time: nothing is given to a menu that is not
  // there.
  std::string OpenMenu(const std::function<void()>& open) const {
    std::string menu;
    for (int attempt = 0; attempt < 3 && menu.empty(); ++attempt) {
      const std::vector<TWindow> before = Shown();
      open();
      (void)::quorlen::testing::Eventually([&] { return !(menu = NewWindowOrMenu(before)).empty(); },
                                           Stretched(std::chrono::seconds(5)));
    }
    return menu;
  }
  // The tray icon's menu, opened with the right button.
  std::string OpenTrayMenu() const {
    return OpenMenu([this] { X({kXdotool, "mousemove", "--window", TrayIcon(), "8", "8", "click", "3"}); });
  }

  // Keys given to a menu once it shows, a tenth of a second apart. They go
  // to its window, not to whichever window has the keyboard then: the
  // program hands them to its open menu (the submenu a key opened included)
  // whether or not the menu took the keyboard yet.
  void MenuKeys(const std::string& menu, const std::vector<std::string>& keys) const {
    if (keys.empty()) return;
    std::vector<std::string> argv = {kXdotool, "key", "--window", menu, "--delay", "100"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    X(argv);
  }

  static constexpr const char* kXdotool = "/usr/bin/xdotool";
  static constexpr const char* kXwininfo = "/usr/bin/xwininfo";

  std::unique_ptr<TVirtualDisplay> desktop_;
};

}  // namespace quorlen::testing
