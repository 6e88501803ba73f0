// The stored-value answers read into their values and history records, with
// blanks and with 'E' in every status character; the traffic log's text of
// an answer; values longer than their members.
#include <unistd.h>

#include "tests/FZCom/messages/response_cases.h"

namespace quorlen::testing {
namespace {

// Builds host answers as text from shared pieces, has response objects parse them, and checks the
// parsed values and then the history record made from the same answer. The parameterised fixture
// supplies the status character that goes into the cases; its alias below serves tests that put
// one answer together by hand. A record also draws on the settings file under the fixture's root
// and on the clock, so the test that changes them does it between two requests for a record.
class SVResponseTest : public FZRequestTest, public ::testing::WithParamInterface<char> {};
using SVAnswerTest = FZRequestTest;

TEST_P(SVResponseTest, EachAnswerGivesItsValuesAndHistoryRecord) {
  for (const TSVCase& c : StoredValueCases(GetParam())) {
    SCOPED_TRACE(c.answer.name);
    // The same answer text is handed over here for its values and again below for the record, so
    // both are held against one set of expected values.
    const TRead read = c.answer.read(c.answer.answer);
    EXPECT_EQ(read.responseCode, "0000");
    EXPECT_EQ(read.hostTransId, c.hostTransId);
    EXPECT_EQ(read.balance, c.balance);
    EXPECT_EQ(read.prevBalance, c.prevBalance);
    EXPECT_EQ(read.amount, c.amount);
    EXPECT_EQ(read.description, c.description);
    // The PC's date and time when the answer was read, not the host's.
    EXPECT_EQ(read.date, "20261213");
    EXPECT_EQ(read.time, "184507");
    read.ExpectGroups(c.groups);

    const CFZTranData record = c.record(c.answer.answer);
    EXPECT_EQ(record.MERCHANTID, "0001");
    EXPECT_EQ(record.BANKID, "CLIENT1");
    EXPECT_EQ(record.TRANTYPE, c.tranType);
    EXPECT_EQ(record.ACCOUNTENTRY, c.account.entry);
    EXPECT_EQ(record.RESULTCODE, "0000");
    EXPECT_EQ(record.BATCHNO, "1");
    EXPECT_EQ(record.ITEMNO, "2");
    EXPECT_EQ(record.HOSTTRANSID, c.hostTransId);
    EXPECT_EQ(record.DESCRIPTION, c.description);
    EXPECT_EQ(record.ACCOUNT, c.account.account);
    EXPECT_EQ(record.ACCOUNTX, c.account.accountX);
    // The parsed values keep the sign where the host puts it, at the end; the record takes them
    // through FormatSignedAmount, which turns 125- into -125.
    EXPECT_EQ(record.AMT, CFZTranHistory::FormatSignedAmount(c.amount));
    EXPECT_EQ(record.GIFT_PREVBALANCEAMT, CFZTranHistory::FormatSignedAmount(c.prevBalance));
    EXPECT_EQ(record.GIFT_BALANCEAMT, CFZTranHistory::FormatSignedAmount(c.balance));
    // Both times agree because the clock stands still in this test; the next test moves it between
    // reading and building to tell them apart.
    EXPECT_EQ(record.DATE_TIME, "2026-12-13 18:45:07");
    EXPECT_EQ(record.DATE_TIME_LOCAL, "2026-12-13 18:45:07");
    EXPECT_EQ(record.REGISTER, "12");
    EXPECT_EQ(record.CLERK, "3");
    EXPECT_EQ(record.CLERK_RAW, "TIP");
    EXPECT_EQ(record.RECEIPTNO_RAW, "B");
    EXPECT_EQ(record.REGISTER_RAW, "C");
    // Left empty in the record; CFZTranHistory writes GFT as the account type when it stores the
    // row.
    EXPECT_EQ(record.ACCOUNTTYPE, "");
    EXPECT_EQ(record.APPROVALCODE, "");
  }
}

// Test names take letters, digits and underscores, so the blank needs a name spelt out.
INSTANTIATE_TEST_SUITE_P(StatusCharacters, SVResponseTest, ::testing::Values(' ', 'E'),
                         [](const auto& info) { return info.param == ' ' ? string("Blank") : string("E"); });

// One response gives its record several times while the clock and the settings change around it.
// Merchant, bank and local time must follow the change, whereas DATE_TIME stays at the moment the
// answer was read.
TEST_F(SVAnswerTest, SVRecordFollowsTheSettingsFileAndIsBuiltAnew) {
  const string answer = Answer(AnswerHead("0104", "0100") + SVMiddle(' ') + kSVResult + " BALANCE|");
  CSVBalInquiryResp response("STOREDVALUE TRANSACTION", "SV BALANCE INQUIRY", answer, "A", "B", "C");
  const CSVBalInquiryReq request = std::make_from_tuple<CSVBalInquiryReq>(SVLeading(kCard));
  EXPECT_EQ(response.GetTransactionRecord(request).MERCHANTID, "0001");
  // The local time of the record is read when it is built, the answer's time when it was read.
  FixClock(2026, 12, 13, 18, 46, 0);
  // Read afresh: a changed store number counts from the next record.
  root_.Write("FZ/FZCOM.INI", "[MERCHANT DETAILS]\nCLIENTID=CLIENT2\nSTORENUMBER=0002\n");
  const CFZTranData& record = response.GetTransactionRecord(request);
  EXPECT_EQ(record.MERCHANTID, "0002");
  EXPECT_EQ(record.BANKID, "CLIENT2");
  EXPECT_EQ(record.ACCOUNT, kCard);
  EXPECT_EQ(record.ACCOUNTX, kCardX);
  EXPECT_EQ(record.GIFT_BALANCEAMT, "-2500");
  EXPECT_EQ(record.GIFT_PREVBALANCEAMT, "1000");
  EXPECT_EQ(record.AMT, "1500");
  EXPECT_EQ(record.DATE_TIME, "2026-12-13 18:45:07");
  EXPECT_EQ(record.DATE_TIME_LOCAL, "2026-12-13 18:46:00");
  // A missing settings file gives "000" for both.
  ASSERT_EQ(::unlink(root_.File("FZ/FZCOM.INI").c_str()), 0);
  EXPECT_EQ(response.GetTransactionRecord(request).MERCHANTID, "000");
  EXPECT_EQ(response.GetTransactionRecord(request).BANKID, "000");
  EXPECT_EQ(response.GetRecordType(), "STOREDVALUE TRANSACTION");
  EXPECT_EQ(response.GetRecordName(), "SV BALANCE INQUIRY");
}

TEST_F(SVAnswerTest, LogTextMasksAccountsAndBlanksTheCustomer) {
  const string answer =
      Answer(AnswerHead("0101", "1010") + SVMiddle(' ') + kSVResult + Demographics(' ') + " THANK YOU|");
  const CSVIssuanceResp response("STOREDVALUE TRANSACTION", "SV ISSUANCE", answer);
  const string log = Shown(response.GetLogText());
  SCOPED_TRACE(log);
  // Equal length shows that masking overwrites characters where they stand, so no field moves.
  EXPECT_EQ(log.size(), answer.size());
  EXPECT_EQ(log.back(), kETX);
  EXPECT_EQ(log.find(kCard), string::npos);
  // The unmasked neighbours are part of the match, which shows that the mask stops at the edges of
  // the account.
  EXPECT_NE(log.find("1010XXXXXXXXXXXXX1234|RD1|1500|"), string::npos);
  for (const char* hidden : {"JOHN", "SMITH", "MAIN", "SPRINGFIELD", "62701", "5551234", "J@X.COM", "19700101"}) {
    EXPECT_EQ(log.find(hidden), string::npos) << hidden;
  }
  // The country, the privacy character and every other field as the host sent them.
  EXPECT_NE(log.find("|USA|"), string::npos);
  EXPECT_NE(log.find("|USA|" + string(7, ' ') + "|" + string(7, ' ') + "|" + string(7, ' ') + "|" + string(8, ' ') +
                     "|Y" + string(17, ' ') + " THANK YOU|"),
            string::npos);
  EXPECT_EQ(log.substr(0, 40), Shown(answer.substr(0, 40)));
}

TEST_F(SVAnswerTest, LongValuesAreCutToTheirMembers) {
  const string longId = string(20, '7');
  const string longDescription = string(70, 'D');
  // Runs of different digits show which field a getter reads, since a mix-up would give the wrong
  // digit and not just a wrong length.
  const string answer = Answer(AnswerHead("0104", "0100") + SVMiddle(' ') + longId + "|" + string(20, '1') + "|1000|" +
                               string(20, '2') + "|F5|F6| " + longDescription + "|");
  const string longParam = string(300, 'p');
  CSVBalInquiryResp response("STOREDVALUE TRANSACTION", string(60, 'N'), answer, longParam, longParam, longParam);
  // The limits differ by member: of 20 characters the id and the balance keep 15, the amount 14.
  EXPECT_EQ(response.GetHostTransId(), longId.substr(0, 15));
  EXPECT_EQ(response.GetBalance(), string(15, '1'));
  EXPECT_EQ(response.GetAmount(), string(14, '2'));
  EXPECT_EQ(response.GetDescription(), longDescription.substr(0, 60));
  EXPECT_EQ(response.GetRecordName(), string(39, 'N'));
  const CSVBalInquiryReq request = std::make_from_tuple<CSVBalInquiryReq>(SVLeading(kCard));
  const CFZTranData& record = response.GetTransactionRecord(request);
  EXPECT_EQ(record.CLERK_RAW, string(255, 'p'));
  EXPECT_EQ(record.REGISTER_RAW, string(255, 'p'));
}

}  // namespace
}  // namespace quorlen::testing
