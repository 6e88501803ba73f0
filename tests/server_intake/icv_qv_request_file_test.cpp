/*
 * Checks how TICVQVRequestFile turns a request line into a TQVTran record. A line is split into
 * fields, its first field picks the transaction type and line format, and the remaining fields
 * fill the record, with server and merchant settings changing some of the results. Most tests go
 * through the fixture's Read, which loads each line as a request of its own but carries one record
 * from line to line, so that values left over from an earlier line show up. Other tests cover
 * lines that are unknown, too long or blank.
 */
#include "server/intake/icv_qv_request_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"
#include "platform/system_root.h"
#include "tests/server_intake/intake_fixture.h"

namespace quorlen {
namespace {

using testing::IntakeTest;
using Fields = std::vector<std::string>;

// Brings an expected list to the least number of fields SplitLine gives, filling up with empty
// ones. The max keeps a longer list whole, where a plain resize would cut it.
Fields Padded(Fields fields) {
  fields.resize(std::max<std::size_t>(fields.size(), TICVQVRequestFile::kMinimumFields));
  return fields;
}

// One double quote anywhere in the line changes how all of it is read. Without one, c1,a b,c keeps
// its small letters; with one, every field is upper-cased, commas inside quotes belong to the
// field, and a doubled quote stands for one. Text straight after a closing quote starts a field of
// its own, so "a"b,c gives A, B and C.
TEST(CommaSeparatedLine, SplitsIntoFields) {
  struct Case {
    std::string line;
    Fields fields;
  } cases[] = {
      // Without a double quote: split at commas, pieces trimmed, nothing upper-cased.
      {"C1, clerk ,12-4567,,x", {"C1", "clerk", "12-4567", "", "x"}},
      {"c1,a b,c", {"c1", "a b", "c"}},
      {"C1,a,", {"C1", "a"}},
      {"C1,a, ", {"C1", "a"}},
      {",a", {"", "a"}},
      {"", {}},
      // Tabs and other control characters trimmed as blanks are, also a piece of nothing else.
      {"\tC1\t,\x01" "a\x1f, b\t", {"C1", "a", "b"}},
      {"C1,\t \x01", {"C1"}},
      {" , ", {""}},
      {"C1,\x02\x03,x", {"C1", "", "x"}},
      // With a double quote anywhere: comma text, every field upper-cased and trimmed.
      {"\"c1\",clerk,\"12-4567\"", {"C1", "CLERK", "12-4567"}},
      {"C1,\"a,b\",c", {"C1", "A,B", "C"}},
      {"C1,\"say \"\"hi\"\"\",x", {"C1", "SAY \"HI\"", "X"}},
      {"C1,\"x\",123 MAIN ST,55555", {"C1", "X", "123 MAIN ST", "55555"}},  // blanks stay inside
      {"  C1 , \"x\" ,, y ,", {"C1", "X", "", "Y"}},
      {"C1,\"x\",", {"C1", "X"}},
      {"\"a\"b,c", {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    // Because both sides are padded, a trailing empty piece and a missing one compare alike: C1,a,
    // and C1,a both give C1, a and then empty fields.
    EXPECT_EQ(TICVQVRequestFile::SplitLine(c.line), Padded(c.fields)) << c.line;
  }
}

// The least number of fields is a floor and not a limit. The code and the numbers 1 to 29 make 30
// fields, so index 29 holds the text 29.
TEST(CommaSeparatedLine, KeepsMoreThanTwentyFiveFields) {
  std::string line = "QV_SALE";
  for (int i = 1; i < 30; ++i) line += "," + std::to_string(i);
  const Fields fields = TICVQVRequestFile::SplitLine(line);
  ASSERT_EQ(fields.size(), 30u);
  EXPECT_EQ(fields[29], "29");
}

// Reads lines up to the record and stops there: Finish is not called and nothing is answered,
// which is why the requests can do without a connection.
class RequestCodeTest : public IntakeTest {
 protected:
  // Reads the lines as one request over TCP and gives the record after line `index`.
  TQVTran Read(const std::vector<std::string>& lines, std::size_t index = 0, bool* got = nullptr) {
    // Declared outside the loop so that the same record passes through every line up to and
    // including `index`, while the request and the reader are new for each line.
    TQVTran tran;
    for (std::size_t i = 0; i <= index; ++i) {
      TRequest request(TRequest::kIPRequest, "", "10.1.2.3", lines[i], nullptr);
      TICVQVRequestFile format;
      EXPECT_TRUE(format.Load(request));
      const bool ok = format.GetTran(0, tran);
      // Overwritten on each turn, so the caller learns the outcome of the last line read.
      if (got != nullptr) *got = ok;
    }
    return tran;
  }
  // The vector is spelled out so that the call goes to the overload above and not back to this
  // one.
  TQVTran Read(const std::string& line) { return Read(std::vector<std::string>{line}); }

  // Looks a field up by name, first among the texts and then among the flags, which are given as
  // true or false so that one table of strings can hold both kinds.
  static std::string Value(const TQVTran& tran, const std::string& name) {
    if (const std::string* text = tran.FindText(name)) return *text;
    if (const bool* flag = tran.FindFlag(name)) return *flag ? "true" : "false";
    // An unknown name has to fail here. The empty text returned would otherwise match a case that
    // expects an empty field, and a misspelt name would pass.
    ADD_FAILURE() << "no field " << name;
    return {};
  }
};

// One line and what it must become. `fields` names just the fields worth checking for that code; a
// field not listed is not compared.
struct CodeCase {
  std::string line;
  int type;
  int format;
  std::vector<std::pair<std::string, std::string>> fields;
};

// Several fields are reworked on the way. Receipt 12-4567 gives register 12 and receipt 4567,
// expiration 200512 gives 0512, and approval AB1 is filled with blanks to six characters. In
// 1205B4111^X the first four characters are the expiration and the rest is the track, which makes
// KEYED false. CA adds the tip to the amount, 20.00 and 3.5 giving 23.50 with tip 3.50, but an
// amount of ABC is left as it is.
TEST_F(RequestCodeTest, EveryCodeFillsItsFields) {
  // The codes do not share all rules. Gift lines keep a receipt such as 12-34 whole, and an empty
  // register becomes QUORLEN. Yes and no fields differ too: QV_ADJUSTMENT takes yes as true, while
  // QV_BALANCE takes y but not YES. When adding a code, give it a row for its full line and one
  // for each such exception.
  const CodeCase cases[] = {
      // ICVerify codes (line format 0)
      {"C1,CL,12-4567,4111 1111 1111 1111,1205,10.00,55-555,1 MAIN,123", ttPurchase, 0,
       {{"CLERK", "CL"}, {"REGISTER", "12"}, {"RECEIPT", "4567"}, {"ACCOUNT", "4111111111111111"},
        {"EXPIRATION", "1205"}, {"TRACK", ""}, {"KEYED", "true"}, {"AMOUNT", "10.00"}, {"ZIP", "55555"},
        {"ADDRESS", "1 MAIN"}, {"CV", "123"}}},
      {"C2,CL,4567,4111,200512,5.00,AB1,ZIP", ttVoidSale, 0,
       {{"RECEIPT", "4567"}, {"REGISTER", ""}, {"EXPIRATION", "0512"}, {"ORIGINALAPPROVAL", "AB1   "},
        {"ZIP", ""}}},
      {"C3,CL,77,4111,1205B4111^X,5.00,ZIP", ttReturn, 0,
       {{"EXPIRATION", "1205"}, {"TRACK", "B4111^X"}, {"KEYED", "false"}, {"ZIP", ""}}},
      {"CR,CL,77,4111,1205,5.00,APP9", ttVoidReturn, 0, {{"ORIGINALAPPROVAL", "APP9  "}}},
      {"C5,CL,77,4111,1205,5.00,APP123,55555,ADDR", ttForce, 0,
       {{"ORIGINALAPPROVAL", "APP123"}, {"ZIP", "55555"}, {"ADDRESS", "ADDR"}, {"LOCATEPREAUTH", "false"}}},
      {"C6,CL,77,4111,1205,5.00,55555,ADDR,999", ttPreAuth, 0, {{"ZIP", "55555"}, {"CV", "999"}}},
      {"CA,CL,77,4111,1205,20.00,3.5", ttPreAuth, 0,
       {{"AMOUNT", "23.50"}, {"TIPAMOUNT", "3.50"}, {"LOCATEPREAUTH", "false"}}},
      {"CT,CL,77,4111,1205,20,", ttForce, 0,
       {{"AMOUNT", "20.00"}, {"TIPAMOUNT", "0.00"}, {"LOCATEPREAUTH", "true"}, {"ORIGINALAPPROVAL", ""}}},
      {"CA,CL,77,4111,1205,ABC,1.00", ttPreAuth, 0, {{"AMOUNT", "ABC"}, {"TIPAMOUNT", "1.00"}}},
      {"K1,CL,X,MN,DL123,19700101,1001,25.00", ttCheckVerification, 0,
       {{"STATE", "MN"}, {"DLN", "DL123"}, {"CUSTOMERID", "DL123"}, {"DOB", "19700101"},
        {"CHECKNO", "1001"}, {"AMOUNT", "25.00"}}},
      {"K2,CL,X,091000019,12345678,1001,25.00", ttCheckMICRVerification, 0,
       {{"CHECKROUTINGNO", "091000019"}, {"CHECKACCOUNTNO", "12345678"}, {"CHECKNO", "1001"},
        {"AMOUNT", "25.00"}}},
      {"D1,CL,12-4567,X,5.00,20.00,4111,X,TRK,PINBLOCK,KSN", ttDebitPurchase, 0,
       {{"CASHBACKAMOUNT", "5.00"}, {"AMOUNT", "20.00"}, {"ACCOUNT", "4111"}, {"TRACK", "TRK"},
        {"DEBITPIN", "PINBLOCK"}, {"DEBITKEY", "KSN"}, {"REGISTER", "12"}}},
      {"D3,CL,77,X,0.00,20.00,4111,X,TRK,PINBLOCK,KSN", ttDebitReturn, 0, {{"AMOUNT", "20.00"}}},
      {"D2,CL,77,X,0.00,X,20.00,4111,X,TRK,PINBLOCK,KSN", ttDebitVoid, 0,
       {{"AMOUNT", "20.00"}, {"ACCOUNT", "4111"}, {"TRACK", "TRK"}, {"DEBITPIN", "PINBLOCK"},
        {"DEBITKEY", "KSN"}}},
      {"ST", ttForceBalance, 0, {{"AMOUNT", "0.00"}}},
      {"SF,X,Y", ttForceBalance, 0, {{"CLERK", ""}}},
      // QV keyword codes (line format 1)
      {"QV_SALE,IGN,10.00,55555,ADDR,123,12-4567,,4111,1205,CL,APP", ttPurchase, 1,
       {{"ACCOUNT", "4111"}, {"AMOUNT", "10.00"}, {"ZIP", "55555"}, {"ADDRESS", "ADDR"}, {"CV", "123"},
        {"REGISTER", "12"}, {"RECEIPT", "4567"}, {"TRACK", ""}, {"KEYED", "true"}, {"EXPIRATION", "1205"},
        {"CLERK", "CL"}, {"APPCODE", "APP"}}},
      {"QV_RETURN,IGN,10.00,TRK,4111,1205,B1,I1,X8,X9,77,CL,APP", ttReturn, 1,
       {{"TRACK", "TRK"}, {"KEYED", "false"}, {"BATCHNO", "B1"}, {"ITEMNO", "I1"}, {"RECEIPT", "77"},
        {"CLERK", "CL"}, {"APPCODE", "APP"}}},
      {"QV_FORCE,IGN,10.00,123,TRK,4111,1205,77,CL,APP", ttForce, 1,
       {{"ORIGINALAPPROVAL", "123   "}, {"ACCOUNT", "4111"}, {"RECEIPT", "77"}, {"CLERK", "CL"}}},
      {"QV_VOID,4111,1205,10.00,I1,CL,M1,APP", ttVoidSale, 1,
       {{"ACCOUNT", "4111"}, {"EXPIRATION", "1205"}, {"ITEMNO", "I1"}, {"MERCHANTID", "M1"},
        {"APPCODE", "APP"}}},
      {"QV_PREAUTH,IGN,TRK,10.00,4111,1205,55555,ADDR,123,Y,CL,77", ttPreAuth, 1,
       {{"TRACK", "TRK"}, {"PURCHASECARD", "true"}, {"CLERK", "CL"}, {"RECEIPT", "77"}}},
      {"QV_PREAUTH,IGN,TRK,10.00,4111,1205,55555,ADDR,123,OUI,CL,77", ttPreAuth, 1,
       {{"PURCHASECARD", "false"}}},
      {"QV_ADJUSTMENT,4111,1205,10.00,12.00,I1,yes,CL", ttAdjustment, 1,
       {{"AMOUNT2", "12.00"}, {"ITEMNO", "I1"}, {"PURCHASECARD", "true"}, {"CLERK", "CL"}}},
      {"QV_CHECK,P,25.00,DL123,19700101,MN,EXTRA,1001,CID2,CL,APP", ttCheckVerification, 1,
       {{"CHECKTYPE", "P"}, {"DLN", "DL123"}, {"CUSTOMERID", "DL123"}, {"DOB", "19700101"}, {"STATE", "MN"},
        {"CHECKFIELD6", "EXTRA"}, {"CHECKNO", "1001"}, {"CUSTOMERID2", "CID2"}, {"APPCODE", "APP"}}},
      {"QV_DEBITSALE,TRK,PIN,KSN,20.00,5.00,CL,77", ttDebitPurchase, 1,
       {{"DEBITPIN", "PIN"}, {"DEBITKEY", "KSN"}, {"CASHBACKAMOUNT", "5.00"}, {"RECEIPT", "77"}}},
      {"QV_DEBITRETURN,TRK,PIN,KSN,20.00,CL,77", ttDebitReturn, 1, {{"CLERK", "CL"}, {"RECEIPT", "77"}}},
      {"QV_BALANCE,y,M1,1,10.00,2,3.00,4,5.00,6,7.00,8,B1,CL", ttBalanceInquiry, 1,
       {{"SETTLE_FORCEVALUES", "true"}, {"MERCHANTID", "M1"}, {"SETTLE_CCPURCHASETOTAL", "1"},
        {"SETTLE_CCPURCHASEAMOUNT", "10.00"}, {"SETTLE_CCRETURNTOTAL", "2"}, {"SETTLE_CCRETURNAMOUNT", "3.00"},
        {"SETTLE_DBPURCHASETOTAL", "4"}, {"SETTLE_DBPURCHASEAMOUNT", "5.00"}, {"SETTLE_DBRETURNTOTAL", "6"},
        {"SETTLE_DBRETURNAMOUNT", "7.00"}, {"SETTLE_BATCHTOTAL", "8"}, {"BATCHNO", "B1"}, {"CLERK", "CL"}}},
      {"QV_BALANCE,YES,M1", ttBalanceInquiry, 1, {{"SETTLE_FORCEVALUES", "false"}}},
      {"QV_FORCE_BAL,M1,CL", ttForceBalance, 1, {{"MERCHANTID", "M1"}, {"CLERK", "CL"}}},
      {"QV_TOT_REV,M1,CL", ttTotalsReview, 1, {{"MERCHANTID", "M1"}, {"CLERK", "CL"}}},
      {"QV_REPORT,detail,20260101,20260131,CL,day", ttReport, 1,
       {{"REPORTTYPE", "DETAIL"}, {"REPORTSTARTDATE", "20260101"}, {"REPORTENDDATE", "20260131"},
        {"REPORTGROUPBY", "DAY"}}},
      {"QV_CREATE_TRANS_HISTORY,X", ttTransactionHistory, 1, {}},
      {"QV_GET_VERSION_INFO", ttGetQVVersionInfo, 1, {}},
      // Gift codes (line format 2)
      {"GCISSUE,6000,IGN,25.00,R1,CL,,TRK,CV1", ttGiftIssue, 2,
       {{"ACCOUNT", "6000"}, {"AMOUNT", "25.00"}, {"RECEIPT", "R1"}, {"CLERK", "CL"}, {"REGISTER", "QUORLEN"},
        {"TRACK", "TRK"}, {"CV", "CV1"}}},
      {"GCACTIVATE,6000,IGN,25.00,R1,CL,REG", ttGiftActivate, 2, {{"REGISTER", "REG"}}},
      {"GCREDEEM,6000,IGN,25.00,12-34,CL,REG", ttGiftPurchase, 2, {{"RECEIPT", "12-34"}, {"REGISTER", "REG"}}},
      {"GCRETURN,6000,IGN,25.00,R1,CL,REG", ttGiftReturn, 2, {{"AMOUNT", "25.00"}}},
      {"GCADJUST,6000,IGN,25.00,METHOD,R1,CL,REG,TRK,CV", ttGiftAdjustment, 2,
       {{"GIFTADJUSTMETHOD", "METHOD"}, {"RECEIPT", "R1"}, {"CLERK", "CL"}, {"REGISTER", "REG"},
        {"TRACK", "TRK"}, {"CV", "CV"}}},
      {"GCVOID,6000,IGN,25.00,OR1,R1,CL,REG", ttGiftVoid, 2,
       {{"ORIGINALRECEIPT", "OR1"}, {"RECEIPT", "R1"}, {"CLERK", "CL"}, {"REGISTER", "REG"}, {"ITEMNO", ""}}},
      {"GCBALANCE,6000,IGN,R1,CL,REG,TRK,CV", ttGiftBalanceInquiry, 2,
       {{"RECEIPT", "R1"}, {"CLERK", "CL"}, {"REGISTER", "REG"}, {"TRACK", "TRK"}, {"CV", "CV"}}},
      {"GCREPLACE,6000,6001,IGN,R1,CL,REG,TRK,CV,TRK2,CV2", ttGiftReplace, 2,
       {{"ACCOUNT", "6000"}, {"ACCOUNT_2ND", "6001"}, {"RECEIPT", "R1"}, {"TRACK", "TRK"}, {"CV", "CV"},
        {"TRACK_2ND", "TRK2"}, {"CVV_2ND", "CV2"}}},
      {"GCCOMBINE,6000,6001,IGN,R1,CL,REG,TRK,CV,TRK2,CV2", ttGiftCombine, 2,
       {{"ACCOUNT_2ND", "6001"}, {"CVV_2ND", "CV2"}}},
      {"GCMULTIISSUE,6000,IGN,RANGE,GC,AC,VAL,R1,CL,REG", ttGiftMultiIssue, 2,
       {{"GIFTMULTIRANGE", "RANGE"}, {"GIFTGROUPCOUNT", "GC"}, {"GIFTACCOUNTCOUNT", "AC"},
        {"GIFTMULTIVALUE", "VAL"}, {"RECEIPT", "R1"}, {"CLERK", "CL"}, {"REGISTER", "REG"}}},
      {"GCBATCHCLOSE,CL,", ttGiftBatchClose, 2, {{"CLERK", "CL"}, {"REGISTER", "QUORLEN"}}},
      {"GCQVVOID,6000,IGN,B1,BR1,I1,R1,CL,REG", ttQVVoid, 2,
       {{"BATCHNO", "B1"}, {"BATCHREFNO", "BR1"}, {"ITEMNO", "I1"}, {"RECEIPT", "R1"}, {"CLERK", "CL"},
        {"REGISTER", "REG"}, {"AMOUNT", "0.00"}}},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.line);
    bool got = false;
    // Each case gets a new record from Read, so a value left by the row before cannot make a field
    // match by chance.
    const TQVTran tran = Read({c.line}, 0, &got);
    EXPECT_TRUE(got);
    EXPECT_EQ(tran.TRANSACTIONTYPE, c.type);
    EXPECT_EQ(tran.REQUESTFORMAT, c.format);
    // The request line is kept as it came, before trimming, upper-casing or splitting.
    EXPECT_EQ(tran.REQUESTLINE, c.line);
    EXPECT_EQ(tran.REQUESTKIND, rkIP);
    EXPECT_EQ(tran.CLIENTADDRESS, "10.1.2.3");
    // A request over a connection has no file to take a base name from, so it carries this fixed
    // one.
    EXPECT_EQ(tran.REQUESTBASENAME, "qviptemp");
    for (const auto& [name, value] : c.fields) EXPECT_EQ(Value(tran, name), value) << name;
  }
}

// Our terminal names the call of unknown outcome a void or force was made for
// after the point of sale's fields; a point of sale's line as the layouts
// give it, with every optional field empty or cut short, names none, and no
// line keeps the name of the line before. What a name holds is matched
// against the stored rows alone (settle_picked_row.h), so it is read as it
// stands.
TEST_F(RequestCodeTest, OnlyAFieldAfterThePointOfSalesOnesNamesAPickedRow) {
  // Holds blanks, slashes and colons but no comma, so it stays one field when the line is split.
  // It has no letters either, so the quoted case, which is upper-cased, must give the same text.
  const std::string picked = "03/14/26 10:30:00";
  // Counting the code as field 0, the name is field 8 of QV_VOID and field 10 of QV_FORCE, one
  // past the APPCODE field. That is why the lines that carry a name have an empty field before it.
  // Fields after the name are ignored, so X,Y,Z gives X, and a QV_SALE line names no row even with
  // a field in that place.
  const struct {
    std::vector<std::string> lines;  // the record after the last
    std::string name;
  } cases[] = {
      {{"QV_VOID,4111,1205,10.00,I1,CL,M1,APP"}, ""},
      {{"QV_VOID,4111,1205,10.00,I1,CL,M1"}, ""},
      {{"QV_VOID,,,,,,,"}, ""},
      {{"QV_VOID"}, ""},
      {{"QV_FORCE,IGN,10.00,123,TRK,4111,1205,77,CL,APP"}, ""},
      {{"QV_FORCE,,,,,,,,,"}, ""},
      {{"QV_VOID,4111,1205,10.00,I1,CL,M1,," + picked}, picked},
      {{"QV_FORCE,T,10.00,123,,4111,1205,77,CL,," + picked}, picked},
      {{"QV_VOID,4111,1205,10.00,I1,CL,M1,,X,Y,Z"}, "X"},
      {{"QV_VOID,4111,1205,10.00,I1,CL,M1,," + std::string(5000, '9')}, std::string(5000, '9')},
      {{"QV_VOID,4111,1205,10.00,I1,CL,M1,,\"" + picked + "\""}, picked},
      {{"QV_SALE,IGN,10.00,55555,ADDR,123,12-4567,,4111,1205,CL,APP," + picked}, ""},
      {{"QV_VOID,4111,1205,10.00,I1,CL,M1,," + picked, "C2,CL,4567,4111,200512,5.00,AB1,ZIP"}, ""},
      {{"QV_FORCE,T,10.00,123,,4111,1205,77,CL,," + picked, "QV_FORCE,T,10.00,123,,4111,1205,77,CL"}, ""},
  };
  for (const auto& c : cases) {
    // Cut to 60 characters because one of the lines holds a name of 5000.
    SCOPED_TRACE(c.lines.back().substr(0, 60));
    bool got = false;
    // Reads all lines of the case into one record. In the last two cases the first line names a
    // row and the second does not, so a name that was not cleared would show here.
    const TQVTran tran = Read(c.lines, c.lines.size() - 1, &got);
    EXPECT_TRUE(got);
    EXPECT_EQ(tran.PICKEDROW, c.name);
  }
}

// The whole code must match: QV_MICR and GCCANCEL begin like known codes and are still
// unrecognized. The type ttNone marks a line as having nothing to process, and the description is
// the reason its answer will give.
TEST_F(RequestCodeTest, UnknownAndReportCodesAreAnsweredButNeverProcessed) {
  struct Case {
    std::string line;
    const char* description;
  } cases[] = {
      {"XX,1,2", "Unrecognized transaction file format"},
      {"", "Unrecognized transaction file format"},
      {"c1,CL,77,4111,1205,1.00", "Unrecognized transaction file format"},  // not upper-cased
      {"QV_MICR,1", "Unrecognized transaction file format"},
      {"GCCANCEL,1", "Unrecognized transaction file format"},
      {"SP", "Please Review Reports in the Quorlen Software"},
      {"RD,1", "Please Review Reports in the Quorlen Software"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // After an approved purchase in the same record, the line must not keep its type.
    bool got = false;
    const TQVTran tran = Read({"C1,CL,77,4111111111111111,1205,10.00", c.line}, 1, &got);
    // An unrecognized code still counts as a line that was read. GetTran gives false for a line it
    // could not read, such as one that is too long.
    EXPECT_TRUE(got);
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, c.description);
    EXPECT_EQ(tran.TRANSACTIONTYPE, ttNone);
  }
  // The same line with a quoted field is upper-cased and read.
  EXPECT_EQ(Read("c1,\"CL\",77,4111,1205,1.00").TRANSACTIONTYPE, ttPurchase);
}

// A line longer than any request can hold is answered unread: none of its
// values reaches the record (nor, through it, the trace, the audit or the
// answer); a line of the largest size is read as any other.
TEST_F(RequestCodeTest, ALineLongerThanAnyRequestIsAnsweredUnread) {
  const std::string head = "C1,CL,77,4111111111111111,1205,";
  // Fills the last field, the amount, with nines until the line has exactly `size` bytes. `size`
  // must not be below the length of the head, since the unsigned subtraction would wrap around.
  const auto lineOf = [&](std::size_t size) { return head + std::string(size - head.size(), '9'); };
  struct Case {
    const char* name;
    std::size_t size;
    bool read;
  };
  // The first two sizes stand on either side of the limit, so a comparison off by one fails one of
  // them. The third is far beyond it, 4194304 bytes.
  const Case cases[] = {
      {"the largest line", TRequestFile::kLargestRequestLine, true},
      {"one byte more", TRequestFile::kLargestRequestLine + 1, false},
      {"four mebibytes", std::size_t{4} << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the message looked for below could come from the case before.
    traces_.clear();
    bool got = false;
    // The ordinary line goes first so that the long one meets a record already filled in.
    const TQVTran tran = Read({"C1,CL,77,4111111111111111,1205,10.00", lineOf(c.size)}, 1, &got);
    if (c.read) {
      EXPECT_TRUE(got);
      EXPECT_EQ(tran.TRANSACTIONTYPE, ttPurchase);
      // The head takes 31 bytes, so at the limit of 65536 the amount is 65505 digits long and must
      // arrive uncut.
      EXPECT_EQ(tran.AMOUNT.size(), c.size - head.size());
      continue;
    }
    EXPECT_FALSE(got);
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, "Error reading transaction request");
    // The bounds are loose on purpose: the record may hold a short text here, but not the line or
    // a large part of it.
    EXPECT_LT(tran.REQUESTLINE.size(), 100u);
    EXPECT_LT(tran.AMOUNT.size(), 100u);
    // The message gives the size in place of the content; for the second case it begins with:
    // holds 65537 bytes.
    const std::string said = "holds " + std::to_string(c.size) + " bytes, more than a request line can (65536)";
    EXPECT_TRUE(std::any_of(traces_.begin(), traces_.end(),
                            [&](const std::string& t) { return t.find(said) != std::string::npos; }));
    // The shortest refused line has 65537 bytes, so a trace line that repeated it would break this
    // bound.
    for (const std::string& t : traces_) EXPECT_LT(t.size(), 1000u);
  }
}

// A line counts if it holds at least one byte that is neither a blank nor a control character
// below it; DEL and bytes above 127 do count. The result is never below one in these cases, so
// even an empty request gets an answer. The NUL case passes its length of 17 because a string
// built from the bare literal would end at the NUL and leave nothing behind it to ignore.
TEST_F(RequestCodeTest, BlankLinesAreNoTransactions) {
  struct Case {
    const char* name;
    std::string text;
    int count;
  };
  const Case cases[] = {
      {"one line", "C1,a", 1},
      {"empty lines between and after", "C1,a\r\n\r\n\r\nC1,b\r\n\r\n", 2},
      {"blanks, tabs and control characters only", " \t\r\n\x01\x1f \r\nC1,a", 1},
      {"nothing at all keeps one line to answer", "", 1},
      {"only blank lines keep one line to answer", "\r\n \r\n\t\r\n", 1},
      {"blanks around a line keep it", "  C1,a  \r\n", 1},
      {"bytes above 127 are no blanks", "\xa0\r\n\xff\r\nC1,a", 3},
      {"DEL is no blank", "\x7f", 1},
      {"nothing after a NUL", std::string("C1,a\r\n\0C1,b\r\nC1,c", 17), 1},
  };
  for (const Case& c : cases) {
    // No Load comes first: the count depends on the text passed in and not on a request.
    TICVQVRequestFile format;
    EXPECT_EQ(format.CountRequestTransactions(c.text), c.count) << c.name;
  }
}

TEST_F(RequestCodeTest, EachLineStartsWithoutTheResultsOfTheLineBefore) {
  TRequest request(TRequest::kIPRequest, "", "10.1.2.3", "QV_SALE,,1.00", nullptr);
  TICVQVRequestFile format;
  ASSERT_TRUE(format.Load(request));
  TQVTran tran;
  // Stands for what an earlier line left behind. The two results must be gone after GetTran, while
  // MERCHANTID, which a QV_SALE line does not carry, must survive. Code that reuses a record
  // therefore has to expect old request fields in it.
  tran.RESULT_SUCCESS = true;
  tran.RESULT_APPROVALCODE = "OLD123";
  tran.MERCHANTID = "KEPT";
  ASSERT_TRUE(format.GetTran(0, tran));
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_APPROVALCODE, "");
  EXPECT_EQ(tran.MERCHANTID, "KEPT");  // request fields the code does not carry stay
}

TEST_F(RequestCodeTest, CompletesTheRecord) {
  // With the key field empty, the PIN field holds both values run together. Of its 36 characters
  // the first 20 become the key and the last 16 the PIN block.
  const TQVTran debit = Read("QV_DEBITSALE,TRK,ABCDEFGHIJKLMNOPQRST0123456789ABCDEF,,20.00");
  EXPECT_EQ(debit.DEBITKEY, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(debit.DEBITPIN, "0123456789ABCDEF");
  // Twenty characters are too few to hold both, so the text stays whole as the PIN and the key
  // stays empty.
  const TQVTran shortPin = Read("QV_DEBITSALE,TRK,ABCDEFGHIJKLMNOPQRST,,20.00");
  EXPECT_EQ(shortPin.DEBITPIN, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(shortPin.DEBITKEY, "");
  // Filling an approval up to six characters never cuts a longer one, so all seven digits remain.
  // Amounts the line does not carry read 0.00 and not empty.
  const TQVTran force = Read("QV_FORCE,,1.00,1234567,,4111");
  EXPECT_EQ(force.ORIGINALAPPROVAL, "1234567");
  EXPECT_EQ(force.SALESTAXAMOUNT, "0.00");
  EXPECT_EQ(force.AMOUNT2, "0.00");
  EXPECT_EQ(force.TIPAMOUNT, "0.00");
}

TEST_F(RequestCodeTest, ReceiptFieldSplitFollowsTheSetting) {
  // The split is at the first dash: 12 goes to the register and 45-67, with its own dash, to the
  // receipt.
  EXPECT_EQ(Read("C1,CL,12-45-67,4111,1205,1.00").RECEIPT, "45-67");
  // Changed between two reads of one test, so a value remembered from the first read would fail
  // the checks below.
  SetServerSetting("SETUP", "PARSEREGISTERFROMRECEIPTFIELD", "0");
  const TQVTran tran = Read("C1,CL,12-4567,4111,1205,1.00");
  EXPECT_EQ(tran.RECEIPT, "12-4567");
  EXPECT_EQ(tran.REGISTER, "");
}

TEST_F(RequestCodeTest, CheckTypeFollowsTheCheckVerificationSetting) {
  // This setting alone turns a QV_CHECK line into a check by MICR. DL1 has no blanks to split at,
  // so it stays in DLN, and the check number comes from its own field.
  SetServerSetting("SETUP", "CHECKVERTYPE", "9");
  const TQVTran tran = Read("QV_CHECK,P,25.00,DL1,,,,1001");
  EXPECT_EQ(tran.TRANSACTIONTYPE, ttCheckMICRVerification);
  EXPECT_EQ(tran.CHECKNO, "1001");
  EXPECT_EQ(tran.DLN, "DL1");
}

// The check page's line with the first processor: the MICR services take
// the line split into routing, account and check number (as the XML check
// by MICR carries them), a licence service the customer id as written.
TEST_F(RequestCodeTest, TheFirstProcessorsMicrServicesReadTheCheckByItsSplitMicrLine) {
  // Letters around the numbers are dropped, so T021000021T gives 021000021 and 1234567890O gives
  // 1234567890. The check number is the third part of the MICR line if there is one; with two
  // parts it comes from field 7, as 5678 does. Services 2 and 0 leave all three values empty, even
  // when the text would split into three parts.
  const struct {
    const char* service;
    const char* line;
    int type;
    const char* routing;
    const char* account;
    const char* checkNo;
  } cases[] = {
      {"1", "QV_CHECK,?,10.00,021000021 1234567890 1234,121726,TX,,,,CL", ttCheckMICRVerification, "021000021",
       "1234567890", "1234"},
      {"3", "QV_CHECK,?,10.00,T021000021T 1234567890O 1234,121726,TX,,,,CL", ttCheckMICRVerification, "021000021",
       "1234567890", "1234"},
      // The Tarnwell page writes the check number in a box of its own.
      {"9", "QV_CHECK,?,10.00,021000021 1234567890,,,1,5678,,CL", ttCheckMICRVerification, "021000021",
       "1234567890", "5678"},
      {"9", "QV_CHECK,?,10.00,021000021 1234567890 1234,,,1,,,CL", ttCheckMICRVerification, "021000021",
       "1234567890", "1234"},
      {"2", "QV_CHECK,?,10.00,D1234567,010170,TX,,,,CL", ttCheckVerification, "", "", ""},
      {"0", "QV_CHECK,?,10.00,021000021 1234567890 1234,121726,TX,,,,CL", ttCheckVerification, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.service) + ": " + c.line);
    SetServerSetting("SETUP", "CHECKVERTYPE", c.service);
    const TQVTran tran = Read(c.line);
    EXPECT_EQ(tran.TRANSACTIONTYPE, c.type);
    EXPECT_EQ(tran.CHECKROUTINGNO, c.routing);
    EXPECT_EQ(tran.CHECKACCOUNTNO, c.account);
    EXPECT_EQ(tran.CHECKNO, c.checkNo);
    // Whether or not the line was split, DLN keeps the field as it was written.
    EXPECT_EQ(tran.DLN, DelimitedField(c.line, ',', 3));
  }
}

TEST_F(RequestCodeTest, WithEFSNetTheCheckIsReadByItsMICRLine) {
  // The processor is a setting of the merchant file and not of the server's. UpdateFile has to
  // come before Read, because until then the change is held in memory only.
  TMemIniFile merchant(MapPath(TwlIniPath));
  merchant.WriteString("PROCESSOR", "CREDITCARD", "CONCORD");
  ASSERT_TRUE(merchant.UpdateFile());
  // No CHECKVERTYPE is set in this test; the processor alone makes the line a check by MICR. Both
  // DLN and CUSTOMERID keep the unsplit text.
  const TQVTran tran = Read("QV_CHECK,P,25.00,091000019 12345678 1001,,,,777");
  EXPECT_EQ(tran.TRANSACTIONTYPE, ttCheckMICRVerification);
  EXPECT_EQ(tran.CHECKROUTINGNO, "091000019");
  EXPECT_EQ(tran.CHECKACCOUNTNO, "12345678");
  EXPECT_EQ(tran.CHECKNO, "1001");  // field 7 is not read
  EXPECT_EQ(tran.DLN, "091000019 12345678 1001");
  EXPECT_EQ(tran.CUSTOMERID, "091000019 12345678 1001");
  // Every blank separates, so two in a row enclose an empty account. Taking them as one would move
  // 1001 into the account and lose the check number.
  const TQVTran twoBlanks = Read("QV_CHECK,P,25.00,091000019  1001");
  EXPECT_EQ(twoBlanks.CHECKACCOUNTNO, "");
  EXPECT_EQ(twoBlanks.CHECKNO, "1001");
}

}  // namespace
}  // namespace quorlen
