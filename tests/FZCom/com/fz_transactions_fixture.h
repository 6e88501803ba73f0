#pragma once
// FennickCom's transactions as the processing server meets them: the program
// registered and started through the local-server layer, the simulated modem
// with the gift-card host (tests/peers/gift_host.py) answering each
// transaction code with an answer of its layout, a temporary database, the
// key service holding the card-data key and the audit entries captured.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "FZCom/com/fennickcom_module.h"
#include "common/com/com_igeneral.h"
#include "common/com/com_iloyalty.h"
#include "common/com/com_istorevalue.h"
#include "common/store/qv_database.h"
#include "linkservers/link/link_windows.h"
#include "platform/local_server/last_error.h"
#include "platform/system_root.h"
#include "tests/FZCom/messages/response_cases.h"
#include "tests/support/audit_capture.h"
#include "tests/support/link_test_windows.h"
#include "tests/support/running_key_service.h"
#include "tests/support/server_program_fixture.h"
#include "tests/support/simulated_modem.h"

namespace quorlen::testing {

inline constexpr const char* kGiftNumber = "5550100";

// A text as a JSON string.
inline string Json(const string& text) {
  string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A stored-value answer of the code's layout: account 6035710000001234, the
// result group with host transaction id H123 and balance 2500-, the response
// code, and after the result group the field and the place-holders of absent
// groups that some layouts read.
inline string SVAnswerOf(const string& code, const string& responseCode = "0000") {
  string head = AnswerHead(code, "0000");
  head.replace(18, 4, responseCode);
  return Fs(head + (code == "0110" ? "H9|5000+|4000+|1000+|F5|F6|" : SVMiddle(' ') + kSVResult + "F7|00"));
}

// A loyalty answer of the code's layout: register 12, batch 1, reference 2,
// sales person 3, host transaction id H123 (H9 for the batch close),
// balances 1500 and 1000, amount 500; the balance enquiry is the worked one.
inline string LoyAnswerOf(const string& code, const string& responseCode = "0000") {
  const string head = "0085A0110 |FZ|" + code + responseCode + "CLIENT1|0001|12|20261201" + "1201011|2|3|||         ";
  if (code == "0210") return Fs(head + "1000H9|100|50|25|X|F6| CLOSED|");
  if (code == "0204") return Fs(head + "0100S6000|    H123|1500|1000|500|X|F6|a|b|c|d|e|f|  THANK YOU|");
  return Fs(head + "0000S6000|    RD1|1500|15|PC|    H123|1500|1000|500|X|F6|a|b|c|d|e|f|00  THANK YOU|");
}

class FZTransactionsTest : public ServerProgramTest {
 protected:
  FZTransactionsTest()
      : ServerProgramTest(QUORLEN_FENNICKCOM_PATH, kFennickComServerName,
                          {"FennickCom.StoreValue", "FennickCom.StoreValue.1", "FennickCom.Loyalty",
                           "FennickCom.Loyalty.1", "FennickCom.General", "FennickCom.General.1"}) {}

  void SetUp() override {
    ServerProgramTest::SetUp();
    ::setenv(kLinkWindowsVariable, kTestWindows, 1);
    ASSERT_TRUE(ForceDirectories(root_.File("FZ")));
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/History")));
    TQVDatabase(TQVDatabase::GetDatabasePath()).VerifyAndUpgrade();
    root_.Write("FZ/FZCOM.INI", string("[MERCHANT DETAILS]\r\nCLIENTID=CLIENT1\r\nSTORENUMBER=0001\r\n") +
                                    "[PHONE NUMBERS]\r\nCCAUTHPRIMARY=" + kGiftNumber +
                                    "\r\nCCAUTHSECONDARY=5550200\r\n[MODEM SETTINGS]\r\nLINE=USR Modem\r\n"
                                    "PRIMARYMODEMSPEED=1200\r\nHOLDLINETIME=20\r\nDIALATTEMPTS=1\r\n"
                                    "[LOGFILE]\r\nLOG=YES\r\nLOWLEVELLOG=NO\r\n");
    ASSERT_EQ(Run({"/RegServer"}).exitCode, 0);
  }
  void TearDown() override {
    storeValue_.reset();
    loyalty_.reset();
    general_.reset();
    ServerProgramTest::TearDown();
    modem_.reset();
    ::unsetenv(kLinkWindowsVariable);
  }

  // The gift host answering with `answers` ({code: answer}) and `more` options,
  // then the three objects and the started engine.
  void StartHost(const std::vector<std::pair<string, string>>& answers, const string& more = "") {
    StartModem(answers, more);
    CreateObjects();
    ASSERT_EQ(general_->StartServer(), S_OK);
  }
  void StartModem(const std::vector<std::pair<string, string>>& answers, const string& more = "") {
    string options = "{\"answers\": {";
    for (const auto& [code, answer] : answers) options += (options.back() == '{' ? "" : ", ") + Json(code) + ": " + Json(answer);
    options += "}" + more + "}";
    modem_ = std::make_unique<SimulatedModem>(
        root_.File("modem"), string("{\"guard\": 0.05, \"numbers\": {\"") + kGiftNumber +
                                 "\": [{\"outcome\": \"connect\", \"host\": \"gift_host\", \"options\": " + options +
                                 "}]}}");
    ASSERT_TRUE(modem_->Running());
    modem_->AddLine("USR Modem");
  }
  void CreateObjects() {
    ASSERT_EQ(CreateStoreValueObject(kFennickComStoreValueClass, storeValue_), S_OK);
    ASSERT_EQ(CreateLoyaltyObject(kFennickComLoyaltyClass, loyalty_), S_OK);
    ASSERT_EQ(fennickcom::CreateGeneralObject(fennickcom::kGeneralClass, general_), S_OK);
  }

  // The messages the host received, with FS as "|" and the date of the
  // Register Header as 20261213.
  std::vector<string> Messages() const {
    std::vector<string> messages;
    for (const string& hex : modem_->Details("message")) {
      string bytes;
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      messages.push_back(std::regex_replace(Shown(bytes), std::regex("\\|[0-9]{8}120101"), "|20261213120101"));
    }
    return messages;
  }
  string LastMessage() const {
    const std::vector<string> messages = Messages();
    return messages.empty() ? "<none>" : messages.back();
  }

  static string ErrorText() {
    string text;
    return TakeLastCallError(text) ? text : "(none)";
  }

  // The stored gift rows' values of a column, oldest first.
  std::vector<string> Rows(const string& column) const {
    TQVDatabase db(TQVDatabase::GetDatabasePath());
    db.ExecWaiting("select " + column + " from QVTRANSACTION order by QVID");
    std::vector<string> values;
    while (db.Next()) values.push_back(db.Column(1).AsString());
    return values;
  }
  std::vector<string> Lines() const {
    const string text = root_.Read("FZ/SV_LOY_TRAN.dat");
    std::vector<string> lines;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end == string::npos ? string::npos : end + 1 - at));
      at = end == string::npos ? text.size() : end + 1;
    }
    return lines;
  }

  // The audit entries naming the record name.
  std::vector<string> AuditTexts(const string& recordName) const {
    std::vector<string> texts;
    for (const TEventLogEntry& entry : audit_.Entries()) {
      if (entry.strings.size() == 5 && entry.strings[2] == recordName) texts.push_back(entry.strings[3]);
    }
    return texts;
  }

  const AuditCapture audit_;
  const RunningKeyService service_;
  std::unique_ptr<SimulatedModem> modem_;
  std::shared_ptr<IStoreValue> storeValue_;
  std::shared_ptr<ILoyalty> loyalty_;
  std::shared_ptr<fennickcom::IGeneral> general_;
};

}  // namespace quorlen::testing
