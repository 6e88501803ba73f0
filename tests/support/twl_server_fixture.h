#pragma once
// The real QorlnSrv with the first processor: request files travel through
// the link into the real KdrCom (started on demand through the local-server
// layer), over the simulated modem to the first processor's host
// (tests/peers/tarnwell_host.py), and come back as the answer and the row
// KdrCom stored. Shared by the end-to-end tests of the link and of the
// not-captured tool.
#include <gtest/gtest.h>

#include <stdio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/submission/answer_file.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "linkservers/link/link_windows.h"
#include "linkservers/support/videre_binding.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "tests/support/build_dir.h"
#include "tests/support/end_to_end_link_windows.h"
#include "tests/support/free_port.h"
#include "tests/support/real_server.h"
#include "tests/support/simulated_modem.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/common/efsnet/efsnet_peer.h"

namespace quorlen {

inline constexpr char kFS = 0x1C;
inline const std::string kMerchant = "Quorlen/Transactions/Merchant1/";

// The host's approval of a sale, as it travels in its answer frame; the
// local server refuses an answer that repeats the one before, so each call's
// answer differs in its item number and time.
// `item`: the item number it gives (a void's or an adjustment's answer
// echoes the item the request names).
inline std::string Approval(const std::string& approvalCode, int call = 0, const std::string& cents = "1050",
                            const std::string& item = "0003") {
  const std::string fs(1, kFS);
  const std::string n = std::to_string(10 + call);
  return "L1" + fs + "AP" + fs + "00" + n + fs + item + fs + "1050" + fs + "0612081345" + n + "000" + fs + "Y" +
         fs + approvalCode + fs + cents + fs + fs + "aAb1234567890" + fs + fs + "M";
}

// The host's answer to a partial reversal: the issuer's code travels as the
// "e" element of the acquirer data.
inline std::string ReversalAnswer(const std::string& issuerCode, int call) {
  const std::string fs(1, kFS);
  return "L1" + fs + "REVERSAL" + fs + "0612081345" + std::to_string(10 + call) + "000" + fs + "1250" + fs + "2000" +
         fs + "aAe" + issuerCode;
}

// A host request that is a partial reversal: its transaction code ends in
// "31" or "61".
inline bool IsHostReversal(const std::string& message) {
  const std::size_t code = message.find("CM1");
  if (code == std::string::npos || message.size() < code + 9) return false;
  const std::string end = message.substr(code + 7, 2);
  return end == "31" || end == "61";
}

// A host request's fields after its "*02" prefix.
inline std::vector<std::string> HostRequestFields(const std::string& message) {
  std::vector<std::string> fields;
  std::string rest = message.size() > 3 ? message.substr(3) : std::string();
  for (std::size_t at = rest.find(kFS); at != std::string::npos; at = rest.find(kFS)) {
    fields.push_back(rest.substr(0, at));
    rest.erase(0, at + 1);
  }
  fields.push_back(rest);
  return fields;
}

// The number a text begins with; `otherwise` when it begins with none.
inline long NumberOr(long otherwise, const std::string& text) {
  try {
    return std::stol(text);
  } catch (...) {
    return otherwise;
  }
}

inline std::string Json(const std::string& text) {
  std::string json;
  for (const char c : text) json += c == kFS ? std::string("\\u001c") : std::string(1, c);
  return json;
}

// A sale cut short by a test (with the ZIP code its reversal is sent with)
// and the sale that follows it, as a request file's fields.
inline const std::string kCutSaleFields =
    "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT>"
    "<EXPIRATION>2712</EXPIRATION><AMOUNT>10.50</AMOUNT><ZIP>55401</ZIP><RECEIPT>R1</RECEIPT>";
inline const std::string kNextSaleFields =
    "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>5454545454545454</ACCOUNT>"
    "<EXPIRATION>2712</EXPIRATION><AMOUNT>12.50</AMOUNT><ZIP>55401</ZIP><RECEIPT>R2</RECEIPT>";

// The XML fields of a card request of the VISA test card, keyed, with its
// ZIP code: the kind, the amount, the receipt and any further fields.
inline std::string CardTran(const std::string& type, const std::string& amount, const std::string& receipt,
                            const std::string& more = "") {
  return "<TRANSACTIONTYPE>" + type + "</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT><EXPIRATION>2712"
         "</EXPIRATION><AMOUNT>" + amount + "</AMOUNT><RECEIPT>" + receipt + "</RECEIPT><ZIP>55401</ZIP>" + more;
}

// A request's answer as the XML answer and as the comma-separated answer
// line, each read as the clerk's terminal reads it.
struct TReadAnswer {
  const char* layout;
  TAnswerResult answer;
};
inline std::vector<TReadAnswer> ReadAnswers(const std::string& xml, const std::string& line) {
  return {{"XML answer", ReadXmlAnswer(xml)}, {"answer line", ReadCommaSeparatedAnswer(line)}};
}

// The processing code of a host message ("CM1" and six characters).
inline std::string HostCodeOf(const std::string& message) {
  const std::size_t at = message.find("CM1");
  return at == std::string::npos ? std::string() : message.substr(at + 3, 6);
}

inline std::string FromHex(const std::string& hex) {
  std::string text;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return text;
}

// An earlier row of the default merchant, stored by KdrCom's own writer so
// that its account is encrypted as in production; today unless changed.
inline TQVTransactionValues EarlierRow(const std::string& type, const std::string& account,
                                       const std::string& cents, const std::string& receipt,
                                       const std::string& item) {
  TQVTransactionValues v;
  v.QVPROCESSOR = "1";
  v.TRANTYPE = type;
  v.ACCOUNT = account;
  v.ACCOUNTX = MaskAccount(account);
  v.ACCOUNTENTRY = "K";
  v.EXPYYMM = "2712";
  v.AMT = cents;
  v.RESULTCODE = "000";
  v.APPROVALCODE = "PA0" + receipt.substr(1);  // six characters, as the host gives them
  v.ITEMNO = item;
  v.BATCHNO = "4";
  v.POSENTRYMODE = "90";
  v.MERCHANTID = "000000000001";
  v.BANKID = "213500";
  v.RECEIPTNO = receipt;
  v.RECEIPTNO_RAW = receipt;
  v.DATE_TIME_LOCAL = FormatDateTime("yyyy-mm-dd hh:nn:ss", LocalNow());
  return v;
}

template <typename Change>
TQVTransactionValues With(TQVTransactionValues v, Change change) {
  change(v);
  return v;
}

class TWLServerTest : public testing::RealServerTest {
 protected:
  void SetUp() override {
    RealServerTest::SetUp();
    ::setenv(kLinkWindowsVariable, testing::kEndToEndLinkWindows, 1);
    // Earlier rows stored here are encrypted by the library KdrCom uses.
    SetVidereFolderForTesting(testing::BuildDir() + "/common/crypto/videre");
  }
  void TearDown() override {
    SetVidereFolderForTesting("");
    RealServerTest::TearDown();
    modem_.reset();
    ::unsetenv(kLinkWindowsVariable);
  }

  // The default installation with the first processor behind the simulated
  // modem, whose host answers the request of the n-th call with the n-th
  // answer (the last one repeated); KdrCom registered.
  void Install(const std::vector<std::string>& answers) {
    std::vector<std::string> options;
    for (const std::string& answer : answers) options.push_back(R"({"default": ")" + Json(answer) + "\"}");
    InstallCalls(options);
  }

  // The same with the host's options of each call (JSON objects).
  void InstallCalls(const std::vector<std::string>& options) {
    PrepareDefaultInstallation(installation_);
    std::string calls;
    for (const std::string& option : options) {
      calls += std::string(calls.empty() ? "" : ", ") +
               R"({"outcome": "connect", "host": "tarnwell_host", "options": )" + option + "}";
    }
    modem_ = std::make_unique<testing::SimulatedModem>(
        root_.File("peer"), R"({"guard": 0.05, "numbers": {"5550100": [)" + calls + "]}}");
    ASSERT_TRUE(modem_->Running());
    modem_->AddLine("USR Modem");
    TDefaultFirstProcessor link;
    link.device = modem_->Device();
    link.lineName = "USR Modem";
    PrepareDefaultFirstProcessor(link);
    TMemIniFile merchant(MapPath("C:\\TWL\\DezOri.INI"));
    merchant.WriteString("MODEM SETTINGS", "HOLDLINETIME", "0");
    merchant.WriteString("MODEM SETTINGS", "DIALATTEMPTS", "1");
    for (const auto& [section, key, value] : merchantKeys_) merchant.WriteString(section, key, value);
    ASSERT_TRUE(merchant.UpdateFile());
    // The return-code lines are detail lines.
    TMemIniFile setup(MapPath("C:\\Quorlen\\QorlnSrv.ini"));
    setup.WriteString("LOGGING", "DETAILLEVEL", "1");
    for (const auto& [section, key, value] : setupKeys_) setup.WriteString(section, key, value);
    ASSERT_TRUE(setup.UpdateFile());
    const pid_t registration = testing::Start({QUORLEN_KDRCOM_PATH, "/RegServer"}, root_.File("kdrcom.out"));
    ASSERT_EQ(testing::WaitExit(registration), 0);
    // What the host received is the processor's side, not the system's.
    pointOfSaleRequests_.push_back("modem-record");
    training_ = false;
    StartKeyService();
    LaunchServer();
  }

  // The merchant keys of the first processor over IP/SSL to the simulated
  // host on the port alone (no modem to fail over to); the host's record is
  // the processor's side, not the system's.
  void UseIpHost(int port) {
    ASSERT_NE(port, 0);
    pointOfSaleRequests_.push_back("host-record");
    merchantKeys_ = {{"COMM TYPE", "COMMTYPEPRIMARY", "IP"},
                     {"COMM TYPE", "COMMTYPESECONDARY", "IP"},
                     {"IP DETAILS", "IPTYPE", "IPSSL"},
                     {"IP DETAILS", "IPSSLADDRESS_PRIMARY", "127.0.0.1"},
                     {"IP DETAILS", "IPSSLADDRESS_SECONDARY", "127.0.0.1"},
                     {"IP DETAILS", "IPPort", std::to_string(port)},
                     {"IP LINK", "CABUNDLE", testing::TestCaBundle()}};
  }

  // The first processor over IP/SSL to the simulated host alone.
  void InstallIp(testing::TarnwellIpHost& host) {
    UseIpHost(host.Port());
    Install({});
  }

  // The same with one call entry for every dial, whose host answers the
  // requests in turn, whichever call carries them.
  void InstallAnswerQueue(const std::vector<std::string>& answers) { InstallQueue(answers, false); }
  // The same where two programs or runs may reach the host in either order:
  // each answer goes to the request of the amount it carries, whichever
  // comes first, never to the one that happens to come first.
  void InstallAnswersByAmount(const std::vector<std::string>& answers) { InstallQueue(answers, true); }

  void InstallQueue(const std::vector<std::string>& answers, bool byAmount) {
    std::string queue;
    for (const std::string& answer : answers) queue += std::string(queue.empty() ? "" : ", ") + "\"" + Json(answer) + "\"";
    InstallCalls({R"({"queue": [)" + queue + "]" + (byAmount ? R"(, "by_amount": true)" : "") + "}"});
  }

  std::string Stored(const std::string& column) {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    database.ExecWaiting("select " + column + " from QVTRANSACTION where QVPROCESSOR = 1 order by QVID desc");
    return database.Next() ? database.Column(1).AsString() : "<no row>";
  }

  // The first processor's rows, one text per row of the given expression.
  std::vector<std::string> Rows(const std::string& expression) {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    // Read while the server may write (its reversals go beside its requests).
    database.ExecWaiting("select " + expression + " from QVTRANSACTION where QVPROCESSOR = 1 order by QVID");
    std::vector<std::string> rows;
    while (database.Next()) rows.push_back(database.Column(1).AsString());
    return rows;
  }

  // The server started again, with offline processing on at its start or
  // not, as it is from the start of an owner's offline spell until its end;
  // `meanwhile` runs while it is down.
  void StartAgain(bool offline, const std::function<void()>& meanwhile = [] {}) {
    testing::StopProgram(server_);
    server_ = -1;
    TMemIniFile setup(MapPath("C:\\Quorlen\\QorlnSrv.ini"));
    setup.WriteString("SETUP", "AUTOENABLEOFFLINE", offline ? "1" : "0");
    ASSERT_TRUE(setup.UpdateFile());
    meanwhile();
    LaunchServer();
  }

  // The replay put where the server processes it, as the owner's Yes to
  // "Process all pending Offline transactions?" (or the menu's file, an
  // ".err" file renamed) puts it, by the server once it is back online.
  void Replay(const std::string& from) {
    StartAgain(false, [&] {
      std::error_code error;
      std::filesystem::create_directories(root_.File("Quorlen/LocalTran"), error);
      ASSERT_EQ(::rename(from.c_str(), root_.File("Quorlen/LocalTran/offline.req").c_str()), 0) << from;
    });
  }
  // The `n`-th replay's answer taken back by the server: told, and gone.
  void ExpectTakenBack(int n) {
    const auto told = [&] {
      std::size_t at = 0;
      for (int k = 0; k < n; ++k) {
        at = Log().find("of the offline replay", at == 0 ? 0 : at + 1);
        if (at == std::string::npos) return false;
      }
      return true;
    };
    ASSERT_TRUE(Eventually(told, testing::Stretched(std::chrono::seconds(60)))) << Log();
    // Told first, then removed: the answer is never gone untold.
    EXPECT_TRUE(Eventually([&] { return !FileExists(root_.File("Quorlen/LocalTran/offline.ans")); },
                           testing::Stretched(std::chrono::seconds(10))))
        << Log();
  }

  // One request file of the merchant's folder and its answer.
  std::string Send(const std::string& name, const std::string& fields) {
    WriteRequest(kMerchant + name + ".QVR",
                 "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + fields + "</TRANSACTION></QVTRANSACTION>");
    return Answer(kMerchant + name + ".QVA");
  }

  // A request file and its answer: XML fields, or else a request line.
  std::string SendRequest(const std::string& name, const std::string& request) {
    if (!request.empty() && request.front() == '<') return Send(name, request);
    WriteRequest(kMerchant + name + ".req", request + "\r\n");
    return Answer(kMerchant + name + ".ans");
  }

  // One host call: the six characters after "CM1", what its message holds,
  // and the answer the test gives it (an approval: the amount it echoes).
  struct HostCall {
    std::string code;
    std::vector<std::string> parts;
    std::string answer;
  };

  // The host's messages from `seen` on are exactly these calls; then every
  // call has ended (a follow-up request may share its transaction's call).
  void ExpectHostCalls(std::size_t& seen, const std::vector<HostCall>& calls) {
    const std::vector<std::string> messages = modem_->Details("message");
    ASSERT_EQ(messages.size(), seen + calls.size()) << Log();
    for (const HostCall& c : calls) {
      const std::string sent = FromHex(messages[seen++]);
      EXPECT_NE(sent.find("CM1" + c.code), std::string::npos) << c.code << ": " << sent;
      for (const std::string& part : c.parts) {
        EXPECT_NE(sent.find(part), std::string::npos) << c.code << ": " << part << " in " << sent;
      }
    }
    ASSERT_TRUE(Eventually([&] { return modem_->Details("hangup").size() >= modem_->Dials().size(); }));
  }

  std::unique_ptr<testing::SimulatedModem> modem_;
  // Further keys of the merchant settings, written by Install.
  std::vector<std::tuple<std::string, std::string, std::string>> merchantKeys_;
  // Further keys of the server's settings, written by Install before the server starts.
  std::vector<std::tuple<std::string, std::string, std::string>> setupKeys_;
};

}  // namespace quorlen
