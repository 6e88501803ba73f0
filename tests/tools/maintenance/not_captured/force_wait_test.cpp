#include "tools/maintenance/not_captured/forms/force_wait.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>

#include "common/base/qv_exception.h"
#include "common/submission/forms/Fprocess.h"
#include "platform/clock.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/common/submission/folder_server_peer.h"
#include "tests/common/submission/forms/dialog_watch.h"
#include "tests/common/submission/submission_fixture.h"
#include "tests/tools/maintenance/not_captured/fast_wait_clock.h"
#include "tools/maintenance/not_captured/not_captured_force.h"

namespace quorlen {
namespace {

using testing::FolderServerPeer;
using testing::SubmissionTest;

// The wait on a clock 60 times as fast as the real one (a second is a
// minute of the wait, a poll of the dialog 15 s), which stands still while
// the server puts an answer in place and, when given, stops at `takenBy`
// until the server has taken the request.
TSubmissionServices FastServices(const std::string& folder,
                                 std::optional<std::chrono::seconds> takenBy = std::nullopt) {
  TSubmissionServices services = NotCapturedServices();
  services.now = testing::FastWaitClock([folder, takenBy]() -> std::optional<std::chrono::nanoseconds> {
    if (takenBy && testing::FolderHolds(folder, ".req")) return *takenBy;
    if (testing::AnswerBeingPlaced(folder)) return std::chrono::nanoseconds(0);
    return std::nullopt;
  });
  return services;
}

// What the user sees of the dialog during a wait.
struct Sight {
  QString caption;
  bool cancelEnabled = false;
  bool requestThere = false;
  bool holdThere = false;
};

class ForceWaitTest : public SubmissionTest {
 protected:
  void SetUp() override {
    testing::QtTestApp();
    SubmissionTest::SetUp();
    StartKeyService();
    folder_ = Folder("Quorlen/Srv");
    ASSERT_TRUE(ForceDirectories(folder_));
    UseServerFolder("C:\\Quorlen\\Srv");
  }

  std::string WriteForce() {
    return WriteForceRequest({"4111111111111111", "1209", "1234", "AB12", "C", "1"}, NotCapturedServices());
  }

  // The wait of `answer`, `look` run on the showing dialog every 20 ms until
  // it gives true.
  TForceOutcome Wait(const std::string& answer, const TSubmissionServices& services,
                     const std::function<bool(TfrmProcess&)>& look) {
    return testing::WatchWaitDialog(look, [&] { return WaitForForceAnswer(answer, services); });
  }

  static Sight See(TfrmProcess& dialog, const std::string& answer) {
    const std::string base = answer.substr(0, answer.size() - 3);
    Sight sight;
    sight.caption = dialog.findChild<QLabel*>("lblCaption")->text();
    sight.cancelEnabled = dialog.findChild<QPushButton*>("btnCancel")->isEnabled();
    sight.requestThere = FileExists(base + "req");
    sight.holdThere = FileExists(base + "hld");
    return sight;
  }

  static std::string Request(const std::string& answer) { return answer.substr(0, answer.size() - 3) + "req"; }

  std::string folder_;
};

TEST_F(ForceWaitTest, ARequestNeverTakenTimesOutAndIsWithdrawn) {
  FolderServerPeer peer(folder_, "take never\n", Folder("peer"));
  ASSERT_TRUE(peer.Running());
  const std::string answer = WriteForce();
  std::vector<Sight> seen;
  const TForceOutcome outcome = Wait(answer, FastServices(folder_), [&](TfrmProcess& dialog) {
    seen.push_back(See(dialog, answer));
    return false;
  });
  EXPECT_FALSE(outcome.found);
  EXPECT_FALSE(outcome.approved);
  EXPECT_EQ(outcome.message, "Transaction time-out");
  EXPECT_TRUE(outcome.requestWithdrawn);
  EXPECT_FALSE(FileExists(Request(answer)));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().caption, " Quorlen AP NOT CAPTURED - Force");
}

// Taken at 78 s of 90 (the wait's clock stops there until the server has
// taken it, however late a busy machine lets it) and held for 150 s more:
// the wait goes on while the hold file is there and takes the answer.
TEST_F(ForceWaitTest, AHoldJustBeforeTheTimeOutExtendsTheWait) {
  FolderServerPeer peer(folder_, "take 1.3\nhold 2.5\nanswer\nline \"Y123456A\"\n", Folder("peer"));
  ASSERT_TRUE(peer.Running());
  const std::string answer = WriteForce();
  bool held = false;
  const TSubmissionServices services = FastServices(folder_, std::chrono::seconds(78));
  const TForceOutcome outcome = Wait(answer, services, [&](TfrmProcess& dialog) {
    held = held || See(dialog, answer).holdThere;
    return false;
  });
  EXPECT_TRUE(held);
  EXPECT_TRUE(outcome.found);
  EXPECT_TRUE(outcome.approved);
  EXPECT_EQ(outcome.message, "123456");
  EXPECT_EQ(outcome.avsResult, "A");
  EXPECT_FALSE(outcome.requestWithdrawn);
  EXPECT_EQ(outcome.answerLines, (std::vector<std::string>{"\"Y123456A\"", "APPROVAL=123456"}));
  EXPECT_FALSE(FileExists(answer));
}

TEST_F(ForceWaitTest, CancelBeforeTheTakeWithdrawsTheForce) {
  FolderServerPeer peer(folder_, "take never\n", Folder("peer"));
  ASSERT_TRUE(peer.Running());
  const std::string answer = WriteForce();
  const TForceOutcome outcome = Wait(answer, NotCapturedServices(), [&](TfrmProcess& dialog) {
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
      dialog.grab().save(QString("%1/not-captured-force-wait.png").arg(folder));
    }
    QTest::mouseClick(dialog.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    return true;
  });
  EXPECT_FALSE(outcome.found);
  EXPECT_FALSE(outcome.approved);
  EXPECT_EQ(outcome.message, "Transaction canceled");
  EXPECT_TRUE(outcome.requestWithdrawn);
  EXPECT_FALSE(FileExists(Request(answer)));
}

TEST_F(ForceWaitTest, CancelIsDisabledOnceTheServerHasTheForce) {
  FolderServerPeer peer(folder_, "take after " + Folder("go") + "\nhold 1.2\nanswer\nline \"Y654321\"\n",
                        Folder("peer"));
  ASSERT_TRUE(peer.Running());
  const std::string answer = WriteForce();
  std::vector<Sight> seen;
  const TForceOutcome outcome = Wait(answer, NotCapturedServices(), [&](TfrmProcess& dialog) {
    seen.push_back(See(dialog, answer));
    // The request is seen waiting before the server may take it.
    if (seen.size() == 1) (void)WriteFileAtomic(Folder("go"), "");
    if (!seen.back().holdThere || seen.back().cancelEnabled) return false;
    // A click now changes nothing: the wait goes on to the answer.
    QTest::mouseClick(dialog.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    return true;
  });
  EXPECT_TRUE(outcome.found);
  EXPECT_TRUE(outcome.approved);
  EXPECT_EQ(outcome.message, "654321");
  EXPECT_FALSE(outcome.requestWithdrawn);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.front().requestThere && seen.front().cancelEnabled);
  EXPECT_TRUE(seen.back().holdThere && !seen.back().cancelEnabled);
}

// An answer that cannot be read, even the second time, raises and stays.
TEST_F(ForceWaitTest, AnUnreadableAnswerRaisesAndStays) {
  FolderServerPeer peer(folder_, "answer\nline \"Y123456\"\n", Folder("peer"));
  ASSERT_TRUE(peer.Running());
  const std::string answer = WriteForce();
  TSubmissionServices services = NotCapturedServices();
  int reads = 0;
  services.readFile = [&](const std::string&, std::string&) {
    ++reads;
    return false;
  };
  services.answerReadRetry = std::chrono::milliseconds(1);
  EXPECT_THROW(Wait(answer, services, [](TfrmProcess&) { return true; }), EQuorlenError);
  EXPECT_EQ(reads, 2);
  EXPECT_TRUE(FileExists(answer + ".tmp"));
}

}  // namespace
}  // namespace quorlen
