// KdrCom killed while the host holds a sale over IP/SSL, and its journal
// entry of the call cut, flipped or deleted before the server finds KdrCom
// ended: the server, which saw the call end, keeps the sale from its own copy
// of the request as a row of unknown outcome, reversed at the host once, and
// an audit entry names the entry. The host's record and the rows agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "common/store/call_journal.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/event_log.h"
#include "platform/system_root.h"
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

class TWLDamagedEntryTest : public TWLServerTest, public ::testing::WithParamInterface<TDamageCase> {};

TEST_P(TWLDamagedEntryTest, TheServersCopyOfTheSaleBecomesItsRowAndIsReversedOnce) {
  const TDamageCase& c = GetParam();
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true, "slow": 3})");
  InstallIp(host);
  WriteRequest(kMerchant + "CUT.QVR",
               "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + kCutSaleFields + "</TRANSACTION></QVTRANSACTION>");
  ASSERT_TRUE(Eventually([&] { return !host.Details("message").empty(); })) << Log();
  testing::KillProgramsOfThisRoot("KdrCom");
  const std::string cut = Answer(kMerchant + "CUT.QVA");
  EXPECT_NE(cut.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << cut;
  const std::vector<std::filesystem::path> entries = FilesIn("C:\\TWL\\Journal");
  ASSERT_EQ(entries.size(), 1u) << Log();
  const std::string entryName = entries[0].filename();
  Damage(entries[0], c.damage);

  // The next request finds KdrCom ended and starts it again.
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
      if (text.find("journal entry") != std::string::npos && text.find(entryName) != std::string::npos) {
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

INSTANTIATE_TEST_SUITE_P(EachDamage, TWLDamagedEntryTest, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<TDamageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorlen
