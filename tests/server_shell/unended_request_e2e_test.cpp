// The real server and a point of sale that writes badly: a sale held open
// half-written past the close wait, a line written after a whole one was
// taken, files far larger than any request or just under the limit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/settings/vskkdr_ini.h"
#include "common/system/system_helpers.h"
#include "platform/fd_io.h"
#include "platform/system_root.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/unended_requests.h"
#include "tests/server_intake/sparse_file.h"
#include "tests/server_intake/writer_holding.h"
#include "tests/support/real_server.h"

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kMerchant = "Quorlen/Transactions/Merchant1/";
const std::string kWholeSale = "C1,CLERK1,4,4111111111111111,3012,10.00\r\n";

class UnendedRequestE2ETest : public RealServerTest {
 protected:
  void StartWithShortCloseWait() {
    ::setenv("QUORLEN_LONGEST_CLOSE_WAIT_MS", "500", 1);
    StartServer();
    ::unsetenv("QUORLEN_LONGEST_CLOSE_WAIT_MS");
  }

  // A "VmRSS:" or "VmHWM:" of the process's status, in kB; -1 when unread.
  static long StatusKilobytes(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    }
    return -1;
  }

  // Where the server set the named file aside ("" until it has).
  std::string SetAside(const std::string& name) const {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root_.File("Quorlen/History"), error)) {
      const fs::path candidate = entry.path() / name;
      if (entry.path().filename().string().rfind("Set aside", 0) == 0 && fs::exists(candidate)) {
        return candidate.string();
      }
    }
    return {};
  }
};

// "...,1" written, held open past the wait, then "00.06,..." and the close:
// nothing is answered or charged for 1.00; the file with its rest is set
// aside, traced and audited; the till's next sale is answered.
TEST_F(UnendedRequestE2ETest, AHalfWrittenSaleHeldOpenIsNeverChargedAndIsSetAsideWithItsRest) {
  StartWithShortCloseWait();
  const std::string path = root_.File(kMerchant + "HALF.req");
  pointOfSaleRequests_.push_back("HALF.req");
  const std::string cut = "C1,CLERK1,3,4111111111111111,3012,1";
  const std::string rest = "00.06,55555,ADDR,123\r\n";
  const int fd = WriterHolding(path, cut);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(Eventually([&] { return fs::exists(TUnendedRequests::WaitingName(path)); })) << Log();
  ASSERT_TRUE(WriteAll(fd, rest));
  ::close(fd);
  ASSERT_TRUE(Eventually([&] { return !SetAside("HALF.req").empty(); })) << Log();
  std::string kept;
  ReadFolderFile(SetAside("HALF.req"), kept);
  EXPECT_EQ(HeldRequestText(kept), cut + rest);

  WriteRequest(kMerchant + "NEXT.req", kWholeSale);
  EXPECT_FALSE(Answer(kMerchant + "NEXT.ans").empty()) << Log();
  EXPECT_FALSE(fs::exists(root_.File(kMerchant + "HALF.ans")));
  EXPECT_FALSE(fs::exists(path));
  const std::string events = root_.Read("events.log");
  EXPECT_NE(events.find(path + " of "), std::string::npos) << events;
  EXPECT_NE(events.find("ends unended"), std::string::npos) << events;
  EXPECT_NE(events.find("is set aside unprocessed"), std::string::npos) << events;
}

// A 100 MB file is set aside while a till's sale beside it is answered.
TEST_F(UnendedRequestE2ETest, AHundredMegabyteFileIsSetAsideWhileATillIsAnswered) {
  StartServer();
  const std::string big = root_.File(kMerchant + "BIG.req");
  pointOfSaleRequests_.push_back("BIG.req");
  ASSERT_TRUE(testing::MakeSparseFile(big, 100LL << 20));
  WriteRequest(kMerchant + "TILL.req", kWholeSale);
  EXPECT_FALSE(Answer(kMerchant + "TILL.ans").empty()) << Log();
  ASSERT_TRUE(Eventually([&] { return !SetAside("BIG.req").empty(); })) << Log();
  EXPECT_FALSE(fs::exists(big));
  EXPECT_FALSE(fs::exists(root_.File(kMerchant + "BIG.ans")));
  const std::string events = root_.Read("events.log");
  EXPECT_NE(events.find(big + " of "), std::string::npos) << events;
  EXPECT_NE(events.find("more than a request file can"), std::string::npos) << events;
}

// A member's file of sale lines over the limit: no card number of it stays
// in clear anywhere below the root (the scan at the test's end reads the
// set-aside folder too), one audit entry names its owner, and the trace
// says where it is kept.
TEST_F(UnendedRequestE2ETest, AMembersOversizeFileKeepsNoCardNumberInClear) {
  StartServer();
  const std::string big = root_.File(kMerchant + "LARGE.req");
  std::string lines;
  while (lines.size() <= (5u << 20)) lines += kWholeSale;
  root_.Write(kMerchant + ".LARGE.tmp", lines);
  const uid_t member = 61830;
  ASSERT_EQ(::chown(root_.File(kMerchant + ".LARGE.tmp").c_str(), member, member), 0);
  ASSERT_EQ(std::rename(root_.File(kMerchant + ".LARGE.tmp").c_str(), big.c_str()), 0);
  ASSERT_TRUE(Eventually([&] { return !fs::exists(big) && !SetAside("LARGE.req").empty(); })) << Log();
  ASSERT_TRUE(Eventually([&] { return root_.Read("events.log").find("kept encrypted in") != std::string::npos; }))
      << root_.Read("events.log");
  const std::string events = root_.Read("events.log");
  std::size_t entries = 0;
  for (std::size_t at = events.find(big + " of user 61830 holds"); at != std::string::npos;
       at = events.find(big + " of user 61830 holds", at + 1)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u) << events;
  EXPECT_NE(events.find("kept encrypted in " + SetAside("LARGE.req")), std::string::npos) << events;
  EXPECT_NE(Log().find("its bytes were written over and the file deleted"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("cannot be moved aside"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Cannot protect"), std::string::npos) << Log();
}

// A whole sale held open past the close wait is answered; a second whole
// sale its writer then adds before the close is never charged, and is set
// aside and audited, not lost.
TEST_F(UnendedRequestE2ETest, ASaleAddedAfterAWholeOneWasTakenIsSetAsideAndAudited) {
  StartWithShortCloseWait();
  const std::string path = root_.File(kMerchant + "MORE.req");
  pointOfSaleRequests_.push_back("MORE.req");
  const int fd = WriterHolding(path, kWholeSale);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(Eventually([&] { return fs::exists(TUnendedRequests::WaitingName(path)); })) << Log();
  const std::string second = "C1,CLERK1,4,4111111111111111,3012,20.00\r\n";
  ASSERT_TRUE(WriteAll(fd, second));
  ::close(fd);
  ASSERT_TRUE(Eventually([&] { return !SetAside("MORE.req").empty(); })) << Log();
  std::string kept;
  ReadFolderFile(SetAside("MORE.req"), kept);
  EXPECT_EQ(HeldRequestText(kept), kWholeSale + second);
  const std::string answer = Answer(kMerchant + "MORE.ans");
  EXPECT_EQ(std::count(answer.begin(), answer.end(), '\n'), 1) << answer;
  const std::string events = root_.Read("events.log");
  EXPECT_NE(events.find("what its writer wrote into it after its whole requests"), std::string::npos) << events;
  EXPECT_EQ(events.find("20.00"), std::string::npos) << events;
}

// Requests in hand cost a bounded memory however many large files wait:
// 40 files each just under the limit (taken together they cost over 250 MB,
// and 150 half a GB), drained while a till in another folder is answered.
// The peak of the server's resident memory (from /proc, an upper bound of
// what the requests cost) stays within 64 MB of its resident memory once it
// has answered a first request.
TEST_F(UnendedRequestE2ETest, ManyFilesJustUnderTheLimitCostABoundedMemoryWhileATillIsAnswered) {
  ASSERT_TRUE(PrepareDefaultInstallation(installation_));
  const std::string till = "Quorlen/Transactions/Merchant2/";
  {
    TVSKKDRini merchants;
    ASSERT_TRUE(merchants.AddMerchant("000000000002", installation_.bankId, "C:\\Quorlen\\Transactions\\Merchant2", "R"));
    merchants.Save();
  }
  ASSERT_TRUE(ForceDirectories(root_.File(till)));
  StartKeyService();
  LaunchServer();
  WriteRequest(till + "FIRST.req", kWholeSale);
  ASSERT_FALSE(Answer(till + "FIRST.ans").empty()) << Log();
  const long idle = StatusKilobytes(server_, "VmRSS:");
  ASSERT_GT(idle, 0);

  constexpr int kFiles = 40;
  // One sale whose last field fills the file: every byte of it is held.
  const std::string sale = kWholeSale.substr(0, kWholeSale.size() - 2) + ",";
  const std::string padded = sale + std::string(kLargestRequestFile - 1024 - sale.size(), 'A') + "\r\n";
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "BIG" + std::to_string(i) + ".req";
    pointOfSaleRequests_.push_back(name);
    root_.Write(kMerchant + "." + name, padded);
  }
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "BIG" + std::to_string(i) + ".req";
    ASSERT_EQ(std::rename(root_.File(kMerchant + "." + name).c_str(), root_.File(kMerchant + name).c_str()), 0);
  }
  WriteRequest(till + "TILL.req", kWholeSale);
  ASSERT_TRUE(Eventually([&] { return fs::exists(root_.File(till + "TILL.ans")); }, Stretched(std::chrono::seconds(10))))
      << Log();
  const auto answered = [&] {
    int count = 0;
    for (int i = 0; i < kFiles; ++i) count += fs::exists(root_.File(kMerchant + "BIG" + std::to_string(i) + ".ans"));
    return count;
  };
  EXPECT_LT(answered(), kFiles) << "the till's answer should have come while the drain ran";
  ASSERT_TRUE(Eventually([&] { return answered() == kFiles; }, std::chrono::seconds(120))) << Log();
  const long peak = StatusKilobytes(server_, "VmHWM:");
  EXPECT_LE(peak - idle, 64 * 1024) << "idle " << idle << " kB, peak " << peak << " kB";
}

}  // namespace
}  // namespace quorlen::testing
