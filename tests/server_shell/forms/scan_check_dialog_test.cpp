// The setup dialog's "Auto detect...": a swipe typed into the sentinel dialog
// becomes the two track-sentinel boxes of the Scanning page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/shell/forms/Fscancheck.h"
#include "tests/server_shell/forms/setup_dialog_fixture.h"

namespace quorlen {
namespace {

// A swipe as the reader types it; "\n" stands for its Enter key.
void TypeSwipe(QPlainTextEdit* memo, const std::string& swipe) {
  for (const char c : swipe) {
    if (c == '\n') {
      QTest::keyClick(memo, Qt::Key_Return);
    } else {
      QTest::keyClicks(memo, QString(QChar(c)));
    }
  }
}

class ScanCheckTest : public testing::SetupDialogTest {
 public:
  void SetUp() override {
    SetUpInstallation("[CCTRACK]\r\nTRACK1SENTINAL=#?\r\nTRACK2SENTINAL=#!\r\n");
    Form();
  }

  // Clicks "Auto detect..." and, once the sentinel dialog shows, runs `act` on it.
  void AutoDetect(const std::function<void(TfrmScanCheck&)>& act) {
    bool done = false;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<TfrmScanCheck*>(QApplication::activeModalWidget());
      if (dialog == nullptr || done) return;
      done = true;
      act(*dialog);
    });
    watcher.start();
    form_->Control<QPushButton>("btnDetect")->click();
    EXPECT_TRUE(done);
  }
  std::string Box(const char* name) const { return form_->Control<QLineEdit>(name)->text().toStdString(); }
  bool Changed() const { return form_->SaveButton()->isEnabled(); }
};

TEST_F(ScanCheckTest, OkPutsTheDetectedSentinelsIntoTheBoxes) {
  struct Case {
    const char* name;
    const char* swipe;
    const char* track1;
    const char* track2;
  };
  const std::vector<Case> cases = {
      {"both tracks framed", "%B4111111111111111^doe/john^30121010000?\n;4111111111111111=30121010000?\n", "%?", ";?"},
      {"reader without sentinels", "B4111111111111111^DOE/JOHN^3012101\n4111111111111111=3012101\n", "", ""},
      {"empty memo", "", "", ""},
      {"no swipe", "hello there", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form_ = std::make_unique<TfrmMonitorSetup>();
    ASSERT_EQ(Box("txtTrack1"), "#?");
    ASSERT_FALSE(Changed());
    AutoDetect([&](TfrmScanCheck& dialog) {
      EXPECT_EQ(dialog.focusWidget(), dialog.Memo());
      TypeSwipe(dialog.Memo(), c.swipe);
      dialog.findChild<QPushButton*>("btnOK")->click();
    });
    EXPECT_EQ(Box("txtTrack1"), c.track1);
    EXPECT_EQ(Box("txtTrack2"), c.track2);
    EXPECT_TRUE(Changed());
  }
}

TEST_F(ScanCheckTest, TheMemoTurnsEnterIntoABarAndShowsUpperCase) {
  if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
    form_->ShowControl("btnDetect");
    form_->grab().save(QString("%1/h56-scanning.png").arg(folder));
  }
  AutoDetect([](TfrmScanCheck& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Quorlen Server - CC Sentinel AutoDetect");
    TypeSwipe(dialog.Memo(), "%b41^ab\n");
    EXPECT_EQ(dialog.Memo()->toPlainText(), "%B41^AB|");
    // Pasted text is upper-cased as a whole, and the caret stays where it was.
    dialog.Memo()->insertPlainText("xy");
    EXPECT_EQ(dialog.Memo()->toPlainText(), "%B41^AB|XY");
    dialog.Memo()->insertPlainText("z");
    EXPECT_EQ(dialog.Memo()->toPlainText(), "%B41^AB|XYZ");
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
      dialog.grab().save(QString("%1/h56-scancheck.png").arg(folder));
    }
    dialog.findChild<QPushButton*>("btnClear")->click();
    EXPECT_EQ(dialog.Memo()->toPlainText(), "");
    EXPECT_EQ(dialog.focusWidget(), dialog.Memo());  // the window itself may not be active yet
    dialog.findChild<QPushButton*>("btnCancel")->click();
  });
}

TEST_F(ScanCheckTest, CancelLeavesTheBoxes) {
  AutoDetect([](TfrmScanCheck& dialog) {
    TypeSwipe(dialog.Memo(), "B4111111111111111^DOE/JOHN^3012101\n");
    dialog.findChild<QPushButton*>("btnCancel")->click();
  });
  EXPECT_EQ(Box("txtTrack1"), "#?");
  EXPECT_EQ(Box("txtTrack2"), "#!");
  EXPECT_FALSE(Changed());

  // The dialog alone: the outputs stay as they were after Cancel.
  std::string a = "a", b = "b", c = "c", d = "d";
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<TfrmScanCheck*>(QApplication::activeModalWidget())) dialog->btnCancelClick();
  });
  EXPECT_FALSE(DetectTrackSentinels(a, b, c, d));
  EXPECT_EQ(a + b + c + d, "abcd");
}

}  // namespace
}  // namespace quorlen
