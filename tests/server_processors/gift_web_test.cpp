// The gift link over HTTPS, in process, against the simulated query interface
// over verified TLS: the queries of each operation, the answers and the rows
// they give, the failures and their fall-back to the modem, and the client.
#include "server/processors/fz_web_transaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/settings/gift_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/store/qv_database.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "server/processors/gift_web_https.h"
#include "server/processors/gift_web_query.h"
#include "tests/server_processors/gift_web_peer.h"
#include "tests/support/free_port.h"
#include "tests/support/no_key_service.h"
#include "tests/support/settings_fixture.h"
#include "tests/support/trace_capture.h"

namespace quorlen::testing {
namespace {

// Gift operations are called directly on the link object, while a scripted HTTPS host records each
// query it receives. The fixture prepares an empty history database, a known reference counter and
// gift settings that point at the host. A test then compares four traces of a call: the query seen
// by the host, the result fields in the transaction record, the stored rows and the counter. The
// settings carry the host's address, so they are written after it has started. The last test needs
// none of this and checks the encoding, line splitting and amount conversions by themselves.
constexpr const char* kGift = "6035710000001234";
constexpr const char* kGift2 = "6035710000005678";
constexpr const char* kSession = "SESSION-7";

// One stored gift transaction as text, exactly as the database returns it, so that an empty column
// can be told from a zero.
struct Row {
  std::string code, amt, balance, prevBalance, hostId, item, account;
};

class GiftWebTest : public SettingsTest {
 protected:
  // The base fixture goes first, since the paths used here lie under its root. The history folder
  // must exist before the database is created in it. The reference counter starts at 10, so the
  // first operation that uses a number gets 11.
  void SetUp() override {
    SettingsTest::SetUp();
    BeTheServer();
    ForceDirectories(root_.File("Quorlen/History"));
    TQVDatabase(TQVDatabase::GetDatabasePath()).VerifyAndUpgrade();
    TMemIniFile ini(TMonitorSetup::FileName());
    ini.WriteInteger("GIFTCARD", "GIFTBATCHNO", 3);
    ini.WriteInteger("GIFTCARD", "GIFTBATCHREFNO", 10);
    ASSERT_TRUE(ini.UpdateFile());
  }

  // Starts the peer and only then writes the settings, because its port is not known earlier. With
  // unknownCa the peer's certificate comes from an authority outside the test bundle, and
  // verification must fail.
  void StartHost(const std::string& script = "{}", bool unknownCa = false) {
    host_ = std::make_unique<GiftWebHost>(root_.File("peer"), script, unknownCa);
    ASSERT_GT(host_->Port(), 0);
    WriteGiftIni(host_->Url());
  }
  // Saves the settings through TGiftIni, then opens the same file to add three more keys. The
  // order matters: the second object has to load the saved keys so that UpdateFile writes them
  // back with its own. The blank in the store number and the hyphen in the session id are there to
  // exercise the encoding. A short readLimit lets a test reach the read timeout quickly.
  static void WriteGiftIni(const std::string& url, const std::string& primary = "IP",
                           const std::string& secondary = "MODEM", int readLimit = 40) {
    TGiftIni gift;
    gift.CommTypePrimary = primary;
    gift.CommTypeSecondary = secondary;
    gift.ClientID = "BANK1";
    gift.WebClientID = "CL1";
    gift.StoreNumber = "ST 9";
    gift.WebSessionID = kSession;
    gift.PrimaryIPURL = url;
    gift.Save();
    TMemIniFile ini(MapPath(gift.FileName()));
    ini.WriteString("IP SETTINGS", "CABUNDLE", TestCaBundle());
    ini.WriteInteger("IP SETTINGS", "READTIMEOUT", readLimit);
    ini.WriteString("IP SETTINGS", "TESTURL", url);
    ASSERT_TRUE(ini.UpdateFile());
  }
  // Opens the file anew at each call, so it shows the counter as last written to disk.
  static std::string Ref() {
    return TMemIniFile(TMonitorSetup::FileName()).ReadString("GIFTCARD", "GIFTBATCHREFNO", "");
  }
  // Returns the gift rows oldest first, so that index i belongs to the i-th stored operation and
  // back() is the latest. The account comes from ACCOUNTX, the masked form.
  static std::vector<Row> Rows() {
    TQVDatabase db;
    db.Exec("SELECT RESULTCODE, AMT, GIFT_BALANCEAMT, GIFT_PREVBALANCEAMT, HOSTTRANSID, ITEMNO, ACCOUNTX "
            "FROM QVTRANSACTION WHERE QVPROCESSOR = 3 ORDER BY QVID");
    std::vector<Row> rows;
    for (int n = 0; n < db.RecordCount(); ++n) {
      db.MoveTo(n);
      auto field = [&db](const char* name) { return db.FieldByName(name).AsString(); };
      rows.push_back({field("RESULTCODE"), field("AMT"), field("GIFT_BALANCEAMT"), field("GIFT_PREVBALANCEAMT"),
                      field("HOSTTRANSID"), field("ITEMNO"), field("ACCOUNTX")});
    }
    return rows;
  }
  static TQVTran Tran() { return TQVTran{}; }

  const NoKeyService noKeyService_;
  TraceCapture trace_;
  std::unique_ptr<GiftWebHost> host_;
};

// Runs the operations in a fixed order over one history, one query and one row each. The order is
// part of the test: RED expects T2 in D_RCON, the transaction id that the host gave in its answer
// to the ATV before it. ISS comes first, on an empty history, and carries no D_RCON.
TEST_F(GiftWebTest, EachOperationSendsItsQueryAndStoresItsRow) {
  StartHost(R"({"answers": {"ISS": [{"lines": ["45|12.34", "T1|2712|0.00|12.34"]}],
                            "QINQ": [{"lines": ["45|12.34", "Q|X|Y"]}],
                            "*": [{"lines": ["45|15.97", "T2|2712|20.00|4.03"]}]}})");
  using L = TFZWebQueryTransactions;
  struct Case {
    const char* opCode;
    std::function<void(L&, TQVTran&)> run;
    std::vector<std::string> parts;  // in the query
    bool recon;
  };
  // Empty arguments are not treated alike: ATV leaves out AMT, EMP, EXT and D_TERM, while JADJ
  // sends AMT with no value. In ISS the clerk is cut to its last ten characters, so
  // CLERK-LONG-NAME becomes -LONG-NAME before encoding. MULT takes its amount in cents, 1050 going
  // out as 10.5, and splits A1;A2 into ACT and TAC; the others take the amount as written.
  const std::vector<Case> cases = {
      {"ISS", [](L& l, TQVTran& t) { l.GiftIssue(kGift, "12.34", "", "CLERK-LONG-NAME", "R 1", "REG-0001", "M", t); },
       {"OPCODE=ISS&ACT=6035710000001234&CID=CL1&AMT=12%2E34&SID=SESSION%2D7&STR=ST%209&EMP=%2DLONG%2DNAME&EXT=R%201"
        "&D_TERM=REG%2D0001&D_DTIME="},
       false},
      {"ATV", [](L& l, TQVTran& t) { l.GiftActivate(kGift, "", "", "", "", "M", t); },
       {"OPCODE=ATV&ACT=6035710000001234&CID=CL1&SID=SESSION%2D7&STR=ST%209&D_DTIME="}, true},
      {"RED", [](L& l, TQVTran& t) { l.GiftRedemption(kGift, "4.03", "", "C", "R2", "", "", "REG1", "M", t); },
       {"&AMT=4%2E03&", "&D_RCON=T2&D_RAMT=0&PAS="}, true},
      {"JADJ", [](L& l, TQVTran& t) { l.GiftAdjustment(kGift, "", "", "C", "R3", "REG1", "M", t); },
       {"&AMT=&SID="}, true},
      {"VOID", [](L& l, TQVTran& t) { l.GiftVoid(kGift, "T2", "", "C", "R4", "REG1", "M", t); },
       {"&ACD=T2&"}, true},
      {"MRET", [](L& l, TQVTran& t) { l.GiftReturn(kGift, "1", "", "C", "R5", "REG1", "M", t); }, {"&AMT=1&"}, true},
      {"QINQ", [](L& l, TQVTran& t) { l.GiftInquiry(kGift, "1", "", "C", "REG1", "M", t); },
       {"&HCT=1&HLI=&SID=", "&STR=ST%209&D_RCON="}, true},
      {"TFER", [](L& l, TQVTran& t) { l.GiftReplace(kGift, "1", kGift2, "", "C", "R6", "REG1", "M", t); },
       {"&HCT=1&TAC=6035710000005678&"}, true},
      {"COMB", [](L& l, TQVTran& t) { l.GiftCombine(kGift, "1", kGift2, "", "C", "R7", "REG1", "M", t); },
       {"&TAC=6035710000005678&"}, true},
      {"MULT", [](L& l, TQVTran& t) { l.GiftQVMultiIssue("A1;A2", "R", "", "2", "1050", "R8", "C", "REG1", "M", t); },
       {"OPCODE=MULT&ACT=A1&TAC=A2&CID=CL1&AMT=10%2E5&NBR=2&"}, true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].opCode);
    // A new link for each operation, so nothing can carry over inside the object; the T2 expected
    // by RED has to come from outside it.
    L link;
    TQVTran tran = Tran();
    cases[i].run(link, tran);
    const std::vector<SeenQuery> seen = host_->Queries();
    // Exactly one more query than before: an operation neither repeats its query nor skips it.
    ASSERT_EQ(seen.size(), i + 1);
    const std::string& q = seen.back().query;
    EXPECT_EQ(seen.back().problems, "") << q;
    for (const std::string& part : cases[i].parts) EXPECT_NE(q.find(part), std::string::npos) << part << " in " << q;
    EXPECT_EQ(q.find("D_RCON") != std::string::npos, cases[i].recon) << q;
    // PAS closes the query; 14 is the length of the expected ending.
    EXPECT_EQ(q.substr(q.size() - 14), "&PAS=HVN_TQARZ");
    EXPECT_TRUE(tran.RESULT_SUCCESS);
    // Each operation uses up one reference number: 11 for the first, 20 for the tenth.
    EXPECT_EQ(Ref(), std::to_string(11 + i));
  }
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), cases.size());
  EXPECT_EQ(rows[0].code, "45");
  EXPECT_EQ(rows[0].amt, "1234");
  EXPECT_EQ(rows[0].balance, "1234");
  EXPECT_EQ(rows[0].hostId, "T1");
  // The item number is the reference number this operation took.
  EXPECT_EQ(rows[0].item, "11");
  EXPECT_EQ(rows[0].account, "XXXXXXXXXXXX1234");
  EXPECT_EQ(rows[6].amt, "0");           // the inquiry keeps its line 2 aside
  EXPECT_EQ(rows[6].prevBalance, "1234");
  EXPECT_EQ(rows[6].hostId, "");
  for (const auto& line : trace_.Lines()) {
    EXPECT_EQ(line.find(kSession), std::string::npos) << line;
    EXPECT_EQ(line.find("HVN_TQARZ"), std::string::npos) << line;
    EXPECT_EQ(line.find(kGift), std::string::npos) << line;
  }
  EXPECT_TRUE(trace_.Contains("Gift Card Issue Result :  45 - Approved"));
  // The traced packet masks the card down to its last four digits and goes from ACD straight to
  // STR, with no session id between them.
  EXPECT_TRUE(trace_.Contains("Packet = OPCODE=VOID&ACT=XXXXXXXXXXXX1234&CID=CL1&ACD=T2&STR="));
}

// Feeds one scripted answer to each call and checks both what the caller gets and what is stored.
// Declined and unreadable answers leave a row too, so the row count grows by one every time.
TEST_F(GiftWebTest, AnswersGiveTheResultAndTheRow) {
  struct Case {
    std::vector<std::string> lines;
    bool redeem;
    bool success;
    std::string balance, code, description, rowCode, rowBalance;
  };
  const std::vector<Case> cases = {
      {{"45|25.00"}, false, true, "25.00", "", "", "45", "2500"},
      {{"45|0.00", "T|X|20.00|5.00|||5.00"}, true, true, "-5.00", "", "", "45", "0"},
      {{"45|0.00", "T|X|0.00|5.00|||5.00"}, true, false, "0.00", "", "Insufficient funds.  $0.00 balance", "45", "0"},
      {{"7|", "T|X|1|2"}, false, false, "", "0007", "Data error", "7", ""},
      {{"202"}, false, false, "", "0202", "Account not found", "202", ""},
      {{""}, false, false, "", "0000", "Unknown response code - ", "", ""},
      {{"-45|1.00"}, false, true, "1.00", "", "", "45", "100"},
      {{"45|1,234.56"}, false, true, "1234.56", "", "", "45", "123456"},
      {{"45"}, false, true, "", "", "", "45", ""},
  };
  // Joins the cases into one answer list under the wildcard, which the host works through in
  // order, one per query. The lines go in unescaped, so a case must not contain quotes or
  // backslashes.
  std::string script = R"({"answers": {"*": [)";
  for (size_t i = 0; i < cases.size(); ++i) {
    script += i ? "," : "";
    script += R"({"lines": [)";
    for (size_t j = 0; j < cases[i].lines.size(); ++j) script += (j ? ",\"" : "\"") + cases[i].lines[j] + "\"";
    script += "]}";
  }
  StartHost(script + "]}}");
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    TFZWebQueryTransactions link;
    TQVTran tran = Tran();
    if (c.redeem) {
      link.GiftRedemption(kGift, "5.00", "", "C", "R", "", "", "REG", "M", tran);
    } else {
      link.GiftIssue(kGift, "5.00", "", "C", "R", "REG", "M", tran);
    }
    EXPECT_EQ(tran.RESULT_SUCCESS, c.success);
    EXPECT_EQ(tran.RESULT_BALANCE, c.balance);
    EXPECT_EQ(tran.RESULT_APPROVALCODE, c.code);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, c.description);
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), i + 1);
    EXPECT_EQ(rows.back().code, c.rowCode);
    EXPECT_EQ(rows.back().balance, c.rowBalance);
  }
}

// Each way of failing gives the caller the same code and text; what differs is the counter and the
// switch of connection type. The reference number stays used when the host was reached and then
// failed (status, stall), but is unchanged when no trusted connection came about (refused,
// untrusted). With IP in both places there is nothing to switch to.
TEST_F(GiftWebTest, FailuresAnswerHttpsErrorAndSwitchToTheModem) {
  struct Case {
    const char* name;
    std::string script;
    bool refused;
    std::string primary, secondary;  // before
    bool swapped;
    bool refKept;
  };
  const std::vector<Case> cases = {
      {"refused", "{}", true, "IP", "MODEM", true, false},
      {"status", R"({"answers": {"*": [{"fail": "status", "status": 500}]}})", false, "IP", "MODEM", true, true},
      {"stall", R"({"answers": {"*": [{"fail": "stall", "stall_seconds": 30}]}})", false, "IP", "MODEM", true, true},
      {"ip-ip", R"({"answers": {"*": [{"fail": "status", "status": 500}]}})", false, "IP", "IP", false, true},
      {"untrusted", "untrusted", false, "IP", "MODEM", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.reset();
    // The word is a marker, not a script: it selects a peer with an unknown authority and an empty
    // script.
    const bool untrusted = c.script == "untrusted";
    GiftWebHost host(root_.File(std::string("peer-") + c.name), untrusted ? "{}" : c.script, untrusted);
    const std::string url = c.refused ? "https://localhost:" + std::to_string(FreePort()) + "/fz" : host.Url();
    // Written again for each case, because the case before may have left MODEM as the primary
    // type. The limit of 1 is far below the 30 seconds of the stall, so that case ends in a read
    // timeout.
    WriteGiftIni(url, c.primary, c.secondary, 1);
    const std::string before = Ref();
    TFZWebQueryTransactions link;
    TQVTran tran = Tran();
    link.GiftIssue(kGift, "5.00", "", "C", "R", "REG", "M", tran);
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_APPROVALCODE, "1000");
    EXPECT_EQ(tran.RESULT_DESCRIPTION, "HTTPS Error");
    // Built after the call, so that it loads the settings the link has just saved.
    const TGiftIni gift;
    EXPECT_EQ(gift.CommTypePrimary, c.swapped ? "MODEM" : c.primary);
    EXPECT_EQ(gift.CommTypeSecondary, c.swapped ? "IP" : c.secondary);
    // With 11 before the call, a used number leaves 12 and an unused one leaves 11.
    EXPECT_EQ(Ref(), c.refKept ? std::to_string(std::stoi(before) + 1) : before);
    EXPECT_EQ(Rows().back().code, "1000");
    EXPECT_TRUE(trace_.Contains("HTTPSDownloadToList error - -1000|Error connecting to processor ("));
  }
  for (const auto& line : trace_.Lines()) EXPECT_EQ(line.find("PAS="), std::string::npos) << line;
}

// These calls end before anything is sent, so there must be no query, no row and no used reference
// number. Types L and C are refused with a message, whereas R is the type that the operations test
// sends successfully.
TEST_F(GiftWebTest, RefusedMultiIssuesAndAVoidWithoutARowSendNothing) {
  StartHost();
  TFZWebQueryTransactions link;
  for (const char* type : {"L", "C"}) {
    TQVTran tran = Tran();
    link.GiftQVMultiIssue("A1;A2", type, "", "2", "1050", "R", "C", "REG", "M", tran);
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    EXPECT_NE(tran.RESULT_DESCRIPTION.find("Please use Multi-Issue by Range."), std::string::npos);
  }
  TQVTran other = Tran();
  // A preset text shows that the unknown type X returns without writing a description at all.
  other.RESULT_DESCRIPTION = "untouched";
  link.GiftQVMultiIssue("A1;A2", "X", "", "2", "1050", "R", "C", "REG", "M", other);
  EXPECT_EQ(other.RESULT_DESCRIPTION, "untouched");
  TQVTran voided = Tran();
  // The history is empty, so the lookup finds no sale to take an item number from.
  link.GiftVoidWithLookup(kGift, "5.00", "R0", "R1", "C", "REG", "M", voided);
  EXPECT_FALSE(voided.RESULT_SUCCESS);
  EXPECT_EQ(voided.RESULT_DESCRIPTION,
            "Gift Void Sale - Unable to locate ItemNo for item.  Void item using Quorlen Client.");
  EXPECT_TRUE(host_->Queries().empty());
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Ref(), "10");
}

// The answer 202 would decline a gift operation, but here it proves that the host can be reached,
// which is all the connection test asks.
TEST_F(GiftWebTest, TestConnectionCountsAnyAnswer) {
  StartHost(R"({"answers": {"*": [{"lines": ["202"]}]}})");
  EXPECT_TRUE(THTTPSDownload().TestConnection());
  ASSERT_EQ(host_->Queries().size(), 1u);
  EXPECT_EQ(host_->Queries()[0].query.substr(0, 32), "OPCODE=QINQ&ACT=7000000000000000");
  // Points the settings at a port without a listener; the new object then has nothing to connect
  // to.
  WriteGiftIni("https://localhost:" + std::to_string(FreePort()) + "/fz");
  EXPECT_FALSE(THTTPSDownload().TestConnection());
}

// Letters and digits pass through the encoding, while other bytes become a percent sign and two
// capital hex digits. CRLF, LF and a lone CR each end one line, and a final line break adds no
// empty line. Amounts for the database are in cents, 12.5 giving 1250 and empty text giving 0; the
// minus sign is dropped for a redemption but kept for an issuance. The way back from cents drops
// trailing zeros: 2500 gives 25 and 1050 gives 10.5.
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
