// KdrCom's spool tampered with while its rows wait for a locked database, with
// the real QorlnSrv and KdrCom and the first processor's simulated host: two
// files swapped, one copied under a later name and its original given a
// flipped bit, one cut short, a foreign file put beside them; once the lock
// has gone, the whole spool put back as from a backup. Every row stored once,
// the cut one's call a row of unknown outcome (its journal entry stays until
// its row is in), the damaged files set aside in the quarantine folder, and
// the host's record of its charges and the rows agree (host_agreement.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/store/call_journal.h"
#include "common/store/row_spool.h"
#include "platform/system_root.h"
#include "tests/fault/host_agreement_fixture.h"
#include "tests/support/held_database_lock.h"

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> FolderFiles(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (extension.empty() || entry.path().extension() == extension) names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class SpoolTamperTest : public HostAgreementTest {
 protected:
  // One sale as a request file of the merchant's folder; `meanwhile` runs
  // before its answer is awaited.
  void Sell(const std::string& name, const std::function<void()>& meanwhile = {}) {
    TStreamSale sale;
    sale.Name = name;
    sale.Cents = 1000 + 2 * static_cast<std::int64_t>(sales_.size());
    WriteRequest(kMerchant + name + ".QVR", SaleXml(sale));
    if (meanwhile) meanwhile();
    const std::string answer = root_.File(kMerchant + name + ".QVA");
    ASSERT_TRUE(Eventually([&] { return FileExists(answer); }, 60s)) << name << "\n" << Log();
    sale.Answered = ReadWholeFile(answer, sale.Answer);
    sales_.push_back(sale);
  }

  void Put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(WriteFileAtomic(spool_ + "/" + name, bytes, 0600)) << name;
  }

  std::vector<TStreamSale> sales_;
  const std::string spool_ = MapPath("C:\\TWL\\Spool");
};

TEST_F(SpoolTamperTest, SpoolFilesSwappedCopiedFlippedCutAndPutBackAgreeWithTheHost) {
  InstallOverIp();
  std::map<std::string, std::string> backup;
  {
    // Another writer holds the database: the server still reads it, KdrCom cannot store.
    HeldDatabaseLock lock(MapPath("C:\\Quorlen\\History\\tran.qdb"), "BEGIN IMMEDIATE");
    // The first outcome is spooled before KdrCom's busy wait, which a kill cuts short.
    Sell("A", [&] {
      ASSERT_TRUE(Eventually([&] { return FolderFiles(spool_, ".row").size() == 1; }, 60s)) << Log();
      KillProgramsOfThisRoot("KdrCom");
    });
    // The next ones go behind it at once.
    for (const char* name : {"B", "C", "D"}) Sell(name);
    const std::vector<std::string> rows = FolderFiles(spool_, ".row");
    ASSERT_EQ(rows.size(), 4u) << Log();
    for (const std::string& name : rows) ASSERT_TRUE(ReadWholeFile(spool_ + "/" + name, backup[name]));
    Put(rows[0], backup[rows[1]]);  // A and B swapped
    Put(rows[1], backup[rows[0]]);
    Put("999999999999-1-00000000.row", backup[rows[2]]);  // C copied under a later name ...
    std::string flipped = backup[rows[2]];
    flipped[flipped.size() / 2] ^= 0x04;
    Put(rows[2], flipped);  // ... and its original damaged
    Put(rows[3], backup[rows[3]].substr(0, backup[rows[3]].size() / 2));  // D cut short: its only copy
    Put("000000000000-1-00000000.row", "not a row");
  }
  Sell("E");
  // A restore of the folder from before: every file met by its row's mark.
  for (const auto& [name, bytes] : backup) Put(name, bytes);
  Sell("F");

  EXPECT_EQ(FolderFiles(spool_, ""), std::vector<std::string>{"Sequence"});
  EXPECT_EQ(FolderFiles(QuarantineFolderOf(spool_), "").size(), 3u) << "C's flipped original, D cut, the foreign file";
  EXPECT_EQ(FolderFiles(MapPath("C:\\TWL\\Journal"), ".row"), std::vector<std::string>{});
  std::vector<std::string> codes;
  for (const TStoredRow& row : FirstProcessorRows()) codes.push_back(row.ResultCode + "/" + std::to_string(row.Cents));
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"000/1000", "000/1002", "000/1004", "000/1008", "000/1010", "UNK/1006"}))
      << Log();
  // D's point of sale was told "approved" before its only file was cut: its
  // row says the outcome is unknown, as checked above.
  std::erase_if(sales_, [](const TStreamSale& sale) { return sale.Name == "D"; });
  std::string summary;
  for (const std::string& fault : Disagreements(HostCharges(*host_), FirstProcessorRows(), sales_, summary)) {
    ADD_FAILURE() << fault;
  }
  std::printf("%s\n", summary.c_str());
}

}  // namespace
}  // namespace quorlen::testing
