// The real QorlnSrv (training mode) and a point of sale whose requests each
// hold an amount of four mebibytes of digits, or of tens of kilobytes: every
// request is answered, the line no request can hold is not read, and no line
// of the server's trace or of the audit holds more than a few kilobytes of
// any of them, so that such requests neither rotate the trace away nor make
// the server hold them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd_io.h"
#include "platform/system_root.h"
#include "server/intake/folder_file_io.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

const std::string kMerchant = "Quorlen/Transactions/Merchant1/";
// A line of a few kilobytes at most, whatever a request held.
constexpr std::size_t kLongestLine = 4096;

std::string NameOf(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "LONG%03d", i);
  return name;
}

// The longest line of a file, and how many lines it has.
std::size_t LongestLine(const std::string& path, std::size_t& lines) {
  std::string text;
  lines = 0;
  if (!ReadWholeFile(path, text)) return 0;
  std::size_t longest = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    longest = std::max(longest, end - at);
    ++lines;
    at = end + 1;
  }
  return longest;
}

class LongRequestValuesTest : public testing::RealServerTest {};

TEST_F(LongRequestValuesTest, NoTraceOrAuditLineHoldsARequestsValueWhole) {
  StartServer();
  // Files of one amount of four mebibytes, and after every tenth one whose
  // amount of 60,000 digits its line can hold, which is read and declined as
  // an amount it is not. Two rounds show the bound of every line; what 150
  // such files cost the server's memory is the long-values benchmark's.
  constexpr int kFiles = 22;
  // Dropped a round at a time, each round's answers read and removed before
  // the next, so that the test's root never holds all of them at once.
  constexpr int kRound = 11;
  const std::string head = "C1,CLERK1,1,4111111111111111,3012,";
  const std::string tail = ",55555,ADDR,123\r\n";
  // The largest file the server reads as a request.
  const std::string huge = head + std::string(kLargestRequestFile - head.size() - tail.size(), '9') + tail;
  ASSERT_EQ(huge.size(), kLargestRequestFile);
  const std::string long_ = head + std::string(60000, '9') + tail;
  ASSERT_TRUE(ForceDirectories(root_.File("drop")));
  for (int first = 0; first < kFiles; first += kRound) {
    for (int i = first; i < first + kRound; ++i) {
      root_.Write("drop/" + NameOf(i) + ".req", i % kRound == kRound - 1 ? long_ : huge);
      pointOfSaleRequests_.push_back(NameOf(i) + ".req");
    }
    for (int i = first; i < first + kRound; ++i) {
      ASSERT_EQ(std::rename(root_.File("drop/" + NameOf(i) + ".req").c_str(),
                            root_.File(kMerchant + NameOf(i) + ".req").c_str()),
                0);
    }
    for (int i = first; i < first + kRound; ++i) {
      const std::string answer = root_.File(kMerchant + NameOf(i) + ".ans");
      ASSERT_TRUE(Eventually([&] { return FileExists(answer); }, testing::Stretched(120s))) << NameOf(i) << "\n" << Log();
      ASSERT_EQ(std::remove(answer.c_str()), 0);
    }
  }

  // The trace, with every file it was moved aside to, and the audit.
  std::vector<std::string> files = {root_.File("events.log")};
  for (const auto& entry : std::filesystem::directory_iterator(root_.File("Quorlen"))) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("QorlnSrv") && name.ends_with(".log")) files.push_back(entry.path().string());
  }
  std::size_t traced = 0;
  for (const std::string& file : files) {
    std::size_t lines = 0;
    EXPECT_LE(LongestLine(file, lines), kLongestLine) << file;
    traced += lines;
  }
  EXPECT_GE(traced, static_cast<std::size_t>(kFiles));
  // The line no request can hold (the file without its CR LF) is named with
  // its size; the value a line holds is quoted up to the bound, its size said.
  const std::string log = Log();
  EXPECT_NE(log.find("holds 4194302 bytes, more than a request line can (65536): it is not read"), std::string::npos);
  // (A run of digits as long as that is masked as a card number would be.)
  EXPECT_NE(log.find("Invalid amount XXXX"), std::string::npos);
  EXPECT_NE(log.find("... (6"), std::string::npos);
}

}  // namespace
}  // namespace quorlen
