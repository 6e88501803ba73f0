// Every request line the terminal sends, written by its writer into the
// merchant folder, taken from the file as the server takes it, and read by
// the server's own comma-separated reader into the record's fields.
#include "common/submission/request_lines.h"

#include <functional>
#include <set>

#include "common/base/qv_exception.h"
#include "common/submission/cc_term_trans.h"
#include "server/intake/icv_qv_request_file.h"
#include "server/intake/request.h"
#include "server/intake/request_codes.h"
#include "tests/common/submission/record_fields.h"
#include "tests/common/submission/submission_fixture.h"

namespace quorlen {
namespace {

using testing::SubmissionTest;

using testing::TRecordField;
// The macro builds the printed name and the member pointer from the same word, so a misspelt
// record field stops the build instead of being compared under a wrong name.
#define FIELD RECORD_FIELD

using TWriterCall = std::function<bool(TCCTermTrans&, std::string&)>;

// One call of a writer and what must come of it at each stage: the decrypted text of the file, the
// number of fields in it, and the record the server's reader fills from it.
struct TLineCase {
  const char* name;
  TWriterCall write;
  // The whole line is compared, so the order of the fields, their quotes and the empty ones all
  // count.
  std::string line;
  // The request code counts as a field too: a plain void has its code and six values, which makes
  // 7.
  int fieldCount;
  // Holds only the fields worth checking. A field left out here is not compared, so a case says
  // nothing about it.
  std::vector<TRecordField> record;
};

// Typed with blanks on purpose. The writers called here send it as kCardNoBlanks, except the
// pre-authorisation, which keeps the blanks in its line.
const char* const kCard = "4111 1111 1111 1111";
const char* const kCardNoBlanks = "4111111111111111";
// The one blank, in the name, shows which writers strip swipe data: sale and force keep it, the
// pre-authorisation drops it.
const char* const kSwipe = "%B4111111111111111^DOE/JOHN A^2912101?";

// The order of a writer's arguments is not the order of its line, so each expected line is spelled
// out in full instead of being built from the arguments. The amounts and codes within a case
// mostly differ from each other, so that two swapped fields show up. The adjustment is the odd
// one: its single amount is written twice and fills both AMOUNT and AMOUNT2.
std::vector<TLineCase> CreditCases() {
  using T = TCCTermTrans;
  return {
      {"keyed sale",
       [](T& t, std::string& a) {
         // Empty swipe data makes the second field "T" and leaves the track field empty. The
         // postal code loses its dash on the way, from 12345-6789 to 123456789, and the card
         // number its blanks.
         return t.WriteSale("", "12.50", kCard, "2912", "12345-6789", "12 MAIN ST", "123", "CLERK1", "R100", a);
       },
       R"("QV_SALE","T","12.50","123456789","12 MAIN ST","123","R100","","4111111111111111","2912","CLERK1")",
       11,
       {FIELD(AMOUNT, "12.50"), FIELD(ZIP, "123456789"), FIELD(ADDRESS, "12 MAIN ST"), FIELD(CV, "123"),
        FIELD(RECEIPT, "R100"), FIELD(TRACK, ""), FIELD(ACCOUNT, kCardNoBlanks), FIELD(EXPIRATION, "2912"),
        FIELD(CLERK, "CLERK1")}},
      {"swiped sale keeps its swipe data",
       [](T& t, std::string& a) {
         // With swipe data the second field turns to "F". The card number and expiry passed beside
         // it are still written, after the track.
         return t.WriteSale(kSwipe, "1.00", kCard, "2912", "12345", "", "", "CLERK1", "R101", a);
       },
       R"("QV_SALE","F","1.00","12345","","","R101","%B4111111111111111^DOE/JOHN A^2912101?","4111111111111111","2912","CLERK1")",
       11,
       {FIELD(TRACK, kSwipe), FIELD(ACCOUNT, kCardNoBlanks), FIELD(RECEIPT, "R101")}},
      {"return",
       [](T& t, std::string& a) { return t.WriteReturn("", "5.00", kCard, "2912", "CLERK2", "R200", a); },
       R"("QV_RETURN","T","5.00","","4111111111111111","2912","","","","","R200","CLERK2")",
       12,
       {FIELD(AMOUNT, "5.00"), FIELD(ACCOUNT, kCardNoBlanks), FIELD(EXPIRATION, "2912"), FIELD(BATCHNO, ""),
        FIELD(ITEMNO, ""), FIELD(RECEIPT, "R200"), FIELD(CLERK, "CLERK2")}},
      {"force",
       [](T& t, std::string& a) {
         // The approval code stands before the track in the line though it comes after the card in
         // the call. PICKEDROW is expected empty because no row was picked on this writer.
         return t.WriteForce(kSwipe, "7.00", kCard, "3001", "AUTH12", "CLERK3", "R300", a);
       },
       R"("QV_FORCE","F","7.00","AUTH12","%B4111111111111111^DOE/JOHN A^2912101?","4111111111111111","3001","R300","CLERK3")",
       9,
       {FIELD(AMOUNT, "7.00"), FIELD(ORIGINALAPPROVAL, "AUTH12"), FIELD(TRACK, kSwipe),
        FIELD(ACCOUNT, kCardNoBlanks), FIELD(EXPIRATION, "3001"), FIELD(RECEIPT, "R300"), FIELD(CLERK, "CLERK3"),
        FIELD(PICKEDROW, "")}},
      {"void",
       [](T& t, std::string& a) { return t.WriteVoid("3.00", kCard, "2912", "42", "CLERK4", "M123", a); },
       R"("QV_VOID","4111111111111111","2912","3.00","42","CLERK4","M123")",
       7,
       {FIELD(ACCOUNT, kCardNoBlanks), FIELD(EXPIRATION, "2912"), FIELD(AMOUNT, "3.00"), FIELD(ITEMNO, "42"),
        FIELD(CLERK, "CLERK4"), FIELD(MERCHANTID, "M123"), FIELD(PICKEDROW, "")}},
      // The void and force of a call of unknown outcome picked in the picker
      // name it after the fields the point of sale sends; the approval code
      // field before it stays empty.
      {"void of a picked call of unknown outcome",
       [](T& t, std::string& a) {
         // Set on the writer before the call, not passed as an argument. It adds two fields to the
         // plain void, the empty approval code and the row, so 7 becomes 9.
         t.PickedRow = "03/14/26 10:30:00";
         return t.WriteVoid("3.00", kCard, "2912", "42", "CLERK4", "M123", a);
       },
       R"("QV_VOID","4111111111111111","2912","3.00","42","CLERK4","M123","","03/14/26 10:30:00")",
       9,
       {FIELD(ITEMNO, "42"), FIELD(MERCHANTID, "M123"), FIELD(APPCODE, ""), FIELD(PICKEDROW, "03/14/26 10:30:00")}},
      {"force of a picked call of unknown outcome",
       [](T& t, std::string& a) {
         // The same two extra fields at the end of a force, 9 becoming 11. APPCODE stays empty
         // while the code given to the call arrives in ORIGINALAPPROVAL, so the two must not be
         // mixed up.
         t.PickedRow = "03/14/26 10:30:00";
         return t.WriteForce("", "7.00", kCard, "3001", "AUTH12", "CLERK3", "R300", a);
       },
       R"("QV_FORCE","T","7.00","AUTH12","","4111111111111111","3001","R300","CLERK3","","03/14/26 10:30:00")",
       11,
       {FIELD(ORIGINALAPPROVAL, "AUTH12"), FIELD(CLERK, "CLERK3"), FIELD(APPCODE, ""),
        FIELD(PICKEDROW, "03/14/26 10:30:00")}},
      {"check verification",
       [](T& t, std::string& a) {
         // The "?" has no argument behind it; the writer puts it in, and it arrives as CHECKTYPE.
         // The one customer number in the line fills two fields of the record, CUSTOMERID and DLN.
         return t.WriteCheck("20.00", "D1234567", "010180", "CA", "1", "1001", "", "CLERK5", a);
       },
       R"("QV_CHECK","?","20.00","D1234567","010180","CA","1","1001","","CLERK5")",
       10,
       {FIELD(CHECKTYPE, "?"), FIELD(AMOUNT, "20.00"), FIELD(CUSTOMERID, "D1234567"), FIELD(DLN, "D1234567"),
        FIELD(DOB, "010180"), FIELD(STATE, "CA"), FIELD(CHECKFIELD6, "1"), FIELD(CHECKNO, "1001"),
        FIELD(CUSTOMERID2, ""), FIELD(CLERK, "CLERK5")}},
      {"settlement",
       [](T& t, std::string& a) {
         // Twelve values go in and fourteen fields come out: the code and a constant "F" stand
         // before them. Counts and amounts alternate, and each has a value of its own, so a shift
         // by one field cannot pass.
         return t.WriteBalance("M123", "3", "30.00", "1", "5.00", "2", "40.00", "4", "8.00", "10", "", a);
       },
       R"("QV_BALANCE","F","M123","3","30.00","1","5.00","2","40.00","4","8.00","10","","")",
       14,
       {FIELD(MERCHANTID, "M123"), FIELD(SETTLE_CCPURCHASETOTAL, "3"), FIELD(SETTLE_CCPURCHASEAMOUNT, "30.00"),
        FIELD(SETTLE_CCRETURNTOTAL, "1"), FIELD(SETTLE_CCRETURNAMOUNT, "5.00"), FIELD(SETTLE_DBPURCHASETOTAL, "2"),
        FIELD(SETTLE_DBPURCHASEAMOUNT, "40.00"), FIELD(SETTLE_DBRETURNTOTAL, "4"),
        FIELD(SETTLE_DBRETURNAMOUNT, "8.00"), FIELD(SETTLE_BATCHTOTAL, "10"), FIELD(BATCHNO, ""),
        FIELD(CLERK, "")}},
      {"force settlement",
       [](T& t, std::string& a) { return t.WriteForceBalance("M123", "", a); },
       R"("QV_FORCE_BAL","M123","","")",
       4,
       {FIELD(MERCHANTID, "M123"), FIELD(CLERK, "")}},
      {"totals review for EFSNet",
       [](T& t, std::string& a) { return t.WriteTotalsReview("", "", "LastActivityPeriod", a); },
       R"("QV_TOT_REV","","LastActivityPeriod","")",
       4,
       // The server's reader takes every field in capitals.
       {FIELD(MERCHANTID, ""), FIELD(CLERK, "LASTACTIVITYPERIOD")}},
      {"adjustment",
       [](T& t, std::string& a) { return t.WriteAdjustment(kCard, "2912", "15.00", "43", "F", "CLERK6", a); },
       R"("QV_ADJUSTMENT","4111111111111111","2912","15.00","15.00","43","F","CLERK6")",
       8,
       {FIELD(ACCOUNT, kCardNoBlanks), FIELD(EXPIRATION, "2912"), FIELD(AMOUNT, "15.00"), FIELD(AMOUNT2, "15.00"),
        FIELD(ITEMNO, "43"), FIELD(CLERK, "CLERK6")}},
      {"debit sale",
       [](T& t, std::string& a) {
         // The blank after 2912 in the track must be gone from the line, giving =29121010000.
         // Debit lines hold no separate card number; the track is the first value after the code.
         return t.WriteDebitSale("4111111111111111=2912 1010000", "ABCDEF0123456789", "FFFF9876543210E00001",
                                 "25.00", "5.00", "CLERK7", "R700", a);
       },
       R"("QV_DEBITSALE","4111111111111111=29121010000","ABCDEF0123456789","FFFF9876543210E00001","25.00","5.00","CLERK7","R700")",
       8,
       {FIELD(TRACK, "4111111111111111=29121010000"), FIELD(DEBITPIN, "ABCDEF0123456789"),
        FIELD(DEBITKEY, "FFFF9876543210E00001"), FIELD(AMOUNT, "25.00"), FIELD(CASHBACKAMOUNT, "5.00"),
        FIELD(CLERK, "CLERK7"), FIELD(RECEIPT, "R700")}},
      {"debit return",
       [](T& t, std::string& a) {
         // Here the blank leads the track, so trimming inside the text alone would not be enough.
         return t.WriteDebitReturn(" 4111111111111111=29121010000", "0123456789ABCDEF", "FFFF9876543210E00002",
                                   "6.00", "CLERK8", "R800", a);
       },
       R"("QV_DEBITRETURN","4111111111111111=29121010000","0123456789ABCDEF","FFFF9876543210E00002","6.00","CLERK8","R800")",
       7,
       {FIELD(TRACK, "4111111111111111=29121010000"), FIELD(DEBITPIN, "0123456789ABCDEF"),
        FIELD(DEBITKEY, "FFFF9876543210E00002"), FIELD(AMOUNT, "6.00"), FIELD(CLERK, "CLERK8"),
        FIELD(RECEIPT, "R800")}},
      {"pre-authorisation: the swipe data loses its blanks, the card number keeps them",
       [](T& t, std::string& a) {
         // JOHN A becomes JOHNA in the track while the card number goes out with its blanks, the
         // reverse of what the sale does. The record list leaves ACCOUNT out, so only the
         // comparison of the whole line covers the card number. The "F" passed after the 999 is a
         // separate value from the "F" that follows the code.
         return t.WritePreAuth(kSwipe, "9.99", kCard, "2912", "98765-4321", "1 ELM RD", "999", "F", "CLERK9", "R900",
                               a);
       },
       R"("QV_PREAUTH","F","%B4111111111111111^DOE/JOHNA^2912101?","9.99","4111 1111 1111 1111","2912","987654321","1 ELM RD","999","F","CLERK9","R900")",
       12,
       {FIELD(TRACK, "%B4111111111111111^DOE/JOHNA^2912101?"), FIELD(AMOUNT, "9.99"), FIELD(EXPIRATION, "2912"),
        FIELD(ZIP, "987654321"), FIELD(ADDRESS, "1 ELM RD"), FIELD(CV, "999"), FIELD(CLERK, "CLERK9"),
        FIELD(RECEIPT, "R900")}},
  };
}

// Covers the gift requests in the same way. The "M" of the lines has no entry in the record lists,
// so only the comparison of the line checks it.
std::vector<TLineCase> GiftCases() {
  using T = TCCTermTrans;
  // Shared by issue, activation, redemption and return, whose lines differ only in their code.
  // Their writers take the amount first, but the line carries it after the card and the "M".
  const std::vector<TRecordField> cardAmount = {FIELD(ACCOUNT, "6000000000000001"), FIELD(AMOUNT, "25.00"),
                                                FIELD(RECEIPT, "G1"), FIELD(CLERK, "CLERKG"),
                                                FIELD(REGISTER, "QUORLEN")};
  return {
      {"gift issue",
       [](T& t, std::string& a) { return t.WriteGiftIssue("25.00", "6000000000000001", "M", "G1", "CLERKG", "QUORLEN", a); },
       R"("GCISSUE","6000000000000001","M","25.00","G1","CLERKG","QUORLEN")", 7, cardAmount},
      {"gift activation",
       [](T& t, std::string& a) { return t.WriteGiftActivate("25.00", "6000000000000001", "M", "G1", "CLERKG", "QUORLEN", a); },
       R"("GCACTIVATE","6000000000000001","M","25.00","G1","CLERKG","QUORLEN")", 7, cardAmount},
      {"gift redemption",
       [](T& t, std::string& a) { return t.WriteGiftRedeem("25.00", "6000000000000001", "M", "G1", "CLERKG", "QUORLEN", a); },
       R"("GCREDEEM","6000000000000001","M","25.00","G1","CLERKG","QUORLEN")", 7, cardAmount},
      {"gift return",
       [](T& t, std::string& a) { return t.WriteGiftReturn("25.00", "6000000000000001", "M", "G1", "CLERKG", "QUORLEN", a); },
       R"("GCRETURN","6000000000000001","M","25.00","G1","CLERKG","QUORLEN")", 7, cardAmount},
      {"gift adjustment",
       [](T& t, std::string& a) {
         // Unlike the four before it, this writer takes the card first, and the amount is followed
         // by the method, which must arrive in GIFTADJUSTMETHOD.
         return t.WriteGiftAdjust("6000000000000002", "M", "3.00", "A", "G2", "CLERKG", "QUORLEN", a);
       },
       R"("GCADJUST","6000000000000002","M","3.00","A","G2","CLERKG","QUORLEN")",
       8,
       {FIELD(ACCOUNT, "6000000000000002"), FIELD(AMOUNT, "3.00"), FIELD(GIFTADJUSTMETHOD, "A"),
        FIELD(RECEIPT, "G2"), FIELD(CLERK, "CLERKG"), FIELD(REGISTER, "QUORLEN")}},
      {"gift void",
       [](T& t, std::string& a) {
         // The three numbers are the last values of the call but come before the receipt in the
         // line. With 12, 34 and 56 each lands in a field of its own: BATCHNO, BATCHREFNO and
         // ITEMNO.
         return t.WriteGiftVoid("6000000000000003", "M", "", "CLERKG", "QUORLEN", "12", "34", "56", a);
       },
       R"("GCQVVOID","6000000000000003","M","12","34","56","","CLERKG","QUORLEN")",
       9,
       {FIELD(ACCOUNT, "6000000000000003"), FIELD(BATCHNO, "12"), FIELD(BATCHREFNO, "34"), FIELD(ITEMNO, "56"),
        FIELD(RECEIPT, ""), FIELD(CLERK, "CLERKG"), FIELD(REGISTER, "QUORLEN")}},
      {"gift balance inquiry",
       [](T& t, std::string& a) { return t.WriteGiftBalance("6000000000000004", "M", "", "CLERKG", "QUORLEN", a); },
       R"("GCBALANCE","6000000000000004","M","","CLERKG","QUORLEN")",
       6,
       {FIELD(ACCOUNT, "6000000000000004"), FIELD(RECEIPT, ""), FIELD(CLERK, "CLERKG"), FIELD(REGISTER, "QUORLEN")}},
      {"gift combine",
       [](T& t, std::string& a) {
         // The two cards differ in their last digit, so that ACCOUNT and ACCOUNT_2ND cannot be
         // exchanged unnoticed.
         return t.WriteGiftCombine("6000000000000005", "6000000000000006", "M", "G5", "CLERKG", "QUORLEN", a);
       },
       R"("GCCOMBINE","6000000000000005","6000000000000006","M","G5","CLERKG","QUORLEN")",
       7,
       {FIELD(ACCOUNT, "6000000000000005"), FIELD(ACCOUNT_2ND, "6000000000000006"), FIELD(RECEIPT, "G5"),
        FIELD(CLERK, "CLERKG"), FIELD(REGISTER, "QUORLEN")}},
      {"gift replace",
       [](T& t, std::string& a) {
         // The same layout as the combine under another code. Clerk and register are left to the
         // comparison of the line.
         return t.WriteGiftReplace("6000000000000007", "6000000000000008", "M", "G6", "CLERKG", "QUORLEN", a);
       },
       R"("GCREPLACE","6000000000000007","6000000000000008","M","G6","CLERKG","QUORLEN")",
       7,
       {FIELD(ACCOUNT, "6000000000000007"), FIELD(ACCOUNT_2ND, "6000000000000008"), FIELD(RECEIPT, "G6")}},
      {"gift multiple issue",
       [](T& t, std::string& a) {
         // Lists travel as one quoted field with semicolons between their items, so the five
         // values and two accounts do not raise the field count, which stays 10. The "M;M" is
         // passed after the values but written straight after the accounts.
         return t.WriteGiftMultiIssue("6000000001001005;6000000001001049", "R", "2", "5", "1250;1250;1250;1250;1250",
                                      "M;M", "G7", "CLERKG", "QUORLEN", a);
       },
       R"("GCMULTIISSUE","6000000001001005;6000000001001049","M;M","R","2","5","1250;1250;1250;1250;1250","G7","CLERKG","QUORLEN")",
       10,
       {FIELD(ACCOUNT, "6000000001001005;6000000001001049"), FIELD(GIFTMULTIRANGE, "R"), FIELD(GIFTGROUPCOUNT, "2"),
        FIELD(GIFTACCOUNTCOUNT, "5"), FIELD(GIFTMULTIVALUE, "1250;1250;1250;1250;1250"), FIELD(RECEIPT, "G7"),
        FIELD(CLERK, "CLERKG"), FIELD(REGISTER, "QUORLEN")}},
      {"gift batch close",
       [](T& t, std::string& a) { return t.WriteGiftBatchClose("", "CLOSEOUT", a); },
       R"("GCBATCHCLOSE","","CLOSEOUT")",
       3,
       {FIELD(CLERK, ""), FIELD(REGISTER, "CLOSEOUT")}},
  };
}

// Fields of a line none of whose values holds "," within quotes.
int FieldCount(const std::string& line) {
  // Starts at one because a line of n fields holds n - 1 separators: the gift batch close with its
  // empty clerk has two of them and so three fields.
  int count = 1;
  // Searching for the quote, comma, quote sequence keeps commas outside that pattern from
  // counting. Going on from one past the last hit still finds the separators on both sides of an
  // empty field.
  for (std::size_t at = line.find("\",\""); at != std::string::npos; at = line.find("\",\"", at + 1)) ++count;
  return count;
}

// Gives each test a merchant folder, a terminal set to write into it, and a key service, so that
// writer, DecryptedRequest and the server's reader all work with the one test key.
class RequestLinesTest : public SubmissionTest {
 protected:
  void SetUp() override {
    SubmissionTest::SetUp();
    folder_ = Folder("Quorlen/Transactions/Merchant1");
    // The folder has to be there before a writer runs: with a missing one the writers raise, as
    // the last test of the file shows.
    ASSERT_TRUE(ForceDirectories(folder_));
    // The same folder in the form "Quorlen.ini" holds it. Without this setting the terminal would
    // not be sending to a server's folder.
    UseServerFolder("C:\\Quorlen\\Transactions\\Merchant1");
    // Needed by every test that writes a line, since the file holds it encrypted and both
    // DecryptedRequest and the server's reader must turn it back.
    StartKeyService();
  }

  // The request file taken and read as the server does.
  static void ReadByServer(const std::string& request, TQVTran& tran) {
    TICVQVRequestFile reader;
    // The reader is given the path of the file, not its text, so it has to fetch and decrypt the
    // content by itself.
    TRequest taken(TRequest::kFileRequest, request, "", "", nullptr);
    ASSERT_TRUE(reader.Load(taken));
    // A request file holds exactly one transaction, which is why index 0 is the one to read. A
    // failed assertion leaves only this helper; the test is marked failed, but its caller goes on
    // with the record as it stands.
    ASSERT_EQ(reader.Count(), 1);
    ASSERT_TRUE(reader.GetTran(0, tran));
  }

  // Takes each case through two independent checks of the same file: its decrypted text against
  // the expected line, and the server's reading of it against the expected record. A wrong writer
  // fails the first, a reader that disagrees on the layout fails the second.
  void CheckCases(const std::vector<TLineCase>& cases) {
    for (const TLineCase& c : cases) {
      SCOPED_TRACE(c.name);
      // A new writer for each case keeps PickedRow from carrying over; otherwise the cases after
      // the picked void would gain its two extra fields.
      TCCTermTrans writer;
      std::string answer;
      // An assertion here ends the whole loop, so later cases do not run once one writer fails.
      // The EXPECT checks below let the loop go on.
      ASSERT_TRUE(c.write(writer, answer));
      ASSERT_EQ(answer.substr(answer.size() - 4), ".ans");
      // The writer returns the path where the answer will appear, and the request lies beside it
      // under the same name. Only the last three letters are cut, so the dot stays: "x.ans" gives
      // "x.req".
      const std::string request = answer.substr(0, answer.size() - 3) + "req";
      std::string content;
      ASSERT_TRUE(ReadWholeFile(request, content));
      // Also checks the form of the file: a single encrypted line closed by CR LF.
      const std::string line = DecryptedRequest(content);
      EXPECT_EQ(line, c.line);
      EXPECT_EQ(FieldCount(line), c.fieldCount);

      TQVTran tran;
      // Done from the file again, not from the line just decrypted, so the server's own decryption
      // is part of the test.
      ReadByServer(request, tran);
      testing::ExpectRecord(tran, c.record);
    }
  }

  std::string folder_;
};

TEST_F(RequestLinesTest, CreditDebitAndSettlementLinesAreReadIntoTheirFields) { CheckCases(CreditCases()); }

TEST_F(RequestLinesTest, GiftLinesAreReadIntoTheirFields) { CheckCases(GiftCases()); }

// Flags are bool members, which ExpectRecord cannot compare because its member pointers are to
// strings; hence a table and loop of their own.
TEST_F(RequestLinesTest, FlagsOfTheLinesReachTheRecord) {
  struct Case {
    const char* name;
    TWriterCall write;
    bool TQVTran::*flag;
    bool value;
  } cases[] = {
      {"a settlement never forces its values",
       [](TCCTermTrans& t, std::string& a) {
         // No argument asks for forced values. The "F" the writer puts after the code is what must
         // reach the flag.
         return t.WriteBalance("M1", "1", "1.00", "0", "0.00", "0", "0.00", "0", "0.00", "1", "", a);
       },
       &TQVTran::SETTLE_FORCEVALUES, false},
      {"a pre-authorisation of a purchase card",
       [](TCCTermTrans& t, std::string& a) {
         // The eighth value, "T", is the one under test; the swipe data is empty, so the second
         // field of the line is a "T" as well.
         return t.WritePreAuth("", "1.00", kCard, "2912", "", "", "", "T", "C", "R", a);
       },
       &TQVTran::PURCHASECARD, true},
      {"an adjustment the page sends with \"F\"",
       [](TCCTermTrans& t, std::string& a) { return t.WriteAdjustment(kCard, "2912", "1.00", "1", "F", "C", a); },
       &TQVTran::PURCHASECARD, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string answer;
    TCCTermTrans writer;
    ASSERT_TRUE(c.write(writer, answer));
    TQVTran tran;
    // Set to the opposite of what is expected, so that a reader which never touches the flag
    // fails. With a default of false, the two cases expecting false would otherwise pass by
    // themselves.
    tran.*c.flag = !c.value;
    ReadByServer(answer.substr(0, answer.size() - 3) + "req", tran);
    EXPECT_EQ(tran.*c.flag, c.value);
  }
}

// The table itself: every writer once, every code one the server reads, and
// every field names an argument the writer has.
TEST(RequestLineLayoutTest, EveryRowIsWhole) {
  std::set<std::string> writers;
  std::set<std::string> codes;
  for (const TRequestLineLayout& layout : RequestLineLayouts()) {
    SCOPED_TRACE(layout.code);
    // The insert reports false for a name already in the set, which is how a second row for the
    // same writer is caught; the codes are checked the same way.
    EXPECT_TRUE(writers.insert(layout.writer).second);
    EXPECT_TRUE(codes.insert(layout.code).second);
    // Compares addresses, not contents: the lookup must lead back to this very row of the table.
    EXPECT_EQ(FindRequestLineLayout(layout.code), &layout);
    EXPECT_NE(FindRequestCode(layout.code), nullptr) << "a code the server's reader does not know";
    // A set, because one argument may fill several fields, as the amount of an adjustment does,
    // and must then count once.
    std::set<int> used;
    for (const TLineField& field : layout.fields) {
      // A fixed text draws on no argument, so its index has no meaning to check.
      if (field.value == TLineValue::Fixed) continue;
      EXPECT_GE(field.argument, 0);
      EXPECT_LT(field.argument, static_cast<int>(layout.arguments.size()));
      used.insert(field.argument);
    }
    // All indexes were held to the range above, so equal sizes mean that each argument is written
    // at least once.
    EXPECT_EQ(used.size(), layout.arguments.size()) << "an argument that goes nowhere";
  }
  // The case lists above also call 23 different writers, 12 in CreditCases and 11 in GiftCases. A
  // new row changes this number and should get a case there, which nothing else here enforces.
  EXPECT_EQ(writers.size(), 23u);
  // An unknown code gives a null pointer instead of raising, so callers have to check before using
  // the row.
  EXPECT_EQ(FindRequestLineLayout("QV_REPORT"), nullptr);
}

TEST(RequestLineLayoutTest, AWrongNumberOfValuesOrALineBreakRaises) {
  const TRequestLineLayout& balance = *FindRequestLineLayout("GCBALANCE");
  try {
    // Two values against the five the row lists. The message names the writer, not the code, so
    // the text expected below changes if the row's writer is renamed.
    BuildRequestLine(balance, {"6000", "M"});
    ADD_FAILURE() << "no error";
  } catch (const EQuorlenError& e) {
    EXPECT_STREQ(e.what(), "WriteGiftBalance takes 5 values, not 2");
  }
  // The count is right this time, leaving the line break as the only reason to raise. Let through,
  // it would end the line inside the clerk's name and start another that looks like a sale.
  EXPECT_THROW(BuildRequestLine(balance, {"6000", "M", "", "CLERK\r\n\"QV_SALE\"", "QUORLEN"}), EQuorlenError);
}

// A folder that is not there: the error reaches the caller and no answer
// path is given.
TEST_F(RequestLinesTest, AWriteErrorReachesTheCallerWithoutAnAnswerPath) {
  // Replaces the folder from SetUp in the terminal's settings; this one is never created.
  UseServerFolder("C:\\Nowhere");
  // A marker, since an empty string could not show whether the writer had cleared or set the
  // answer before it raised.
  std::string answer = "untouched";
  EXPECT_THROW(TCCTermTrans().WriteGiftBatchClose("", "CLOSEOUT", answer), EQuorlenError);
  EXPECT_EQ(answer, "untouched");
}

}  // namespace
}  // namespace quorlen
