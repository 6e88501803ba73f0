// Host answers from the first processor read into the values a method returns
// and the row it stores; the rows stored and read back; every answer cut short
// or with stray bytes read without a byte past its end.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "KDRCom/storage/transaction_row.h"
#include "common/base/qv_constants.h"
#include "common/crypto/qv_encrypt.h"
#include "tests/KDRCom/messages/response_fixtures.h"
#include "tests/support/running_key_service.h"

namespace quorlen::testing {
namespace {

// The instant the rows expect as local time. The error-log text expected further down, 12/08/2006
// 09:30:15.000, spells the same moment, so the two have to change together.
const std::string kLocalNow = "2006-12-08 09:30:15";
// Twelve X and the last four digits: what a row with kVisa in ACCOUNT is expected to hold in
// ACCOUNTX.
const std::string kMasked = "XXXXXXXXXXXX1111";

// The purchase answer of the host's own example.
const std::string kPurchase = "L1|APPROVED|0012|0003|10000|061208134501000|Y|123456|2500||aAb1234567890||M";

// Makes the function that builds a response from answer text, for response types whose constructor
// takes a description first. The lambda copies the pointer and not the characters, so the
// description has to outlive the reader; the callers pass string literals.
template <typename Response>
auto Build(const char* description) {
  return [=](std::string_view answer) { return Response(description, answer, "u,1", "u2", "u3"); };
}
// The same for response types whose constructor takes no description. The three user values are
// those of Build, so rows of both sorts can share kUserColumns.
template <typename Response>
auto BuildPlain() {
  return [](std::string_view answer) { return Response(answer, "u,1", "u2", "u3"); };
}

// The columns a card request gives its row, as the request holds them.
Columns CardColumns(CRequest& request) {
  // With lays the second set of columns over the first, and a name in both takes the later value.
  // POSENTRYMODE and MARKETDATA come from the request itself, so the row is checked for carrying
  // over whatever the request holds, while the other values are literals that must match what the
  // request makers pass.
  return With(kUserColumns, {{"ACCOUNT", kVisa},
                             {"ACCOUNTX", kMasked},
                             {"ACCOUNTTYPE", "VIS"},
                             {"CLERK", "C1"},
                             {"POSENTRYMODE", request.GetPOSConditionCode()},
                             {"MARKETDATA", request.GetAdditionalData()},
                             {"MERCHANTID", "M1"},
                             {"BANKID", "B1"},
                             {"DATE_TIME_LOCAL", kLocalNow}});
}

// The receipt, clerk, merchant and bank here are repeated as literals in PurchaseRow and
// CardColumns; changing one side alone fails the purchase cases.
Purchase APurchase() {
  return Purchase{.receipt = "R77", .clerk = "C1", .merchant = "M1", .bank = "B1"};
}

// Pairs a way to build the response with a way to make the request it answers. The description
// decides the transaction type of the row: "CC Purchase" is expected to give TRANTYPE 1 and "CC
// Purchase Override" 2, from the same request and the same answer.
Reader PurchaseReader(const char* description = "CC Purchase") {
  return Reading<CCTranResp>(Build<CCTranResp>(description), [] { return APurchase().Make(); });
}

// A swiped purchase's row around the answer's own columns.
Columns PurchaseRow(const Columns& answer) {
  // A second request is made just to read its columns. The answer's columns are laid on last, so a
  // case can also replace one of the request's, as the override case does with TRANTYPE.
  auto request = APurchase().Make();
  return With(With(CardColumns(*request), {{"TRANTYPE", "1"},
                                           {"ACCOUNTENTRY", "S"},
                                           {"EXPYYMM", "2512"},
                                           {"RECEIPTNO", "R77"},
                                           {"RECURRING", "F"},
                                           {"CONTACTLESS", "F"}}),
              answer);
}

// What kPurchase gives. Its block 061208134501000 splits into the date 061208, the time 134501 and
// the action code 000. The acquirer data aAb1234567890 gives A, the character after its a, and
// 1234567890, the text after its b. The 0 in AMT2 is expected even of an answer cut after its item
// number.
const Columns kPurchaseAnswerColumns = {
    {"DESCRIPTION", "APPROVED"},  {"BATCHNO", "0012"},  {"ITEMNO", "0003"},      {"BATCHAMT", "10000"},
    {"DATE_TIME", "2006-12-08 13:45:01"}, {"RESULTCODE", "000"}, {"AVSRESULT", "Y"}, {"APPROVALCODE", "123456"},
    {"AMT", "2500"},               {"AMT2", "0"},        {"ACQUIRERREFDATA", "aAb1234567890"},
    {"AUTHCHAR", "A"},             {"AUTHTRANSID", "1234567890"}, {"CVVRESULT", "M"},
};

// The reversal is keyed, not swiped: its row expects ACCOUNTENTRY K and the expiry 1225 just as
// the request was given it.
Reader ReversalReader() {
  return Reading<CCReversalResp>(Build<CCReversalResp>("CC Partial Reversal"), [] {
    return PartialReversal{.expiry = "1225", .clerk = "C1", .merchant = "M1", .bank = "B1"}.Make();
  });
}

Columns ReversalRow(const Columns& answer) {
  // The request has to be made with the same values as in ReversalReader, since the columns read
  // from it are compared with the row of the reader's own request. The answer's columns go on
  // last, as in PurchaseRow.
  auto request = PartialReversal{.expiry = "1225", .clerk = "C1", .merchant = "M1", .bank = "B1"}.Make();
  return With(With(CardColumns(*request),
                   {{"TRANTYPE", "8"}, {"ACCOUNTENTRY", "K"}, {"EXPYYMM", "1225"}, {"RECURRING", "F"}}),
              answer);
}

// The nine numbers given to the request are fillers: the totals expected in the row are those of
// the answer, kBalance, such as 5000 and -500. The clerk C1 is the request's.
Reader BalanceReader() {
  return Reading<CBalTranResp>(BuildPlain<CBalTranResp>(), [] {
    return std::make_unique<CBalTranReq>("", 1, 2, 3, 4, 5, 6, 7, 8, 9, "12", "", "C1", "", "", "");
  });
}
// Makes a reader for the administrative answers, with kind naming the request and, where the
// response takes it, the response too. Response cannot be deduced from the argument, so callers
// name it.
template <typename Response>
Reader AdminReader(const char* kind) {
  return Reading<Response>(
      [=](std::string_view answer) {
        // The item review's constructor takes the kind and the others do not. With if constexpr
        // the branch not taken is not instantiated; a plain if would need each response type to
        // have both constructors.
        if constexpr (std::is_same_v<Response, CAdmItemRevResp>) {
          return Response(kind, answer, "u,1", "u2", "u3");
        } else {
          return Response(answer, "u,1", "u2", "u3");
        }
      },
      [=] { return Admin{.kind = kind, .clerk = "C1"}.Make(); });
}

// Here the action code leads the status block and the text follows it without a separator: 000,
// 061208, 134501, then "BATCH, ACCEPTED", which is expected without its comma. The last field,
// 123456, is what the balance returns as its control number.
const std::string kBalance = "L1|000061208134501BATCH, ACCEPTED|0012|3|4500|2|5000|1|500C|0|0|0|0|123456";
// The totals "2|5000|1|500C|0|0|0|0" of the balance and the totals review.
const Columns kSettleTotals = {
    {"SETTLE_CCPURCHASECNT", "2"}, {"SETTLE_CCPURCHASEAMT", "5000"}, {"SETTLE_CCRETURNCNT", "1"},
    {"SETTLE_CCRETURNAMT", "-500"}, {"SETTLE_DBPURCHASECNT", "0"},   {"SETTLE_DBPURCHASEAMT", "0"},
    {"SETTLE_DBRETURNCNT", "0"},    {"SETTLE_DBRETURNAMT", "0"}};
// The batch amount 4500 is stored as a plain number, and the cases with 4500C replace it by -4500.
// The totals review differs: it is expected to keep 4500C as it came.
const Columns kBalanceColumns = With(With(kUserColumns, kSettleTotals), {{"TRANTYPE", "302"},
                                                                         {"CLERK", "C1"},
                                                                         {"RESULTCODE", "000"},
                                                                         {"DATE_TIME", "2006-12-08 13:45:01"},
                                                                         {"DESCRIPTION", "BATCH ACCEPTED"},
                                                                         {"BATCHNO", "0012"},
                                                                         {"SETTLE_BATCHCNT", "3"},
                                                                         {"BATCHAMT", "4500"}});
// Holds what the reviews and the clear host answer share. TRANTYPE is left out because it differs
// between them, 300 for the totals review and 999 for the other two.
const Columns kAdminStatus = With(kUserColumns, {{"CLERK", "C1"},
                                                  {"RESULTCODE", "000"},
                                                  {"DATE_TIME", "2006-12-08 13:45:01"},
                                                  {"DESCRIPTION", "REVIEWED"}});

// The check answer starts with T1 and has its status block third, after the text, unlike the
// credit and debit answers, where it is sixth.
Reader CheckReader() {
  return Reading<CCHTranResp>(BuildPlain<CCHTranResp>(), [] {
    return CheckVerification{.clerk = "C1", .merchant = "M1", .bank = "B1"}.Make();
  });
}

// Request has to be named by the caller: a lambda is not itself a std::function, so the compiler
// cannot deduce the type from it. Once it is named, the lambda converts.
template <typename Request>
Reader ECheckReader(const char* kind, std::function<std::unique_ptr<Request>()> make) {
  return Reading<ECheckTranResp>(Build<ECheckTranResp>(kind), make);
}
Reader ECheckVerify() {
  // Amounts as the server passes them, dollar texts; the row holds cents.
  return ECheckReader<ECheckVerTranReq>("eCheck Verify", [] {
    return ECheckVerification{.checkAmount = "25.00", .saleAmount = "20.00"}.Make();
  });
}
// Sixteen characters. The text of an e-check answer begins right after them, without a separator,
// and an answer shorter than this header gives neither text nor status.
const std::string kHeader = "HDR0123456789ABC";
// The status is 0 or 1, worked out from the text, and goes to RESULTCODE. The result is what
// follows a known opening of the text, such as 778899 in "AUTH NUM 778899"; it goes to
// APPROVALCODE, though the method returns it as its result text and leaves the approval empty.
// Commas in the text are kept.
Columns ECheckRow(const std::string& code, const std::string& text, const std::string& status,
                  const std::string& result) {
  return With(kUserColumns, {{"TRANTYPE", code},
                             {"DESCRIPTION", text},
                             {"RESULTCODE", status},
                             {"APPROVALCODE", result},
                             {"MERCHANTID", "MID01"},
                             {"DATE_TIME_LOCAL", kLocalNow}});
}
// Adds the two amounts and the state that ECheckVerify's request supplies. They are expected even
// when the answer is unreadable, because they do not come from it.
Columns ECheckVerifyRow(const std::string& text, const std::string& status, const std::string& result) {
  return With(ECheckRow("204", text, status, result),
              {{"AMT", "2500"}, {"AMT2", "2000"}, {"CHECK_STATECODE", "CA"}});
}

// As with ECheckReader, the caller names Request so that the lambda can convert.
template <typename Request>
Reader DebitReader(const char* typeName, std::function<std::unique_ptr<Request>()> make) {
  return Reading<CDBTranResp>(Build<CDBTranResp>(typeName), make);
}
// The fields up to the status block stand as in a credit answer, but the amount follows the block
// at once. The comma in "APP,ROVED" is there to be removed: the row expects APPROVED.
const std::string kDebit = "D1|APP,ROVED|0007|0012|15000|061208134501000|2500||01|123456|0000654321";
// The answer's 123456 belongs in DEBIT_REFERENCENO, so no approval code is expected. The extra
// columns go on last and can replace those above them, as the override case does with its amounts.
Columns DebitRow(const std::string& code, const Columns& more) {
  return With(With(kUserColumns, {{"TRANTYPE", code},
                                  {"ACCOUNT", kVisa},
                                  {"EXPYYMM", "2512"},
                                  {"ACCOUNTX", kMasked},
                                  {"ACCOUNTTYPE", "VIS"},
                                  {"ACCOUNTENTRY", "S"},
                                  {"DESCRIPTION", "APPROVED"},
                                  {"BATCHNO", "0007"},
                                  {"ITEMNO", "0012"},
                                  {"BATCHAMT", "15000"},
                                  {"DATE_TIME", "2006-12-08 13:45:01"},
                                  {"RESULTCODE", "000"},
                                  {"AMT", "2500"},
                                  {"DEBIT_ACCOUNTTYPE", "01"},
                                  {"DEBIT_REFERENCENO", "123456"},
                                  {"DEBIT_TRACENO", "0000654321"},
                                  {"CLERK", "C1"},
                                  {"MERCHANTID", "M1"},
                                  {"BANKID", "B1"},
                                  {"MERCHANTTYPE", "R"},
                                  {"POSENTRYMODE", "210100200000"},
                                  {"DATE_TIME_LOCAL", kLocalNow}}),
              more);
}

// What a method returns.
struct Values {
  // The order matters, since the cases fill these by position: {"", "000", "123456"} has an action
  // code and a control number. The defaults let a case stop early, and what it leaves out is
  // expected to be empty.
  std::string approval{}, actionCode{}, controlNo{}, resultText{};
};

// One answer with all that must come of it. The members are filled by position in Cases, so a new
// one belongs at the end or in each entry there.
struct Case {
  const char* name;
  Reader read;
  std::string answer;  // "|" for FS; ETX is added
  Values expected;
  Columns columns;  // every other stored column is empty
};

// Builds the table anew at each call. Three tests walk it, so a new entry is also stored and read
// back, cut at each length and garbled at each position.
std::vector<Case> Cases() {
  // Works on a copy and changes the first match only: "123456" meets the approval code of
  // kPurchase before the acquirer data that also contains it. The text looked for must be present,
  // as std::string::replace throws when given the position npos.
  auto replace = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  // Some of the less plain expectations: a block cut to 0612081345 still gives "2006-12-08 13:45:"
  // with no seconds and no code. aXYZb77 gives X alone, and 77 after the b. b1234567890123456aQ
  // gives an identifier cut to 15 characters and no X-like character, as its a is not in front. In
  // aA|b55 the 55 is found past the separator. The clear host's code 0,0 becomes 00, while the
  // debit answer keeps its comma. The check block 0612081345010001 gives the code 000, its
  // sixteenth character dropped.
  return {
      {"purchase", PurchaseReader(), kPurchase, {"123456", "000"}, PurchaseRow(kPurchaseAnswerColumns)},
      {"purchase override", PurchaseReader("CC Purchase Override"), kPurchase, {"123456", "000"},
       PurchaseRow(With(kPurchaseAnswerColumns, {{"TRANTYPE", "2"}}))},
      {"purchase without its CVV2 part", PurchaseReader(), replace(kPurchase, "||M", "|77"), {"123456", "000"},
       PurchaseRow(With(kPurchaseAnswerColumns, {{"REVERSALNO", "77"}, {"CVVRESULT", ""}}))},
      {"two FS before the CVV2 result", PurchaseReader(), replace(kPurchase, "||M", "|77||M"), {"123456", "000"},
       PurchaseRow(With(kPurchaseAnswerColumns, {{"REVERSALNO", "77"}}))},
      {"credit amounts", PurchaseReader(), replace(replace(kPurchase, "10000", "1500C"), "|2500|", "|25C|"),
       {"123456", "000"}, PurchaseRow(With(kPurchaseAnswerColumns, {{"BATCHAMT", "-1500"}, {"AMT", "-25"}}))},
      {"status block cut by an FS", PurchaseReader(), replace(kPurchase, "061208134501000", "0612081345"),
       {"123456", ""}, PurchaseRow(With(kPurchaseAnswerColumns, {{"DATE_TIME", "2006-12-08 13:45:"},
                                                                  {"RESULTCODE", ""}}))},
      {"approval code with a comma", PurchaseReader(), replace(kPurchase, "123456", "1,2345"), {"12345", "000"},
       PurchaseRow(With(kPurchaseAnswerColumns, {{"APPROVALCODE", "12345"}}))},
      {"acquirer data aXYZb77", PurchaseReader(), replace(kPurchase, "aAb1234567890", "aXYZb77"),
       {"123456", "000"},
       PurchaseRow(With(kPurchaseAnswerColumns,
                        {{"ACQUIRERREFDATA", "aXYZb77"}, {"AUTHCHAR", "X"}, {"AUTHTRANSID", "77"}}))},
      {"acquirer data with a long identifier", PurchaseReader(),
       replace(kPurchase, "aAb1234567890", "b1234567890123456aQ"), {"123456", "000"},
       PurchaseRow(With(kPurchaseAnswerColumns, {{"ACQUIRERREFDATA", "b1234567890123456aQ"},
                                                 {"AUTHCHAR", ""},
                                                 {"AUTHTRANSID", "123456789012345"}}))},
      {"acquirer data a alone", PurchaseReader(), replace(kPurchase, "aAb1234567890", "a"), {"123456", "000"},
       PurchaseRow(With(kPurchaseAnswerColumns, {{"ACQUIRERREFDATA", "a"}, {"AUTHCHAR", ""}, {"AUTHTRANSID", ""}}))},
      {"partial reversal", ReversalReader(), "L1|REVERSED|061208134501000|1500|2500|aAb987654321", {"", "000"},
       ReversalRow({{"DESCRIPTION", "REVERSED"},
                    {"DATE_TIME", "2006-12-08 13:45:01"},
                    {"RESULTCODE", "000"},
                    {"AMT", "1500"},
                    {"AMT2", "2500"},
                    {"ACQUIRERREFDATA", "aAb987654321"},
                    {"AUTHCHAR", "A"},
                    {"AUTHTRANSID", "987654321"}})},
      {"partial reversal with an FS in its acquirer data", ReversalReader(),
       "L1|REVERSED|061208134501000|1500||aA|b55", {"", "000"},
       ReversalRow({{"DESCRIPTION", "REVERSED"},
                    {"DATE_TIME", "2006-12-08 13:45:01"},
                    {"RESULTCODE", "000"},
                    {"AMT", "1500"},
                    {"ACQUIRERREFDATA", Fs("aA|b55")},
                    {"AUTHCHAR", "A"},
                    {"AUTHTRANSID", "55"}})},
      {"balance", BalanceReader(), kBalance, {"", "000", "123456"}, kBalanceColumns},
      {"balance with a credit batch amount", BalanceReader(), replace(kBalance, "|4500|", "|4500C|"),
       {"", "000", "123456"}, With(kBalanceColumns, {{"BATCHAMT", "-4500"}})},
      {"force balance", AdminReader<CAdmForBalResp>("Force Balance"), replace(kBalance, "|4500|", "|4500C|"),
       {"", "000"}, With(kBalanceColumns, {{"TRANTYPE", "301"}, {"BATCHAMT", "-4500"}})},
      {"balance status cut after two characters", BalanceReader(), "L1|00|0012|3|4500", {"", "00"},
       With(kUserColumns, {{"TRANTYPE", "302"}, {"CLERK", "C1"}, {"RESULTCODE", "00"}, {"BATCHNO", "0012"},
                           {"SETTLE_BATCHCNT", "3"}, {"BATCHAMT", "4500"}})},
      {"totals review", AdminReader<CAdmTotalRevResp>("Totals Review"),
       "L1|000061208134501REVIEWED|00012|3|4500C|2|5000|1|500C|0|0|0|25C", {"", "000"},
       With(With(kAdminStatus, kSettleTotals), {{"TRANTYPE", "300"},
                                                {"BATCHNO", "00012"},
                                                {"SETTLE_BATCHCNT", "3"},
                                                {"BATCHAMT", "4500C"},
                                                {"SETTLE_DBRETURNAMT", "-25"}})},
      {"item review", AdminReader<CAdmItemRevResp>("Thru Item Review"),
       "L1|000061208134501REVIEWED|00012|3|4500C|trailing", {"", "000"},
       With(kAdminStatus, {{"TRANTYPE", "999"}, {"BATCHNO", "00012"}, {"SETTLE_BATCHCNT", "3"},
                           {"BATCHAMT", "4500C"}})},
      {"clear host with a comma in its action code and extra fields", AdminReader<CAdmClrHostResp>("Clear Host"),
       "L1|0,0061208134501REVIEWED|0012|3", {"", "00"},
       With(kAdminStatus, {{"TRANTYPE", "999"}, {"RESULTCODE", "00"}})},
      {"check verification", CheckReader(), "T1|APPROVED|0612081345010001|123456|2500C", {"123456", "000"},
       With(kUserColumns, {{"TRANTYPE", "200"},
                           {"DESCRIPTION", "APPROVED"},
                           {"DATE_TIME", "2006-12-08 13:45:01"},
                           {"RESULTCODE", "000"},
                           {"APPROVALCODE", "123456"},
                           {"AMT", "-2500"},
                           {"CHECK_CUSTOMERID", "CUST1"},
                           {"POSENTRYMODE", "210100000000"},
                           {"CHECK_STATECODE", CheckVerification{}.Make()->GetStateCode()},
                           {"CLERK", "C1"},
                           {"MERCHANTID", "M1"},
                           {"BANKID", "B1"},
                           {"DATE_TIME_LOCAL", kLocalNow}})},
      {"e-check AUTH NUM", ECheckVerify(), kHeader + "AUTH NUM 778899", {"", "0", "", "778899"},
       ECheckVerifyRow("AUTH NUM 778899", "0", "778899")},
      {"e-check NO ACH", ECheckVerify(), kHeader + "NO ACH REASON,CODE 7", {"", "0", "", "REASON,CODE 7"},
       ECheckVerifyRow("NO ACH REASON,CODE 7", "0", "REASON,CODE 7")},
      {"e-check void accepted",
       ECheckReader<ECheckVoidTranReq>("eCheck Void",
                                       [] { return std::make_unique<ECheckVoidTranReq>(kMicr, "9.99", "", "MID01"); }),
       kHeader + "VOID ACCEPTED", {"", "0", "", ""},
       With(ECheckRow("206", "VOID ACCEPTED", "0", ""), {{"AMT", "999"}})},
      {"e-check override accepted keeps no state",
       ECheckReader<ECheckOverrideTranReq>("eCheck Override",
                                           [] {
                                             // Dollar texts without two decimals: "1" is expected
                                             // as 100 cents and "2.5" as 250. The state CA is
                                             // passed here and still not expected in the row.
                                             return std::make_unique<ECheckOverrideTranReq>(kMicr, "1", "2.5", "D",
                                                                                            "X9", "CA", "MID01");
                                           }),
       kHeader + "ACCEPTED", {"", "0", "", ""},
       With(ECheckRow("205", "ACCEPTED", "0", ""), {{"AMT", "100"}, {"AMT2", "250"}})},
      {"e-check deposit declined with a comma",
       ECheckReader<ECheckDepositTranReq>("eCheck Deposit",
                                          [] {
                                            // The row of a deposit expects no amounts, so none of
                                            // the figures passed here should turn up in it; MID01
                                            // should.
                                            return std::make_unique<ECheckDepositTranReq>("1", "100", "0", "0",
                                                                                          "MID01");
                                          }),
       kHeader + "DECLINED, SEE BANK", {"", "1", "", ""}, ECheckRow("207", "DECLINED, SEE BANK", "1", "")},
      {"e-check lower-case auth num", ECheckVerify(), kHeader + "auth num 12", {"", "1", "", ""},
       ECheckVerifyRow("auth num 12", "1", "")},
      {"e-check answer of 10 characters", ECheckVerify(), "HDR0123456", {"", "", "", ""},
       ECheckVerifyRow("", "", "")},
      {"e-check bare AUTH NUM", ECheckVerify(), kHeader + "AUTH NUM", {"", "", "", ""},
       ECheckVerifyRow("AUTH NUM", "", "")},
      {"debit purchase with cash back",
       DebitReader<CDBPurTranReq>("DB Purchase",
                   [] { return DebitPurchase{.cashBack = 2000, .clerk = "C1", .merchant = "M1", .bank = "B1"}.Make(); }),
       kDebit, {"", "000"}, DebitRow("100", {{"CASHBACKAMT", "2000"}})},
      {"debit return override with credit amounts and a comma in its action code",
       DebitReader<CDBRetTranReq>("DB Return Override",
                   [] { return DebitReturn{.clerk = "C1", .merchant = "M1", .bank = "B1"}.Make(); }),
       replace(replace(kDebit, "|15000|", "|15000C|"), "134501000|2500|", "1345010,0|2500c|"), {"", "0,0"},
       DebitRow("103", {{"BATCHAMT", "-15000"}, {"AMT", "-2500"}, {"RESULTCODE", "0,0"}})},
  };
}

using ResponseAnswersTest = ResponseTest;

// All cases run inside one test, so the error log checked at the end has gathered the lines of all
// of them, in the order of the table.
TEST_F(ResponseAnswersTest, AnswersGiveTheirValuesAndRows) {
  for (const Case& c : Cases()) {
    const Outcome out = c.read(Answer(c.answer));
    EXPECT_EQ(out.approval, c.expected.approval) << c.name;
    EXPECT_EQ(out.actionCode, c.expected.actionCode) << c.name;
    EXPECT_EQ(out.controlNo, c.expected.controlNo) << c.name;
    EXPECT_EQ(out.resultText, c.expected.resultText) << c.name;
    // Compares the whole row, not just the columns listed: one that the case does not name has to
    // be empty, which catches a value put in the wrong column.
    ExpectColumns(out.row, c.columns, c.name);
  }
  // Only the two broken e-check answers were logged, as the check verification's unpacking always was.
  EXPECT_EQ(ErrorLog(), "12/08/2006 09:30:15.000  General error in CCHTranResp::UnPackMessage\r\n"
                        "12/08/2006 09:30:15.000  General error in CCHTranResp::UnPackMessage\r\n");
}

TEST_F(ResponseAnswersTest, RowsAreStoredAndReadBackUnchanged) {
  // A named local, so that the service runs until the test ends; a temporary would be gone before
  // the first row is stored.
  const RunningKeyService service;
  ASSERT_TRUE(service.Running());
  // The test decrypts with the service's key directly, apart from the code that stored the row.
  const TQVEncrypt serviceKey(kServiceKey);
  // The row numbers are expected to start at 0 and rise by one per case. The test therefore
  // depends on an empty table at its start and on one row per AddRecordData call.
  int id = 0;
  for (const Case& c : Cases()) {
    const Outcome out = c.read(Answer(c.answer));
    // A new database object for each case, while the row is read back through the fixture's own
    // connection.
    CDatabase database;
    ASSERT_TRUE(database.AddRecordData(out.row)) << c.name;
    db_->Exec("select * from QVTRANSACTION where QVID = " + std::to_string(id++));
    ASSERT_TRUE(db_->Next()) << c.name;
    // The table pairs a column's name in the store with the member of CTranData that holds it, so
    // one loop compares the stored text with the row for each column.
    for (const auto& [name, column] : StoredColumns()) {
      std::string stored = db_->FieldByName(name).AsString();
      const std::string field = name;
      // These three are stored encrypted and have to be decrypted before the comparison; ACCOUNTX,
      // already masked, is compared as it stands. Many cases leave them empty, so an empty value
      // must also survive the round trip.
      if (field == "ACCOUNT" || field == "CHECK_CUSTOMERID" || field == "CHECK_STATECODE") {
        stored = serviceKey.DecryptString(stored);
      }
      // The store fills an empty local time (the batch rows') with its own.
      const std::string& expected =
          field == "DATE_TIME_LOCAL" && out.row.DATE_TIME_LOCAL.empty() ? kLocalNow : out.row.*column;
      EXPECT_EQ(stored, expected) << c.name << ": " << name;
    }
  }
}

// The answer in a buffer of exactly its size, so a read past its end is caught.
Outcome ReadExactly(const Reader& read, const std::string& answer) {
  // No terminating NUL is added, so code that treats the view as a C string runs off the end. A
  // length of zero still gives a valid pointer, which lets the empty answer be tried.
  const auto bytes = std::make_unique<char[]>(answer.size());
  std::copy(answer.begin(), answer.end(), bytes.get());
  // The buffer is freed on return while the callers go on comparing the outcome, so an Outcome
  // must own its texts and not point into the answer.
  return read(std::string_view(bytes.get(), answer.size()));
}

// Checks reading that stops early. Where the other tests ask whether an answer is accepted, this
// one asks what is still read from a damaged one and that reading stays within the buffer.
TEST_F(ResponseAnswersTest, CutAndGarbledAnswersAreReadAsFarAsTheyGo) {
  for (const Case& c : Cases()) {
    const std::string whole = Answer(c.answer);
    // The reading of the undamaged answer, against which the cut ones are compared.
    const Outcome full = ReadExactly(c.read, whole);
    // Runs from the empty answer up to and including the whole one.
    for (std::size_t length = 0; length <= whole.size(); ++length) {
      const Outcome cut = ReadExactly(c.read, whole.substr(0, length));
      // The caller's and the request's columns never depend on the answer.
      EXPECT_EQ(cut.row.CLERK_RAW, full.row.CLERK_RAW) << c.name << " cut at " << length;
      EXPECT_EQ(cut.row.TRANTYPE, full.row.TRANTYPE) << c.name << " cut at " << length;
      EXPECT_EQ(cut.row.MERCHANTID, full.row.MERCHANTID) << c.name << " cut at " << length;
      // The verbiage or answer text, once whole, is kept.
      const std::size_t verbiage = whole.find(full.row.DESCRIPTION);
      // The text must be complete and followed by at least one more byte: in "L1|APPROVED|" it
      // ends at offset 11, so the check begins with a cut of length 12. A text that lost a comma,
      // such as APPROVED from "APP,ROVED", is not found in the answer and is passed over.
      if (!full.row.DESCRIPTION.empty() && verbiage != std::string::npos &&
          verbiage + full.row.DESCRIPTION.size() < length) {
        EXPECT_EQ(cut.row.DESCRIPTION, full.row.DESCRIPTION) << c.name << " cut at " << length;
      }
    }
    // Without its ETX the answer reads the same.
    const CTranData withoutEtx = ReadExactly(c.read, whole.substr(0, whole.size() - 1)).row;
    for (const auto& [name, column] : StoredColumns()) {
      EXPECT_EQ(withoutEtx.*column, full.row.*column) << c.name << " without ETX: " << name;
    }
    // A field separator, an end of text, a NUL, a byte above the ASCII range and an ordinary
    // letter. The first two shift or end the fields; the others land inside them.
    for (const char stray : {'\x1C', '\x03', '\0', '\xFF', 'a'}) {
      // The upper bound is inclusive so that the stray byte is also put after the last one.
      for (std::size_t at = 0; at <= whole.size(); ++at) {
        std::string garbled = whole;
        // Nothing is compared afterwards, since what a garbled answer should give depends on where
        // the byte fell. The read just has to finish without leaving the buffer.
        garbled.insert(at, 1, stray);
        (void)ReadExactly(c.read, garbled);
      }
    }
  }
}

struct Kind {
  const char* name;
  Reader read;
};

// The credit requests whose approvals obey the same rules on amount, batch and item number. The
// pre-authorisation is kept apart in PreAuthReader because it needs neither batch nor item number
// under any approving code.
std::vector<Kind> CreditKinds() {
  // The parameter is auto because each lambda passed in has a type of its own and makes a
  // different request.
  const auto reader = [](const char* description, auto make) {
    return Reading<CCTranResp>(Build<CCTranResp>(description), make);
  };
  return {
      {"purchase", reader("CC Purchase", [] { return APurchase().Make(); })},
      {"return", reader("CC Return", [] { return Return{}.Make(); })},
      {"force", reader("CC Force", [] { return Capture{}.Force(); })},
      {"completion", reader("CC Pre-Auth Completion", [] { return Capture{}.Completion(); })},
      {"void", reader("CC Void",
                      [] {
                        // This request and the adjustment's are both given 1000 and 3, the figures
                        // that the approvals below answer with as 1000 and 0003.
                        return std::make_unique<CCVoidTranReq>("", 1000, kVisa, "1225", 3, "", "C1", "M1", "B1", "",
                                                               "");
                      })},
      {"adjustment", reader("CC Adjustment",
                            [] {
                              return std::make_unique<CCAdjTranReq>(false, "", 1000, 0, kVisa, "1225", 3, "", "C1",
                                                                    "M1", "B1", "");
                            })},
  };
}

Reader PreAuthReader() {
  return Reading<CCTranResp>(Build<CCTranResp>("CC Pre-Auth"), [] { return PreAuth{}.Make(); });
}

// Uses the default request, without clerk, merchant or bank, because the tests that call it look
// at the answer's own columns and at whether it is whole.
Reader DebitPurchaseReader() {
  return DebitReader<CDBPurTranReq>("DB Purchase", [] { return DebitPurchase{}.Make(); });
}

// "{c}" in an answer stands for the action code.
std::string WithCode(std::string answer, std::string_view code) {
  // Replaces the first "{c}" and leaves a text without one as it is. The 3 is the length of the
  // marker, not of the code.
  const std::size_t at = answer.find("{c}");
  if (at != std::string::npos) answer.replace(at, 3, code);
  return answer;
}

// Every kind of answer the layouts give, with every field a layout lets be
// empty left empty, under each code the server approves with: each is whole
// and read as the host meant it. A captured credit or debit approval gives
// its amount, batch and item number and nothing more; a pre-authorisation and
// an approval without capture ("0NC") need only their amount; a return, void
// or force may come without an approval code; a partial reversal without its
// second amount; the reviews and the balance of an empty batch without a
// batch number; a check verification with nothing after its status block.
TEST_F(ResponseAnswersTest, ValidAnswersOfEveryKindWithEveryOptionalFieldEmptyAreTakenAsMeant) {
  // Lists just the columns worth checking; unlike in Case, the ones left out are not looked at.
  // The name also carries the action code, which the loop at the end takes from it.
  struct Valid {
    std::string name;
    Reader read;
    std::string answer;
    Columns some;  // columns of the row it gives
  };
  std::vector<Valid> valid;
  for (const std::string_view code : FirstProcessorApprovals) {
    const std::string c(code);
    // The one approving code without capture drops the need for a batch and item number; under the
    // others both must be there.
    const bool captured = code != FirstProcessorNotCaptured;
    for (const Kind& kind : CreditKinds()) {
      // Without capture the two fields are empty but the separator between them stays, so the
      // status block keeps its place: "L1|AP|" with "|" and "||" after it still puts five
      // separators before the block.
      const std::string batchItem = captured ? "0012|0003" : "|";
      valid.push_back({std::string(kind.name) + " " + c, kind.read, "L1|AP|" + batchItem + "||061208134501{c}|||1000",
                       {{"AMT", "1000"}, {"APPROVALCODE", ""}, {"ITEMNO", captured ? "0003" : ""},
                        {"BATCHAMT", ""}, {"AVSRESULT", ""}, {"CVVRESULT", ""}}});
    }
    valid.push_back({"pre-authorisation " + c, PreAuthReader(), "L1|AP||||061208134501{c}||654321|1000",
                     {{"AMT", "1000"}, {"APPROVALCODE", "654321"}, {"ITEMNO", ""}, {"BATCHNO", ""}}});
    // The answer simply ends after the first amount. Trailing fields that are missing are expected
    // to read the same as empty ones.
    valid.push_back({"partial reversal " + c, ReversalReader(), "L1|REVERSED|061208134501{c}|500",
                     {{"AMT", "500"}, {"AMT2", ""}, {"ACQUIRERREFDATA", ""}}});
    // The leading std::string is needed, as two character pointers cannot be joined with +.
    valid.push_back({"debit purchase " + c, DebitPurchaseReader(),
                     std::string("D1|AP|") + (captured ? "0007|0012" : "|") + "||061208134501{c}|2500",
                     {{"AMT", "2500"}, {"DEBIT_REFERENCENO", ""}, {"DEBIT_TRACENO", ""}}});
    valid.push_back({"check verification " + c, CheckReader(), "T1|AP|061208134501{c}", {{"APPROVALCODE", ""}}});
    // In the administrative answers the code comes before the date, so the marker stands in front
    // here and behind in the credit, debit and check answers.
    valid.push_back({"totals review of an empty batch " + c, AdminReader<CAdmTotalRevResp>("Totals Review"),
                     "L1|{c}061208134501NO TRANSACTIONS", {{"BATCHNO", ""}, {"SETTLE_BATCHCNT", ""}}});
    valid.push_back({"balance of an empty batch " + c, BalanceReader(), "L1|{c}061208134501BATCH ACCEPTED",
                     {{"BATCHNO", ""}, {"DESCRIPTION", "BATCH ACCEPTED"}}});
    valid.push_back({"item review " + c, AdminReader<CAdmItemRevResp>("Last Item Review"), "L1|{c}061208134501",
                     {{"BATCHNO", ""}}});
    valid.push_back({"clear host " + c, AdminReader<CAdmClrHostResp>("Clear Host"), "L1|{c}061208134501", {}});
  }
  // Declines carry nothing but their status block.
  for (const Kind& kind : CreditKinds()) {
    // A decline is whole without the amount that an approval must have. The names end in
    // "declined" so that the loop below puts in the code 051.
    valid.push_back({std::string(kind.name) + " declined", kind.read, "L1|DECLINED||||061208134501{c}",
                     {{"AMT", ""}, {"DESCRIPTION", "DECLINED"}}});
  }
  valid.push_back({"debit declined", DebitPurchaseReader(), "D1|DECLINED||||061208134501{c}", {{"AMT", ""}}});
  for (const Valid& v : valid) {
    // The code is the text after the last space of the name: "purchase 0NC" gives 0NC. A new entry
    // must therefore end its name in its code or in "declined", or the wrong code is put into its
    // answer.
    const std::string code = v.name.ends_with("declined") ? "051" : v.name.substr(v.name.rfind(' ') + 1);
    const Outcome out = v.read(Answer(WithCode(v.answer, code)));
    EXPECT_TRUE(out.whole) << v.name;
    EXPECT_EQ(out.row.RESULTCODE, code) << v.name;
    for (const auto& [name, value] : v.some) {
      // Looks the column up by name. The assertion after it stops the test at a misspelt name
      // before the end iterator could be dereferenced.
      const auto column = std::find_if(StoredColumns().begin(), StoredColumns().end(),
                                       [&](const auto& c) { return name == c.first; });
      ASSERT_NE(column, StoredColumns().end()) << name;
      EXPECT_EQ(out.row.*column->second, value) << v.name << ": " << name;
    }
  }
}

// What cannot be read as the host meant it is refused: a NUL anywhere, an
// answer cut before its status block, a status block whose date, time or
// action code is malformed (a field missing before it moves it), and an
// approval under any approving code that lacks what its layout's table asks.
TEST_F(ResponseAnswersTest, OnlyAnswersThatCannotBeReadAsMeantAreRefused) {
  // Each layout gives one good answer, which the test then damages in several ways; none of the
  // damaged forms may be taken as whole.
  struct Layout {
    const char* name;
    Reader read;
    std::string answer;      // "|" for FS, whole
    std::size_t beforeStatus;  // the FS before the status block
  };
  const Layout layouts[] = {
      {"purchase", PurchaseReader(), kPurchase, 5},
      {"partial reversal", ReversalReader(), "L1|REVERSED|061208134501000|1500|2500|aAb987654321", 2},
      {"balance", BalanceReader(), kBalance, 1},
      {"totals review", AdminReader<CAdmTotalRevResp>("Totals Review"),
       "L1|000061208134501REVIEWED|00012|3|4500C|2|5000|1|500C|0|0|0|0", 1},
      {"item review", AdminReader<CAdmItemRevResp>("Thru Item Review"), "L1|000061208134501REVIEWED|00012|3|4500C|x", 1},
      {"check verification", CheckReader(), "T1|APPROVED|0612081345010001|123456|2500C", 2},
      {"debit purchase", DebitPurchaseReader(), kDebit, 5},
  };
  for (const Layout& layout : layouts) {
    const std::string whole = Fs(layout.answer);
    // The undamaged answer has to be accepted first. Otherwise the refusals below would pass for a
    // reader that refuses everything.
    ASSERT_TRUE(layout.read(Answer(layout.answer)).whole) << layout.name;
    // Cut anywhere before the status block is whole, never whole.
    std::size_t status = 0;
    // Steps past one separator at a time, to the first byte of the status block. For the purchase
    // it goes 3, 12, 17, 22 and ends at 28.
    for (std::size_t n = 0; n < layout.beforeStatus; ++n) status = whole.find(kFS, status) + 1;
    // The block takes 15 characters: six of date, six of time, three of code. The longest cut
    // tried lacks its last character. Longer cuts are left out because they can be whole, as a
    // check answer ending with its block is.
    for (std::size_t length = 0; length < status + 15; ++length) {
      EXPECT_FALSE(layout.read(whole.substr(0, length) + '\x03').whole) << layout.name << " cut at " << length;
    }
    // A NUL in any field, in place of a byte or beside it.
    for (std::size_t at = 0; at < whole.size(); ++at) {
      std::string replaced = whole;
      // The replacement keeps the length and the insertion below adds one, so a NUL is refused
      // whether or not it shifts the bytes after it.
      replaced[at] = '\0';
      EXPECT_FALSE(layout.read(replaced + '\x03').whole) << layout.name << " NUL at " << at;
      std::string inserted = whole;
      inserted.insert(at, 1, '\0');
      EXPECT_FALSE(layout.read(inserted + '\x03').whole) << layout.name << " NUL before " << at;
    }
    // A field missing before the status block moves it.
    for (std::size_t n = 0, at = 0; n < layout.beforeStatus; ++n) {
      // Takes out one field together with its separator, so the block moves one place forward. The
      // start of the next field is counted in the undamaged text, because the erasing is done on a
      // copy.
      const std::size_t fs = whole.find(kFS, at);
      std::string missing = whole;
      missing.erase(at, fs + 1 - at);
      EXPECT_FALSE(layout.read(missing + '\x03').whole) << layout.name << " without field " << n;
      at = fs + 1;
    }
    EXPECT_FALSE(layout.read(std::string("\xFF\xFE garbage \x01\x02") + '\x03').whole) << layout.name;
  }
  // Malformed status blocks.
  for (const std::string block : {"06120813450", "0612081345010", "06120X134501000", "061208 34501000",
                                  "06120813450100"}) {
    // The rest of this answer is complete, with amount, batch and item number, so the block alone
    // can cause the refusal. The five blocks have a time one digit short, a code of one digit, a
    // letter in the date, a space in the time and a code of two digits.
    EXPECT_FALSE(PurchaseReader()(Answer("L1|AP|0012|0003|10000|" + block + "|Y|123456|1000")).whole) << block;
  }
  // For the layouts with the code in front: first a block of two characters, then one whose time
  // lacks its last digit, then an answer with no block at all.
  EXPECT_FALSE(AdminReader<CAdmTotalRevResp>("Totals Review")(Answer("L1|00|0012")).whole);
  EXPECT_FALSE(AdminReader<CAdmTotalRevResp>("Totals Review")(Answer("L1|00006120813450")).whole);
  EXPECT_FALSE(AdminReader<CAdmClrHostResp>("Clear Host")(Answer("L1")).whole);
  // An approval without what its table asks, under every approving code.
  for (const std::string_view code : FirstProcessorApprovals) {
    // Separates the refusals that hold under each approving code, such as a missing amount, from
    // those that hold under capture alone. The latter compare with !captured, so they also check
    // that 0NC is accepted without the field.
    const bool captured = code != FirstProcessorNotCaptured;
    for (const Kind& kind : CreditKinds()) {
      EXPECT_FALSE(kind.read(Answer(WithCode("L1|AP|0012|0003||061208134501{c}|||", code))).whole)
          << kind.name << " " << code << " without its amount";
      EXPECT_EQ(kind.read(Answer(WithCode("L1|AP|0012|||061208134501{c}|||1000", code))).whole, !captured)
          << kind.name << " " << code << " without its item number";
      EXPECT_EQ(kind.read(Answer(WithCode("L1|AP||0003||061208134501{c}|||1000", code))).whole, !captured)
          << kind.name << " " << code << " without its batch number";
    }
    EXPECT_FALSE(PreAuthReader()(Answer(WithCode("L1|AP||||061208134501{c}||654321|", code))).whole) << code;
    // The first amount is empty and the second is 2500: the second does not make up for the first.
    EXPECT_FALSE(ReversalReader()(Answer(WithCode("L1|REVERSED|061208134501{c}||2500", code))).whole) << code;
    EXPECT_FALSE(DebitPurchaseReader()(Answer(WithCode("D1|AP|0007|0012||061208134501{c}|", code))).whole) << code;
    EXPECT_EQ(DebitPurchaseReader()(Answer(WithCode("D1|AP|0007|||061208134501{c}|2500", code))).whole, !captured)
        << code;
  }
  // An e-check answer needs its header and a text.
  EXPECT_TRUE(ECheckVerify()(Answer(kHeader + "AUTH NUM 1")).whole);
  EXPECT_FALSE(ECheckVerify()(Answer(kHeader)).whole);
  // The length is given because a string built from the bare literal would end at the NUL. It
  // counts four letters, the NUL and five more characters.
  EXPECT_FALSE(ECheckVerify()(Answer(kHeader + std::string("AUTH\0NUM 1", 10))).whole);
}

// A credit answer echoes the request's amount: another amount answers another
// request. No amount, and a decline's zero, echo none.
TEST_F(ResponseAnswersTest, ACreditAnswerWithAnotherAmountAnswersAnotherRequest) {
  // Asks a credit response directly, without a reader, whether it echoes the amount of the
  // request.
  const auto answers = [](const std::string& text, std::string_view amount) {
    return CCTranResp("CC Purchase", Answer(text), "", "", "").AnswersAmount(amount);
  };
  EXPECT_TRUE(answers("L1|AP|0012|0003||061208134501000|||1000", "1000"));
  // The C of a credit is ignored in the comparison, so 1000C answers 1000. The amounts must
  // otherwise agree in full: 10 does not answer 1000, and neither does 1x00, which is no number.
  EXPECT_TRUE(answers("L1|AP|0012|0004||061208134501000|||1000C", "1000"));
  EXPECT_FALSE(answers("L1|AP|0012|0003||061208134501000|||1050", "1000"));
  EXPECT_FALSE(answers("L1|AP|0012|0003||061208134501000|||10", "1000"));
  EXPECT_FALSE(answers("L1|AP|0012|0003||061208134501000|||1x00", "1000"));
  EXPECT_TRUE(answers("L1|DECLINED||||061208134501051", "1000"));
  EXPECT_TRUE(answers("L1|DECLINED||||061208134501051|||0", "1000"));
  // A decline is excused for no amount or for zero, not for a different one.
  EXPECT_FALSE(answers("L1|DECLINED||||061208134501051|||2000", "1000"));
  // Answers without an echo of the request's amount.
  EXPECT_TRUE(CCReversalResp("CC Partial Reversal", Answer("L1|R|061208134501000|1500"), "", "", "").AnswersAmount("1"));
  // The answer holds 2500 and is asked about 1, and is still accepted: debit answers, like the
  // partial reversal's above, are not matched by amount.
  EXPECT_TRUE(CDBTranResp("DB Purchase", Answer(kDebit), "", "", "").AnswersAmount("1"));
}

// A void's or an adjustment's answer echoes the item it names: another item
// is another request's answer; the item without its leading zeros, or no
// item at all (a decline), is no other's.
TEST_F(ResponseAnswersTest, ACreditAnswerForAnotherItemAnswersAnotherRequest) {
  // Items are compared as numbers where they are numbers: 0003 answers 3, but 0030 does not, since
  // just the zeros in front are without meaning. A text such as 00x3 matches no item 3, and -5 is
  // matched by -5 alone.
  const struct {
    const char* answer;
    const char* item;
    bool answers;
  } cases[] = {
      {"L1|AP|0012|0003||061208134501000|||1000", "3", true},
      {"L1|AP|0012|0003||061208134501000|||1000", "0003", true},
      {"L1|AP|0012|9999||061208134501000|||1000", "9999", true},
      {"L1|DECLINED||||061208134501051|||1000", "3", true},
      {"L1|AP|0012|-5||061208134501000|||1000", "-5", true},
      {"L1|AP|0012|0007||061208134501000|||1000", "3", false},
      {"L1|AP|0012|0030||061208134501000|||1000", "3", false},
      {"L1|AP|0012|00x3||061208134501000|||1000", "3", false},
      {"L1|AP|0012|0003||061208134501000|||1000", "-5", false},
  };
  for (const auto& c : cases) {
    // Names the answer and the item in a failure, as the cases have no names.
    SCOPED_TRACE(std::string(c.answer) + " for item " + c.item);
    EXPECT_EQ(CCTranResp("CC Void", Answer(c.answer), "", "", "").AnswersItem(c.item), c.answers);
  }
}

TEST_F(ResponseAnswersTest, AnswerCutAfterItsItemNumberKeepsWhatWasRead) {
  // Fs changes the bars to separators and adds no end of text, so the answer stops right after a
  // separator, as one cut off on its way would. The columns read before that point are kept, those
  // after it stay empty, AMT2 is 0, and nothing is logged.
  const Outcome out = PurchaseReader()(Fs("L1|APPROVED|0012|0003|"));
  ExpectColumns(out.row,
                PurchaseRow({{"DESCRIPTION", "APPROVED"}, {"BATCHNO", "0012"}, {"ITEMNO", "0003"}, {"AMT2", "0"}}),
                "cut purchase");
  EXPECT_EQ(out.approval, "");
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(ResponseAnswersTest, RepairedAnswerGivesTheRepairedRow) {
  // The three characters after the time are "AP ", with the space, and these are taken as the
  // action code; the rest of "AP DUPE" does not fit.
  const std::string declined = "D1|DECLINED|0007|0012|15000|061208134501AP DUPE|2500||01|123456|0000654321";
  CDBTranResp debit("DB Purchase", Answer(declined), "", "", "");
  auto request = DebitPurchase{}.Make();
  EXPECT_EQ(debit.GetTransactionRecord(*request).RESULTCODE, "AP ");
  // Changed after the row has been made once. The next call has to give the new code and text, so
  // a row kept from the first call must not be returned as it was.
  debit.ChangeActionCode("000");
  debit.ChangeVerbiage("AP");
  const CTranData& row = debit.GetTransactionRecord(*request);
  EXPECT_EQ(row.RESULTCODE, "000");
  EXPECT_EQ(row.DESCRIPTION, "AP");
  EXPECT_EQ(debit.GetActionCode(), "000");

  CCTranResp credit("CC Purchase", Answer(kPurchase), "", "", "");
  // Replacements are cut to the size of their fields: 70 characters of text become 64, and the
  // code 0000 becomes 000.
  credit.ChangeVerbiage(std::string(70, 'V'));
  credit.ChangeActionCode("0000");
  // The request is a temporary that is gone after this statement, while the row is read on the
  // next lines, so the row may not refer to it.
  const CTranData& creditRow = credit.GetTransactionRecord(*APurchase().Make());
  EXPECT_EQ(creditRow.DESCRIPTION, std::string(64, 'V'));
  EXPECT_EQ(creditRow.RESULTCODE, "000");
}

TEST(ResponseTexts, CommasAndUnprintableCharactersAreRemovedInPlace) {
  // The literal is split because a hexadecimal escape takes in all hex digits that follow, and B
  // is one. The tab, the 7F and the E9 are the characters expected to go.
  std::string text = "\tA\x7F" "B\xE9";
  CResponse::RemoveNonPrintable(text);
  EXPECT_EQ(text, "AB");
  text = ",1,2,";
  CResponse::RemoveChar(text, ',');
  EXPECT_EQ(text, "12");
  CCTranResp response("CC Purchase", Answer("L1|APPROVED|0012|0003|10000|061208134501000|Y|1,2345"), "", "", "");
  // Asked twice to show that removing the comma does not change what a later call returns.
  EXPECT_EQ(response.GetAppCode(), "12345");
  EXPECT_EQ(response.GetAppCode(), "12345");
  // The answer ends with its approval code, yet the second amount is 0 and not empty, as in the
  // rows of the purchases.
  EXPECT_EQ(response.GetAmount2(), "0");
}

}  // namespace
}  // namespace quorlen::testing
