// A run from the window with the tool's own request writer and waiter against
// the simulated server of the transaction folder, over a database whose cards
// are stored under the test key service's key: what reaches the server, the
// log, the marks and the files on disk.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/settings/vskkdr_ini.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/submission/cc_term_trans.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/common/submission/folder_server_peer.h"
#include "tests/common/submission/submission_fixture.h"
#include "tests/support/scripted_prompt.h"
#include "tests/tools/maintenance/not_captured/fast_wait_clock.h"
#include "tools/maintenance/not_captured/forms/Fnotcaptured.h"
#include "tools/maintenance/not_captured/forms/force_wait.h"

namespace quorlen::testing {
namespace {

constexpr const char* kCard = "4111111111111111";

class NotCapturedFolderTest : public SubmissionTest {
 protected:
  void SetUp() override {
    QtTestApp();
    SubmissionTest::SetUp();
    StartKeyService();
    SetRunningProgramPathForTesting("/opt/quorlen/bin/QVAPNotCaptured");
    // On the server's computer the requests go to the local transaction folder.
    folder_ = TCCTermTrans::GetLocalTranFolder();
    ASSERT_TRUE(ForceDirectories(folder_));
    ASSERT_TRUE(ForceDirectories(Folder("Quorlen/History")));
    SetLocal("MULTIUSER", "USELOCALMODEM", "1");
    TQVDatabase(TQVDatabase::GetDatabasePath()).VerifyAndUpgrade();
    TVSKKDRini merchants;
    merchants.AddMerchant("MID-1", "BANK-1", "C:\\QUORLEN\\TRANS", "R");
    merchants.Save();
    LocalDateTime now;
    now.year = 2026;
    now.month = 3;
    now.day = 2;
    now.hour = 12;
    SetFixedLocalTimeForTesting(now);
    prompt_->SetDefaultAnswer(TPromptAnswer::Yes);
  }
  void TearDown() override {
    ResetClockForTesting();
    SubmissionTest::TearDown();
  }

  static void StoreNotCaptured(const std::string& time, const std::string& item, const std::string& cents) {
    TQVTransactionValues v;
    v.QVPROCESSOR = "1";
    v.TRANTYPE = "1";
    v.ACCOUNT = kCard;
    v.ACCOUNTX = "XXXXXXXXXXXX1111";
    v.ACCOUNTTYPE = "VIS";
    v.ACCOUNTENTRY = "S";
    v.EXPYYMM = "2612";
    v.AMT = v.BATCHAMT = cents;
    v.RESULTCODE = "0NC";
    v.DESCRIPTION = "AP NOT CAPTURED";
    v.APPROVALCODE = "A" + item;
    v.ITEMNO = item;
    v.BATCHNO = "7";
    v.MERCHANTID = "MID-1";
    v.BANKID = "BANK-1";
    v.RECEIPTNO = "R" + item;
    v.CLERK = "C";
    v.DATE_TIME = v.DATE_TIME_LOCAL = "2026-03-02 " + time;
    ASSERT_TRUE(TQVDatabase().InsertTransaction(v));
  }

  static std::string Marks() {
    TQVDatabase database;
    database.Exec("select group_concat(ifnull(qvtranstatus, '-'), '') as M from "
                  "(select qvtranstatus from qvtransaction order by itemno)");
    return database.First() ? database.FieldByName("M").AsString() : "";
  }

  // The tool's writer and waiter; the server counts as running. The waits'
  // clock runs 60 times as fast as the real one, but stands still while the
  // server has a request to take (the first `taken` it takes) or an answer
  // to put in place.
  TNotCapturedRunHooks RealForce(const FolderServerPeer& peer, std::size_t taken) {
    TSubmissionServices services = NotCapturedServices();
    services.serverRunning = [] { return true; };
    services.now = FastWaitClock([&peer, taken, folder = folder_]() -> std::optional<std::chrono::nanoseconds> {
      const bool toTake = FolderHolds(folder, ".req") && peer.Recorded().size() < taken;
      if (toTake || AnswerBeingPlaced(folder)) return std::chrono::nanoseconds(0);
      return std::nullopt;
    });
    TNotCapturedRunHooks hooks;
    hooks.writeForce = [services](const TForceValues& values) { return WriteForceRequest(values, services); };
    hooks.waitForce = [services](const std::string& answer) { return WaitForForceAnswer(answer, services); };
    return hooks;
  }

  PromptScript prompt_;
  std::string folder_;
};

TEST_F(NotCapturedFolderTest, ForcesThroughTheFolderAndLeavesNoCardNumber) {
  StoreNotCaptured("09:00:00", "1", "1234");
  StoreNotCaptured("09:01:00", "2", "500");
  StoreNotCaptured("09:02:00", "3", "77");
  // The first is approved, the second declined, the third never taken.
  FolderServerPeer peer(folder_, "answer\nline \"Y123456\"\nanswer\nline \"NCALL CENTER\"\n", Folder("peer"));
  ASSERT_TRUE(peer.Running());
  TForm1 form(RealForce(peer, 2));
  form.btnProcessClick();

  const std::vector<std::string> log = form.LogLines();
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[3], "03-02-26 12:00:00  Forcing XXXXXXXXXXXX1111 for $12.34 (Receipt R1)");
  EXPECT_EQ(log[4], "03-02-26 12:00:00     Approved - 123456");
  EXPECT_EQ(log[6], "03-02-26 12:00:00   ! DECLINED - CALL CENTER");
  // Withdrawn before the server took it: not sent, so it may go again.
  EXPECT_EQ(log[8], "03-02-26 12:00:00   ! NOT SENT - Transaction time-out");
  EXPECT_EQ(Marks(), "2--");

  const auto requests = peer.Recorded();
  ASSERT_EQ(requests.size(), 2u);
  const std::string first = DecryptedRequest(requests[0]);
  EXPECT_NE(first.find(kCard), std::string::npos) << first;
  EXPECT_NE(first.find("12.34"), std::string::npos) << first;
  EXPECT_NE(first.find("\"2612\""), std::string::npos) << first;  // the expiry as YYMM
  EXPECT_NE(first.find("A1"), std::string::npos) << first;
  for (const auto& request : requests) EXPECT_EQ(request.find(kCard), std::string::npos);

  const std::string saved = root_.File("AP NOT CAPTURED.txt");
  form.SaveLogTo(saved);
  EXPECT_EQ(root_.Read("AP NOT CAPTURED.txt").find(kCard), std::string::npos);
  EXPECT_EQ(root_.Read("AP NOT CAPTURED.txt").find("411111"), std::string::npos);
}

}  // namespace
}  // namespace quorlen::testing
