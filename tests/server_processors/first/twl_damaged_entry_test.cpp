// KdrCom killed while the host holds a sale over IP/SSL, and its journal
// entry of the call cut, flipped or deleted before the server finds KdrCom
// ended: the server, which saw the call end, keeps the sale from its own copy
// of the request as a row of unknown outcome, reversed at the host once, and
// an audit entry names the entry. The host's record and the rows agree. The
// server's copy is kept on disk until the row exists, and KdrCom is started
// again at once, so no request after the sale is needed and no stop of the
// server loses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/store/call_journal.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/event_log.h"
#include "platform/logged_text.h"
#include "platform/system_root.h"
#include "tests/support/held_database_lock.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

enum class TDamage { Cut, Flipped, Deleted };

struct TDamageCase {
  const char* name;
  TDamage damage;
};

void PrintTo(const TDamageCase& c, std::ostream* os) { *os << c.name; }

const TDamageCase kDamageCases[] = {
    {"Cut", TDamage::Cut},
    {"Flipped", TDamage::Flipped},
    {"Deleted", TDamage::Deleted},
};

// The files of one of KdrCom's folders.
std::vector<std::filesystem::path> FilesIn(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(MapPath(folder), error)) {
    if (entry.path().extension() == ".row" || entry.path().string().find(".row.") != std::string::npos) {
      files.push_back(entry.path());
    }
  }
  return files;
}

void Damage(const std::filesystem::path& entry, TDamage damage) {
  if (damage == TDamage::Deleted) {
    std::filesystem::remove(entry);
    return;
  }
  std::string bytes;
  {
    std::ifstream in(entry, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), 8u);
  if (damage == TDamage::Cut) {
    bytes.resize(bytes.size() / 2);
  } else {
    char& c = bytes[bytes.size() / 2];
    c = c == 'A' ? 'B' : 'A';
  }
  std::ofstream(entry, std::ios::binary | std::ios::trunc) << bytes;
}

// A sale with the host over IP/SSL (which takes 3 s to answer it) and
// KdrCom's journal entry of the call.
class CutSaleTest : public TWLServerTest {
 protected:
  void StartCutSale(std::filesystem::path& entry) {
    host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("ip-host"), R"({"approve": true, "slow": 3})");
    InstallIp(*host_);
    WriteRequest(kMerchant + "CUT.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + kCutSaleFields +
                                            "</TRANSACTION></QVTRANSACTION>");
    ASSERT_TRUE(Eventually([&] { return !host_->Details("message").empty(); })) << Log();
    const std::vector<std::filesystem::path> entries = FilesIn("C:\\TWL\\Journal");
    ASSERT_EQ(entries.size(), 1u) << Log();
    entry = entries[0];
  }

  std::unique_ptr<testing::TarnwellIpHost> host_;
};

class TWLDamagedEntryTest : public CutSaleTest, public ::testing::WithParamInterface<TDamageCase> {};

TEST_P(TWLDamagedEntryTest, TheServersCopyOfTheSaleBecomesItsRowAndIsReversedOnce) {
  const TDamageCase& c = GetParam();
  std::filesystem::path entry;
  ASSERT_NO_FATAL_FAILURE(StartCutSale(entry));
  testing::TarnwellIpHost& host = *host_;
  // Damaged while KdrCom still waits for the host (it reads its entry again
  // only in its recovery), so that the server sees the call end with it so.
  const std::string entryName = entry.filename();
  Damage(entry, c.damage);
  testing::KillProgramsOfThisRoot("KdrCom");
  const std::string cut = Answer(kMerchant + "CUT.QVA");
  EXPECT_NE(cut.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << cut;

  // KdrCom is started again at once; the next request goes through it.
  const std::string next = Send("NEXT", kNextSaleFields);
  EXPECT_NE(next.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << next << Log();
  ASSERT_TRUE(Eventually([&] { return Rows("DESCRIPTION").at(0) == EndedCallDescription(ReversedNote()); },
                         std::chrono::seconds(60)))
      << Log();

  // The host's record, line for line: the cut sale, its one reversal, the next sale.
  std::vector<std::string> codes;
  std::vector<std::string> charges;
  for (const std::string& hex : host.Details("message")) {
    const std::string message = FromHex(hex);
    codes.push_back(HostCodeOf(message));
    if (codes.back() != "173031") charges.push_back(message.find("1050") != std::string::npos ? "1050" : "1250");
  }
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "173031"), 1) << Log();
  EXPECT_EQ(charges, (std::vector<std::string>{"1050", "1250"})) << Log();
  EXPECT_EQ(Rows("RESULTCODE || '/' || AMT || '/' || TRANTYPE || '/' || MERCHANTID || '/' || RECEIPTNO_RAW"),
            (std::vector<std::string>{"UNK/1050/1/" + Rows("MERCHANTID").at(1) + "/R1",
                                      "000/1250/1/" + Rows("MERCHANTID").at(1) + "/R2"}));
  EXPECT_NE(Rows("ACCOUNTX").at(0).find("1111"), std::string::npos);
  EXPECT_TRUE(FilesIn("C:\\TWL\\Journal").empty());

  // A damaged entry is kept aside for a look; the audit names it, and the
  // row the server kept says where it came from.
  const std::vector<std::filesystem::path> aside = FilesIn("C:\\TWL\\Quarantine");
  EXPECT_EQ(aside.size(), c.damage == TDamage::Deleted ? 0u : 1u);
  bool named = false;
  bool kept = false;
  for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
    for (const std::string& text : entry.strings) {
      EXPECT_EQ(text.find("4111111111111111"), std::string::npos) << text;
      if (text.find("journal entry") != std::string::npos && text.find(MaskedLogText(entryName)) != std::string::npos) {
        named = true;
      }
      if (text.find(kOutcomeUnknownText) != std::string::npos &&
          text.find("kept from the server's copy of the request") != std::string::npos) {
        kept = true;
        EXPECT_NE(text.find(c.damage == TDamage::Deleted ? "is missing" : "cannot be read"), std::string::npos)
            << text;
      }
    }
  }
  EXPECT_EQ(named, c.damage != TDamage::Deleted) << Log();
  EXPECT_TRUE(kept) << Log();
}

// The host's record: the charges it made, and how many reversals it took.
struct THostRecord {
  std::vector<std::string> charges;
  int reversals = 0;
};

THostRecord RecordOf(const testing::TarnwellIpHost& host) {
  THostRecord record;
  for (const std::string& hex : host.Details("message")) {
    const std::string message = FromHex(hex);
    if (HostCodeOf(message) == "173031") {
      ++record.reversals;
    } else {
      record.charges.push_back(message.find("1050") != std::string::npos ? "1050" : "other");
    }
  }
  return record;
}

// KdrCom killed while the host holds a sale, and no request after it: KdrCom
// is started again at once, its recovery makes the row of unknown outcome
// from its entry without waiting for a request, and the sale's reversal
// reaches the host.
TEST_F(CutSaleTest, AKdrComKilledDuringASaleLeavesItsRowWithNoRequestAfterIt) {
  std::filesystem::path entry;
  ASSERT_NO_FATAL_FAILURE(StartCutSale(entry));
  const testing::TarnwellIpHost& host = *host_;
  testing::KillProgramsOfThisRoot("KdrCom");
  const std::string cut = Answer(kMerchant + "CUT.QVA");
  EXPECT_NE(cut.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << cut;
  ASSERT_TRUE(Eventually([&] { return !Rows("RESULTCODE").empty(); }))
      << Log();
  EXPECT_EQ(Rows("RESULTCODE || '/' || AMT").at(0), "UNK/1050");
  EXPECT_TRUE(Eventually([&] { return RecordOf(host).reversals == 1; }, std::chrono::seconds(30))) << Log();
  EXPECT_TRUE(Eventually([&] { return Rows("DESCRIPTION").at(0) == EndedCallDescription(ReversedNote()); },
                         std::chrono::seconds(30)))
      << Log();
  EXPECT_EQ(RecordOf(host).charges, std::vector<std::string>{"1050"});
  EXPECT_EQ(Rows("RESULTCODE").size(), 1u);
}

// KdrCom killed with its entry of the sale flipped, and the server stopped
// ("/SHUTDOWN") while the database keeps everything out: the server's copy of
// the sale waits on disk, and the next start makes it the row of unknown
// outcome and reverses the sale once.
TEST_F(CutSaleTest, TheServersCopyOfALostSaleOutlivesAStopAndIsItsRowAtTheNextStart) {
  std::filesystem::path entry;
  ASSERT_NO_FATAL_FAILURE(StartCutSale(entry));
  const testing::TarnwellIpHost& host = *host_;
  Damage(entry, TDamage::Flipped);
  {
    testing::HeldDatabaseLock lock(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    testing::KillProgramsOfThisRoot("KdrCom");
    const std::string cut = Answer(kMerchant + "CUT.QVA");
    EXPECT_NE(cut.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << cut;
    EXPECT_EQ(testing::WaitExit(testing::Start({Program(), "/SHUTDOWN"}, root_.File("shutdown.out"))), 0);
    EXPECT_EQ(testing::WaitExit(server_, std::chrono::seconds(60)), 0) << Log();
    server_ = -1;
    EXPECT_EQ(FilesIn("C:\\Quorlen\\Lost calls\\KdrCom").size(), 1u) << Log();
  }
  LaunchServer();
  ASSERT_TRUE(Eventually([&] { return !Rows("RESULTCODE").empty(); }))
      << Log();
  EXPECT_EQ(Rows("RESULTCODE || '/' || AMT").at(0), "UNK/1050");
  EXPECT_TRUE(Eventually([&] { return RecordOf(host).reversals == 1; }, std::chrono::seconds(30))) << Log();
  EXPECT_NE(Log().find("kept from the server's copy of the request"), std::string::npos) << Log();
  EXPECT_TRUE(FilesIn("C:\\Quorlen\\Lost calls\\KdrCom").empty());
  EXPECT_EQ(RecordOf(host).charges, std::vector<std::string>{"1050"});
  EXPECT_EQ(Rows("RESULTCODE").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(EachDamage, TWLDamagedEntryTest, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<TDamageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorlen
