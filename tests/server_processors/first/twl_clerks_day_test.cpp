// A clerk's day with the first processor end to end: the real QorlnSrv and
// KdrCom against the simulated host answering as the host does (its own item
// numbers and batch total), over the modem and over IP: a sale, a decline, a
// return, a sale and its void, a pre-authorisation and its completion, a
// check, a debit sale, the totals review, the reports and the settlement. Every answer is
// taken as the host meant it and stored once; the host's totals and the
// reports agree with the day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/store/qv_database.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "tests/common/efsnet/efsnet_peer.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

class TWLClerksDayTest : public TWLServerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TWLClerksDayTest, EveryRequestOfTheDayIsAnsweredAsTheHostMeantItAndTheTotalsAgree) {
  const bool ip = GetParam();
  std::unique_ptr<testing::TarnwellIpHost> host;
  if (ip) {
    host = std::make_unique<testing::TarnwellIpHost>(root_.File("ip-host"), "{}");
    UseIpHost(host->Port());
  }
  // The host answers by itself, every dial alike.
  InstallCalls({R"({"approve": true})"});
  TMemIniFile setup(MapPath("C:\\Quorlen\\QorlnSrv.ini"));
  setup.WriteString("SETUP", "CHECKVERTYPE", "1");
  ASSERT_TRUE(setup.UpdateFile());

  const std::string approved = "<RESULT_SUCCESS>T</RESULT_SUCCESS>";
  struct Step {
    const char* name;
    std::string request;  // XML fields, or a request line
    std::vector<std::string> answerHolds;
  };
  const std::string day = FormatDateTime("mm/dd/yyyy", LocalNow());
  const std::vector<Step> steps = {
      {"sale", CardTran("QV_SALE", "10.00", "R1"), {approved, "<RESULT_APPROVALCODE>123456</RESULT_APPROVALCODE>",
                                                "<RESULT_ITEMNO>0001</RESULT_ITEMNO>"}},
      {"decline", CardTran("QV_SALE", "10.01", "R2"), {"<RESULT_SUCCESS>F</RESULT_SUCCESS>", "DECLINED"}},
      {"return", CardTran("QV_RETURN", "5.00", "R3"), {approved, "<RESULT_ITEMNO>0002</RESULT_ITEMNO>"}},
      {"sale to void", CardTran("QV_SALE", "20.00", "R4"), {approved, "<RESULT_ITEMNO>0003</RESULT_ITEMNO>"}},
      {"void", CardTran("QV_VOID", "20.00", "R4"), {approved, "<RESULT_ITEMNO>0003</RESULT_ITEMNO>"}},
      {"pre-authorisation", CardTran("QV_PREAUTH", "30.00", "R5"),
       {approved, "<RESULT_APPROVALCODE>123456</RESULT_APPROVALCODE>"}},
      {"completion of 25.00", CardTran("QV_FORCE", "25.00", "R5", "<ORIGINALAPPROVAL>123456</ORIGINALAPPROVAL>"),
       {approved}},
      {"check", "<TRANSACTIONTYPE>QV_MICR</TRANSACTIONTYPE><AMOUNT>25.00</AMOUNT><CHECKROUTINGNO>123456789"
                "</CHECKROUTINGNO><CHECKACCOUNTNO>987654</CHECKACCOUNTNO><CHECKNO>1001</CHECKNO>",
       {approved}},
      {"debit sale", "<TRANSACTIONTYPE>QV_DEBITSALE</TRANSACTIONTYPE><AMOUNT>30.00</AMOUNT><CASHBACKAMOUNT>0.00"
                     "</CASHBACKAMOUNT><TRACK>;4111111111111111=2712101?</TRACK><DEBITPIN>1234567890ABCDEF</DEBITPIN>"
                     "<DEBITKEY>FFFF987654321000</DEBITKEY>",
       {approved, "<RESULT_ITEMNO>0005</RESULT_ITEMNO>"}},
      // Sale 10.00, return 5.00, the completion reduced to 25.00 and the
      // debit sale: four items; two card sales of 35.00, one return of 5.00,
      // one debit sale of 30.00.
      {"totals review", "QV_TOT_REV,000000000001,CL",
       {"\"00001\",\"4\",\"0.00\",\"2\",\"35.00\",\"1\",\"5.00\",\"1\",\"30.00\",\"0\",\"0.00\","}},
      {"totals report", "QV_REPORT,TRANTOTALS," + day + "," + day + ",CL,NA", {"Quorlen Transaction Totals"}},
      {"settlement with the host's totals", "QV_BALANCE,T,000000000001,,,,,,,,,,,CL",
       {"\"0001\",\"4\",\"0.00\",\"2\",\"35.00\",\"1\",\"5.00\",\"1\",\"30.00\""}},
      // The next batch is empty: its review has no batch number.
      {"review of the empty batch", "QV_TOT_REV,000000000001,CL", {"\"\",\"0\",\"0.00\",\"0\",\"0.00\",\"0\""}},
  };
  int n = 0;
  std::string report;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::string answer = SendRequest("DAY" + std::to_string(++n), step.request);
    for (const std::string& part : step.answerHolds) {
      EXPECT_NE(answer.find(part), std::string::npos) << part << "\n" << answer << "\n" << Log();
    }
    if (std::string(step.name) == "totals report") report = answer;
  }
  // The totals report's pages: the two card sales (10.00 and 20.00) and the
  // debit sale, the return, the completion at its authorised 30.00 (the
  // report leaves partial reversals out) and the void; the decline counts
  // nowhere.
  std::size_t at = 0;
  for (const char* total : {"Purchase", "VISA         2       $30.00", "Debit        1       $30.00",
                            "Total:       3       $60.00", "Return", "Total:       1      ($5.00)", "Force",
                            "Total:       1       $30.00", "Void", "Total:       1     ($20.00)"}) {
    at = report.find(total, at);
    ASSERT_NE(at, std::string::npos) << total << "\n" << report;
  }
  // Every answer stored once, as the host meant it; nothing of unknown outcome.
  EXPECT_EQ(Rows("TRANTYPE || '/' || RESULTCODE || '/' || ifnull(ITEMNO, '') || '/' || ifnull(BATCHNO, '') || "
                 "'/' || ifnull(AMT, '')"),
            (std::vector<std::string>{"1/000/0001/0001/1000", "1/051///1001", "4/000/0002/0001/-500",
                                      "1/000/0003/0001/2000", "6/000/0003/0001/2000", "7/000///3000",
                                      "12/000/0004/0001/3000", "8/000//0001/2500", "200/000///2500",
                                      "100/000/0005/0001/3000",
                                      "300/000//00001/", "300/000//00001/", "302/000//0001/", "300/000///"}))
      << Log();
}

INSTANTIATE_TEST_SUITE_P(Links, TWLClerksDayTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Ip" : "Modem"; });

}  // namespace
}  // namespace quorlen
