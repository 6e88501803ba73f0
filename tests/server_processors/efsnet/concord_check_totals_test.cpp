// The EFSNet check verification and processor totals against the simulated
// service: the check fields as given or split from the MICR text, and the
// period names of the totals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/server_processors/efsnet/concord_store_fixture.h"

namespace quorlen {
namespace {

using testing::RecordedCall;

class ConcordCheckTotalsTest : public testing::ConcordStoreTest {};

struct TCheckCase {
  const char* name;
  const char* account;
  const char* routing;
  const char* number;
  std::vector<std::string> sent;  // inputs 6, 7 and 8: account, routing, check number
};

TEST_F(ConcordCheckTotalsTest, ChecksSendTheirFieldsOrThoseOfTheMicrText) {
  const auto service = Start(R"({"answers": {"STARChek": [{"outputs": {"TransactionID": "C-1"}}]}})");
  WriteConcord(service->DescriptionUrl());
  auto store = MakeStore();
  const TCheckCase cases[] = {
      {"split from the MICR text", "", "123456789 1234567890 1234", "", {"1234567890", "123456789", "1234"}},
      {"three fields as given", "55501", "071000013", "1001", {"55501", "071000013", "1001"}},
  };
  for (const TCheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    TQVTran tran;
    // The MICR text as the transaction core joins it.
    const std::string micr = std::string(c.routing) + " " + c.account + " " + c.number;
    store->STARChek(tran, "R-51", "CLERK-00042", "45.00", c.account, c.routing, c.number, micr);
    const RecordedCall call = service->LastCall();
    ASSERT_EQ(call.method, "STARChek");
    ASSERT_EQ(call.params.size(), 3u + 9u + 5u);
    EXPECT_EQ(Input(call, 2), store->FmtRef("R-51"));
    EXPECT_EQ(Input(call, 4), "45.00");
    EXPECT_EQ((std::vector<std::string>{Input(call, 6), Input(call, 7), Input(call, 8)}), c.sent);
    EXPECT_EQ(Input(call, 1) + Input(call, 5) + Input(call, 9), "");
    EXPECT_TRUE(tran.RESULT_SUCCESS);
    // The service gives no approval number for a check.
    EXPECT_EQ(tran.RESULT_APPROVALCODE, "");
    EXPECT_EQ(StoredAccount(tran.QVID), c.sent[0]);
    EXPECT_EQ(Column("TRANTYPE || '/' || ACCOUNTENTRY", "QVID = " + tran.QVID), std::vector<std::string>{"201/K"});
  }
}

TEST_F(ConcordCheckTotalsTest, TotalsSendThePeriodByItsNameAndAnswerWithTheProcessedAmount) {
  const auto service = Start(R"({"answers": {"GetProcessorTotals": [
      {"outputs": {"ProcessedAmount": "1234.56", "ResultCode": "77"}},
      {"outputs": {"ProcessedAmount": "0.00"}},
      {"code": 256, "outputs": {"ResultMessage": "NO TOTALS"}},
      {"fail": "fault", "faultstring": "Host down"}]}})");
  WriteConcord(service->DescriptionUrl());
  auto store = MakeStore();
  struct Case {
    const char* period;
    const char* sent;
    bool success;
    const char* approvalCode;
    const char* description;
  };
  const Case cases[] = {
      // Only the call's own success counts; its result code is not compared.
      {"lastactivityperiod", "LastActivityPeriod", true, "1234.56", nullptr},
      {"CURRENTactivityPeriod", "CurrentActivityPeriod", true, "0.00", nullptr},
      {"", "", false, "", "NO TOTALS"},
      {"Yesterday", "Yesterday", false, "", "Host down"},
  };
  int call = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    TQVTran tran;
    store->GetProcessorTotals(tran, c.period);
    const std::vector<RecordedCall> calls = service->Calls();
    // Nothing is reversed, not even after a fault.
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(++call));
    EXPECT_EQ(calls.back().method, "GetProcessorTotals");
    EXPECT_EQ(Input(calls.back(), 1), "");
    EXPECT_EQ(Input(calls.back(), 2), c.sent);
    EXPECT_EQ(tran.RESULT_SUCCESS, c.success);
    EXPECT_EQ(tran.RESULT_APPROVALCODE, c.approvalCode);
    if (c.description != nullptr) {
      EXPECT_NE(tran.RESULT_DESCRIPTION.find(c.description), std::string::npos) << tran.RESULT_DESCRIPTION;
    }
    EXPECT_EQ(Column("TRANTYPE || '/' || ifnull(RECEIPTNO, '') || '/' || ACCOUNTENTRY", "QVID = " + tran.QVID),
              std::vector<std::string>{"304//K"});
  }
}

}  // namespace
}  // namespace quorlen
