#pragma once
// A test of the real server on a desktop of its own (virtual_desktop.h): the
// test is skipped where the desktop's programs are not installed, and the
// programs started while a TOnDesktop stands show their windows there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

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

  std::unique_ptr<TVirtualDisplay> desktop_;
};

}  // namespace quorlen::testing
