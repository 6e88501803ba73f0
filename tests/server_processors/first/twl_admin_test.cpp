// The first-processor link's debit, check, electronic-check, host
// administration and report operations in process, over the Retail double:
// the arguments of each call, the override of a duplicate, the services that
// make no call, the forced balance and the report frame's answers.
#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/cards/option_tables.h"
#include "common/com/outcome_words.h"
#include "platform/error_info.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "server/processors/base/twl_report_request.h"
#include "tests/server_processors/first/twl_transactions_fixture.h"
#include "tests/server_processors/first/vpn_stubs.h"
#include "tests/support/real_server.h"

namespace quorlen::testing {
namespace {

using Args = std::vector<std::string>;

// The review's row as the local server stores it, with the host's totals.
Answer StoresReview(const std::string& resultCode, const std::string& batch = "77") {
  // Captures copies, because the answer runs later, when the link makes its call. It returns S_OK
  // whatever the result code, so a refusal such as 005 shows only in the stored row.
  return [=](std::string&) {
    TQVTransactionValues v;
    v.QVPROCESSOR = "1";
    v.TRANTYPE = "14";
    v.RESULTCODE = resultCode;
    v.DESCRIPTION = resultCode == "000" ? "TOTALS" : "NO TOTALS";
    v.BATCHNO = batch;
    v.SETTLE_BATCHCNT = "9";
    v.SETTLE_CCPURCHASECNT = "5";
    v.SETTLE_CCPURCHASEAMT = "12345";
    v.SETTLE_CCRETURNCNT = "1";
    v.SETTLE_CCRETURNAMT = "500";
    v.SETTLE_DBPURCHASECNT = "2";
    v.SETTLE_DBPURCHASEAMT = "4000";
    // Left empty on purpose beside an amount of 0: the review's line and the forced balance must
    // both turn the missing count into "0".
    v.SETTLE_DBRETURNCNT = "";
    v.SETTLE_DBRETURNAMT = "0";
    v.DATE_TIME_LOCAL = FormatDateTime("yyyy-mm-dd hh:nn:ss", LocalNow());
    EXPECT_TRUE(TQVDatabase().InsertTransaction(v));
    return S_OK;
  };
}

class TWLAdminTest : public TWLTransactionsTest {
 protected:
  // Tests call this between two operations of the same link and expect the new service to apply
  // from the next one.
  void CheckService(int service) {
    TMonitorSetup setup;
    setup.CheckVerType = service;
    setup.Save();
  }
  // The arguments of the n-th recorded call, without the clerk id and the
  // merchant and user texts that every call ends with.
  Args Sent(std::size_t n, std::size_t count) const {
    // An index past the recorded calls throws from at(), which fails the test. The count is not
    // checked, so it must not exceed the number of values in that call.
    const Args& all = retail_->argCalls.at(n).values;
    return Args(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
  }
};

TEST_F(TWLAdminTest, ADebitSaleSendsItsCashBackAndOverridesADuplicateOnce) {
  Settings(true);
  TQVTran tran = Sale("30.00");
  tran.TRANSACTIONTYPE = ttDebitPurchase;
  tran.TRACK = "%B4111111111111111^DOE/J^2712101?;4111111111111111=2712101?";
  tran.DEBITPIN = "PINBLOCK";
  tran.DEBITKEY = "KSN01";
  tran.CASHBACKAMOUNT = "20.00";
  // Both answers are duplicates, so a link that overrode more than once would make a third call
  // and miss the expected count of two.
  retail_->answers = {Stores("0AD", "", "AP DUPE"), Stores("0AD", "", "AP DUPE")};
  link_->DebitPurchaseTransaction(tran, false, retail_);
  ASSERT_EQ(retail_->argCalls.size(), 2u);
  // Only the part of the track between the semicolon and the question mark is sent. Amounts go in
  // cents and the cash back is not added to the sale: 30.00 becomes 3000 and 20.00 becomes 2000.
  EXPECT_EQ(Sent(0, 10), (Args{"0", "4111111111111111=2712101", "PINBLOCK", "KSN01", "3000", "2000", "", "", "", ""}));
  // The first argument is the override flag: "0" on the first attempt, true on the repeat.
  EXPECT_EQ(retail_->argCalls[1].values[0], std::to_string(kComTrue));
  // The repeat was answered as a duplicate too, so the sale ends refused with the host's own text.
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, "AP DUPE");
  EXPECT_TRUE(trace_.Contains("DBPurchase - Contacting Processor..."));
  EXPECT_TRUE(trace_.Contains("Overriding AP DUPE to accept duplicate transction"));
  EXPECT_TRUE(trace_.Contains("DBPurchase (Override)- Contacting Processor..."));
  EXPECT_TRUE(trace_.Contains("DBPurchase return code: H00"));

  // A return keeps its sign, and without duplicates accepted nothing is repeated.
  Settings(false);
  TQVTran refund = Sale("-12.34");
  refund.TRANSACTIONTYPE = ttDebitReturn;
  retail_->answers = {Stores("0AD", "", "AP DUPE")};
  link_->DebitReturnTransaction(refund, false, retail_);
  // The calls of the debit sale above are still in the list, so the return is the third call, at
  // index 2; a repeat would have made it four.
  ASSERT_EQ(retail_->argCalls.size(), 3u);
  EXPECT_EQ(Sent(2, 7), (Args{"0", "", "", "", "-1234", "", "0"}));
  EXPECT_TRUE(trace_.Contains("DBReturn - Contacting Processor..."));
  EXPECT_TRUE(trace_.Contains("DBReturn return code: H00"));
}

TEST_F(TWLAdminTest, ChecksSendTheFieldsOfTheirTypeAndService) {
  struct Case {
    const char* name;
    int type;
    int service;
    // nChType, lTransAmt, bstrCustId, bstrDate, lStCode, nPerOrBus, bstrCheckNo, bstrAddCustId
    Args sent;
  };
  // The service decides where the check's numbers go. Service 1 sends routing and account number
  // joined, 123456789 and 987654, as the customer id; 3 sends the account alone; 9 goes out as
  // type 8 with the joined number in the last field; 4 sends neither. The MICR cases send state
  // "0" although the record holds MN.
  const std::vector<Case> cases = {
      {"MICR, full MICR", ttCheckMICRVerification, 1, {"1", "2500", "123456789987654", "", "0", "1", "1001", ""}},
      {"MICR, partial MICR", ttCheckMICRVerification, 3, {"3", "2500", "987654", "", "0", "1", "1001", ""}},
      {"MICR, first processor's MICR", ttCheckMICRVerification, 9,
       {"8", "2500", "", "", "0", "1", "1001", "123456789987654"}},
      {"MICR, another service", ttCheckMICRVerification, 4, {"4", "2500", "", "", "0", "1", "1001", ""}},
      {"licence, first processor's DL", ttCheckVerification, 8, {"8", "2500", "D1234", "19700101", "24", "1", "1001", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckService(c.service);
    TQVTran tran = Sale("25.00");
    tran.TRANSACTIONTYPE = c.type;
    tran.CHECKROUTINGNO = "123456789";
    tran.CHECKACCOUNTNO = "987654";
    tran.CHECKNO = "1001";
    tran.DLN = "D1234";
    tran.DOB = "19700101";
    tran.STATE = "MN";
    // The link and its double are shared by all cases, so the list is emptied to make index 0 this
    // case's call.
    retail_->argCalls.clear();
    retail_->answers = {Stores("000")};
    link_->CheckVerificationTransaction(tran, retail_);
    ASSERT_EQ(retail_->argCalls.size(), 1u);
    Args expected = c.sent;
    int code = 0;
    // The state code for a licence depends on the service, so it is looked up here and replaces
    // the number written in the table.
    if (c.type == ttCheckVerification) {
      ASSERT_TRUE(StateToCheckStateCode("MN", c.service, code));
      expected[4] = std::to_string(code);
    }
    EXPECT_EQ(Sent(0, 8), expected);
    EXPECT_TRUE(tran.RESULT_SUCCESS);
  }
  // The trace gathers over the whole loop, so these two lines show that the texts were written,
  // not that each case wrote them.
  EXPECT_TRUE(trace_.Contains("CHVerification - Contacting Processor..."));
  EXPECT_TRUE(trace_.Contains("CHVerification return code: H00"));

  // The electronic-check service has no paper-check verification.
  CheckService(10);
  TQVTran tran = Sale("25.00");
  tran.TRANSACTIONTYPE = ttCheckMICRVerification;
  // The last case left its call in the list; without the clearing, the check for no call would
  // fail.
  retail_->argCalls.clear();
  link_->CheckVerificationTransaction(tran, retail_);
  EXPECT_TRUE(retail_->argCalls.empty());
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, "Check verification not available for the configured check service");
  EXPECT_TRUE(trace_.Contains("Check verification not available for the configured check service"));

  // No service chosen on the server: the link refuses the type, and the clerk
  // is told what to do about it; the link's own text stays in the trace.
  CheckService(0);
  const std::string linkText =
      "Invalid Check Type.  Should be 1 to 8.  TARNWELL CHECK'S should be Business or Personal.  1 for Personal and "
      "2 for Business.";
  // Fails the way a COM object does, with the text in the thread's error info and the number in
  // the HRESULT. The low part 0x33 is 51 in decimal, which is the H51 expected below. Capturing by
  // reference is fine here because linkText outlives the call.
  retail_->answers = {[&](std::string&) {
    SetThreadErrorInfo(linkText);
    return static_cast<HRESULT>(0x80040033);
  }};
  TQVTran unset = Sale("25.00");
  unset.TRANSACTIONTYPE = ttCheckVerification;
  unset.STATE = "MN";
  link_->CheckVerificationTransaction(unset, retail_);
  EXPECT_FALSE(unset.RESULT_SUCCESS);
  EXPECT_EQ(unset.RESULT_APPROVALCODE, "H51");
  EXPECT_EQ(unset.RESULT_DESCRIPTION,
            "Check verification is not set up on the server: ask the manager to choose the check service in the "
            "server's Setup");
  EXPECT_TRUE(trace_.Contains("Result :  H51 - " + linkText));
}

// A personal check scanned for a sale of 10.00.
void MakeScannedECheck(TQVTran& tran) {
  tran.CHECKTYPE = "P";
  tran.CHECKENTRY = "S";
  tran.CHECKMICR = "T123456789T987654O1001";
  // Differs from the 10.50 that the callers give to Sale, so a mix-up of the two amounts shows in
  // the arguments.
  tran.SALEAMOUNT = "10.00";
}

// The e-check service knows the store only by CHECKMID of Quorlen.ini: while
// it is empty (whatever DezOri.INI holds) every e-check is declined with
// words that name the setting and its file, and nothing is sent.
TEST_F(TWLAdminTest, ElectronicChecksWithoutTheCheckMerchantNameTheSettingAndSendNothing) {
  // A merchant id is put in the other file so that a link falling back to it would send the check
  // and fail the test.
  TMemIniFile processor(MapPath("C:\\TWL\\DezOri.INI"));
  processor.WriteString("GENERAL", "CHECKMID", "LOC-9");
  ASSERT_TRUE(processor.UpdateFile());
  // A value of blanks must count as empty, just like no value at all.
  for (const char* mid : {"", "   "}) {
    TVSKKDRini merchants;
    merchants.CheckMID = mid;
    merchants.Save();
    TQVTran tran = Sale("10.50");
    MakeScannedECheck(tran);
    tran.CHECKIDTYPE = "N";
    using TCall = void (TTWLRetailTransactions::*)(TQVTran&, IRetailRef);
    for (const TCall call : {&TTWLRetailTransactions::ECheckVerifyTransaction,
                             &TTWLRetailTransactions::ECheckVoidTransaction,
                             &TTWLRetailTransactions::ECheckOverrideTransaction,
                             &TTWLRetailTransactions::ECheckDepositTransaction}) {
      // Each operation gets a fresh copy, so a refusal left by one cannot pass for the answer of
      // the next.
      TQVTran each = tran;
      ((*link_).*call)(each, retail_);
      EXPECT_FALSE(each.RESULT_SUCCESS);
      EXPECT_NE(each.RESULT_DESCRIPTION.find("CHECKMID in [GENERAL] of Quorlen.ini"), std::string::npos)
          << each.RESULT_DESCRIPTION;
    }
  }
  EXPECT_TRUE(retail_->argCalls.empty());
  EXPECT_TRUE(retail_->calls.empty());
  EXPECT_TRUE(trace_.Contains("E-check merchant id not set: CHECKMID in [GENERAL] of Quorlen.ini"));
}

TEST_F(TWLAdminTest, ElectronicChecksSendTheRecordsTextsAndTheCheckMerchant) {
  TVSKKDRini merchants;
  merchants.CheckMID = "LOC-9";
  merchants.Save();
  TQVTran tran = Sale("10.50");
  MakeScannedECheck(tran);
  tran.CHECKNO = "1001";
  tran.CHECKIDTYPE = "D";
  tran.CHECKID = "1234567";
  tran.STATE = "MN";
  tran.CLERK = "CL";
  tran.RECEIPT = "R5";
  tran.DEPOSIT_AUTHCOUNT = "3";
  tran.DEPOSIT_AUTHAMOUNT = "31.50";
  tran.DEPOSIT_VOIDCOUNT = "1";
  tran.DEPOSIT_VOIDAMOUNT = "10.50";
  // KdrCom stores an accepted electronic check with the status "0", a refused one with "1".
  retail_->answers = {Stores("0", "778801", "AUTH NUM 778801"), Stores("0", "", "VOID ACCEPTED"),
                      Stores("0", "778803", "AUTH NUM 778803"), Stores("0", "", "ACCEPTED"),
                      Stores("1", "", "NO ACH")};
  // The answers are taken in the order they were queued, one for each call, so the order of these
  // calls must match the list above.
  link_->ECheckVerifyTransaction(tran, retail_);
  link_->ECheckVoidTransaction(tran, retail_);
  link_->ECheckOverrideTransaction(tran, retail_);
  link_->ECheckDepositTransaction(tran, retail_);
  TQVTran other = tran;
  // Another id type and a keyed check: the id must then go without the state in front, and the
  // scanned flag must turn to "0".
  other.CHECKIDTYPE = "S";
  other.CHECKENTRY = "K";
  link_->ECheckVerifyTransaction(other, retail_);
  ASSERT_EQ(retail_->argCalls.size(), 5u);
  const std::string yes = std::to_string(kComTrue);
  // Amounts go as typed here, 10.50 and not 1050 as in a debit sale. With id type D the state is
  // put before the number, giving MN-1234567, and is sent once more by itself.
  EXPECT_EQ(retail_->argCalls[0].values, (Args{"P", yes, "T123456789T987654O1001", "1001", "10.50", "10.00", "D",
                                               "MN-1234567", "MN", "LOC-9", "CL", "R5", ""}));
  EXPECT_EQ(retail_->argCalls[1].values, (Args{"T123456789T987654O1001", "10.50", "10.00", "LOC-9", "CL", "R5", ""}));
  EXPECT_EQ(retail_->argCalls[2].values, (Args{"T123456789T987654O1001", "10.50", "10.00", "D", "MN-1234567", "MN",
                                               "LOC-9", "CL", "R5", ""}));
  EXPECT_EQ(retail_->argCalls[3].values, (Args{"3", "31.50", "1", "10.50", "LOC-9", "CL", "R5", ""}));
  EXPECT_EQ(Sent(4, 9), (Args{"P", "0", "T123456789T987654O1001", "1001", "10.50", "10.00", "S", "1234567", "MN"}));
  for (const char* label : {"ECheckVerification", "ECheckVoidTransaction", "ECheckOverrideTransaction",
                            "ECheckDepositTransaction"}) {
    EXPECT_TRUE(trace_.Contains(std::string(label) + " - Contacting Processor...")) << label;
    EXPECT_TRUE(trace_.Contains(std::string(label) + " return code: H00")) << label;
  }
  // The same record went through four operations, so this is the outcome of the last one, the
  // deposit. Its stored text ACCEPTED is replaced by Approved, while a refusal keeps the host's
  // text.
  EXPECT_TRUE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, "Approved");
  EXPECT_FALSE(other.RESULT_SUCCESS);
  EXPECT_EQ(other.RESULT_DESCRIPTION, "NO ACH");

  // The status "0" approves only an electronic check.
  TQVTran sale = Sale();
  retail_->answers = {Stores("0")};
  link_->PurchaseTransaction(sale, false, retail_);
  EXPECT_FALSE(sale.RESULT_SUCCESS);
}

TEST_F(TWLAdminTest, TheTotalsReviewIsTracedOnlyWhenRequestedAndOnIpOnlyPings) {
  TQVTran requested = Sale();
  retail_->answers = {StoresReview("000")};
  EXPECT_EQ(link_->TotalsReview(requested, true, retail_), 1);
  EXPECT_EQ(requested.RESULT_APPROVALCODE, "APPRVD");
  // The line starts with the batch and its count. Amounts stored in cents are shown with two
  // decimals, 12345 as 123.45 and 500 as 5.00, and the empty debit return count becomes "0".
  EXPECT_NE(requested.RESULT_ADMINLINE.find("\"77\",\"9\",\"0.00\",\"5\",\"123.45\",\"1\",\"5.00\",\"2\",\"40.00\",\"0\","),
            std::string::npos)
      << requested.RESULT_ADMINLINE;
  EXPECT_TRUE(trace_.Contains("TotalsReviewReq - Contacting Processor..."));
  EXPECT_TRUE(trace_.Contains("TotalsReviewReq return code: H00"));
  EXPECT_TRUE(trace_.Contains("Result: 000 TOTALS"));

  // A call that fails before any return code still ends with a result line.
  TQVTran failed = Sale();
  // Throws instead of returning, so there is neither a return code nor a stored row to take a
  // result from.
  retail_->answers = {[](std::string&) -> HRESULT { throw EQuorlenError("KdrCom could not be started"); }};
  EXPECT_EQ(link_->TotalsReview(failed, true, retail_), 0);
  EXPECT_FALSE(failed.RESULT_SUCCESS);
  EXPECT_TRUE(trace_.Contains("Result :  TotalsReviewReq failed - KdrCom could not be started"));

  // The hold-line keep-alive on a modem: the review without a line of trace.
  const std::size_t lines = trace_.Lines().size();
  TQVTran silent = Sale();
  retail_->answers = {StoresReview("000")};
  EXPECT_EQ(link_->TotalsReview(silent, false, retail_), 1);
  // Counts from the start of the test: the requested review, the one that threw and this one.
  EXPECT_EQ(retail_->argCalls.size(), 3u);
  EXPECT_EQ(trace_.Lines().size(), lines);

  // On IP: only the ping, off the request loop, and the record stays as it was.
  VpnStubs stubs(root_);
  stubs.Set("PING", {"-c", "1", "{HOST}"}, {{{"reply"}, 0}});
  stubs.Write();
  Settings(false, "IP", "IPSSL");
  TQVTran ip = Sale();
  EXPECT_EQ(link_->TotalsReview(ip, false, retail_), 1);
  // Still three, so the review over IP reported success without a call to the host.
  EXPECT_EQ(retail_->argCalls.size(), 3u);
  // The ping does not run on the calling thread and may start after TotalsReview has returned, so
  // the test has to wait for it.
  EXPECT_TRUE(Eventually([&] { return stubs.Calls("PING").size() == 1u; }));
  EXPECT_TRUE(ip.RESULT_DESCRIPTION.empty());
  EXPECT_EQ(trace_.Lines().size(), lines);
}

TEST_F(TWLAdminTest, ABalanceWithForcedValuesSendsTheReviewsTotals) {
  TQVTran tran = Sale();
  tran.SETTLE_FORCEVALUES = true;
  // One answer for the review and one for the balance that follows it; the second merely has to
  // store an accepted row.
  retail_->answers = {StoresReview("000"), StoresReview("000")};
  link_->BalanceRequest(tran, retail_);
  ASSERT_EQ(retail_->argCalls.size(), 2u);
  EXPECT_EQ(retail_->argCalls[0].method, "TotalsReviewReq");
  EXPECT_EQ(retail_->argCalls[1].method, "BalanceReq");
  // The totals come from the row the review stored, already in cents: purchases 5 and 12345,
  // returns 1 and 500, debit purchases 2 and 4000, debit returns 0 and 0. Then follow the batch
  // count 9 and the batch 77.
  EXPECT_EQ(Sent(1, 10), (Args{"5", "12345", "1", "500", "2", "4000", "0", "0", "9", "77"}));
  EXPECT_TRUE(trace_.Contains("BalanceReq - Contacting Processor..."));
  EXPECT_TRUE(trace_.Contains("BalanceReq return code: H00"));
  EXPECT_TRUE(tran.RESULT_SUCCESS);

  // A refused review stops the balance with the review's answer.
  TQVTran refused = Sale();
  refused.SETTLE_FORCEVALUES = true;
  retail_->argCalls.clear();
  // Only the review has an answer queued, as the balance must not be sent after it.
  retail_->answers = {StoresReview("005")};
  link_->BalanceRequest(refused, retail_);
  EXPECT_EQ(retail_->argCalls.size(), 1u);
  EXPECT_FALSE(refused.RESULT_SUCCESS);
  EXPECT_EQ(refused.RESULT_DESCRIPTION, "NO TOTALS");

  // Without forced values and without a batch: the newest row's batch, the request's totals.
  TQVTran own = Sale();
  own.SETTLE_CCPURCHASETOTAL = "4";
  own.SETTLE_CCPURCHASEAMOUNT = "40.00";
  retail_->argCalls.clear();
  // This row with batch 78 is stored while the balance is being answered, too late to be the
  // newest row when the arguments are built. The expected 77 comes from the rows of the steps
  // above, so this step relies on their order.
  retail_->answers = {StoresReview("000", "78")};
  link_->BalanceRequest(own, retail_);
  ASSERT_EQ(retail_->argCalls.size(), 1u);
  // The request's 40.00 goes as 4000, and each total it leaves blank goes as "0".
  EXPECT_EQ(Sent(0, 10), (Args{"4", "4000", "0", "0", "0", "0", "0", "0", "0", "77"}));

  // The force balance.
  TQVTran force = Sale();
  retail_->argCalls.clear();
  retail_->answers = {StoresReview("000")};
  link_->ForceBalanceRequest(force, retail_);
  ASSERT_EQ(retail_->argCalls.size(), 1u);
  EXPECT_EQ(retail_->argCalls[0].method, "ForceBalReq");
  // The label traced before the call is longer than the method's name, which the return code line
  // uses.
  EXPECT_TRUE(trace_.Contains("ForceBalanceReq - Contacting Processor..."));
  EXPECT_TRUE(trace_.Contains("ForceBalReq return code: H00"));
  EXPECT_TRUE(force.RESULT_SUCCESS);
}

TEST_F(TWLAdminTest, UnknownReportsAndUnreadablePeriodsAreDeclined) {
  struct Case {
    const char* type;
    const char* start;
    std::string description;
    const char* traced;
  };
  // The first case has a valid period, so only its type can be refused. The other two have known
  // types and fail on the start date: one is empty, the other names a 32nd day.
  const std::vector<Case> cases = {
      {"BALANCES", "03/01/2026", "Unknown report type", "Unknown report type: \"BALANCES\""},
      {"TRANDETAILS", "", WithNotSent(kProcessingError), "ERROR: GetReport- '' is not a valid date"},
      {"CCTOTALS", "03/32/2026", WithNotSent(kProcessingError), "ERROR: GetReport- '03/32/2026' is not a valid date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + std::string(" ") + c.start);
    TQVTran tran = Sale();
    tran.TRANSACTIONTYPE = ttReport;
    tran.REPORTTYPE = c.type;
    tran.REPORTSTARTDATE = c.start;
    tran.REPORTENDDATE = "03/31/2026";
    link_->GetReport(tran);
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    // The clerk gets a general text for a bad date; the date itself appears only in the trace.
    EXPECT_EQ(tran.RESULT_DESCRIPTION, c.description);
    EXPECT_TRUE(trace_.Contains(c.traced));
  }
  EXPECT_TRUE(trace_.Contains("Report - Loading report data..."));
  EXPECT_TRUE(retail_->argCalls.empty());
}

TEST_F(TWLAdminTest, TheReportsAreAnsweredWithTheirTextsWithoutCallingTheHost) {
  for (const auto& [type, title] : {std::pair{"TRANDETAILS", "Quorlen Transaction Detail"},
                                    std::pair{"TRANTOTALS", "Quorlen Transaction Totals"},
                                    std::pair{"CCTOTALS", "Quorlen Credit Card Totals"}}) {
    SCOPED_TRACE(type);
    TQVTran tran = Sale();
    tran.TRANSACTIONTYPE = ttReport;
    tran.REPORTTYPE = type;
    tran.REPORTGROUPBY = "clerk";
    tran.REPORTSTARTDATE = "3/1/2026";
    tran.REPORTENDDATE = "03/31/2026";
    link_->GetReport(tran);
    EXPECT_TRUE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_APPROVALCODE, "REPORT");
    EXPECT_EQ(tran.RESULT_DESCRIPTION, "Success");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // report begins with its title line.
    EXPECT_EQ(tran.RESULT_REPORT.rfind(std::string(title) + "\r\n", 0), 0u) << tran.RESULT_REPORT;
    // The period is printed as it was typed: 3/1/2026 gets no leading zeros.
    EXPECT_NE(tran.RESULT_REPORT.find("\r\n3/1/2026 - 03/31/2026\r\n"), std::string::npos);
  }
  EXPECT_TRUE(retail_->argCalls.empty());
}

TEST_F(TWLAdminTest, TheReportFrameReadsItsRequestAndAnswersWithTheLines) {
  // Column names are matched without regard to case. A name that cannot be grouped by gives -1,
  // the same as NA.
  EXPECT_EQ(ReportGroupByColumn("clerk"), 25);
  EXPECT_EQ(ReportGroupByColumn("CLERK"), 25);
  EXPECT_EQ(ReportGroupByColumn("CCEntry"), 2);
  EXPECT_EQ(ReportGroupByColumn("register"), 27);
  EXPECT_EQ(ReportGroupByColumn("NA"), -1);
  EXPECT_EQ(ReportGroupByColumn("AMOUNT"), -1);
  // Unlike the column names, the report type must be in capitals.
  EXPECT_EQ(ReportKindOf("trandetails"), TReportKind::Unknown);

  TQVTran tran;
  tran.REPORTTYPE = "TRANTOTALS";
  tran.REPORTGROUPBY = "clerk";
  tran.MERCHANTID = "MID-1";
  tran.REPORTSTARTDATE = "2/29/2024";
  tran.REPORTENDDATE = "12/31/2024";
  const TReportRequest request = ReportRequestOf(tran);
  EXPECT_EQ(request.kind, TReportKind::TranTotals);
  EXPECT_EQ(request.groupBy, 25);
  EXPECT_EQ(request.merchantId, "MID-1");
  EXPECT_EQ(request.heading, "2/29/2024 - 12/31/2024");
  // Packs the date into one number so that a single comparison covers all three parts: 2024, 2 and
  // 29 give 20240229. The start is a leap day, which must be accepted.
  EXPECT_EQ(request.start.year * 10000 + request.start.month * 100 + request.start.day, 20240229);
  EXPECT_EQ(request.end.year * 10000 + request.end.month * 100 + request.end.day, 20241231);
  // In turn: no date, a day February lacks, a 13th month, dashes, a trailing letter, the year
  // first, and separators without numbers.
  for (const char* bad : {"", "2/30/2024", "13/01/2024", "02-01-2024", "2/1/2024x", "2024/02/01", "//"}) {
    EXPECT_THROW(ReportDate(bad), EQuorlenError) << bad;
  }

  TQVTran answered;
  AnswerWithReport(answered, {"HEAD", "", "ROW 1"});
  EXPECT_TRUE(answered.RESULT_SUCCESS);
  EXPECT_EQ(answered.RESULT_APPROVALCODE, "REPORT");
  EXPECT_EQ(answered.RESULT_DESCRIPTION, "Success");
  // Every line gets its own line end, the empty one and the last one included.
  EXPECT_EQ(answered.RESULT_REPORT, "HEAD\r\n\r\nROW 1\r\n");
}

}  // namespace
}  // namespace quorlen::testing
