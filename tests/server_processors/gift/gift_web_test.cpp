// The gift link's HTTPS client in process, against the simulated query
// interface over verified TLS (the connection test, which no request reaches,
// and whether a failed request went out), and its encoding and amount helpers. The operations, answers and failures
// run end to end through the server (gift_web_server_test.cpp).
#include "server/processors/gift/fz_web_transaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/efsnet/efsnet_transport.h"
#include "common/settings/gift_ini.h"
#include "common/store/call_journal.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/clock.h"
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

// Each row of the database as "RESULTCODE/AMT/DESCRIPTION".
std::vector<std::string> StoredRows() {
  TQVDatabase database;
  database.Exec("select RESULTCODE || '/' || AMT || '/' || DESCRIPTION from QVTRANSACTION");
  std::vector<std::string> rows;
  while (database.Next()) rows.push_back(database.Column(1).AsString());
  return rows;
}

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

// Whether a failed GET may have reached the processor, from what libcurl
// reports: a connection refused, a name that does not resolve, a certificate
// not trusted or a handshake never answered sent nothing; a request the
// service took and never answered, or answered with an error status, went out.
TEST_F(GiftWebTest, AFailureSaysWhetherTheRequestWentOut) {
  StartHost(R"({"answers": {"*": [{"fail": "stall", "stall_seconds": 30}, {"fail": "status", "status": 500}]}})");
  GiftWebHost untrusted(root_.File("untrusted"), "{}", true);
  ASSERT_GT(untrusted.Port(), 0);
  const ClosedPort closed;
  ClosedPort silent;
  ASSERT_TRUE(silent.TakeConnections());
  const auto local = [](int port) { return "https://localhost:" + std::to_string(port) + "/fz"; };
  struct Case {
    const char* name;
    std::string url;
    bool sent;
  };
  const Case cases[] = {
      {"refused", local(closed.Port()), false},
      {"unresolvable", "https://quorlen-gift.invalid/fz", false},
      {"untrusted", untrusted.Url(), false},
      {"handshake never answered", local(silent.Port()), false},
      {"taken, never answered", host_->Url(), true},
      {"status 500", host_->Url(), true},
  };
  TGiftWebSettings settings;
  settings.caBundle = TestCaBundle();
  settings.connectLimit = std::chrono::seconds(1);
  settings.readLimit = std::chrono::seconds(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THTTPSDownload download(settings);
    std::vector<std::string> lines = {"an earlier answer"};
    EXPECT_FALSE(download.HTTPSDownloadToList(c.url + "?OPCODE=QINQ", lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("-1000|Error connecting to processor (", 0), 0u) << lines[0];
    EXPECT_EQ(download.RequestSent(), c.sent);
  }
  EXPECT_EQ(host_->Queries().size(), 2u);
  EXPECT_TRUE(untrusted.Queries().empty());
}

// The rule itself, for the failures no peer here can provoke: only a failure
// before any byte of the request, at the address, the name, the connection
// or the handshake, is one of a request not sent.
TEST(GiftWebRequestSent, OnlyAFailureBeforeTheRequestIsNotSent) {
  struct Case {
    CURLcode code;
    long requestSize;
    long long pretransfer;
    bool sent;
  };
  const Case cases[] = {
      {CURLE_OK, 120, 900, true},
      {CURLE_COULDNT_RESOLVE_HOST, 0, 0, false},
      {CURLE_COULDNT_CONNECT, 0, 0, false},
      {CURLE_SSL_CONNECT_ERROR, 0, 0, false},
      {CURLE_PEER_FAILED_VERIFICATION, 0, 0, false},
      {CURLE_SSL_CACERT_BADFILE, 0, 0, false},
      {CURLE_URL_MALFORMAT, 0, 0, false},
      {CURLE_OPERATION_TIMEDOUT, 0, 0, false},     // the handshake ran out of time
      {CURLE_OPERATION_TIMEDOUT, 0, 900, true},    // ready, the request about to go
      {CURLE_OPERATION_TIMEDOUT, 120, 900, true},  // the answer ran out of time
      {CURLE_SEND_ERROR, 0, 900, true},
      {CURLE_SEND_ERROR, 0, 0, true},
      {CURLE_RECV_ERROR, 120, 900, true},
      {CURLE_GOT_NOTHING, 120, 900, true},
      {CURLE_WRITE_ERROR, 120, 900, true},
      {CURLE_SSL_CONNECT_ERROR, 120, 900, true},  // whatever the code, once some of it went
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(curl_easy_strerror(c.code));
    EXPECT_EQ(RequestMayHaveGone(c.code, c.requestSize, c.pretransfer), c.sent)
        << c.requestSize << " bytes, ready after " << c.pretransfer;
  }
}

// An error inside the server while a redemption goes over HTTPS, told by how
// far it got: one that breaks it before the request went is not sent and
// leaves no row; one that breaks it once the processor has the request is of
// unknown outcome, never a decline, and its journal entry becomes its one row
// saying so.
TEST_F(GiftWebTest, AnErrorIsNotSentBeforeTheRequestWentAndOfUnknownOutcomeAfter) {
  StartHost(R"({"answers": {"*": [{"lines": ["45|15.00", "T|X|20.00|5.00"]}]}})");
  ASSERT_TRUE(ForceDirectories(std::filesystem::path(TQVDatabase::GetDatabasePath()).parent_path()));
  TQVDatabase().VerifyAndUpgrade();
  struct Case {
    const char* name;
    bool afterSending;  // the error comes once the processor has the request
    TOutcome outcome;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"the redemption breaks before its request goes", false, TOutcome::NotSent, {}},
      {"the redemption breaks once the processor has it", true, TOutcome::Unknown,
       {std::string("UNK/500/OUTCOME UNKNOWN - ") + kBrokenOffByError}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQVDatabase().Exec("delete from QVTRANSACTION");
    TFZWebQueryTransactions link;
    const std::size_t queriesBefore = host_->Queries().size();
    // The seam: the first reading of the clock by this thread from the
    // moment chosen raises, as any step of the server might.
    const std::thread::id self = std::this_thread::get_id();
    bool raised = false;
    SetClockForTesting([&] {
      if (!raised && std::this_thread::get_id() == self &&
          (!c.afterSending || host_->Queries().size() > queriesBefore)) {
        raised = true;
        throw std::runtime_error("the clock could not be read");
      }
      return std::chrono::system_clock::now();
    });
    TQVTran tran;
    tran.ACCOUNT = "6035710000001234";
    tran.AMOUNT = "5.00";
    link.GiftRedemption(tran.ACCOUNT, "5.00", "", "C", "R1", "", "", "REG", "M", tran);
    ResetClockForTesting();
    EXPECT_TRUE(raised);
    EXPECT_EQ(OutcomeOf(tran.RESULT_SUCCESS, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION), c.outcome)
        << tran.RESULT_DESCRIPTION;
    EXPECT_EQ(host_->Queries().size(), queriesBefore + (c.afterSending ? 1 : 0));
    ResolveServerCallsLeft("ProcessTransaction");
    EXPECT_FALSE(ServerCallJournal().HasLeft());
    EXPECT_EQ(StoredRows(), c.rows);
  }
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
  EXPECT_EQ(StoredRows(), std::vector<std::string>{"UNK/500/OUTCOME UNKNOWN - the approval could not be stored"});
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
