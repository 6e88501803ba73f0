// KdrCom's Retail object as the processing server meets it: the program
// started on demand through the local-server layer in the test's system root,
// its host link to the first processor's host (tests/peers/tarnwell_host.py)
// behind the simulated modem, and the purchase stored in the transaction
// database that the store's own schema routines made.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KDRCom/com/kdrcom_module.h"
#include "KDRCom/messages/credit_requests.h"
#include "common/com/com_igeneral.h"
#include "common/com/com_iretail.h"
#include "common/crypto/key_material.h"
#include "common/store/host_total_mark.h"
#include "common/store/unknown_outcome_row.h"
#include "common/store/qv_database.h"
#include "common/store/reversal_notes.h"
#include "linkservers/link/link_windows.h"
#include "linkservers/support/videre_binding.h"
#include "platform/clock.h"
#include "platform/error_info.h"
#include "platform/system_root.h"
#include "tests/linkservers/link/ip_link_fixture.h"
#include "tests/support/audit_capture.h"
#include "tests/support/link_test_windows.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/running_key_service.h"
#include "tests/support/server_program_fixture.h"
#include "tests/support/simulated_modem.h"

namespace quorlen {
namespace {

constexpr char kFS = 0x1C;
// A frame window of 0.3 s: the modem waits ten of them for an answer.
constexpr const char* kShortReceiveWindows = "carrier=10000,enq=5000,frame=300,deadline=5000,overhead=15000,drop=5000";
const std::string kTrack2 = "4111111111111111=25121011000012345678";

class RetailProgramTest : public testing::ServerProgramTest {
 protected:
  RetailProgramTest()
      : ServerProgramTest(QUORLEN_KDRCOM_PATH, kKdrComServerName,
                          {"KdrCom.Retail", "KdrCom.Retail.1", "KdrCom.General", "KdrCom.General.1"}) {}

  void SetUp() override {
    ServerProgramTest::SetUp();
    ForceDirectories(root_.File("TWL"));
    ForceDirectories(root_.File("Quorlen/History"));
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv(kLinkWindowsVariable, testing::kTestWindows, 1);
    root_.Write("TWL/DezOri.INI",
                "[PHONE NUMBERS]\r\nCCAUTHPRIMARY=5550100\r\nCCAUTHSECONDARY=\r\n[COMM TYPE]\r\n"
                "COMMTYPEPRIMARY=MODEM\r\n[MODEM SETTINGS]\r\nLINE=USR Modem\r\nHOLDLINETIME=20\r\n"
                "DIALATTEMPTS=1\r\n");
    TQVDatabase(TQVDatabase::GetDatabasePath()).VerifyAndUpgrade();
    service_ = std::make_unique<testing::RunningKeyService>();
    ASSERT_EQ(Run({"/RegServer"}).exitCode, 0);
  }
  void TearDown() override {
    retail_.reset();
    general_.reset();
    ServerProgramTest::TearDown();
    modem_.reset();
    service_.reset();
    ::unsetenv(kLinkWindowsVariable);
  }

  // The host answering `code` with `answer`, and any other request with
  // `other`; with `later` given, the requests in their order get `answer`,
  // `other` and then `later`.
  void StartHost(const std::string& code, const std::string& answer, const std::string& other = "",
                 const std::string& later = "") {
    const auto json = [](const std::string& text) {
      std::string out;
      for (const char c : text) out += c == kFS ? std::string("\\u001c") : std::string(1, c);
      return out;
    };
    modem_ = std::make_unique<testing::SimulatedModem>(
        root_.File("peer"), R"({"guard": 0.05, "numbers": {"5550100": [{"outcome": "connect", "host": )"
                            R"("tarnwell_host", "options": {"answers": {")" +
                                code + "\": \"" + json(answer) + "\"}, \"default\": \"" + json(other) + "\"" +
                                (later.empty() ? "" : ", \"queue\": [\"" + json(answer) + "\", \"" + json(other) +
                                                          "\", \"" + json(later) + "\"]") +
                                "}}]}}");
    ASSERT_TRUE(modem_->Running());
    modem_->AddLine("USR Modem");
  }
  static std::string ErrorText() {
    std::string text;
    return TakeThreadErrorInfo(text) ? text : "<none>";
  }

  std::unique_ptr<testing::RunningKeyService> service_;
  std::unique_ptr<testing::SimulatedModem> modem_;
  std::shared_ptr<kdrcom::IGeneral> general_;
  std::shared_ptr<IRetail> retail_;
};

TEST_F(RetailProgramTest, APurchaseGoesFromTheClientThroughTheHostIntoTheDatabase) {
  CCPurTranReq request(false, "", false, true, false, false, false, "", "", "R77", kTrack2, 1000, 0, "", "", "", "",
                       "", "", "C1", "M1", "B1", "");
  std::array<char, CRequest::kMessageSize> buffer{};
  std::int32_t length = 0;
  ASSERT_EQ(request.GetMessage(buffer, length), 0);
  const std::string message(buffer.data(), static_cast<std::size_t>(length));
  const std::string fs(1, kFS);
  StartHost(message.substr(message.find("CM1") + 3, 6),
            "L1" + fs + "AP" + fs + "0012" + fs + "0003" + fs + "1000" + fs + "061208134501000" + fs + "Y" + fs +
                "123456" + fs + "1000" + fs + fs + "aAb1234567890" + fs + fs + "M");

  ASSERT_EQ(CreateRetailObject("KdrCom.Retail.1", retail_), S_OK);
  std::string appCode = "kept";
  // The link is not started yet.
  EXPECT_EQ(retail_->CCPurchaseReq(0, kComTrue, 0, 0, 0, 0, 1000, 0, "", "", "R77", "", kTrack2, "", "", "", "", "",
                                   "", "C1", "M1", "B1", "", "u1", "u2", "u3", appCode),
            MakeHResult(0x80040030));
  EXPECT_EQ(ErrorText(), "Server Not Running");
  ASSERT_EQ(kdrcom::CreateGeneralObject(kdrcom::kGeneralClass, general_), S_OK);
  ASSERT_EQ(general_->StartServer(), S_OK);
  ASSERT_EQ(retail_->CCPurchaseReq(0, kComTrue, 0, 0, 0, 0, 1000, 0, "", "", "R77", "", kTrack2, "", "", "", "", "",
                                   "", "C1", "M1", "B1", "", "u1", "u2", "u3", appCode),
            S_OK)
      << ErrorText();
  EXPECT_EQ(appCode, "123456");
  const std::vector<std::string> received = modem_->Details("message");
  std::string hex;
  for (const char c : message) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
    hex += two;
  }
  EXPECT_EQ(received, std::vector<std::string>{hex});

  TQVDatabase db(TQVDatabase::GetDatabasePath());
  db.ExecWaiting("select TRANTYPE, ACCOUNT, ACCOUNTX, DATE_TIME, CLERK_RAW, RECEIPTNO_RAW, REGISTER_RAW, QVPROCESSOR "
          "from qvtransaction");
  ASSERT_EQ(db.RecordCount(), 1);
  ASSERT_TRUE(db.First());
  EXPECT_EQ(db.FieldByName("TRANTYPE").AsString(), "1");
  const std::string account = db.FieldByName("ACCOUNT").AsString();
  EXPECT_NE(account, "4111111111111111");
  EXPECT_EQ(CVIDere().DecryptString(account, LocalServerPassPhrase()), "4111111111111111");
  EXPECT_NE(db.FieldByName("ACCOUNTX").AsString().find("1111"), std::string::npos);
  EXPECT_EQ(db.FieldByName("ACCOUNTX").AsString().find("41111111"), std::string::npos);
  EXPECT_EQ(db.FieldByName("DATE_TIME").AsString(), "2006-12-08 13:45:01");
  EXPECT_EQ(db.FieldByName("CLERK_RAW").AsString(), "u1");
  EXPECT_EQ(db.FieldByName("RECEIPTNO_RAW").AsString(), "u2");
  EXPECT_EQ(db.FieldByName("REGISTER_RAW").AsString(), "u3");
  EXPECT_EQ(db.FieldByName("QVPROCESSOR").AsString(), "1");

  // The debit reversal is no transaction of this host link, and says so.
  std::string actionCode = "kept";
  EXPECT_EQ(retail_->DBReversal(1, "4111111111111111", "R1", 1000, 0, "", "", "", "", "C1", "M1", "B1", "", "", "",
                                "", actionCode),
            MakeHResult(0x80040206));
  EXPECT_EQ(ErrorText(), "This Transaction is currently not Supported");
  EXPECT_EQ(actionCode, "kept");
  EXPECT_EQ(modem_->Details("message").size(), 1u);
}

// The force, with the longest argument list, and the partial reversal, with
// its action code, as the server calls them.
TEST_F(RetailProgramTest, AForceAndPartialReversalsGoThroughTheLayer) {
  const std::string fs(1, kFS);
  CCForceTranReq force(false, "", false, true, false, false, false, "654321", "R77", "Y", "A", "123456789012345",
                       "AB12", "5", "00", kTrack2, 1000, 1200, 0, "", "", "", "M", "", "C1", "M1", "B1", "", true, "",
                       "", "", "");
  std::array<char, CRequest::kMessageSize> buffer{};
  std::int32_t length = 0;
  ASSERT_EQ(force.GetMessage(buffer, length), 0);
  const std::string message(buffer.data(), static_cast<std::size_t>(length));
  StartHost(message.substr(message.find("CM1") + 3, 6),
            "L1" + fs + "AP" + fs + "0012" + fs + "0003" + fs + "1000" + fs + "061208134501000" + fs + "Y" + fs +
                "123456" + fs + "1000" + fs + fs + "aAb1234567890" + fs + fs + "M",
            "L1" + fs + "AP" + fs + "061208134502000" + fs + "500" + fs + "0" + fs + "aAb1234567890",
            // The second reversal's answer a second later: the first's again would be a repeat.
            "L1" + fs + "AP" + fs + "061208134503000" + fs + "500" + fs + "0" + fs + "aAb1234567890");
  ASSERT_EQ(CreateRetailObject("KdrCom.Retail.1", retail_), S_OK);
  ASSERT_EQ(kdrcom::CreateGeneralObject(kdrcom::kGeneralClass, general_), S_OK);
  ASSERT_EQ(general_->StartServer(), S_OK);

  std::string appCode = "kept";
  ASSERT_EQ(retail_->CCForceReq(0, kComTrue, 0, 0, 0, kComTrue, 0, 1000, 1200, "654321", 0, "Y", "A",
                                "123456789012345", "AB12", "5", "00", "R77", "", kTrack2, "", "", "M", "", "", "C1",
                                "M1", "B1", "", "", "", "", "", "u1", "u2", "u3", appCode),
            S_OK)
      << ErrorText();
  EXPECT_EQ(appCode, "123456");
  std::string actionCode = "kept";
  for (const ComLong type : {2, 0}) {
    ASSERT_EQ(retail_->CCParReversalReq(type, "4111111111111111", "1229", 500, 1000, "654321", "A", "123456789012345",
                                        "", kComTrue, 0, 0, 0, "", "", "C1", "M1", "B1", "", "u1", "u2", "u3",
                                        actionCode),
              S_OK)
        << ErrorText();
    EXPECT_EQ(actionCode, "000");
  }
  EXPECT_EQ(modem_->Details("message").size(), 3u);

  // The force's row and the reversal of kind 0; the reversal of kind 2 has none.
  TQVDatabase db(TQVDatabase::GetDatabasePath());
  db.ExecWaiting("select TRANTYPE from qvtransaction order by qvid");
  std::vector<std::string> types;
  for (bool row = db.First(); row; row = db.Next()) types.push_back(db.Column(1).AsString());
  EXPECT_EQ(types, (std::vector<std::string>{"3", "8"}));
}

TEST_F(RetailProgramTest, AnECheckAndATotalsReviewGoOverTheIpLink) {
  // The host's IP side under the test CA: the totals review by its code, the e-check by default.
  testing::TarnwellIpHost host(root_.File("ip-host"),
                               R"({"answers": {"A30001": "L1\u001c000061208134501REVIEWED\u001c00012\u001c3)"
                               R"(\u001c4500C\u001c2\u001c5000\u001c1\u001c500C\u001c0\u001c0\u001c0\u001c25C"},)"
                               R"( "default": "HDR0123456789ABCAUTH NUM 778899"})");
  ASSERT_NE(host.Port(), 0);
  root_.Write("TWL/DezOri.INI", "[COMM TYPE]\r\nCOMMTYPEPRIMARY=ip\r\n[IP DETAILS]\r\nIPTYPE=IPVPN\r\n"
                                "IPADDRESS=127.0.0.1\r\nIPPort=" + std::to_string(host.Port()) +
                                    "\r\n[IP LINK]\r\nCABUNDLE=" + testing::TestCaBundle() + "\r\n");
  ASSERT_EQ(CreateRetailObject("KdrCom.Retail.1", retail_), S_OK);
  ASSERT_EQ(kdrcom::CreateGeneralObject(kdrcom::kGeneralClass, general_), S_OK);
  ASSERT_EQ(general_->StartServer(), S_OK);

  std::string appCode = "kept";
  ASSERT_EQ(retail_->ECheckVerification("P", 0, "T123456789A987654C1001", "1001", "25.00", "20.00", "D", "D98765432",
                                        "CA", "MID01", "u1", "u2", "u3", appCode),
            S_OK)
      << ErrorText();
  EXPECT_EQ(appCode, "778899");
  // The processing server's hold-line timer sends this one.
  std::string reason = "kept";
  ComBool success = 7;
  ASSERT_EQ(retail_->TotalsReviewReq("", "", "C1", "M1", "B1", "", "", "", "", reason, success), S_OK) << ErrorText();
  EXPECT_EQ(reason, "000");
  EXPECT_EQ(success, 1);
  EXPECT_EQ(host.Details("message").size(), 2u);

  TQVDatabase db(TQVDatabase::GetDatabasePath());
  db.ExecWaiting("select TRANTYPE, DESCRIPTION from qvtransaction order by qvid");
  std::vector<std::string> rows;
  for (bool row = db.First(); row; row = db.Next()) {
    const std::string type = db.FieldByName("TRANTYPE").AsString();
    rows.push_back(type + " " + db.FieldByName("DESCRIPTION").AsString());
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"204 AUTH NUM 778899", "300 REVIEWED"}));
}

// The host that answers as the first processor's does, keeping its own item
// numbers and running batch total (tests/peers/tarnwell_host.py), behind the
// modem or over IP; `options` are the host's own. Its record of every request
// and answer is compared with the rows line for line.
class BatchTotalProgramTest : public RetailProgramTest, public ::testing::WithParamInterface<bool> {
 protected:
  // `shortReceive`: the link waits 3 s for an answer (the IP line's receive
  // time-out, ten frame windows of the modem) instead of its usual time.
  void StartApprovingHost(const std::string& options, bool shortReceive = false) {
    const std::string script = R"({"approve": true)" + options + "}";
    if (shortReceive) ::setenv(kLinkWindowsVariable, kShortReceiveWindows, 1);
    if (GetParam()) {
      ipHost_.emplace(root_.File("ip-host"), script);
      ASSERT_NE(ipHost_->Port(), 0);
      root_.Write("TWL/DezOri.INI", "[COMM TYPE]\r\nCOMMTYPEPRIMARY=ip\r\n[IP DETAILS]\r\nIPTYPE=IPVPN\r\n"
                                    "IPADDRESS=127.0.0.1\r\nIPPort=" + std::to_string(ipHost_->Port()) +
                                        "\r\n[IP LINK]\r\nCABUNDLE=" + testing::TestCaBundle() + "\r\n" +
                                        (shortReceive ? "RECEIVETIMEOUT=3000\r\n" : ""));
    } else {
      modem_ = std::make_unique<testing::SimulatedModem>(
          root_.File("peer"), R"({"guard": 0.05, "numbers": {"5550100": [{"outcome": "connect", "host": )"
                              R"("tarnwell_host", "options": )" + script + "}]}}");
      ASSERT_TRUE(modem_->Running());
      modem_->AddLine("USR Modem");
    }
    ASSERT_EQ(CreateRetailObject("KdrCom.Retail.1", retail_), S_OK);
    ASSERT_EQ(kdrcom::CreateGeneralObject(kdrcom::kGeneralClass, general_), S_OK);
    ASSERT_EQ(general_->StartServer(), S_OK);
  }
  std::vector<std::string> HostRecord(const std::string& kind) const {
    return ipHost_ ? ipHost_->Details(kind) : modem_->Details(kind);
  }

  HRESULT Sale(ComLong cents, const std::string& track = kTrack2) {
    std::string appCode;
    return retail_->CCPurchaseReq(0, kComTrue, 0, 0, 0, 0, cents, 0, "", "", "R1", "", track, "", "", "", "", "",
                                  "", "C1", "M1", "B1", "", "u1", "u2", "u3", appCode);
  }
  // Calls dialled, or connections made.
  std::size_t Lines() const { return HostRecord(ipHost_ ? "connect" : "dial").size(); }
  // Waits until the host has recorded `n` events of `kind` (bounded from above only).
  bool HostRecordedWhenAt(const std::string& kind, std::size_t n) const {
    const auto end = MonotonicNow() + std::chrono::seconds(10);
    while (HostRecord(kind).size() < n) {
      if (MonotonicNow() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  HRESULT Return(ComLong cents) {
    std::string appCode;
    return retail_->CCReturnReq(kComTrue, 0, 0, 0, cents, 0, "", "4111111111111111", "2512", "", "", 0, 0, 0, "", "",
                                "C1", "M1", "B1", "", "u1", "u2", "u3", appCode);
  }
  HRESULT Void(ComLong cents, ComLong item) {
    std::string appCode;
    return retail_->CCVoidReq("4111111111111111", "2512", cents, item, "", "", "C1", "M1", "B1", "", "", "u1", "u2",
                              "u3", appCode);
  }

  // Item, amount and batch total of each answer the host sent, as the rows
  // keep them (a credit's trailing "C" a leading "-"), and of each row.
  std::vector<std::string> HostAnswers() const {
    std::vector<std::string> lines;
    for (const std::string& hex : HostRecord("reply")) {
      std::string text;
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      }
      std::vector<std::string> fields(1);
      for (const char c : text) {
        if (c == kFS) {
          fields.emplace_back();
        } else {
          fields.back().push_back(c);
        }
      }
      const auto cents = [](std::string amount) {
        return !amount.empty() && amount.back() == 'C' ? "-" + amount.substr(0, amount.size() - 1) : amount;
      };
      if (fields.size() > 8) lines.push_back(fields[3] + " " + cents(fields[8]) + " " + cents(fields[4]));
    }
    return lines;
  }
  static std::vector<std::string> Rows(const std::string& columns = "ITEMNO || ' ' || AMT || ' ' || BATCHAMT") {
    TQVDatabase db(TQVDatabase::GetDatabasePath());
    db.ExecWaiting("select " + columns + " from qvtransaction order by qvid");
    std::vector<std::string> rows;
    for (bool row = db.First(); row; row = db.Next()) rows.push_back(db.Column(1).AsString());
    return rows;
  }

  std::optional<testing::TarnwellIpHost> ipHost_;
};

// An ordinary return after a sale, of every size, and the void of the return:
// the host's record and the rows agree line for line, each request went once,
// and no row is marked as lacking from the host's total.
TEST_P(BatchTotalProgramTest, AReturnAfterASaleIsSentOnceAndAgreesWithTheHost) {
  struct Case {
    const char* name;
    ComLong sale, returned;
    bool voidReturn;
  };
  const Case cases[] = {
      {"a return of half the sale", 800, 400, false},
      {"a return of the whole sale", 600, 600, false},
      {"a return larger than the sale", 200, 1000, false},
      {"a return and its void", 800, 400, true},
  };
  const testing::AuditCapture audit;
  StartApprovingHost("");
  std::size_t requests = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Sale(c.sale), S_OK) << ErrorText();
    ASSERT_EQ(Return(c.returned), S_OK) << ErrorText();
    requests += 2;
    if (c.voidReturn) {
      // The return is the batch's latest item.
      const std::vector<std::string> items = Rows("ITEMNO");
      ASSERT_EQ(Void(c.returned, std::stol(items.back())), S_OK) << ErrorText();
      ++requests;
    }
    EXPECT_EQ(HostRecord("message").size(), requests) << "a request went twice";
    EXPECT_EQ(HostAnswers(), Rows());
  }
  EXPECT_EQ(Rows("RESULTCODE").size(), requests);
  for (const std::string& description : Rows("DESCRIPTION")) EXPECT_FALSE(HostTotalLacks(description)) << description;
  for (const TEventLogEntry& entry : audit.Entries()) {
    for (const std::string& text : entry.strings) EXPECT_EQ(text.find("batch total"), std::string::npos) << text;
  }
}

// A host whose running total starts again under the same batch number after
// a sale: the next answer's total lacks exactly that sale. Nothing is sent
// again (no second charge); the sale's row keeps its approval and is marked,
// and an audit warning names both rows.
TEST_P(BatchTotalProgramTest, AHostTotalStartedAgainChargesNothingTwiceAndMarksTheRow) {
  const testing::AuditCapture audit;
  StartApprovingHost(R"(, "restart_after": 1)");
  ASSERT_EQ(Sale(800), S_OK) << ErrorText();
  ASSERT_EQ(Sale(600), S_OK) << ErrorText();
  ASSERT_EQ(Sale(200), S_OK) << ErrorText();
  EXPECT_EQ(HostRecord("message").size(), 3u) << "the sale went twice";
  EXPECT_EQ(HostAnswers(), Rows());
  EXPECT_EQ(HostAnswers(), (std::vector<std::string>{"0001 800 800", "0002 600 600", "0003 200 800"}));
  EXPECT_EQ(Rows("RESULTCODE"), (std::vector<std::string>{"000", "000", "000"}));
  const std::vector<std::string> descriptions = Rows("DESCRIPTION");
  EXPECT_EQ(descriptions, (std::vector<std::string>{std::string("AP; ") + kHostTotalLacksNote, "AP", "AP"}));
  const std::vector<std::string> ids = Rows("QVID");
  int warnings = 0;
  for (const TEventLogEntry& entry : audit.Entries()) {
    for (const std::string& text : entry.strings) {
      if (text.find("lacks the transaction before it") == std::string::npos) continue;
      ++warnings;
      EXPECT_EQ(entry.type, TEventType::Warning);
      EXPECT_NE(text.find("row " + ids.at(0) + " ("), std::string::npos) << text;
      EXPECT_NE(text.find("800 - CC Purchase - batch 0001 item 0001"), std::string::npos) << text;
      EXPECT_NE(text.find("600 - CC Purchase - batch 0001 item 0002"), std::string::npos) << text;
      EXPECT_EQ(text.find("4111111111111111"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(warnings, 1);
}

// Two 10.00 sales answered in one second by a host whose total starts again
// after the first: the second answer carries the first's date and time,
// batch and amount, and is the second sale's own answer all the same. Each
// sale is at the host once and has its row; the first is marked, as the
// host's total lacks it.
TEST_P(BatchTotalProgramTest, TwoSalesOfOneAmountInOneSecondAfterARestartAreEachChargedOnce) {
  StartApprovingHost(R"(, "restart_after": 1, "same_second": true)");
  ASSERT_EQ(Sale(1000), S_OK) << ErrorText();
  ASSERT_EQ(Sale(1000), S_OK) << ErrorText();
  EXPECT_EQ(HostRecord("message").size(), 2u) << "a sale went twice";
  EXPECT_EQ(HostAnswers(), Rows());
  EXPECT_EQ(HostAnswers(), (std::vector<std::string>{"0001 1000 1000", "0002 1000 1000"}));
  EXPECT_EQ(Rows("RESULTCODE"), (std::vector<std::string>{"000", "000"}));
  EXPECT_EQ(Rows("DESCRIPTION"), (std::vector<std::string>{std::string("AP; ") + kHostTotalLacksNote, "AP"}));
}

// Every kind the link sends, each after a sale of the same amount, answered
// within one second by a host that keeps its own batch: each request is at
// the host once, each has its row, approved, and none is marked as lacking
// from the host's total.
TEST_P(BatchTotalProgramTest, EveryKindAfterASaleOfTheSameAmountInOneSecondIsSentOnceAndUnmarked) {
  constexpr ComLong kAmount = 1000;
  const std::string kCard = "4111111111111111";
  const std::string kPin = "1234567890ABCDEF";
  const std::string kKsn = "FFFF987654321000";
  // A call of the kind, given the sale's item number.
  using Call = std::function<HRESULT(IRetail&, ComLong item, std::string& answer)>;
  const auto purchase = [&](ComBool override) -> Call {
    return [=](IRetail& r, ComLong, std::string& a) {
      return r.CCPurchaseReq(0, kComTrue, 0, 0, override, 0, kAmount, 0, "", "", "R1", "", kTrack2, "", "", "", "",
                             "", "", "C1", "M1", "B1", "", "u1", "u2", "u3", a);
    };
  };
  const auto refund = [&](ComBool override) -> Call {
    return [=](IRetail& r, ComLong, std::string& a) {
      return r.CCReturnReq(kComTrue, 0, override, 0, kAmount, 0, "", kCard, "2512", "", "", 0, 0, 0, "", "", "C1",
                           "M1", "B1", "", "u1", "u2", "u3", a);
    };
  };
  const auto capture = [&](bool completion, ComBool override) -> Call {
    return [=](IRetail& r, ComLong, std::string& a) {
      auto method = completion ? &IRetail::CCPreAuthCompletion : &IRetail::CCForceReq;
      return (r.*method)(0, kComTrue, 0, 0, override, kComTrue, 0, kAmount, kAmount, "654321", 0, "Y", "A",
                         "123456789012345", "AB12", "5", "00", "R77", "", kTrack2, "", "", "M", "", "", "C1", "M1",
                         "B1", "", "", "", "", "", "u1", "u2", "u3", a);
    };
  };
  const auto debit = [&](bool isReturn, ComBool override) -> Call {
    return [=](IRetail& r, ComLong item, std::string& a) {
      if (isReturn) {
        return r.DBReturn(override, kTrack2, kPin, kKsn, kAmount, "0001", item, "123456", "0000654321", "", "", "",
                          "", "", "", "C1", "M1", "B1", "", "u1", "u2", "u3", a);
      }
      return r.DBPurchase(override, kTrack2, kPin, kKsn, kAmount, 0, "", "", "", "", "C1", "M1", "B1", "", "u1", "u2",
                          "u3", a);
    };
  };
  const struct {
    const char* name;
    Call call;
  } cases[] = {
      {"a sale", purchase(0)},
      {"a sale as override", purchase(kComTrue)},
      {"a return", refund(0)},
      {"a return as override", refund(kComTrue)},
      {"a force", capture(false, 0)},
      {"a force as override", capture(false, kComTrue)},
      {"a completion", capture(true, 0)},
      {"a completion as override", capture(true, kComTrue)},
      {"a pre-authorisation",
       [&](IRetail& r, ComLong, std::string& a) {
         return r.CCPreAuthReq(0, kComTrue, 0, 0, 0, kAmount, "", "", kTrack2, "", "", "", "", "", "", "C1", "M1", "B1",
                               "", "u1", "u2", "u3", a);
       }},
      {"the sale's void",
       [&](IRetail& r, ComLong item, std::string& a) {
         return r.CCVoidReq(kCard, "2512", kAmount, item, "", "", "C1", "M1", "B1", "", "", "u1", "u2", "u3", a);
       }},
      // The sale's adjustment to its own amount within the second is answered
      // byte for byte as the sale was, and is the adjustment's answer.
      {"an adjustment",
       [&](IRetail& r, ComLong item, std::string& a) {
         return r.CCAdjustmentReq(0, kCard, "2512", kAmount, item, 0, "", "", "C1", "M1", "B1", "", "u1", "u2", "u3",
                                  a);
       }},
      {"a partial reversal",
       [&](IRetail& r, ComLong, std::string& a) {
         return r.CCParReversalReq(0, kCard, "1229", kAmount / 2, kAmount, "654321", "A", "123456789012345", "",
                                   kComTrue, 0, 0, 0, "", "", "C1", "M1", "B1", "", "u1", "u2", "u3", a);
       }},
      {"a debit sale", debit(false, 0)},
      {"a debit sale as override", debit(false, kComTrue)},
      {"a debit return", debit(true, 0)},
      {"a debit return as override", debit(true, kComTrue)},
  };
  const testing::AuditCapture audit;
  // Each approval with a code of its own, as an issuer gives them: an answer
  // without an item that carries the previous approval's code and amount is
  // that approval again, not the pre-authorisation's.
  StartApprovingHost(R"(, "same_second": true, "fresh_approvals": true)");
  std::size_t requests = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Sale(kAmount), S_OK) << ErrorText();
    const ComLong item = std::stol(Rows("ITEMNO").back());
    std::string answer;
    ASSERT_EQ(c.call(*retail_, item, answer), S_OK) << ErrorText();
    requests += 2;
    EXPECT_EQ(HostRecord("message").size(), requests) << "a request went twice";
    EXPECT_EQ(Rows("RESULTCODE"), std::vector<std::string>(requests, "000"));
  }
  for (const std::string& description : Rows("DESCRIPTION")) EXPECT_FALSE(HostTotalLacks(description)) << description;
  for (const TEventLogEntry& entry : audit.Entries()) {
    for (const std::string& text : entry.strings) EXPECT_EQ(text.find("batch total"), std::string::npos) << text;
  }
}

// Requests the host answers alike, each within one second: two declined
// sales of 10.01 on two cards and three reversals of 40.00 byte for byte, two
// pre-authorisations of 30.00 but for the approval code each is given (one
// alike would be the first's answer again). Each is at the host once and
// takes its own answer (declined, approved with its code, reversed) well
// within the receive time-out; none is left of unknown outcome.
TEST_P(BatchTotalProgramTest, RequestsAnsweredAlikeEachTakeTheirOwnAnswer) {
  const std::string otherCard = "5500000000000004=25121011000012345678";
  StartApprovingHost(R"(, "same_second": true, "fresh_approvals": true)");
  // Far less than the modem's ten frame windows (15 s) or the IP line's 30 s.
  constexpr auto kUsualTime = std::chrono::seconds(10);
  const auto timed = [&](const std::function<HRESULT()>& call) {
    const auto start = MonotonicNow();
    const HRESULT result = call();
    EXPECT_LT(MonotonicNow() - start, kUsualTime);
    return result;
  };
  for (const std::string& track : {kTrack2, otherCard}) {
    EXPECT_EQ(timed([&] { return Sale(1001, track); }), S_OK) << ErrorText();
  }
  std::vector<std::string> appCodes;
  for (int i = 0; i < 2; ++i) {
    std::string appCode;
    EXPECT_EQ(timed([&] {
                return retail_->CCPreAuthReq(0, kComTrue, 0, 0, 0, 3000, "", "", kTrack2, "", "", "", "", "", "", "C1",
                                             "M1", "B1", "", "u1", "u2", "u3", appCode);
              }),
              S_OK)
        << ErrorText();
    EXPECT_FALSE(appCode.empty());
    appCodes.push_back(appCode);
  }
  ASSERT_EQ(appCodes.size(), 2u);
  EXPECT_NE(appCodes[0], appCodes[1]);
  for (int i = 0; i < 3; ++i) {
    std::string action;
    EXPECT_EQ(timed([&] {
                // As the server takes back a sale whose outcome is unknown.
                return retail_->CCParReversalReq(1, "4111111111111111", "2512", 4000, 0, "", "", "", "", kComTrue, 0,
                                                 0, 0, "", "", "C1", "M1", "B1", "", "u1", "u2", "u3", action);
              }),
              S_OK)
        << ErrorText();
    EXPECT_EQ(action, "000");
  }
  // The host gave the alike answers alike (the pre-authorisations but for their codes).
  const std::vector<std::string> replies = HostRecord("reply");
  ASSERT_EQ(replies.size(), 7u);
  EXPECT_EQ(replies[0], replies[1]);
  EXPECT_NE(replies[2], replies[3]);
  EXPECT_EQ(replies[4], replies[5]);
  EXPECT_EQ(replies[5], replies[6]);
  EXPECT_EQ(HostRecord("message").size(), 7u) << "a request went twice";
  EXPECT_EQ(Rows("RESULTCODE || ' ' || ifnull(APPROVALCODE, '') || ' ' || AMT"),
            (std::vector<std::string>{"051  1001", "051  1001", "000 " + appCodes[0] + " 3000",
                                      "000 " + appCodes[1] + " 3000"}));
  // One line, and one of its own for each request the answer before it would
  // pass for (a copy of it could not be told from its own): the second
  // decline, the second pre-authorisation (same kind and amount, no item),
  // the second and the third reversal.
  EXPECT_EQ(Lines(), 5u);
}

// The moment the link read a reversal's answer, asked of the General object
// right after the reversal's call, as the server asks it: over IP, a moment
// within the call, told once; over the modem, which tells none, nothing.
// Never another call's: a sale leaves none, and a reversal that got no answer
// (refused before it went) forgets the one before.
TEST_P(BatchTotalProgramTest, TheMomentAReversalsAnswerCameIsToldOnceAndOnlyOfThatReversal) {
  StartApprovingHost("");
  const auto told = [&] {
    std::string moment = "kept";
    EXPECT_EQ(general_->GetReversalAnswerMoment(moment), S_OK);
    return moment;
  };
  const auto reversal = [&](ComLong type, const std::string& account) {
    std::string action;
    return retail_->CCParReversalReq(type, account, "2512", 4000, 0, "", "", "", "", kComTrue, 0, 0, 0, "", "", "C1",
                                     "M1", "B1", "", "u1", "u2", "u3", action);
  };
  EXPECT_EQ(told(), "");
  const TMoment sent = MomentNow();
  ASSERT_EQ(reversal(1, "4111111111111111"), S_OK) << ErrorText();
  const TMoment returned = MomentNow();
  const std::string first = told();
  if (GetParam()) {
    const std::optional<TMoment> moment = ReadMomentText(first);
    ASSERT_TRUE(moment.has_value()) << first;
    EXPECT_GE(*moment, sent);
    EXPECT_LE(*moment, returned);
  } else {
    EXPECT_EQ(first, "");
  }
  EXPECT_EQ(told(), "") << "told twice";
  ASSERT_EQ(Sale(1000), S_OK) << ErrorText();
  EXPECT_EQ(told(), "") << "a sale's answer told as a reversal's";
  ASSERT_EQ(reversal(1, "4111111111111111"), S_OK) << ErrorText();
  // Refused before it went: a reversal of kind 0 of a card that is no Visa card.
  EXPECT_TRUE(Failed(reversal(0, "5500000000000004")));
  EXPECT_EQ(told(), "") << "the answer of the reversal before told as this one's";
  EXPECT_EQ(HostRecord("message").size(), 3u);
}

// A copy of the last answer left on the held line before the next sale: set
// aside, and the sale takes its own answer; each sale is at the host once.
TEST_P(BatchTotalProgramTest, AnAnswerLeftOnTheHeldLineIsSetAside) {
  StartApprovingHost(R"(, "stale": 0.2)");
  // The traffic log, read for every entry.
  root_.Write("TWL/DezOri.INI", root_.Read("TWL/DezOri.INI") + "[LOGFILE]\r\nLOG=YES\r\n");
  ASSERT_EQ(Sale(1000), S_OK) << ErrorText();
  ASSERT_TRUE(HostRecordedWhenAt("stale", 1));
  // The copy's way to the program.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(Sale(1200), S_OK) << ErrorText();
  EXPECT_EQ(HostRecord("message").size(), 2u) << "a sale went twice";
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0001 1000 1000", "0002 1200 2200"}));
  EXPECT_EQ(HostAnswers(), Rows());
  EXPECT_NE(root_.Read("TWL/txrx.log").find("SET ASIDE"), std::string::npos);
}

// A host that answers a sale after the receive time-out: the sale's outcome
// is unknown, and the next sale goes over a new call or connection, where
// that late answer cannot meet it, and takes its own answer.
TEST_P(BatchTotalProgramTest, AnAnswerAfterTheReceiveTimeOutMeetsNoLaterSale) {
  StartApprovingHost(R"(, "slow": 4.5, "slow_first": 1)", true);
  EXPECT_EQ(Sale(1000), MakeHResult(0x80040020));
  ASSERT_TRUE(HostRecordedWhenAt(ipHost_ ? "reply" : "hangup", 1));
  ASSERT_EQ(Sale(1200), S_OK) << ErrorText();
  EXPECT_EQ(HostRecord("message").size(), 2u) << "a sale went twice";
  EXPECT_EQ(Lines(), 2u);
  const std::vector<std::string> rows = Rows("RESULTCODE || ' ' || AMT || ' ' || ifnull(ITEMNO, '')");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], std::string(kOutcomeUnknownCode) + " 1000 ");
  EXPECT_EQ(rows[1], "000 1200 0002");
}

INSTANTIATE_TEST_SUITE_P(ModemAndIp, BatchTotalProgramTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Ip" : "Modem"; });

}  // namespace
}  // namespace quorlen
