// Requests over the listener's TCP port, end to end: the real QorlnSrv on
// its port 0 and the simulated EFSNet service (tests/peers/efsnet_service.py).
// Two comma lines are two requests, each with its own fields; a field with a
// control character goes nowhere. A fixed force without an id completes its
// own pre-authorisation, one naming an id the store does not hold is refused
// with why; a fixed record naming the store's own merchant id is taken.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/base/text_helpers.h"
#include "tests/fault/host_agreement_fixture.h"
#include "tests/support/pos_clients.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

constexpr const char* kCard = "4111111111111111";

// A fixed record of the code, blanks elsewhere, each value from its column
// (counted from 1).
std::string FixedRecord(const std::string& code, const std::vector<std::pair<int, std::string>>& values) {
  std::string record(256, ' ');
  record.replace(60, 2, code);
  for (const auto& [column, value] : values) record.replace(static_cast<std::size_t>(column - 1), value.size(), value);
  return record;
}

class TcpRequestShapesTest : public testing::HostAgreementTest {
 protected:
  // One request on a connection of its own; the whole reply.
  std::string Tcp(const std::string& text) { return testing::Exchange(Port(), text + "\x04"); }
  // A fixed record's answer record (the reply without its line ends and EOT).
  std::string Fixed(const std::string& record) {
    const std::string reply = Tcp(record);
    EXPECT_EQ(reply.size(), 128u + 5u) << testing::Visible(reply) << Log();
    return reply.substr(0, 128);
  }
  static std::string Words(const std::string& answer) { return Trim(answer.substr(83, 39)); }
  static std::string Result(const std::string& answer) { return Trim(answer.substr(0, 21)); }

  static std::string Param(const testing::RecordedCall& call, const std::string& name) {
    for (const auto& [n, value] : call.params) {
      if (n == name) return value;
    }
    return "<absent>";
  }
  std::vector<std::string> Methods() const {
    std::vector<std::string> methods;
    for (const testing::RecordedCall& call : efsnet_->Calls()) methods.push_back(call.method);
    return methods;
  }
};

TEST_F(TcpRequestShapesTest, TwoCommaLinesAreTwoRequestsAndAControlCharacterGoesNowhere) {
  ASSERT_NO_FATAL_FAILURE(InstallEfsNet());
  // The simulated processor's first approval is 100001.
  const std::string reply = Tcp(std::string("C1,CL,801,") + kCard + ",2712,18.01,55555,1 MAIN,123\r\n" +
                                "C2,CL,801," + kCard + ",2712,18.01,100001");
  const std::vector<std::string> lines = SplitTextLines(reply);
  ASSERT_EQ(lines.size(), 4u) << testing::Visible(reply) << Log();
  EXPECT_EQ(lines[0], "\"Y100001\"") << Log();
  EXPECT_EQ(lines[1].rfind("\"Y", 0), 0u) << lines[1] << Log();
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "\x04");
  const std::vector<testing::RecordedCall> calls = efsnet_->Calls();
  ASSERT_EQ(Methods(), (std::vector<std::string>{"CreditCardCharge", "VoidTransaction"})) << Log();
  EXPECT_EQ(Param(calls[0], "CardVerificationValue"), "123");
  EXPECT_EQ(Param(calls[1], "TransactionID"), calls[0].transaction);

  // A control character inside a field: refused with why, nothing sent.
  const struct {
    std::string line;
    int field;
  } hostile[] = {
      {std::string("C1,CL,802,4111111111") + '\0' + "111111,2712,18.02,55555,1 MAIN,123", 4},
      {std::string("C1,CL,802,") + kCard + ",2712,18\t.02,55555,1 MAIN,123", 6},
      {std::string("C1,CL,802,") + kCard + ",2712,18.02,55555,1 MAIN,1\x7f" "23", 9},
      {std::string("C1,CL,802,") + kCard + ",2712,18.02,55555,\"1\x1b MAIN\",123", 8},
  };
  for (const auto& h : hostile) {
    SCOPED_TRACE(testing::Visible(h.line));
    EXPECT_EQ(Tcp(h.line),
              "\"N Control character in field " + std::to_string(h.field) + " of the request line\"\r\n\r\n\x04");
  }
  EXPECT_EQ(efsnet_->Calls().size(), 2u) << Log();
}

// The same through the first processor's IP link: each line its own host
// call with its own card, and its own row.
TEST_F(TcpRequestShapesTest, OverTheFirstProcessorsLinkTwoCommaLinesAreTwoCalls) {
  ASSERT_NO_FATAL_FAILURE(InstallOverIp());
  const std::string reply = Tcp(std::string("C1,CL,811,") + kCard + ",2712,18.12,55555,1 MAIN,123\r\n" +
                                "C1,CL,812,5454545454545454,2712,18.14,55555,1 MAIN,456");
  const std::vector<std::string> lines = SplitTextLines(reply);
  ASSERT_EQ(lines.size(), 4u) << testing::Visible(reply) << Log();
  EXPECT_EQ(lines[0].rfind("\"Y", 0), 0u) << lines[0] << Log();
  EXPECT_EQ(lines[1].rfind("\"Y", 0), 0u) << lines[1] << Log();
  const std::vector<std::string> messages = host_->Details("message");
  ASSERT_EQ(messages.size(), 2u) << Log();
  const std::string first = FromHex(messages[0]);
  const std::string second = FromHex(messages[1]);
  EXPECT_NE(first.find(kCard), std::string::npos);
  EXPECT_EQ(first.find("5454545454545454"), std::string::npos);
  EXPECT_NE(second.find("5454545454545454"), std::string::npos);
  EXPECT_EQ(second.find(kCard), std::string::npos);
  EXPECT_EQ(Rows("AMT"), (std::vector<std::string>{"1812", "1814"}));
}

TEST_F(TcpRequestShapesTest, AFixedForceWithoutAnIdCompletesItsPreAuthorisationAndAnUnknownIdIsRefused) {
  ASSERT_NO_FATAL_FAILURE(InstallEfsNet());
  // Columns 57-60 are read with their halves swapped into the record's expiry,
  // which keeps the year first: "1227" is December 2027.
  const std::vector<std::pair<int, std::string>> card = {{37, kCard}, {57, "1227"}, {64, "27.00"}, {190, "R-PA1"}};
  const std::string authorised = Fixed(FixedRecord("04", card));
  EXPECT_EQ(Result(authorised), "CAPTURED") << authorised << Log();
  ASSERT_EQ(Methods(), std::vector<std::string>{"CreditCardAuthorize"});

  // Refused with why, nothing sent: an id the store does not hold, a
  // pre-authorisation of another receipt.
  std::vector<std::pair<int, std::string>> unknownId = card;
  unknownId.push_back({219, "999999"});
  std::vector<std::pair<int, std::string>> otherReceipt = card;
  otherReceipt.push_back({190, "R-NONE"});
  const struct {
    const char* name;
    std::string record;
    std::string words;
  } refused[] = {
      {"unknown id", FixedRecord("05", unknownId), "Original transaction not found"},
      {"no pre-authorisation of its receipt", FixedRecord("05", otherReceipt),
       std::string("Force - Unable to locate original Pre-Auth approval number.").substr(0, 39)},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    const std::string answer = Fixed(r.record);
    EXPECT_EQ(Result(answer), "NOT CAPTURED") << answer;
    EXPECT_EQ(Words(answer), Trim(r.words)) << answer;
  }
  ASSERT_EQ(Methods(), std::vector<std::string>{"CreditCardAuthorize"}) << Log();

  // Without an id it finds its pre-authorisation by card, amount and receipt.
  const std::string completed = Fixed(FixedRecord("05", card));
  EXPECT_EQ(Result(completed), "CAPTURED") << completed << Log();
  EXPECT_EQ(Words(completed), "");
  const std::vector<testing::RecordedCall> calls = efsnet_->Calls();
  ASSERT_EQ(Methods(), (std::vector<std::string>{"CreditCardAuthorize", "CreditCardSettle"})) << Log();
  EXPECT_EQ(Param(calls[1], "OriginalTransactionID"), calls[0].transaction);
}

// A fixed debit, check or batch record carries a merchant id in columns
// 5-36: the store's own is taken as a blank one is; another is refused with why.
TEST_F(TcpRequestShapesTest, AFixedRecordNamingTheStoresOwnMerchantIdIsTaken) {
  ASSERT_NO_FATAL_FAILURE(InstallEfsNet());
  const std::string track = ";4111111111111111=27121010000000000000?";
  const auto debit = [&](const std::string& merchant, const std::string& receipt) {
    return FixedRecord("41", {{5, merchant}, {64, "21.00"}, {81, track}, {121, "FFFF987654321000"},
                              {170, "1234567890ABCDEF"}, {190, receipt}});
  };
  const struct {
    const char* name;
    std::string record;
    std::string result;
    std::string method;  // empty: nothing sent
    std::string words;
  } cases[] = {
      {"debit, own id", debit("STORE-0001", "R-D1"), "CAPTURED", "DebitCardCharge", ""},
      {"debit, own id in other letters", debit("store-0001", "R-D2"), "CAPTURED", "DebitCardCharge", ""},
      {"debit, blank", debit("", "R-D3"), "CAPTURED", "DebitCardCharge", ""},
      {"debit, another's id", debit("STORE-0002", "R-D4"), "NOT CAPTURED", "", "Invalid Merchant ID"},
      {"check, own id",
       FixedRecord("20", {{5, "STORE-0001"}, {37, "123456789"}, {57, "MN"}, {161, "021000021"}, {219, "1001"},
                          {234, "40.00"}}),
       "CAPTURED", "STARChek", ""},
      {"batch, own id", FixedRecord("31", {{5, "STORE-0001"}}), "8", "",
       "Force Balance transaction not supported by Concord EFSNet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = efsnet_->Calls().size();
    const std::string answer = Fixed(c.record);
    EXPECT_EQ(Result(answer), c.result) << answer << Log();
    EXPECT_EQ(Words(answer), Trim(c.words.substr(0, 39))) << answer;
    const std::vector<testing::RecordedCall> calls = efsnet_->Calls();
    if (c.method.empty()) {
      EXPECT_EQ(calls.size(), before);
    } else {
      ASSERT_EQ(calls.size(), before + 1);
      EXPECT_EQ(calls.back().method, c.method);
    }
  }
}

}  // namespace
}  // namespace quorlen
