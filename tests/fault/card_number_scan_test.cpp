// The scan that every end-to-end test ends with finds a card number left in
// clear, and only that.
#include "tests/support/card_number_scan.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

}  // namespace
}  // namespace quorlen
