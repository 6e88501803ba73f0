#include "common/submission/forms/Fprocess.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>

#include "tests/common/forms/qt_test_app.h"
#include "tests/common/submission/folder_server_peer.h"
#include "tests/common/submission/forms/dialog_watch.h"
#include "tests/common/submission/submission_fixture.h"

namespace quorlen {
namespace {

using testing::FolderServerPeer;
using testing::SubmissionTest;

// What the clerk sees of the dialog while a wait runs, looked at every 20 ms.
struct Sight {
  QString caption;
  QString time;
  bool cancelEnabled = false;
  bool requestThere = false;
  bool holdThere = false;
  std::vector<int> lit;
};

class FprocessTest : public SubmissionTest {
 protected:
  void SetUp() override {
    testing::QtTestApp();
    SubmissionTest::SetUp();
    // The terminal of the server's computer: the server the peer plays holds
    // its lock, as a running one does, or the wait would find it ended.
    ServerRuns();
    folder_ = Folder("folder");
    ASSERT_TRUE(ForceDirectories(folder_));
  }

  // Runs `look` on the showing dialog every 20 ms while the wait of
  // `answerPath` runs; `look` gives true once it has seen enough.
  bool Wait(const std::string& answerPath, int kind, const std::function<bool(TfrmProcess&)>& look,
            bool& approved, std::string& message) {
    std::string avs, cv;
    std::vector<std::string> lines;
    return testing::WatchWaitDialog(look, [&] {
      return WaitForAnswerFile(answerPath, "Purchase Transaction", approved, message, avs, cv, lines, kind);
    });
  }

  Sight See(TfrmProcess& dialog, const std::string& base) const {
    Sight sight;
    sight.caption = dialog.findChild<QLabel*>("lblCaption")->text();
    sight.time = dialog.findChild<QLabel*>("lblTime")->text();
    sight.cancelEnabled = dialog.findChild<QPushButton*>("btnCancel")->isEnabled();
    sight.requestThere = FileExists(base + ".req");
    sight.holdThere = FileExists(base + ".hld");
    sight.lit = dialog.LitImages();
    return sight;
  }

  // The screenshot of the dialog, where the run asks for one.
  static void Screenshot(TfrmProcess& dialog, const char* name) {
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
      dialog.grab().save(QString("%1/%2.png").arg(folder, name));
    }
  }

  std::string folder_;
};

void ExpectARunOfLitCells(const std::vector<int>& lit) {
  EXPECT_LE(lit.size(), 4u);
  for (std::size_t k = 1; k < lit.size(); ++k) EXPECT_EQ(lit[k], lit[k - 1] + 1);
}

TEST_F(FprocessTest, CancelWithdrawsTheRequestWhileItIsThere) {
  const std::string base = JoinPath(folder_, "FRONT_143005");
  ASSERT_TRUE(WriteFileAtomic(base + ".req", "request"));
  std::vector<Sight> seen;
  bool approved = true;
  std::string message;
  const bool found = Wait(base + ".ans", 0, [&](TfrmProcess& dialog) {
    seen.push_back(See(dialog, base));
    if (seen.back().time == "0:00" || seen.back().lit.size() < 4) return false;
    Screenshot(dialog, "fprocess-waiting");
    QTest::mouseClick(dialog.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    return true;
  }, approved, message);
  EXPECT_FALSE(found);
  EXPECT_FALSE(approved);
  EXPECT_EQ(message, "Transaction canceled");
  EXPECT_FALSE(FileExists(base + ".req"));
  ASSERT_FALSE(seen.empty());
  for (const Sight& sight : seen) {
    EXPECT_EQ(sight.caption, " Purchase Transaction");
    EXPECT_TRUE(sight.time == "0:00" || QRegularExpression("^[0-9][0-9]:[0-5][0-9]$").match(sight.time).hasMatch())
        << sight.time.toStdString();
    EXPECT_TRUE(sight.cancelEnabled);
    ExpectARunOfLitCells(sight.lit);
  }
  EXPECT_EQ(seen.back().lit.size(), 4u);
}

// Once the server has taken the request it can no longer be withdrawn.
TEST_F(FprocessTest, CancelIsDisabledOnceTheServerHasTheRequest) {
  FolderServerPeer peer(folder_, "take after " + Folder("go") + "\nhold 1.2\nanswer\nline \"YPEER01\"\n",
                        Folder("peer"));
  ASSERT_TRUE(peer.Running());
  const std::string base = JoinPath(folder_, "FRONT_143006");
  ASSERT_TRUE(WriteFileAtomic(base + ".req", "request"));
  std::vector<Sight> seen;
  bool approved = false;
  std::string message;
  const bool found = Wait(base + ".ans", 0, [&](TfrmProcess& dialog) {
    seen.push_back(See(dialog, base));
    // The request is seen waiting before the server may take it.
    if (seen.size() == 1) (void)WriteFileAtomic(Folder("go"), "");
    const Sight& now = seen.back();
    if (now.holdThere && !now.cancelEnabled) {
      Screenshot(dialog, "fprocess-taken");
      // A click now changes nothing: the wait goes on to the answer.
      QTest::mouseClick(dialog.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
      return true;
    }
    return false;
  }, approved, message);
  EXPECT_TRUE(found);
  EXPECT_TRUE(approved);
  EXPECT_EQ(message, "PEER01");
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.front().requestThere && seen.front().cancelEnabled);
  EXPECT_TRUE(seen.back().holdThere && !seen.back().cancelEnabled);
}

// A widget that counts how often it is painted.
class PaintCounter : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// A query's wait shows no dialog; the windows are painted meanwhile, but none
// takes input.
TEST_F(FprocessTest, AQueryWaitKeepsTheWindowsPaintedButTakesNoInput) {
  // The server takes the query only once the clerk has typed and the window
  // was painted during the wait, however slowly the machine runs.
  FolderServerPeer peer(folder_, "take after " + Folder("go") + "\nhold 0.3\nanswer\ntext <DATAPACKET/>\n",
                        Folder("peer"));
  ASSERT_TRUE(peer.Running());
  const std::string base = JoinPath(folder_, "FRONT_143007");
  ASSERT_TRUE(WriteFileAtomic(base + ".QVXMLREQ", "\"GETCLIENTINFO\"\r\n"));
  PaintCounter window;
  window.resize(100, 40);
  auto* edit = new QLineEdit(&window);
  window.show();
  QCoreApplication::processEvents();
  const int paintsBefore = window.paints;
  int typed = 0;
  QTimer clerk;
  QObject::connect(&clerk, &QTimer::timeout, [&] {
    window.update();
    if (typed++ < 3) QTest::keyClick(edit, Qt::Key_X);
    if (typed >= 3 && window.paints > paintsBefore && !FileExists(Folder("go"))) {
      (void)WriteFileAtomic(Folder("go"), "");
    }
  });
  clerk.start(50);
  bool approved = false;
  std::string message = "unchanged";
  std::string avs, cv;
  std::vector<std::string> lines = {"the caller's line"};
  EXPECT_TRUE(WaitForAnswerFile(base + ".QVXMLANS", "", approved, message, avs, cv, lines, 1));
  clerk.stop();
  EXPECT_GE(typed, 3);
  EXPECT_GT(window.paints, paintsBefore) << "painted while waiting";
  EXPECT_EQ(edit->text(), "") << "no input while the wait runs";
  QTest::keyClick(edit, Qt::Key_Y);
  EXPECT_EQ(edit->text(), "y") << "input again afterwards";
  EXPECT_EQ(message, "unchanged");
  EXPECT_EQ(lines, std::vector<std::string>{"the caller's line"});
  EXPECT_EQ(root_.Read("folder/FRONT_143007.QVXMLANS"), "<DATAPACKET/>");
}

}  // namespace
}  // namespace quorlen
