/*
 * Runs whole check scans through ScanCheckMICR and its modal window, with the simulated imager
 * behind it. The call blocks until the window closes, so a timer plays the clerk from inside its
 * event loop. Message boxes go to a scripted prompt, which lets the tests compare their text.
 * Whether the scanner is open is remembered beyond a single scan, so each test starts by clearing
 * that flag.
 */
#include "terminal/devices/forms/FMICRScan.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>

#include "tests/common/forms/qt_test_app.h"
#include "tests/support/scripted_prompt.h"
#include "tests/terminal/devices/device_fixture.h"

namespace quorlen {
namespace {

using testing::DeviceTest;

class MicrScanTest : public DeviceTest {
 protected:
  void SetUp() override {
    // Qt needs its application object before a timer or window is made.
    testing::QtTestApp();
    DeviceTest::SetUp();
    // The flag outlives a test; left set, it would keep the next test's first scan from opening
    // the scanner.
    CheckImagerOpened() = false;
  }

  // Runs a scan; `whileWaiting` is given the showing window once the scanner
  // has been polled twice.
  bool Scan(std::string& micr, const std::string& amount, std::chrono::milliseconds limit = kCheckScanLimit,
            const std::function<void(TfrmMICRScan&)>& whileWaiting = {}) {
    // Local to this call, so its connection, which captures locals by reference, ends before they
    // do.
    QTimer watcher;
    watcher.setInterval(20);
    bool done = false;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      auto* window = qobject_cast<TfrmMICRScan*>(QApplication::activeModalWidget());
      if (window == nullptr || done || !whileWaiting) return;
      // Counts over the whole log, so a test that scans more than once with a callback must empty
      // the log in between, or the callback would run too early.
      if (CallsOf(ImagerLog(), "CheckImager_ScanComplete").size() < 2) return;
      // Set before the callback, so that a timer tick during it cannot start it again.
      done = true;
      whileWaiting(*window);
    });
    watcher.start();
    return ScanCheckMICR(micr, amount, limit);
  }

  // Takes a picture only when QUORLEN_SCREENSHOTS names a folder; a failed save does not fail the
  // test.
  static void Screenshot(TfrmMICRScan& window, const char* name) {
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
      window.grab().save(QString("%1/%2.png").arg(folder, name));
    }
  }

  // The boxes shown, as "caption|text".
  std::vector<std::string> Boxes() const {
    std::vector<std::string> boxes;
    for (const TPromptRequest& box : boxes_->Shown()) {
      // Checked for each box here, since the returned text does not carry the icon.
      EXPECT_EQ(box.icon, TPromptIcon::Warning);
      boxes.push_back(box.caption + "|" + box.text);
    }
    return boxes;
  }

  testing::PromptScript boxes_;
};

TEST_F(MicrScanTest, ACompletedScanReturnsTheMicrLineAsRead) {
  for (const std::string amount : {"125.00", ""}) {
    SCOPED_TRACE(amount);
    // Each round has its own script and an emptied log, so the counts below are those of one scan.
    // polls=3 gives three unfinished answers and a fourth that completes, hence 4 lines.
    const std::string script = root_.File("imager-" + amount + ".script");
    root_.Write("imager-" + amount + ".script", "polls=3\nmicr= t021000021t 123456789o 1001 \n");
    ::setenv("QUORLEN_CHECK_IMAGER_SCRIPT", script.c_str(), 1);
    root_.Write("imager.log", "");
    std::string micr = "old";
    QString status;
    EXPECT_TRUE(Scan(micr, amount, kCheckScanLimit, [&](TfrmMICRScan& window) {
      status = window.findChild<QLabel*>("lblStatus")->text();
      Screenshot(window, "h58-micr-scan");
    }));
    EXPECT_EQ(status, "Insert Check into scanner");
    // The spaces at both ends must survive, as the line is returned untrimmed.
    EXPECT_EQ(micr, " t021000021t 123456789o 1001 ");
    EXPECT_EQ(CallsOf(ImagerLog(), "CheckImager_BeginScanCheck"),
              std::vector<std::string>{"CheckImager_BeginScanCheck 0,0,0 amount=\"" + amount + "\""});
    EXPECT_EQ(CallsOf(ImagerLog(), "CheckImager_ScanComplete").size(), 4u);
    EXPECT_TRUE(CallsOf(ImagerLog(), "CheckImager_Reset").empty());
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(MicrScanTest, WithoutAScannerTheErrorShowsAtOnceAndTheScanReturnsEmpty) {
  UseNoDevices();
  std::string micr = "old";
  // True does not mean that a check was read: an error also returns true, with an empty MICR line.
  // In these tests false comes only from a cancelled scan.
  EXPECT_TRUE(Scan(micr, "10.00"));
  EXPECT_EQ(micr, "");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"MICR Scan|Scan Error:  No check imager device is configured"});
  // The flag is set even though there was no scanner to open.
  EXPECT_TRUE(CheckImagerOpened());
}

TEST_F(MicrScanTest, AScanThatReadsNoCheckShowsTheScannersText) {
  ScriptImager("polls=1\ncheck_read=0\nmessage=No document\n");
  std::string micr = "old";
  EXPECT_TRUE(Scan(micr, "10.00"));
  EXPECT_EQ(micr, "");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"MICR Scan|Scan Error:  No document"});
  // With no check read, the scanner is not asked for a MICR line.
  EXPECT_TRUE(CallsOf(ImagerLog(), "CheckImager_LastScanInfo").empty());
}

TEST_F(MicrScanTest, CancelAndEscDuringTheWaitResetTheScanner) {
  // Both ways out, Button3 and the Escape key, must act alike. polls=never keeps the window
  // waiting until the clerk acts, and n names the scripts imager1.script and imager2.script.
  const std::function<void(TfrmMICRScan&)> clerks[] = {
      [](TfrmMICRScan& window) { QTest::mouseClick(window.findChild<QPushButton*>("Button3"), Qt::LeftButton); },
      [](TfrmMICRScan& window) { QTest::keyClick(&window, Qt::Key_Escape); },
  };
  int n = 0;
  for (const auto& clerk : clerks) {
    SCOPED_TRACE(n);
    const std::string name = "imager" + std::to_string(++n) + ".script";
    root_.Write(name, "polls=never\nmicr=t1t\n");
    ::setenv("QUORLEN_CHECK_IMAGER_SCRIPT", root_.File(name).c_str(), 1);
    root_.Write("imager.log", "");
    std::string micr = "old";
    EXPECT_FALSE(Scan(micr, "5.00", kCheckScanLimit, clerk));
    // Cancelling leaves the caller's value alone, unlike an error, which empties it.
    EXPECT_EQ(micr, "old");
    EXPECT_EQ(CallsOf(ImagerLog(), "CheckImager_Reset").size(), 1u);
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(MicrScanTest, AScanThatNeverCompletesEndsAtTheLimit) {
  ScriptImager("polls=never\nmessage=Scanner not responding\n");
  std::string micr = "old";
  // A limit of 300 ms in place of the default, since this scan can end no other way.
  EXPECT_TRUE(Scan(micr, "5.00", std::chrono::milliseconds(300)));
  EXPECT_EQ(micr, "");
  const auto log = ImagerLog();
  ASSERT_EQ(CallsOf(log, "CheckImager_Reset").size(), 1u);
  // The reset comes before the message's text is asked for.
  EXPECT_EQ(log[log.size() - 2], "CheckImager_Reset");
  EXPECT_EQ(log.back(), "CheckImager_GetResultMessage message[256]");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"MICR Scan|Scan Error:  Scanner not responding"});
}

TEST_F(MicrScanTest, OnlyTheFirstScanOpensTheScanner) {
  ScriptImager("micr=t1t\n");
  std::string micr;
  EXPECT_TRUE(Scan(micr, "1.00"));
  EXPECT_TRUE(CheckImagerOpened());
  // The second scan finds the flag set and goes ahead without another open, so the log holds one
  // for both scans.
  EXPECT_TRUE(Scan(micr, "2.00"));
  EXPECT_EQ(CallsOf(ImagerLog(), "CheckImager_Open").size(), 1u);
  CloseCheckImager();
  EXPECT_EQ(CallsOf(ImagerLog(), "CheckImager_Close").size(), 1u);
}

// Having nothing to open counts as success, both for a scanner of type 0 and for a missing
// library. Closing must then stay away from the device as well.
TEST_F(MicrScanTest, WithoutAConfiguredScannerNothingIsOpenedOrClosed) {
  ScriptImager("type=0\n");
  EXPECT_TRUE(OpenCheckImager());
  CloseCheckImager();
  UseNoDevices();
  EXPECT_TRUE(OpenCheckImager());
  CloseCheckImager();
  EXPECT_TRUE(CallsOf(ImagerLog(), "CheckImager_Open").empty());
  EXPECT_TRUE(CallsOf(ImagerLog(), "CheckImager_Close").empty());
}

}  // namespace
}  // namespace quorlen
