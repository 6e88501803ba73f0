// The scan that every end-to-end test ends with finds a card number left in
// clear, and only that; and with the real server, a card number in any field
// of a request (a comma line's amount, an XML transaction type, every other
// field) is in clear nowhere under the root afterwards: not in the answers,
// the trace or the audit.
#include "tests/support/card_number_scan.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/real_server.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::ScanForCardNumbers;
using testing::TempRootTest;

struct Hit {
  std::string file;
  std::string masked;
  bool operator==(const Hit&) const = default;
};

std::vector<Hit> Hits(const std::string& root, const std::vector<std::string>& requests = {}) {
  std::vector<Hit> hits;
  for (const auto& hit : ScanForCardNumbers(root, requests)) hits.push_back({hit.file, hit.masked});
  return hits;
}

using CardNumberScanTest = TempRootTest;

TEST_F(CardNumberScanTest, FindsClearNumbersAndNothingElse) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  // below the case's root
    std::vector<Hit> hits;
  };
  const std::vector<Case> cases = {
      {"a test card number in a log line",
       {{"Quorlen/QorlnSrv.log", "03/01 10:00:00:  Approved 4111111111111111 10.00\r\n"}},
       {{"Quorlen/QorlnSrv.log", "XXXXXXXXXXXX1111"}}},
      {"a masked number and a 14-digit date-time",
       {{"Quorlen/QorlnSrv.log", "03/01 10:00:00:  Approved 411111XXXXXX1111 at 20260301100000\r\n"}},
       {}},
      {"any other number that passes the Luhn check, in History",
       {{"Quorlen/History/Left at start-up 2026-03-01 10-00-00/A.ans", "\"Y5105105105105100\"\r\n"}},
       {{"Quorlen/History/Left at start-up 2026-03-01 10-00-00/A.ans", "XXXXXXXXXXXX5100"}}},
      {"an EFSNet store key scrambled into a digit run, and a number on another line of the file",
       {{"Quorlen/Concord.ini", "[STORES]\r\nSTOREKEY1=5105105105105100a7\r\nSTOREID1=5105105105105100\r\n"}},
       {{"Quorlen/Concord.ini", "XXXXXXXXXXXX5100"}}},
      {"digit runs that fail the check, begin with another digit or are too long",
       {{"events.log", "5105105105105101 7105105105105100 51051051051051005105 1234567890123456\n"}},
       {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string root = root_.File("case" + std::to_string(++n));
    std::vector<Hit> expected;
    for (const auto& [relative, bytes] : c.files) root_.Write("case" + std::to_string(n) + "/" + relative, bytes);
    for (const Hit& hit : c.hits) expected.push_back({root + "/" + hit.file, hit.masked});
    EXPECT_EQ(Hits(root), expected);
  }
}

TEST_F(CardNumberScanTest, SkipsOnlyTheRequestsThePointOfSaleWrote) {
  const std::string sale = "C1,CLERK1,77,4111111111111111,3012,10.00\r\n";
  root_.Write("M/SALE1.req", sale);
  root_.Write("M/.SALE2.inp", sale);
  root_.Write("M/SALE2.pro", sale);
  root_.Write("History/Left at start-up 2026-03-01 10-00-00/SALE1 (2).hld", sale);
  // Not requests the test wrote: the answer of one, and another's request.
  root_.Write("M/SALE1.ans", sale);
  root_.Write("M/OTHER.req", sale);
  ASSERT_EQ(::mkfifo(root_.File("M/waiting.req").c_str(), 0600), 0);  // never read
  EXPECT_EQ(Hits(root_.Path(), {"SALE1.req", "SALE2.inp"}),
            (std::vector<Hit>{{root_.File("M/OTHER.req"), "XXXXXXXXXXXX1111"},
                              {root_.File("M/SALE1.ans"), "XXXXXXXXXXXX1111"}}));
}

const std::string kMerchant = "Quorlen/Transactions/Merchant1/";
// Not the card of the sale: wherever it shows, it came from the field it was put in.
const std::string kStray = "5105105105105100";

std::string Joined(const std::vector<std::string>& fields, const std::string& between) {
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) text += (i == 0 ? "" : between) + fields[i];
  return text;
}

class CardNumberInAnyFieldTest : public testing::RealServerTest {};

TEST_F(CardNumberInAnyFieldTest, IsInClearNowhereUnderTheRoot) {
  StartServer();
  struct Request {
    std::string name, bytes, answer;
  };
  std::vector<Request> requests;
  const std::vector<std::string> sale = {"C1", "CLERK1", "77", "4111111111111111", "3012", "10.00", "55555",
                                         "ADDR", "123"};
  for (std::size_t i = 0; i < sale.size(); ++i) {
    std::vector<std::string> fields = sale;
    fields[i] = kStray;
    const std::string name = "FIELD" + std::to_string(i);
    requests.push_back({name + ".req", Joined(fields, ",") + "\r\n", name + ".ans"});
  }
  const std::vector<std::pair<std::string, std::string>> elements = {
      {"TRANSACTIONTYPE", "QV_SALE"}, {"ACCOUNT", "4111111111111111"}, {"EXPIRATION", "3012"},
      {"AMOUNT", "12.00"},            {"ZIP", "55555"},                {"ADDRESS", "1 MAIN ST"},
      {"CV", "123"}};
  for (std::size_t i = 0; i < elements.size(); ++i) {
    std::string body;
    for (std::size_t e = 0; e < elements.size(); ++e) {
      const auto& [tag, value] = elements[e];
      body += "<" + tag + ">" + (e == i ? kStray : value) + "</" + tag + ">";
    }
    const std::string name = "ELEMENT" + std::to_string(i);
    requests.push_back({name + ".QVR",
                        "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + body + "</TRANSACTION></QVTRANSACTION>",
                        name + ".QVA"});
  }
  for (const Request& request : requests) WriteRequest(kMerchant + request.name, request.bytes);
  for (const Request& request : requests) {
    SCOPED_TRACE(request.name);
    const std::string answer = Answer(kMerchant + request.answer);
    EXPECT_FALSE(answer.empty()) << Log();
    EXPECT_EQ(answer.find(kStray), std::string::npos) << answer;
  }
  // The amount refused is traced as what it was read as, masked.
  EXPECT_NE(Log().find("XXXXXXXXXXXX5100"), std::string::npos) << Log();
  // The scan of the whole root, the trace and the audit among it, ends the test.
}

}  // namespace
}  // namespace quorlen
