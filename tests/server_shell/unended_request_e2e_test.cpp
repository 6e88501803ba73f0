// The real server and a point of sale that writes badly: a sale held open
// half-written past the close wait, and a file far larger than any request.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/system/system_helpers.h"
#include "platform/fd_io.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/unended_requests.h"
#include "tests/server_intake/sparse_file.h"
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
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
  ASSERT_GE(fd, 0);
  const std::string cut = "C1,CLERK1,3,4111111111111111,3012,1";
  const std::string rest = "00.06,55555,ADDR,123\r\n";
  ASSERT_TRUE(WriteAll(fd, cut));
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

// A 100 MB file is set aside unread while a till's sale beside it is answered.
TEST_F(UnendedRequestE2ETest, AHundredMegabyteFileIsSetAsideWhileATillIsAnswered) {
  StartServer();
  const std::string big = root_.File(kMerchant + "BIG.req");
  pointOfSaleRequests_.push_back("BIG.req");
  ASSERT_TRUE(testing::MakeSparseFile(big, 100LL << 20));
  WriteRequest(kMerchant + "TILL.req", kWholeSale);
  EXPECT_FALSE(Answer(kMerchant + "TILL.ans").empty()) << Log();
  ASSERT_TRUE(Eventually([&] { return !SetAside("BIG.req").empty(); })) << Log();
  EXPECT_EQ(fs::file_size(SetAside("BIG.req")), 100u << 20);
  EXPECT_FALSE(fs::exists(root_.File(kMerchant + "BIG.ans")));
  const std::string events = root_.Read("events.log");
  EXPECT_NE(events.find(big + " of "), std::string::npos) << events;
  EXPECT_NE(events.find("more than a request file can"), std::string::npos) << events;
}

}  // namespace
}  // namespace quorlen::testing
