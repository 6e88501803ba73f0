// FennickCom's traffic log is on in every installation and its server runs
// for months: through a busy store's 100,000 requests, each logged as the
// line logs a call on a held line (the request's masked text, the answer's,
// the ACK, a dial every tenth request), the file stays within its bound,
// what is moved aside is kept to its number of files, and the newest
// entries are in the file under the log's name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "FZCom/link/fz_link.h"
#include "linkservers/link/traffic_log.h"
#include "platform/logged_text.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRoot;

std::uintmax_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
}

TEST(FZTrafficLogBoundTest, AHundredThousandRequestsKeepTheLogWithinItsBound) {
  TempRoot root;
  ASSERT_TRUE(ForceDirectories(root.File("FZ")));
  root.Write("FZ/FZCOM.INI", "[LOGFILE]\r\nLOG=YES\r\n");
  const TLogSinkRule& rule = LogSinkRule(TLogSink::LinkTraffic);
  const std::string file = root.File("FZ/txrx.log");
  // A stored-value request and answer as their layouts log them: about the
  // size of the frames, the card masked.
  const std::string sent = "0186A0100 |FZ|01030000CLIENT1|0001|12|20261213120101|1|3|||         0000SXXXXXXXXXXXX1234|RD1|" +
                           std::string(90, ' ') + "|1500|";
  const std::string received = "0099A0110 |FZ|01030045CLIENT1|0001|12|202612131201011|2|3|||         "
                               "0000SXXXXXXXXXXXX1234|RD1|1500|      H123|2500+|4000+|1500+|F5|F6|F7|00000";
  constexpr int kRequests = 100'000;
  std::uintmax_t largest = 0;
  {
    CTxRxLog log(FennickComLink());
    for (int i = 0; i < kRequests; ++i) {
      if (i % 10 == 0) {
        log.Event("DIALING 5550100");
        log.Event("CONNECTED SUCCESSFULLY...WAITING FOR ENQ...");
      }
      log.Sent(sent + std::to_string(i));
      log.Received(received);
      log.Sent("\x06");
      if (i % 97 == 0) largest = std::max(largest, FileSize(file));
    }
    log.Event("LAST OF THE DAY");
  }
  largest = std::max(largest, FileSize(file));
  EXPECT_LE(largest, rule.fileLimit);
  std::size_t aside = 0;
  std::uintmax_t kept = FileSize(file);
  for (const auto& entry : std::filesystem::directory_iterator(root.File("FZ"))) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("txrx.log ")) continue;
    ++aside;
    EXPECT_TRUE(name.ends_with(".log")) << name;
    EXPECT_LE(entry.file_size(), rule.fileLimit) << name;
    kept += entry.file_size();
  }
  // The requests' entries came to several times the bound: the log was moved
  // aside, and no more files than the rule keeps are left.
  EXPECT_GE(aside, 1u);
  EXPECT_LE(aside, rule.keptFiles);
  EXPECT_LE(kept, (rule.keptFiles + 1) * rule.fileLimit);
  const std::string newest = root.Read("FZ/txrx.log");
  // The last request's entry, as the masker leaves it (its 14-digit date
  // and time masked like any run of 12 digits or more).
  EXPECT_NE(newest.find("|1500|" + std::to_string(kRequests - 1) + "\n"), std::string::npos);
  EXPECT_NE(newest.find("LAST OF THE DAY"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, rule.fileMode);
}

}  // namespace
}  // namespace quorlen
