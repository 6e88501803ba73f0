// The system root on a small file system of its own (a tmpfs in a user and
// mount namespace of the test's own, `unshare -rm`) that fills up and empties
// again while points of sale stream sales at the real QorlnSrv and KdrCom over
// TCP and as request files, the first processor's simulated host approving
// each. First the disk fills to just below the free-space floor: sales are
// declined before any host call. Then, with the floor set low, it fills to the
// last byte while a sale is with the (slow) host: the answer cannot be stored
// nor spooled when it comes. Once space returns, the host's record of its
// charges and the rows agree (host_agreement.h): every charge is its row, at
// once, once space returned, or as a row of unknown outcome, and no point of
// sale is told "approved" of a sale whose row does not say so. The same with
// EFSNet, called by the server itself.
//
// Where namespaces are not allowed (some CI machines) the test is skipped,
// saying so.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/store/call_journal.h"
#include "common/store/qv_database.h"
#include "common/store/unknown_outcome_row.h"
#include "common/submission/answer_file.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "tests/fault/host_agreement_fixture.h"

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;

// Set in the run inside the namespace; the folder the disk is mounted on.
constexpr const char* kSmallDiskVariable = "QUORLEN_TEST_SMALL_DISK";
constexpr long long kDiskMB = 24;

long long FreeBytes(const std::string& path) {
  struct statvfs figures {};
  if (::statvfs(path.c_str(), &figures) != 0) return -1;
  return static_cast<long long>(figures.f_bavail) * static_cast<long long>(figures.f_frsize);
}

// A file that takes the disk's space until `leave` bytes are free (0: every byte).
class DiskFiller {
 public:
  DiskFiller(const std::string& path, long long leave) : path_(path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::vector<char> block(1 << 16, 'x');
    for (std::size_t size = block.size(); size > 0; size /= 2) {
      // Smaller writes take the last bytes a whole block no longer fits into.
      while (FreeBytes(path) - static_cast<long long>(size) >= leave &&
             ::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
      }
      if (size == 1) break;
    }
    ::close(fd);
  }
  ~DiskFiller() { (void)::unlink(path_.c_str()); }
  DiskFiller(const DiskFiller&) = delete;
  DiskFiller& operator=(const DiskFiller&) = delete;

 private:
  std::string path_;
};

// The first processor through KdrCom, or EFSNet called by the server itself.
class FullDiskTest : public HostAgreementTest, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    HostAgreementTest::TearDown();
    if (mounted_) (void)::umount2(root_.Path().c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(HostFolder(), ignored);
  }

  // The host is another machine: its record is not on the disk that fills.
  std::string HostFolder() const { return root_.Path() + "-host"; }

  void SetFloor(int megabytes) {
    TMemIniFile setup(MapPath("C:\\Quorlen\\QorlnSrv.ini"));
    setup.WriteString("SETUP", "MINFREESPACEMB", std::to_string(megabytes));
    ASSERT_TRUE(setup.UpdateFile());
  }

  // Runs this test again in a user and mount namespace of its own; true when
  // it ran there (and its outcome is this one's), false when that is not
  // allowed here.
  bool RunInANamespaceOfItsOwn(std::string& why) {
    const std::string unshare = "/usr/bin/unshare";
    const pid_t probe = Start({unshare, "-rm", "/bin/true"}, root_.File("unshare.out"));
    if (probe <= 0 || WaitExit(probe) != 0) {
      why = "user and mount namespaces are not allowed here (unshare -rm: " + root_.Read("unshare.out") + ")";
      return false;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string output = root_.File("inner.out");
    ::setenv(kSmallDiskVariable, "1", 1);
    const pid_t inner = Start({unshare, "-rm", std::filesystem::read_symlink("/proc/self/exe").string(),
                               std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
                              output);
    ::unsetenv(kSmallDiskVariable);
    const int code = WaitExit(inner, std::chrono::minutes(5));
    const std::string shown = root_.Read("inner.out");
    std::printf("%s", shown.c_str());
    EXPECT_EQ(code, 0) << "the run on the small disk failed";
    EXPECT_NE(shown.find("[  PASSED  ] 1 test"), std::string::npos);
    return true;
  }

  // In the outer run, runs the test again in a namespace of its own (or
  // skips it); in the inner run, mounts the small disk on the root. `here`:
  // this is the run on the small disk.
  void TakeASmallDisk(bool& here) {
    here = false;
    if (std::getenv(kSmallDiskVariable) == nullptr) {
      std::string why;
      if (!RunInANamespaceOfItsOwn(why)) GTEST_SKIP() << why;
      return;
    }
    ASSERT_EQ(::mount("tmpfs", root_.Path().c_str(), "tmpfs", 0, ("size=" + std::to_string(kDiskMB) + "m").c_str()),
              0)
        << "cannot mount a small disk on the root";
    mounted_ = true;
    here = true;
  }

  bool mounted_ = false;
};

TEST_P(FullDiskTest, EveryChargeOfTheHostIsStoredOnceWhenTheDiskFillsMidStream) {
  bool here = false;
  TakeASmallDisk(here);
  if (!here) return;
  const std::string filler = root_.File("filler");
  // The host takes its time, so that the disk fills while a sale is with it.
  if (GetParam()) {
    InstallEfsNet(R"({"simulate": true, "slow": 0.3})", {}, HostFolder());
  } else {
    InstallOverIp(HostFolder(), R"({"approve": true, "slow": 0.3})");
  }
  SetFloor(8);
  // Under EFSNet a sale over TCP names no merchant: the one store takes it.
  TSaleStream stream(Port(), 2, GetParam() ? "" : "000000000001");
  std::this_thread::sleep_for(1000ms);

  const auto declinedForRoom = [&] {
    int declined = 0;
    for (const TStreamSale& sale : stream.Sales()) declined += sale.Answer.find("the disk is full") != std::string::npos;
    return declined;
  };
  {
    // Below the floor: declined before the host is called.
    DiskFiller full(filler, 4LL << 20);
    EXPECT_TRUE(Eventually([&] { return declinedForRoom() > 0; }, 30s)) << "no sale was declined below the floor";
  }
  std::this_thread::sleep_for(500ms);
  SetFloor(1);
  for (int episode = 0; episode < 3; ++episode) {
    // Past the floor: every byte taken the moment a sale has reached the host.
    const std::size_t seen = HostCalls();
    (void)Eventually([&] { return HostCalls() > seen; }, 5s);
    {
      DiskFiller full(filler, 0);
      std::this_thread::sleep_for(600ms);
    }
    std::this_thread::sleep_for(500ms);
  }
  // Room again: the next sales bring in what waited.
  std::this_thread::sleep_for(1000ms);
  stream.StopSending();
  EXPECT_TRUE(stream.Drain(60s));
  ASSERT_TRUE(Eventually([&] { return HostSettled(); }, 60s));
  ExpectAgreement(stream);
}

// EFSNet approves a sale that reached it just before the disk filled to the
// last byte: the point of sale is told the outcome is unknown (no approval its
// row cannot say), and once there is room again, with no request after it,
// the row says why within seconds and the call's time-out reversal reaches
// the service then.
TEST_F(FullDiskTest, AnEfsNetApprovalNoDiskCouldKeepIsItsRowWithItsReasonOnceThereIsRoom) {
  bool here = false;
  TakeASmallDisk(here);
  if (!here) return;
  InstallEfsNet(R"({"simulate": true, "slow": 2})", {}, HostFolder());
  SetFloor(1);
  TStreamSale sale;
  sale.Name = "FULL";
  sale.Cents = 2468;
  WriteRequest("Quorlen/Transactions/Merchant1/FULL.QVR", SaleXml(sale));
  ASSERT_TRUE(Eventually([&] { return HostCalls() > 0; }, 60s)) << Log();
  const auto reversed = [&] {
    int reversals = 0;
    for (const RecordedCall& call : efsnet_->Calls()) reversals += call.method == "TimeOutReversal";
    return reversals;
  };
  {
    DiskFiller full(root_.File("filler"), 0);
    // The approval comes back to a disk that keeps nothing: not its row, nor its spool.
    ASSERT_TRUE(Eventually([&] { return !efsnet_->Calls().at(0).transaction.empty(); }, 30s));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(reversed(), 0) << "reversed before its row could say so";
  }
  const auto row = [&] {
    // The server may be writing the row this moment: wait for its lock as
    // the server's own readers do, instead of failing on it.
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    database.ExecWaiting(
        "select RESULTCODE || '/' || AMT || '/' || DESCRIPTION from QVTRANSACTION where QVPROCESSOR = 2");
    return database.Next() ? database.Column(1).AsString() : std::string();
  };
  ASSERT_TRUE(Eventually([&] { return !row().empty(); }, Stretched(5s))) << Log();
  EXPECT_EQ(row().rfind("UNK/2468/OUTCOME UNKNOWN - the approval could not be stored", 0), 0u) << row();
  EXPECT_EQ(row().find("the program ended during the host call"), std::string::npos) << row();
  EXPECT_TRUE(Eventually([&] { return reversed() == 1; }, Stretched(10s))) << Log();
  const std::string answer = Answer("Quorlen/Transactions/Merchant1/FULL.QVA");
  EXPECT_NE(answer.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << answer;
  EXPECT_NE(answer.find("OUTCOME UNKNOWN - the approval could not be stored"), std::string::npos) << answer;
  EXPECT_EQ(reversed(), 1);
}

// The first processor approves a sale through KdrCom just as the disk fills
// to the last byte: KdrCom can store its row neither in the database nor in
// its spool. The point of sale and the clerk are told the sale did not go
// through and is being reversed (never "Declined"); once there is room, the
// call's row comes in, saying why, and its time-out reversal reaches the
// host: with the next request, and as well with no other request at all
// (KdrCom tries its left call again on its own), within two minutes of the
// room. Each sale and each reversal reaches the host once.
TEST_F(FullDiskTest, AKdrComApprovalNoDiskCouldKeepIsToldNotThroughAndReversedOnceThereIsRoom) {
  bool here = false;
  TakeASmallDisk(here);
  if (!here) return;
  InstallOverIp(HostFolder(), R"({"approve": true, "slow": 2})");
  SetFloor(1);
  const auto reversals = [&] {
    int tries = 0;
    for (const std::string& hex : host_->Details("message")) {
      const std::string code = HostCodeOf(FromHex(hex));
      tries += code.size() == 6 && (code.substr(4) == "31" || code.substr(4) == "61");
    }
    return tries;
  };
  const struct {
    const char* name;
    const char* sale;
    std::int64_t cents;
    bool nextSale;  // a request comes after the room
  } cases[] = {
      // Even amounts: the simulated host approves them (and declines odd ones).
      {"the next sale comes", "FULL", 2468, true},
      {"no other request comes", "QUIET", 3580, false},
  };
  int reversed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t callsBefore = host_->Details("reply").size();
    const std::size_t messagesBefore = HostCalls();
    TStreamSale sale;
    sale.Name = c.sale;
    sale.Cents = c.cents;
    sale.Merchant = "000000000001";
    WriteRequest(kMerchant + c.sale + ".QVR", SaleXml(sale));
    ASSERT_TRUE(Eventually([&] { return HostCalls() > messagesBefore; }, 60s)) << Log();
    {
      DiskFiller full(root_.File("filler"), 0);
      // The approval comes back to a disk that keeps nothing: not its row, nor its spool.
      ASSERT_TRUE(Eventually([&] { return host_->Details("reply").size() > callsBefore; }, 30s));
      std::this_thread::sleep_for(2s);
      EXPECT_EQ(reversals(), reversed) << "reversed before its row could say so";
    }
    const std::string answer = Answer(kMerchant + c.sale + ".QVA");
    EXPECT_NE(answer.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << answer;
    EXPECT_NE(answer.find(kApprovalNotKept), std::string::npos) << answer;
    const TAnswerResult read = ReadXmlAnswer(answer);
    const TOutcome outcome = OutcomeOf(read.approved, read.approvalCode, read.message);
    EXPECT_EQ(outcome, TOutcome::ReversalDue) << answer;
    const std::string clerk = ClerkRefusalText(outcome, read.message, read.approvalCode);
    EXPECT_TRUE(clerk.starts_with(kApprovalNotKeptClerkText)) << clerk;
    EXPECT_NE(clerk.find(kReversalDueClerkText), std::string::npos) << clerk;
    EXPECT_EQ(clerk.find("Declined"), std::string::npos) << clerk;

    if (c.nextSale) {
      TStreamSale next;
      next.Name = "NEXT";
      next.Cents = 1358;
      next.Merchant = "000000000001";
      WriteRequest(kMerchant + "NEXT.QVR", SaleXml(next));
      EXPECT_NE(Answer(kMerchant + "NEXT.QVA").find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos)
          << Log();
    }
    const auto row = [&] {
      TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
      database.ExecWaiting(
          "select RESULTCODE || '/' || AMT || '/' || DESCRIPTION from QVTRANSACTION where QVPROCESSOR = 1 and "
          "RESULTCODE = 'UNK' and AMT = ?",
          {std::to_string(c.cents)});
      return database.Next() ? database.Column(1).AsString() : std::string();
    };
    ASSERT_TRUE(Eventually([&] { return !row().empty(); }, Stretched(120s))) << Log();
    EXPECT_EQ(row().rfind("UNK/" + std::to_string(c.cents) + "/OUTCOME UNKNOWN - " + kApprovalNotKept, 0), 0u)
        << row();
    EXPECT_EQ(row().find(kEndedDuringCall), std::string::npos) << row();
    ++reversed;
    EXPECT_TRUE(Eventually([&] { return reversals() == reversed; }, Stretched(120s))) << Log();
    EXPECT_TRUE(Eventually([&] { return row().find("reversed") != std::string::npos; }, Stretched(30s))) << row();
  }
  // The host's record: each sale once, each reversal once.
  EXPECT_EQ(reversals(), reversed) << Log();
  EXPECT_EQ(HostCalls(), static_cast<std::size_t>(3 + reversed)) << Log();
}

INSTANTIATE_TEST_SUITE_P(Processors, FullDiskTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "EfsNet" : "FirstProcessorThroughKdrCom";
});

}  // namespace
}  // namespace quorlen::testing
