// The two query methods: the result file named by the service is fetched
// over https from the service's own host only, with the reader's retries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/efsnet/efsnet_fixture.h"

namespace quorlen {
namespace {

using testing::EfsNetService;

// Runs both query methods against a scripted service whose answer names a result file, which the
// client then loads through its XMLReader. The fixture's Connect replaces the reader's Wait, so
// waits_ lists the pauses in milliseconds without spending them. Waits, fetch counts and result
// texts together show how often a file was tried and why a location was turned down. A query can
// fail although its call succeeded, so the two outcomes are checked apart.
constexpr const char* kRows =
    "<ROWS><ROW><TRANSACTIONID>T1</TRANSACTIONID><AMOUNT>1.00</AMOUNT></ROW>"
    "<ROW><TRANSACTIONID>T2</TRANSACTIONID><AMOUNT>2.50</AMOUNT></ROW></ROWS>";

// Marks only the first and last of the 42 criteria, enough to check their order at both ends:
// criteria[0] arrives as params[4] and criteria[41] as params[4 + 41 = 45].
TSoapTexts Criteria() {
  TSoapTexts criteria(42);
  criteria[0] = "250101";
  criteria[41] = "last";
  return criteria;
}

class EfsNetQueryTest : public testing::EfsNetTest {};

TEST_F(EfsNetQueryTest, QueriesSendFileDeliveryAndTheCriteriaAndLoadTheirFile) {
  // kRows goes into the JSON string unescaped, which works because it holds no double quotes or
  // line breaks.
  const std::string answer = std::string(R"({"file": {"name": "q.xml", "body": ")") + kRows + R"("}})";
  const auto service = Start(R"({"answers": {"*": [)" + answer + "]}}");
  TConcord client;
  Connect(client, *service);
  ASSERT_TRUE(client.QueryTransactions(Criteria())) << client.GetResultText();
  EXPECT_EQ(client.GetResultText(), "APPROVED");
  const testing::RecordedCall call = service->LastCall();
  ASSERT_EQ(call.params.size(), 49u);
  EXPECT_EQ(call.params[3].second, "FileDelivery");
  EXPECT_EQ(call.params[4].second, "250101");
  EXPECT_EQ(call.params[45].second, "last");
  EXPECT_EQ(client.QueryOutput1, "QueryTransactions-RecordCount");
  EXPECT_EQ(client.XMLReader->GetChildCount(), 2);
  EXPECT_EQ(client.XMLReader->GetNodeText(1, "AMOUNT"), "2.50");
  // The reader pauses once before its first try, and a load that succeeds at once adds no further
  // wait.
  EXPECT_EQ(waits_, (std::vector<long long>{500}));

  ASSERT_TRUE(client.QueryTransactionTotals(Criteria())) << client.GetResultText();
  EXPECT_EQ(service->LastCall().method, "QueryTransactionTotals");
  EXPECT_EQ(client.XMLReader->GetNodeText(0, "TRANSACTIONID"), "T1");
  ASSERT_TRUE(client.SystemCheck());
  EXPECT_FALSE(client.QueryOutput1.has_value()) << "absent outside a query";
}

// Each row: the query, the file's answer, the reader's tries, and what came of it.
TEST_F(EfsNetQueryTest, ResultFileLocationsAndTries) {
  struct Case {
    const char* what;
    bool totals;
    std::string answer;  // the script's answer of the query
    int tries;
    bool loads;
    int fetches;
    std::vector<long long> waits;
    std::string text;  // the start of GetResultText
  };
  // The waits follow one pattern: 500 before the first try, then 1000 after each failed one, the
  // last included. A file served on the third fetch gives 500, 1000, 1000; one never served in 3
  // tries gives 500 and three times 1000. Text that does not parse counts as a failed try and is
  // fetched again.
  const Case cases[] = {
      {"http location in mixed case, fetched as https", false,
       R"({"file": {"name": "a.xml", "scheme": "hTTp"}})", 45, true, 1, {500}, "APPROVED"},
      {"https location of the totals, unchanged", true, R"({"file": {"name": "b.xml"}})", 45, true, 1,
       {500}, "APPROVED"},
      {"http location of the totals, fetched as https", true,
       R"({"file": {"name": "c.xml", "scheme": "http"}})", 45, true, 1, {500}, "APPROVED"},
      {"file served on the third fetch", false, R"({"file": {"name": "d.xml", "after": 2}})", 45, true, 3,
       {500, 1000, 1000}, "APPROVED"},
      {"file never served", false, R"({"file": {"name": "e.xml", "never": true}})", 3, false, 3,
       {500, 1000, 1000, 1000}, "Process timed out"},
      {"location on another host", false, R"({"file": {"name": "f.xml", "host": "127.0.0.1"}})", 45, false,
       0, {}, "The result file location is not on the EFSNet service's host"},
      {"location that is a file path", true, R"({"location": "/etc/passwd"})", 45, false, 0, {},
       "The result file location is not an https address"},
      {"location of another scheme", false, R"({"file": {"name": "g.xml", "scheme": "ftp"}})", 45, false, 0,
       {}, "The result file location is not an https address"},
      {"file that is not XML", false, R"({"file": {"name": "h.xml", "body": "<ROWS>"}})", 2, false, 2,
       {500, 1000, 1000}, "Process timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto service = Start(R"({"answers": {"*": [)" + c.answer + "]}}");
    TConcord client;
    Connect(client, *service);
    client.XMLReader->MaxLoadAttempts = c.tries;
    // The list belongs to the fixture and outlives each pass of the loop, so every case has to
    // start from an empty one.
    waits_.clear();
    const bool loaded =
        c.totals ? client.QueryTransactionTotals(Criteria()) : client.QueryTransactions(Criteria());
    EXPECT_EQ(loaded, c.loads);
    EXPECT_EQ(client.XMLReader->LoadFailed, !c.loads);
    EXPECT_EQ(service->FileFetches(), c.fetches);
    EXPECT_EQ(waits_, c.waits);
    // Finding the text at position 0 makes this a prefix test; the message may go on after it.
    EXPECT_EQ(client.GetResultText().rfind(c.text, 0), 0u) << client.GetResultText();
    // Holds for the failing rows too, so this code alone does not tell whether the rows were
    // loaded.
    EXPECT_EQ(client.LastHResult.code, S_OK) << "the call itself succeeded";
  }
}

TEST_F(EfsNetQueryTest, AFailedQueryCallLoadsNothing) {
  const auto service = Start(R"({"answers": {"*": [{"code": 1036}]}})");
  TConcord client;
  Connect(client, *service);
  EXPECT_FALSE(client.QueryTransactions(Criteria()));
  EXPECT_EQ(client.GetResultText(), "A query is already in process");
  EXPECT_EQ(service->FileFetches(), 0);
  // Not even the opening 500 is recorded, so the reader was not started at all.
  EXPECT_TRUE(waits_.empty());
}

}  // namespace
}  // namespace quorlen
