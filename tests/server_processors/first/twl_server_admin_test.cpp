// The first processor's debit, checks, host administration and report
// requests end to end through the real QorlnSrv, KdrCom, the simulated modem
// and the host: one table of requests, each with the host calls it makes
// (transaction code and fields) and its answer.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "KDRCom/storage/transaction_row.h"
#include "common/base/text_helpers.h"
#include "common/cards/option_tables.h"
#include "common/reports/report_cc_totals.h"
#include "common/reports/report_tran_totals.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/qv_database.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "tests/common/efsnet/efsnet_peer.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

// Joins the fields with the host's separator. It is left out only while the text is still empty,
// so the first field must hold something, as L1 does in the answers below; an empty field further
// on keeps its place between two separators.
std::string Fields(const std::vector<std::string>& fields) {
  std::string text;
  for (const std::string& field : fields) text += (text.empty() ? "" : std::string(1, kFS)) + field;
  return text;
}

// The host's answers, each different in its time (the local server refuses
// an answer that repeats the one before). A debit approval's item is its own
// (one naming an item the batch holds for another row is that row's); the
// host's "AP DUPE" names the earlier item.
std::string DebitAnswer(int call, const std::string& verbiage, const std::string& action, const std::string& cents,
                        const std::string& item = "0004") {
  // The call number makes the time and the reference differ: call 1 gives 061208134511 and
  // R100001, call 2 gives 061208134512 and R100002. The seconds stay two digits only while the
  // call number is below 90. The cents are what the host says it approved, so a sale of 30.00 with
  // 20.00 cash back is answered with 5000.
  return Fields({"L1", verbiage, "0011", item, "5000", "0612081345" + std::to_string(10 + call) + action, cents, "",
                 "00", "R" + std::to_string(100000 + call), "0000000001"});
}

// The approval code is CK and 1000 plus the call number, so call 7 is answered CK1007. The
// comma-line scenarios look for YCK10, which holds for call numbers up to 99.
std::string CheckAnswer(int call) {
  return Fields({"L1", "APPROVED", "0612081345" + std::to_string(10 + call) + "000", "CK" + std::to_string(1000 + call),
                 "2500"});
}

// A totals review (batch of five digits) or a balance (four, and a control number).
std::string AdminAnswer(int call, bool review, const std::string& action = "000") {
  // The action, the time and the text share one field: call 11 gives 000061208134521TOTALS. An
  // action other than 000 turns the text into NO TOTALS, while the count and amount fields stay
  // filled, so a refusal can be told by the action and the text alone.
  std::vector<std::string> fields = {"L1", action + "0612081345" + std::to_string(10 + call) +
                                               (action == "000" ? "TOTALS" : "NO TOTALS"),
                                     review ? "00077" : "0077", "9", "1050", "5", "12345", "1", "500", "2", "4000",
                                     "0", "0"};
  // The control number goes last, so the fields before it keep the same positions in a review and
  // in a balance.
  if (!review) fields.push_back("CTRL" + std::to_string(call));
  return Fields(fields);
}

// Adds nothing to the shared fixture; the separate class gives these tests a suite name of their
// own, apart from the tests that use TWLServerTest directly.
class TWLServerAdminTest : public TWLServerTest {};

// One installation serves the whole table. The host's answers are queued beforehand in table
// order, then each request is sent and held to its own calls and answer. Scenarios therefore
// depend on their order, both for the answer they receive and for the settings left by the ones
// before them.
TEST_F(TWLServerAdminTest, DebitChecksAdministrationAndReportsReachTheHostAsTheLinkSays) {
  using Call = HostCall;
  // An empty list of calls is a check too: the request must be answered without reaching the host.
  struct Scenario {
    const char* name;
    // Keys written for one scenario stay in the file for the later ones. ACCEPTDUPLICATES set to 1
    // for the duplicate sale is therefore put back to 0 by the debit return that follows.
    std::vector<std::tuple<std::string, std::string>> setup;  // QorlnSrv.ini [SETUP] keys
    std::string request;  // XML fields, or a request line
    std::vector<Call> calls;
    std::vector<std::string> answerHolds;
  };
  const std::string fs(1, kFS);
  // A value between two separators must match a whole field: 500 wrapped this way is not found
  // inside 4500. Parts given without it match anywhere in the message, and a separator in front
  // alone fixes just the start of a field.
  auto field = [&](const std::string& value) { return fs + value + fs; };
  // The swiped track, PIN and key fields shared by the debit scenarios, which add their own type
  // and amounts.
  const std::string debit = "<TRACK>;4111111111111111=2712101?</TRACK><DEBITPIN>1234567890ABCDEF</DEBITPIN>"
                            "<DEBITKEY>FFFF987654321000</DEBITKEY>";
  // Routing number and account are given apart here; the MICR scenarios expect them joined as
  // 123456789987654, with nothing between them.
  const std::string check = "<AMOUNT>25.00</AMOUNT><CHECKROUTINGNO>123456789</CHECKROUTINGNO><CHECKACCOUNTNO>987654"
                            "</CHECKACCOUNTNO><CHECKNO>1001</CHECKNO>";
  // The code is looked up rather than written out, so the licence scenario checks that the state's
  // code is sent in a field of its own, not which number it is. A failed lookup stops the test
  // before a meaningless 0 could be expected.
  int stateCode = 0;
  ASSERT_TRUE(StateToCheckStateCode("MN", CheckVerTarnwellDL, stateCode));
  // The date the check page writes beside a scanned line.
  const std::string today = FormatDateTime("mmddyy", LocalNow());
  int n = 0;
  // Numbers the answers while the table is being built. Braced lists are evaluated from left to
  // right, so the numbers follow the table and equal each answer's place in the queue. A new
  // scenario must call this once for each host call, or two answers could carry the same time.
  auto next = [&] { return ++n; };
  // The values asked for are tied to the answers above. The review's 12345 cents must come back as
  // 123.45 in the totals line, and the forced balance must send on 12345, 500 and 4000 from the
  // review before it, though its request line leaves those places empty. Its batch 00077 likewise
  // comes from the review.
  const std::vector<Scenario> scenarios = {
      {"a debit sale with cash back",
       {},
       "<TRANSACTIONTYPE>QV_DEBITSALE</TRANSACTIONTYPE><AMOUNT>30.00</AMOUNT><CASHBACKAMOUNT>20.00</CASHBACKAMOUNT>" +
           debit,
       {{"090001", {"2000", "3000"}, DebitAnswer(next(), "APPROVED", "000", "5000")}},
       {"<RESULT_SUCCESS>T</RESULT_SUCCESS>"}},
      {"a duplicate debit sale is sent once more as an override, and its decline stands",
       {{"ACCEPTDUPLICATES", "1"}},
       "<TRANSACTIONTYPE>QV_DEBITSALE</TRANSACTIONTYPE><AMOUNT>30.00</AMOUNT><CASHBACKAMOUNT>0.00</CASHBACKAMOUNT>" +
           debit,
       {{"000001", {"3000"}, DebitAnswer(next(), "AP DUPE", "094", "3000")},
        {"000011", {"3000"}, DebitAnswer(next(), "AP DUPE", "094", "3000")}},
       {"<RESULT_SUCCESS>F</RESULT_SUCCESS>", "AP DUPE"}},
      // A negative amount is refused by the request's own checks before the link.
      {"a debit return",
       {{"ACCEPTDUPLICATES", "0"}},
       "<TRANSACTIONTYPE>QV_DEBITRETURN</TRANSACTIONTYPE><AMOUNT>12.34</AMOUNT>" + debit,
       {{"200001", {fs + "1234" + fs}, DebitAnswer(next(), "APPROVED", "000", "1234", "0005")}},
       {"<RESULT_SUCCESS>T</RESULT_SUCCESS>"}},
      {"a MICR check of the full-MICR service: routing and account as the customer id",
       {{"CHECKVERTYPE", "1"}},
       "<TRANSACTIONTYPE>QV_MICR</TRANSACTIONTYPE>" + check,
       {{"045701", {field("123456789987654")}, CheckAnswer(next())}},
       {"<RESULT_SUCCESS>T</RESULT_SUCCESS>"}},
      {"a MICR check of the first processor's MICR service: the additional id, type 8",
       {{"CHECKVERTYPE", "9"}},
       "<TRANSACTIONTYPE>QV_MICR</TRANSACTIONTYPE>" + check,
       {{"036401", {"123456789987654"}, CheckAnswer(next())}},
       {"<RESULT_SUCCESS>T</RESULT_SUCCESS>"}},
      // The terminal's check page writes the MICR line it was given as the
      // customer id of its comma line; the MICR services send its numbers.
      {"the check page's line under the full-MICR service: routing and account as the customer id",
       {{"CHECKVERTYPE", "1"}},
       "QV_CHECK,?,25.00,021000021 1234567890 1234," + today + ",TX,,,,CL",
       {{"045701", {field("0210000211234567890")}, CheckAnswer(next())}},
       {"YCK10"}},
      {"a comma check scanned with its symbols under the partial-MICR service: the account alone",
       {{"CHECKVERTYPE", "3"}},
       "QV_CHECK,?,25.00,T021000021T 1234567890O 1234," + today + ",TX,,,,CL",
       {{"045901", {field("1234567890")}, CheckAnswer(next())}},
       {"YCK10"}},
      {"the Tarnwell MICR page: routing and account as the additional id, the check number of its box",
       {{"CHECKVERTYPE", "9"}},
       "QV_CHECK,?,25.00,021000021 1234567890,,,1,1001,,CL",
       {{"036401", {"1001" + fs + "0210000211234567890"}, CheckAnswer(next())}},
       {"YCK10"}},
      {"an account too long for the host's customer id is refused by the link before any call",
       {{"CHECKVERTYPE", "1"}},
       "QV_CHECK,?,25.00,021000021 12345678901234 1234," + today + ",TX,,,,CL",
       {},
       {"NH04 Invalid parameter passed"}},
      {"a driver's licence check with its state code",
       {{"CHECKVERTYPE", "8"}},
       "<TRANSACTIONTYPE>QV_CHECK</TRANSACTIONTYPE><AMOUNT>25.00</AMOUNT><DLN>D1234567</DLN><STATE>MN</STATE>"
       "<DOB>19700101</DOB><CHECKNO>1001</CHECKNO>",
       {{"036401", {field("D1234567"), field(std::to_string(stateCode))}, CheckAnswer(next())}},
       {"<RESULT_SUCCESS>T</RESULT_SUCCESS>"}},
      {"no paper-check verification under the electronic-check service",
       {{"CHECKVERTYPE", "10"}},
       "<TRANSACTIONTYPE>QV_MICR</TRANSACTIONTYPE>" + check,
       {},
       {"<RESULT_SUCCESS>F</RESULT_SUCCESS>", "Check verification not available for the configured check service"}},
      {"a totals review gives its totals line",
       {},
       "QV_TOT_REV,000000000001,CL",
       {{"A30001", {}, AdminAnswer(next(), true)}},
       {"\"00077\",\"9\",\"0.00\",\"5\",\"123.45\",\"1\",\"5.00\",\"2\",\"40.00\",\"0\",\"0.00\","}},
      {"a balance with forced values: the review, then its totals",
       {},
       "QV_BALANCE,T,000000000001,,,,,,,,,,,CL",
       {{"A30001", {}, AdminAnswer(next(), true)},
        {"A10000", {field("12345"), field("500"), field("4000"), fs + "00077"}, AdminAnswer(next(), false)}},
       {"\"0077\""}},
      {"a refused review stops the balance",
       {},
       "QV_BALANCE,T,000000000001,,,,,,,,,,,CL",
       {{"A30001", {}, AdminAnswer(next(), true, "005")}},
       {"NO TOTALS"}},
      {"a balance without forced values and batch: the newest row's batch",
       {},
       "QV_BALANCE,F,000000000001,4,40.00,0,0.00,0,0.00,0,0.00,4,,CL",
       {{"A10000", {field("4") + "4000" + fs, fs + "00077"}, AdminAnswer(next(), false)}},
       {"\"0077\""}},
      // The request line's own checks refuse these before the link sees them.
      {"an unknown report", {}, "QV_REPORT,BALANCES,03/01/2026,03/31/2026,CL,NA", {}, {"Invalid Report Type"}},
      {"a report without its period", {}, "QV_REPORT,TRANDETAILS,,,CL,clerk", {}, {"Invalid Start Date"}},
      {"the detail report", {}, "QV_REPORT,TRANDETAILS,03/01/2026,03/31/2026,CL,NA", {},
       {"Quorlen Transaction Detail", "03/01/2026 - 03/31/2026", "Credit Card#"}},
      {"the totals report", {}, "QV_REPORT,TRANTOTALS,03/01/2026,03/31/2026,CL,clerk", {},
       {"Quorlen Transaction Totals", "03/01/2026 - 03/31/2026"}},
      {"the card totals report", {}, "QV_REPORT,CCTOTALS,03/01/2026,03/31/2026,CL,register", {},
       {"Quorlen Credit Card Totals", "03/01/2026 - 03/31/2026"}},
  };

  // Flattens the calls of all scenarios into one queue, in the order in which the loop below makes
  // them. A call too many or too few would hand later scenarios the wrong answers.
  std::vector<std::string> answers;
  for (const Scenario& s : scenarios) {
    for (const Call& c : s.calls) answers.push_back(c.answer);
  }
  InstallAnswerQueue(answers);

  // Counts the host calls already checked. It is carried across scenarios because the record of
  // calls runs on through the whole test.
  std::size_t seen = 0;
  int request = 0;
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // The file is loaded, changed and written back, so the keys that the scenario does not name
    // are kept. This is done before the request is sent, and nothing here restarts the server.
    TMemIniFile setup(MapPath("C:\\Quorlen\\QorlnSrv.ini"));
    for (const auto& [key, value] : s.setup) setup.WriteString("SETUP", key, value);
    ASSERT_TRUE(setup.UpdateFile());
    // A name of its own for each request, ADM1, ADM2 and so on, keeps an earlier scenario's answer
    // file from being taken for this one's.
    const std::string name = "ADM" + std::to_string(++request);
    const std::string answer = SendRequest(name, s.request);
    for (const std::string& part : s.answerHolds) EXPECT_NE(answer.find(part), std::string::npos) << part << "\n" << answer;
    ExpectHostCalls(seen, s.calls);
    // A fatal assertion inside a helper leaves only that helper. Without this return the loop
    // would go on with the answer queue out of step, and each later scenario would report a
    // misleading failure.
    if (HasFatalFailure()) return;
  }
  // The answers alone do not show where the reports were made; this log line shows that the server
  // loaded report data itself.
  EXPECT_NE(Log().find("Report - Loading report data..."), std::string::npos);
}

// The electronic checks travel over the IP link only.
TEST_F(TWLServerAdminTest, ElectronicChecksReachTheHostOverIpAndAreAnsweredFromTheirRows) {
  // Each queued answer begins with these sixteen characters, and its text follows them: after the
  // header, AUTH NUM 778801 must yield the approval code 778801.
  const std::string header = "HDR0123456789ABC";
  // The answers are handed out in turn, so their order must be that of the cases below:
  // verification, void, override, deposit.
  testing::TarnwellIpHost host(
      root_.File("ip-host"), R"({"queue": [")" + header + R"(AUTH NUM 778801", ")" + header + R"(VOID ACCEPTED", ")" +
                                 header + R"(AUTH NUM 778803", ")" + header + R"(ACCEPTED"]})");
  ASSERT_NE(host.Port(), 0);
  // Set before Install, as the installation is made with these keys. Both addresses name the same
  // simulated host, so a switch to the secondary one would still arrive there, and the test's CA
  // bundle lets the link accept that host's certificate.
  merchantKeys_ = {{"COMM TYPE", "COMMTYPEPRIMARY", "IP"},
                   {"IP DETAILS", "IPTYPE", "IPSSL"},
                   {"IP DETAILS", "IPSSLADDRESS_PRIMARY", "127.0.0.1"},
                   {"IP DETAILS", "IPSSLADDRESS_SECONDARY", "127.0.0.1"},
                   {"IP DETAILS", "IPPort", std::to_string(host.Port())},
                   {"IP LINK", "CABUNDLE", testing::TestCaBundle()}};
  // No modem answers are supplied, since the modem must stay unused; the last check of this test
  // holds the link to that.
  Install({});
  // The check merchant's location, of "Quorlen.ini".
  TVSKKDRini merchants;
  // The location is saved before the first request, and LOC9 is then looked for in each of the
  // four messages.
  merchants.CheckMID = "LOC9";
  merchants.Save();
  // The amount and the sale amount differ on purpose: finding 10.50 in the message shows that the
  // amount was sent, which 10.00 in both places could not. Unlike the modem messages above, these
  // carry amounts with their decimal point.
  const std::string check = "<CHECKMICR>T123456789T987654O1001</CHECKMICR><AMOUNT>10.50</AMOUNT>"
                            "<SALEAMOUNT>10.00</SALEAMOUNT><CLERK>CL</CLERK>";
  struct Case {
    const char* type;
    std::string fields;
    std::vector<std::string> sent;  // parts of the host's message
    std::string answerHolds;
  };
  // The identity is checked by its type: a D with state MN must be sent as MN-1234567, while for
  // an S only the number itself is looked for. The deposit uses none of the check's fields, just
  // counts and sums: three authorisations of 10.50 make 31.50.
  const std::vector<Case> cases = {
      {"ECHECK_VERIFY",
       check + "<CHECKTYPE>P</CHECKTYPE><CHECKENTRY>S</CHECKENTRY><CHECKNO>1001</CHECKNO><CHECKIDTYPE>D"
               "</CHECKIDTYPE><CHECKID>1234567</CHECKID><STATE>MN</STATE>",
       {"LOC9", "MN-1234567", "10.50"},
       "<RESULT_APPROVALCODE>778801"},
      {"ECHECK_VOID", check, {"LOC9", "T123456789T987654O1001", "10.50"}, "<RESULT_SUCCESS>T</RESULT_SUCCESS>"},
      {"ECHECK_OVERRIDE",
       check + "<CHECKIDTYPE>S</CHECKIDTYPE><CHECKID>1234567</CHECKID><STATE>MN</STATE>",
       {"LOC9", "1234567", "10.50"},
       "<RESULT_APPROVALCODE>778803"},
      {"ECHECK_DEPOSIT",
       "<DEPOSIT_AUTHCOUNT>3</DEPOSIT_AUTHCOUNT><DEPOSIT_AUTHAMOUNT>31.50</DEPOSIT_AUTHAMOUNT>"
       "<DEPOSIT_VOIDCOUNT>1</DEPOSIT_VOIDCOUNT><DEPOSIT_VOIDAMOUNT>10.50</DEPOSIT_VOIDAMOUNT><CLERK>CL</CLERK>",
       {"LOC9", "31.50", "10.50"},
       "<RESULT_SUCCESS>T</RESULT_SUCCESS>"},
  };
  std::size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string answer = Send(c.type, "<TRANSACTIONTYPE>" + std::string(c.type) + "</TRANSACTIONTYPE>" + c.fields);
    EXPECT_NE(answer.find(c.answerHolds), std::string::npos) << answer << Log();
    // Waits for this case's message and requires the exact total. Stopping here on a mismatch also
    // keeps the next line from reading past the end of the list.
    ASSERT_EQ(host.CountWhenAt("message", seen + 1), seen + 1) << answer << Log();
    const std::string sent = FromHex(host.Details("message")[seen++]);
    for (const std::string& part : c.sent) EXPECT_NE(sent.find(part), std::string::npos) << part << " in " << sent;
  }
  EXPECT_TRUE(modem_->Details("message").empty());
}

// The two totals reports of the server over rows stored as KdrCom stores
// them: the answer carries the same lines as the reports built here over the
// same rows, grouped by clerk and not grouped.
TEST_F(TWLServerAdminTest, TheTotalsReportsAnswerWithTheTextsOfTheirRows) {
  // Reports are made from stored rows, so no host answers are needed.
  Install({});
  auto row = [](const std::string& type, const std::string& account, const std::string& cents,
                const std::string& item, const std::string& clerk) {
    // Both clerk fields are set alike, so the grouping does not depend on which of them a report
    // reads.
    return With(EarlierRow(type, account, cents, "R" + item, item), [&](auto& v) { v.CLERK = v.CLERK_RAW = clerk; });
  };
  {
    // The inner block closes this connection before the server is asked to read the same database.
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    // The rows mix sales, a return, a debit sale and the void of that sale under the same item 4.
    // One clerk is stored as both ann and ANN, so the server and the local report must treat
    // letter case alike.
    for (const TQVTransactionValues& v :
         {row("1", "4111111111111111", "1250", "1", "ann"), row("1", "5454545454545454", "2000", "2", "bob"),
          row("4", "4111111111111111", "500", "3", "ANN"), row("100", "4000056655665556", "3000", "4", "bob"),
          row("6", "4000056655665556", "3000", "4", "bob")}) {
      ASSERT_TRUE(database.InsertTransaction(v, KdrComRowWriter()));
    }
  }
  const std::string day = FormatDateTime("mm/dd/yyyy", LocalNow());
  // Builds the text the server should answer with, using the report classes directly. The
  // parameter is generic because the two reports are separate types. Merchant and grouping are set
  // before Load, and each line ends in CR LF so that the whole text can be found in the answer as
  // one piece.
  auto expected = [&](auto& report, int grouping) {
    report.MerchantID = "000000000001";
    report.GroupingColumn = grouping;
    report.Load("Date Range", {}, LocalNow(), LocalNow());
    std::vector<std::string> lines;
    report.BuildTextReport(lines, day + " - " + day);
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  };
  int request = 0;
  // Each report runs once grouped and once not: column 25 goes with the clerk and -1 with NA.
  // CLERK and clerk are both used, so the request's grouping word must work in either case.
  for (const auto& [type, groupBy, grouping] :
       {std::tuple{"TRANTOTALS", "CLERK", 25}, std::tuple{"TRANTOTALS", "NA", -1}, std::tuple{"CCTOTALS", "clerk", 25},
        std::tuple{"CCTOTALS", "NA", -1}}) {
    SCOPED_TRACE(std::string(type) + " " + groupBy);
    TReportTranTotals tranTotals;
    TReportCCTotals cardTotals;
    const std::string text =
        std::string(type) == "TRANTOTALS" ? expected(tranTotals, grouping) : expected(cardTotals, grouping);
    // Guards the expectation itself. An empty text would be found in any answer, so the local
    // report must first show a clerk's heading when grouped, or a Purchase line when not.
    EXPECT_NE(text.find(grouping < 0 ? "Purchase" : "Clerk = ann"), std::string::npos) << text;
    const std::string answer = SendRequest("TOT" + std::to_string(++request), "QV_REPORT," + std::string(type) + "," +
                                                                               day + "," + day + ",CL," + groupBy);
    EXPECT_NE(answer.find("REPORT"), std::string::npos) << answer;
    EXPECT_NE(answer.find(text), std::string::npos) << answer << "\n---\n" << text;
  }
}

}  // namespace
}  // namespace quorlen
