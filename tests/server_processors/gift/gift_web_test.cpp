// The gift link's HTTPS client in process, against the simulated query
// interface over verified TLS (the connection test, which no request reaches),
// and its encoding and amount helpers. The operations, answers and failures
// run end to end through the server (gift_web_server_test.cpp).
#include "server/processors/gift/fz_web_transaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/settings/gift_ini.h"
#include "common/store/call_journal.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/ini_file.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "server/processors/gift/gift_web_https.h"
#include "server/processors/gift/gift_web_query.h"
#include "tests/server_processors/gift/gift_web_peer.h"
#include "tests/support/free_port.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/settings_fixture.h"

namespace quorlen::testing {
namespace {

constexpr const char* kSession = "SESSION-7";

class GiftWebTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    BeTheServer();
  }

  void StartHost(const std::string& script) {
    host_ = std::make_unique<GiftWebHost>(root_.File("peer"), script);
    ASSERT_GT(host_->Port(), 0);
    WriteGiftIni(host_->Url());
  }
  static void WriteGiftIni(const std::string& url) {
    TGiftIni gift;
    gift.CommTypePrimary = "IP";
    gift.CommTypeSecondary = "MODEM";
    gift.ClientID = "BANK1";
    gift.WebClientID = "CL1";
    gift.StoreNumber = "ST 9";
    gift.WebSessionID = kSession;
    gift.PrimaryIPURL = url;
    gift.Save();
    TMemIniFile ini(MapPath(gift.FileName()));
    ini.WriteString("IP SETTINGS", "CABUNDLE", TestCaBundle());
    ini.WriteString("IP SETTINGS", "TESTURL", url);
    ASSERT_TRUE(ini.UpdateFile());
  }
  const NewInstallationKeyService keyService_;
  std::unique_ptr<GiftWebHost> host_;
};

TEST_F(GiftWebTest, TestConnectionCountsAnyAnswer) {
  StartHost(R"({"answers": {"*": [{"lines": ["202"]}]}})");
  EXPECT_TRUE(THTTPSDownload().TestConnection());
  ASSERT_EQ(host_->Queries().size(), 1u);
  EXPECT_EQ(host_->Queries()[0].query.substr(0, 32), "OPCODE=QINQ&ACT=7000000000000000");
  const ClosedPort closed;
  WriteGiftIni("https://localhost:" + std::to_string(closed.Port()) + "/fz");
  EXPECT_FALSE(THTTPSDownload().TestConnection());
}

// An answer longer than any gift answer, with its length announced or
// without an end, is refused: the download fails and says why.
TEST_F(GiftWebTest, AnOversizedOrEndlessAnswerIsRefused) {
  StartHost(R"({"answers": {"*": [{"fail": "huge", "bytes": 70000}, {"fail": "endless"}, {"lines": ["45|1.00"]}]}})");
  for (const char* kind : {"huge", "endless"}) {
    SCOPED_TRACE(kind);
    std::vector<std::string> lines;
    EXPECT_FALSE(THTTPSDownload().HTTPSDownloadToList(host_->Url() + "?OPCODE=QINQ", lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("longer than 65536 bytes"), std::string::npos) << lines[0];
  }
  std::vector<std::string> lines;
  EXPECT_TRUE(THTTPSDownload().HTTPSDownloadToList(host_->Url() + "?OPCODE=QINQ", lines));
  EXPECT_EQ(lines, std::vector<std::string>{"45|1.00"});
}

// An approved redemption whose row could be neither stored (the database
// locked) nor spooled (no spool folder): its approval is not given, since no
// row says it; the point of sale is told the outcome is unknown, and once the
// database takes rows again the call is one row of unknown outcome that says
// why.
TEST_F(GiftWebTest, AnApprovalNoDiskCouldKeepIsToldAsUnknownAndItsRowSaysWhy) {
  StartHost(R"({"answers": {"*": [{"lines": ["45|15.00", "T|X|20.00|5.00"]}]}})");
  ASSERT_TRUE(ForceDirectories(std::filesystem::path(TQVDatabase::GetDatabasePath()).parent_path()));
  TQVDatabase().VerifyAndUpgrade();
  const TQVRetryPolicy previous = TQVDatabase::DefaultRetryPolicy();
  TQVDatabase::SetDefaultRetryPolicy({2, std::chrono::milliseconds(5)});
  const std::string spoolFolder = ServerSpool().Folder();
  ASSERT_TRUE(ForceDirectories(spoolFolder.substr(0, spoolFolder.find_last_of('/'))));
  ASSERT_TRUE(WriteFileAtomic(spoolFolder, "a file where the spool's folder belongs"));
  TQVTran tran;
  tran.ACCOUNT = "6035710000001234";
  tran.AMOUNT = "5.00";
  {
    TQVDatabase holder(TQVDatabase::GetDatabasePath());
    holder.Exec("BEGIN IMMEDIATE");
    TFZWebQueryTransactions().GiftRedemption(tran.ACCOUNT, "5.00", "", "C", "R1", "", "", "REG", "M", tran);
    holder.Exec("ROLLBACK");
  }
  TQVDatabase::SetDefaultRetryPolicy(previous);
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_APPROVALCODE, kOutcomeUnknownCode);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, "OUTCOME UNKNOWN - the approval could not be stored");
  ASSERT_TRUE(ServerCallJournal().HasLeft());
  ASSERT_EQ(::unlink(spoolFolder.c_str()), 0);
  ResolveServerCallsLeft("ProcessTransaction");
  EXPECT_FALSE(ServerCallJournal().HasLeft());
  TQVDatabase database;
  database.Exec("select RESULTCODE || '/' || AMT || '/' || DESCRIPTION from QVTRANSACTION");
  std::vector<std::string> rows;
  while (database.Next()) rows.push_back(database.Column(1).AsString());
  EXPECT_EQ(rows, std::vector<std::string>{"UNK/500/OUTCOME UNKNOWN - the approval could not be stored"});
}

TEST(GiftWebQuery, EncodingLinesAndAmounts) {
  EXPECT_EQ(URLEncode("a Z.-_/9\xE9"), "a%20Z%2E%2D%5F%2F9%E9");
  EXPECT_EQ(THTTPSDownload::SplitLines("a\r\nb\nc\rd\r\n"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_TRUE(THTTPSDownload::SplitLines("").empty());
  EXPECT_EQ(TFZWebResponse::AmountForDatabase("12.5", "SV ISSUANCE"), "1250");
  EXPECT_EQ(TFZWebResponse::AmountForDatabase("25", "SV ISSUANCE"), "2500");
  EXPECT_EQ(TFZWebResponse::AmountForDatabase("1,234.56", "SV ISSUANCE"), "123456");
  EXPECT_EQ(TFZWebResponse::AmountForDatabase("-5.00", "SV ISSUANCE"), "-500");
  EXPECT_EQ(TFZWebResponse::AmountForDatabase("-5.00", "SV REDEMPTION"), "500");
  EXPECT_EQ(TFZWebResponse::AmountForDatabase("", "SV ISSUANCE"), "0");
  EXPECT_EQ(TFZWebQueryTransactions::CentsToGeneralAmount("2500"), "25");
  EXPECT_EQ(TFZWebQueryTransactions::CentsToGeneralAmount("1050"), "10.5");
  EXPECT_EQ(TFZWebQueryTransactions::CentsToGeneralAmount("1"), "0.01");
}

}  // namespace
}  // namespace quorlen::testing
