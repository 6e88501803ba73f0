// The gift link in process, over a StoreValue double that records what it was
// sent and stores the row FennickCom would store: the arguments of each
// operation, the answers and balances read from the stored row, the batch
// counters, the void look-up, the close-out totals and the failures.
#include "server/processors/gift/fz_transaction.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/com/link_failures.h"
#include "common/com/outcome_words.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/call_journal.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "platform/ini_file.h"
#include "platform/process.h"
#include "server/core/tran_utilities.h"
#include "server/processors/base/link_restart.h"
#include "server/processors/base/processing_texts.h"
#include "server/processors/first/twl_transactions.h"
#include "server/processors/gift/gift_batch_totals.h"
#include "tests/server_processing/fake_com_objects.h"
#include "tests/support/audit_capture.h"
#include "tests/support/lost_exchange.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/settings_fixture.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen::testing {
namespace {

// Sixteen-digit account that Gift() and Row use unless a test changes it. The audit test also
// searches for it in the clear, so a change here carries through there too.
constexpr const char* kGift = "6035710000001234";
constexpr const char* kGift2 = "6035710000005678";

// What one IStoreValue call carried, by argument name; "#" is the count and
// "method" the method.
using Sent = std::map<std::string, std::string>;
// Each call takes the next answer: it may store a row and gives the status.
using Answer = std::function<HRESULT()>;

// Opens the settings file anew on each call, so the answer is what stands in the file at that
// moment. Take calls this in the middle of a call, which shows whether the counter was saved
// before sending. An absent key gives "".
std::string Ref() { return TMemIniFile(TMonitorSetup::FileName()).ReadString("GIFTCARD", "GIFTBATCHREFNO", ""); }
std::string BatchNo() { return TMemIniFile(TMonitorSetup::FileName()).ReadString("GIFTCARD", "GIFTBATCHNO", ""); }

// Each override puts the arguments special to its method into a map and leaves the common ones to
// Take. The "#" text is written by hand and counts the whole signature with the closing
// ComTextRef: 14 for a redemption is nine common arguments, the cents, three user fields and that
// reference.
class RecordingStoreValue : public FakeStoreValue {
 public:
  // In the order the calls arrived. Nothing here empties it, so a test that counts calls over
  // several cases clears it itself.
  std::vector<Sent> calls;
  // Taken from the front, one for each call. A test sets it before Run, since a call that finds it
  // empty fails.
  std::vector<Answer> answers;

  using S = ComText;
  // Of the 17 unnamed or c17 texts after the cents only the last is kept. Checking that one shows
  // the row of blanks has not shifted against the user fields that follow.
  HRESULT SVIssuanceReq(S reg, S batch, S ref, S reconId, S reconAmt, S sales, ComLong type, S account, S regData,
                        S cents, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S c17, S u1, S u2, S u3,
                        ComTextRef) override {
    return Take({{"method", "SVIssuanceReq"}, {"#", "31"}, {"cents", cents}, {"last customer", c17}},
                reg, batch, ref, reconId, reconAmt, sales, type, account, regData, u1, u2, u3);
  }
  // Three arguments longer than an issuance. "last customer" here is the text just before the user
  // fields, so the same key names a different position than in SVIssuanceReq.
  HRESULT SVActivationReq(S reg, S batch, S ref, S reconId, S reconAmt, S sales, ComLong type, S account, S regData,
                          S cents, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S pref, S u1, S u2,
                          S u3, ComTextRef) override {
    return Take({{"method", "SVActivationReq"}, {"#", "34"}, {"cents", cents}, {"last customer", pref}}, reg, batch,
                ref, reconId, reconAmt, sales, type, account, regData, u1, u2, u3);
  }
  // The shortest form: after the cents come the user fields at once. A balance inquiry has the
  // same shape, so only "method" tells the two apart in the record.
  HRESULT SVRedemptionReq(S reg, S batch, S ref, S reconId, S reconAmt, S sales, ComLong type, S account, S regData,
                          S cents, S u1, S u2, S u3, ComTextRef) override {
    return Take({{"method", "SVRedemptionReq"}, {"#", "14"}, {"cents", cents}}, reg, batch, ref, reconId, reconAmt,
                sales, type, account, regData, u1, u2, u3);
  }
  HRESULT SVBalInquiryReq(S reg, S batch, S ref, S reconId, S reconAmt, S sales, ComLong type, S account, S regData,
                          S cents, S u1, S u2, S u3, ComTextRef) override {
    return Take({{"method", "SVBalInquiryReq"}, {"#", "14"}, {"cents", cents}}, reg, batch, ref, reconId, reconAmt,
                sales, type, account, regData, u1, u2, u3);
  }
  // Carries no cents. The three values naming the earlier transaction are joined with "/", so
  // batch 7, reference 8 and id H9 read "7/8/H9".
  HRESULT SVTranVoid(S reg, S batch, S ref, S reconId, S reconAmt, S sales, ComLong type, S account, S regData,
                     S prevBatch, S prevRef, S prevId, S u1, S u2, S u3, ComTextRef) override {
    return Take({{"method", "SVTranVoid"}, {"#", "16"}, {"prev", prevBatch + "/" + prevRef + "/" + prevId}}, reg,
                batch, ref, reconId, reconAmt, sales, type, account, regData, u1, u2, u3);
  }
  HRESULT SVMercRetIssuanceReq(S reg, S batch, S ref, S reconId, S reconAmt, S sales, ComLong type, S account,
                               S regData, S cents, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S c17, S u1,
                               S u2, S u3, ComTextRef) override {
    return Take({{"method", "SVMercRetIssuanceReq"}, {"#", "31"}, {"cents", cents}, {"last customer", c17}}, reg,
                batch, ref, reconId, reconAmt, sales, type, account, regData, u1, u2, u3);
  }
  // "input" is how the second account was entered and "second" is that account. A combination
  // takes the same arguments in the same order.
  HRESULT SVAccountReplaceReq(S reg, S batch, S ref, S reconId, S reconAmt, S sales, ComLong type, S account,
                              S regData, S cents, S input, S second, S u1, S u2, S u3, ComTextRef) override {
    return Take({{"method", "SVAccountReplaceReq"}, {"#", "16"}, {"cents", cents}, {"input", input}, {"second", second}},
                reg, batch, ref, reconId, reconAmt, sales, type, account, regData, u1, u2, u3);
  }
  HRESULT SVAccountCombinationReq(S reg, S batch, S ref, S reconId, S reconAmt, S sales, ComLong type, S account,
                                  S regData, S cents, S input, S second, S u1, S u2, S u3, ComTextRef) override {
    return Take(
        {{"method", "SVAccountCombinationReq"}, {"#", "16"}, {"cents", cents}, {"input", input}, {"second", second}},
        reg, batch, ref, reconId, reconAmt, sales, type, account, regData, u1, u2, u3);
  }
  // The close-out has no type, account or register data. The 2 and the two empty texts given to
  // Take only fill its parameters, so "type" in this record says nothing about what was sent.
  HRESULT SVBatchCloseOutReq(S reg, S batch, S ref, S reconId, S reconAmt, S sales, S acc, S rej, S count, S codes,
                             S counts, S amounts, S u1, S u2, S u3, ComTextRef) override {
    return Take({{"method", "SVBatchCloseOutReq"},
                 {"#", "16"},
                 {"totals", acc + "/" + rej + "/" + count},
                 {"codes", codes},
                 {"counts", counts},
                 {"amounts", amounts}},
                reg, batch, ref, reconId, reconAmt, sales, 2, "", "", u1, u2, u3);
  }
  // Has two amounts: the usual cents and the adjusted one. They are kept under separate names so
  // that a test can see which of them carried the record's amount.
  HRESULT SVAdjustmentReq(S reg, S batch, S ref, S reconId, S reconAmt, S sales, ComLong type, S account, S regData,
                          S cents, S adjusted, S method, S u1, S u2, S u3, ComTextRef) override {
    return Take({{"method", "SVAdjustmentReq"}, {"#", "16"}, {"cents", cents}, {"adjusted", adjusted},
                 {"adjust method", method}},
                reg, batch, ref, reconId, reconAmt, sales, type, account, regData, u1, u2, u3);
  }
  // The six values of a multiple issue are joined in the order they are passed, so one comparison
  // checks both their contents and their order.
  HRESULT SVMultIssuanceValueReq(S reg, S batch, S ref, S reconId, S reconAmt, S sales, ComLong type, S account,
                                 S regData, S cents, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S range,
                                 S count, S number, S value, S multAccount, S multInput, S u1, S u2, S u3,
                                 ComTextRef) override {
    return Take({{"method", "SVMultIssuanceValueReq"},
                 {"#", "37"},
                 {"cents", cents},
                 {"mult", range + "/" + count + "/" + number + "/" + value + "/" + multAccount + "/" + multInput}},
                reg, batch, ref, reconId, reconAmt, sales, type, account, regData, u1, u2, u3);
  }

 private:
  // Common end of every override: completes the record, keeps it, then runs the next answer. The
  // answer runs inside the call, so a row it stores is there by the time the link gets the status
  // back.
  HRESULT Take(Sent sent, S reg, S batch, S ref, S reconId, S reconAmt, S sales, ComLong type, S account,
               S regData, S u1, S u2, S u3) {
    // Insert leaves a key that is already present alone, so an override's own entries win over
    // these. With no earlier row both recon parts are empty and the pair reads "/".
    sent.insert({{"register", reg},
                 {"batch", batch},
                 {"ref", ref},
                 {"ref in file", Ref()},
                 {"recon", reconId + "/" + reconAmt},
                 {"sales", sales},
                 {"type", std::to_string(type)},
                 {"account", account},
                 {"regdata", regData},
                 {"users", u1 + "|" + u2 + "|" + u3}});
    // Kept before the answer runs, so a call whose answer throws is still on record.
    calls.push_back(std::move(sent));
    // A call the test did not prepare for fails instead of passing as a success.
    if (answers.empty()) return local_server_error::Unexpected;
    // Copied and removed before it runs. An answer that throws is therefore used up as well, and
    // the following call gets the one after it.
    const Answer answer = answers.front();
    answers.erase(answers.begin());
    return answer();
  }
};

// Runs the link's operations against the recording double, with a temporary installation, a real
// database and a fixed clock. Tests set the counters and the answers, call Run, then compare the
// record, the stored rows, the settings file and the trace.
class FZTransactionTest : public SettingsTest {
 protected:
  // The base class comes first, as the rest works on the temporary installation. The clock stands
  // at noon on 15 June 2026, two hours after the default time of a Row, so stored rows lie in the
  // past of the same day. The database is brought up to date last, so that Insert has its table.
  void SetUp() override {
    SettingsTest::SetUp();
    BeTheServer();
    FixClock(2026, 6, 15, 12, 0, 0);
    ForceDirectories(root_.File("Quorlen/History"));
    TQVDatabase(TQVDatabase::GetDatabasePath()).VerifyAndUpgrade();
  }

  // The defaults describe an approved transaction of 10.50 that leaves 15.97. Amounts are texts in
  // cents and may end in a sign, as in "500-". A test changes only the fields it is about.
  struct Row {
    std::string code = "0045";
    std::string amt = "1050";
    std::string balance = "1597";
    std::string tranType = "402";
    std::string batch = "1";
    std::string item = "1";
    // Together with the amount this makes the recon pair of the next call: the default row gives
    // "H1/1050".
    std::string hostId = "H1";
    std::string account = kGift;
    std::string receipt;
    std::string time = "2026-06-15 10:00:00";
  };
  // Writes under processor "3", the number that the row count in a later test asks for.
  // ASSERT_TRUE leaves only this helper when it fails; the test goes on with its failure noted.
  static void Insert(const Row& r) {
    TQVTransactionValues v;
    v.QVPROCESSOR = "3";
    v.TRANTYPE = r.tranType;
    v.ACCOUNTENTRY = "K";
    v.ACCOUNT = r.account;
    v.ACCOUNTX = MaskAccount(r.account);
    v.ACCOUNTTYPE = "GFT";
    v.RESULTCODE = r.code;
    v.AMT = r.amt;
    v.GIFT_BALANCEAMT = r.balance;
    v.BATCHNO = r.batch;
    v.ITEMNO = r.item;
    v.HOSTTRANSID = r.hostId;
    v.RECEIPTNO_RAW = r.receipt;
    v.DATE_TIME = r.time;
    v.DATE_TIME_LOCAL = r.time;
    ASSERT_TRUE(TQVDatabase().InsertTransaction(v));
  }
  // An answer that stores the row FennickCom would store.
  static Answer Stores(Row row) {
    // The row is captured by value, so the answer may outlive the Row it was made from. It is
    // inserted when the link calls, not when the test prepares it; a row stored earlier would
    // count as an old one.
    return [row] {
      Insert(row);
      return S_OK;
    };
  }
  // Gives a status and stores nothing, as when a call fails or succeeds without leaving a row.
  static Answer Status(HRESULT status) {
    return [status] { return status; };
  }

  // The amount is in dollars here and in cents in the call: "10.50" is sent as "1050". Clerk,
  // receipt and register come back in the record as "CLERK|R-1|REG1". The entry type stays unset.
  static TQVTran Gift(int type, const std::string& amount = "10.50") {
    TQVTran tran;
    tran.TRANSACTIONTYPE = type;
    tran.ACCOUNT = kGift;
    tran.AMOUNT = amount;
    tran.CLERK = "CLERK";
    tran.RECEIPT = "R-1";
    tran.REGISTER = "REG1";
    return tran;
  }

  // Runs the operation of the record's type.
  void Run(TQVTran& tran) {
    using L = TFZStoreValueTransactions;
    // Maps each type to the member function to run. ttGiftVoid and ttQVVoid are two operations:
    // the first looks for the item among the stored rows, the second takes its numbers from the
    // record. A type missing here makes at() throw, so a new operation needs its entry before a
    // test can run it.
    static const std::map<int, void (L::*)(TQVTran&, IStoreValueRef)> kOperations = {
        {ttGiftIssue, &L::GiftIssueTransaction},
        {ttGiftActivate, &L::GiftActivateTransaction},
        {ttGiftPurchase, &L::GiftPurchaseTransaction},
        {ttGiftAdjustment, &L::GiftAdjustTransaction},
        {ttGiftVoid, &L::GiftVoidTransaction},
        {ttGiftReturn, &L::GiftReturnTransaction},
        {ttGiftBalanceInquiry, &L::GiftBalanceTransaction},
        {ttGiftReplace, &L::GiftReplaceTransaction},
        {ttGiftCombine, &L::GiftCombineTransaction},
        {ttGiftMultiIssue, &L::GiftMultiIssueWithValueTransaction},
        {ttGiftBatchClose, &L::GiftBatchCloseoutTransaction},
        {ttQVVoid, &L::GiftQVVoidTransaction},
    };
    (link_.*kOperations.at(tran.TRANSACTIONTYPE))(tran, storeValue_);
  }

  // The values reach the file only with UpdateFile. Ref and BatchNo open the file anew and would
  // otherwise still see the old numbers.
  static void SetCounters(int batchNo, int refNo) {
    TMemIniFile ini(TMonitorSetup::FileName());
    ini.WriteInteger("GIFTCARD", "GIFTBATCHNO", batchNo);
    ini.WriteInteger("GIFTCARD", "GIFTBATCHREFNO", refNo);
    ASSERT_TRUE(ini.UpdateFile());
  }

  // Declared before the link, so it is constructed first and destroyed last.
  const NewInstallationKeyService keyService_;
  // Collects over the whole test. Loops that expect a line to be absent clear it at the start of
  // each case.
  TraceCapture trace_;
  std::shared_ptr<RecordingStoreValue> storeValue_ = std::make_shared<RecordingStoreValue>();
  // One link serves all the calls of a test, so anything a call left behind in it would show in
  // the next.
  TFZStoreValueTransactions link_;
};

// Runs ten operations one after another on the same counters. Each case lists only the arguments
// special to it; those common to all are checked in the loop.
TEST_F(FZTransactionTest, EachOperationSendsItsArguments) {
  struct Case {
    int type;
    // May be empty, in which case the record goes as Gift made it.
    std::function<void(TQVTran&)> change;
    // A part of the record, not all of it: names left out are not compared.
    Sent expected;
  };
  // Several values are cut to length. The register keeps its last eight characters ("ABCDEFGHIJ"
  // gives "CDEFGHIJ") and the clerk, as "sales", its last ten ("123456789012" gives "3456789012").
  // The receipt loses its leading blanks and keeps its first fourteen characters. The user fields
  // carry the values uncut. An adjustment sends 0 cents and puts its amount in "adjusted".
  const std::vector<Case> cases = {
      {ttGiftIssue, [](TQVTran& t) { t.REGISTER = "ABCDEFGHIJ"; },
       {{"method", "SVIssuanceReq"}, {"#", "31"}, {"cents", "1050"}, {"register", "CDEFGHIJ"},
        {"users", "CLERK|R-1|ABCDEFGHIJ"}, {"last customer", ""}}},
      {ttGiftActivate, [](TQVTran& t) { t.CLERK = "123456789012"; },
       {{"method", "SVActivationReq"}, {"#", "34"}, {"sales", "3456789012"}, {"users", "123456789012|R-1|REG1"}}},
      {ttGiftPurchase, [](TQVTran& t) { t.RECEIPT = "  ABCDEFGHIJKLMNOPQRST"; },
       {{"method", "SVRedemptionReq"}, {"#", "14"}, {"regdata", "ABCDEFGHIJKLMN"}, {"type", "2"}}},
      {ttGiftAdjustment, [](TQVTran& t) { t.GIFTADJUSTMETHOD = "1"; },
       {{"method", "SVAdjustmentReq"}, {"cents", "0"}, {"adjusted", "1050"}, {"adjust method", "1"}}},
      {ttGiftReturn, [](TQVTran& t) { t.AMOUNT = ""; },
       {{"method", "SVMercRetIssuanceReq"}, {"#", "31"}, {"cents", "0"}}},
      {ttGiftBalanceInquiry, nullptr, {{"method", "SVBalInquiryReq"}, {"cents", "0"}, {"account", kGift}}},
      {ttGiftReplace, [](TQVTran& t) { t.ACCOUNT_2ND = kGift2; },
       {{"method", "SVAccountReplaceReq"}, {"cents", "0"}, {"input", "M"}, {"second", kGift2}}},
      {ttGiftCombine, [](TQVTran& t) { t.ACCOUNT_2ND = kGift2; },
       {{"method", "SVAccountCombinationReq"}, {"cents", "0"}, {"input", "M"}, {"second", kGift2}}},
      {ttGiftMultiIssue,
       [](TQVTran& t) {
         // The group count goes before the account count, giving "R/2/3/500/" followed by the
         // account and "M". The value 500 is passed on as it stands, and the cents are empty, not
         // "0", although the record has an amount.
         t.GIFTMULTIRANGE = "R";
         t.GIFTGROUPCOUNT = "2";
         t.GIFTACCOUNTCOUNT = "3";
         t.GIFTMULTIVALUE = "500";
       },
       {{"method", "SVMultIssuanceValueReq"}, {"#", "37"}, {"cents", ""},
        {"mult", std::string("R/2/3/500/") + kGift + "/M"}}},
      {ttQVVoid,
       [](TQVTran& t) {
         // The record names the earlier transaction itself, so no stored sale is needed for this
         // void.
         t.BATCHNO = "7";
         t.BATCHREFNO = "8";
         t.ITEMNO = "H9";
       },
       {{"method", "SVTranVoid"}, {"#", "16"}, {"prev", "7/8/H9"}}},
  };
  // The first call is to send 5, one above the stored 4. The batch number stays at 3 throughout,
  // as no case here is a close-out.
  SetCounters(3, 4);
  int ref = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    storeValue_->answers = {Stores({})};
    TQVTran tran = Gift(c.type);
    if (c.change) c.change(tran);
    Run(tran);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(storeValue_->calls.empty());
    // Refers into the vector of calls, so it holds only until the next call is added; it is taken
    // anew for each case.
    const Sent& sent = storeValue_->calls.back();
    for (const auto& [name, value] : c.expected) EXPECT_EQ(sent.at(name), value) << name;
    // Raised and saved before the call; the batch number as it is.
    ++ref;
    // The number sent and the number in the file during the call have to agree. If the counter
    // were saved only afterwards, the file would still show one less.
    EXPECT_EQ(sent.at("ref"), std::to_string(ref));
    EXPECT_EQ(sent.at("ref in file"), std::to_string(ref));
    EXPECT_EQ(sent.at("batch"), "3");
    EXPECT_EQ(sent.at("type"), "2");
    // The recon pair is that of the last approved row: none before the first call.
    EXPECT_EQ(sent.at("recon"), ref == 5 ? "/" : "H1/1050");
    EXPECT_TRUE(tran.RESULT_SUCCESS);
  }
  // The trace is not cleared in the loop, so the lines of all the cases can be looked for here.
  EXPECT_TRUE(trace_.Contains("Gift Card Issue- Contacting Processor..."));
  EXPECT_TRUE(trace_.Contains("Gift Card Issue Result :  0045 - Approved"));
  EXPECT_TRUE(trace_.Contains("Gift Card Multiple With Value Result :  0045 - Approved"));
  EXPECT_TRUE(trace_.Contains("QV Gift Card Void- Contacting Processor..."));
}

// The double always returns S_OK in these cases, so approval, description and balance can come
// only from the stored row and the request.
TEST_F(FZTransactionTest, AnswersAndBalancesComeFromTheStoredRow) {
  struct Case {
    const char* name;
    int type;
    std::string amount;
    Row row;
    bool approved;
    std::string description;
    std::string balance;
  };
  // Only code, amount and balance vary. The row keeps type 402 even where the operation is a void,
  // an issue or an inquiry.
  const auto row = [](std::string code, std::string amt, std::string balance) {
    Row r;
    r.code = std::move(code);
    r.amt = std::move(amt);
    r.balance = std::move(balance);
    return r;
  };
  // The zero-balance cases differ by operation. A purchase answered "0+" at balance 0 is a
  // decline. A purchase of 30.00 with 2000 cents in the row shows 20.00 less 30.00, that is
  // -10.00. A void of 5.00 stays at 0.00. A sign at the end counts: "1500-" gives -15.00. Code
  // 0049 passes as approved although its text speaks of a duplicate.
  const std::vector<Case> cases = {
      {"0045 with a balance", ttGiftPurchase, "10.50", row("0045", "1050", "1597"), true, "Approved", "15.97"},
      {"0046", ttGiftPurchase, "10.50", row("0046", "1050", "500"), true, "Approved with additional balance (0046)",
       "5.00"},
      {"0049 counts as approved", ttGiftIssue, "1.00", row("0049", "100", "100"), true,
       "Duplicate transmission (0049)", "1.00"},
      {"a decline", ttQVVoid, "1.00", row("0044", "100", "100"), false, "Cannot void (0044)", ""},
      {"an unknown code", ttGiftPurchase, "1.00", row("0099", "100", "100"), false, "Unknown error code (0099)", ""},
      {"an empty code", ttGiftPurchase, "1.00", row("", "100", "100"), false, "Unknown error code ()", ""},
      {"a purchase of 0+ against a zero balance", ttGiftPurchase, "5.00", row("0045", "0+", "0"), false,
       "Insufficient funds.  $0.00 balance", "0"},
      {"a void at a zero balance is not recomputed", ttQVVoid, "5.00", row("0045", "500", "0"), true, "Approved",
       "0.00"},
      {"an issue of 20.00 at zero", ttGiftIssue, "20.00", row("0045", "2000", "0"), true, "Approved", "0.00"},
      {"a redemption of 30.00 at zero", ttGiftPurchase, "30.00", row("0045", "2000", "000"), true, "Approved",
       "-10.00"},
      {"a trailing minus", ttGiftBalanceInquiry, "", row("0045", "0", "1500-"), true, "Approved", "-15.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storeValue_->answers = {Stores(c.row)};
    TQVTran tran = Gift(c.type, c.amount);
    Run(tran);
    EXPECT_EQ(tran.RESULT_SUCCESS, c.approved);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, c.description);
    // The code is handed on exactly as stored, also when it is empty or unknown.
    EXPECT_EQ(tran.RESULT_APPROVALCODE, c.row.code);
    // Declines are compared only where the case names a balance, as the one for insufficient funds
    // does. An empty text in the other declines means that the balance is not checked.
    if (c.approved || !c.balance.empty()) {
      EXPECT_EQ(tran.RESULT_BALANCE, c.balance);
    }
  }
}

// The program arguments are replaced before the call, so the link already finds "/T" when it runs.
// The close-out has no amount of its own to work a balance from.
TEST_F(FZTransactionTest, TrainingModeShowsTheTrainingBalance) {
  SetProgramArguments({"/opt/quorlen/bin/QorlnSrv", "/T"});
  storeValue_->answers = {Stores({})};
  TQVTran tran = Gift(ttGiftBatchClose, "");
  Run(tran);
  EXPECT_TRUE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_BALANCE, "15.97");
}

// With the setting off, the rows still have to be read at two points: before the call for the
// recon pair, which comes from the row inserted here, and after it for the answer.
TEST_F(FZTransactionTest, UseLocalModemOffStillReadsTheServersRows) {
  WriteInstalled("Quorlen.ini", "[MULTIUSER]\nUSELOCALMODEM=0\n");
  // Makes sure the setting was really taken up; without that the test would pass on the default
  // and show nothing.
  ASSERT_FALSE(TVSKKDRini().UseLocalModem);
  Insert({});
  storeValue_->answers = {Stores({})};
  TQVTran tran = Gift(ttGiftPurchase);
  Run(tran);
  EXPECT_TRUE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, "Approved");
  EXPECT_EQ(storeValue_->calls.back().at("recon"), "H1/1050");
}

// Each call sends the stored number plus one. If the request never left, the counter goes back to
// the old value: 5, sent as 6, back to 5. If the host may have seen it, 6 stays used, so that the
// next request cannot carry the same number.
TEST_F(FZTransactionTest, TheReferenceNumberIsGivenBackOnlyWhenNothingWasSent) {
  struct Case {
    const char* name;
    HRESULT status;
    int before;
    int after;
    bool unknownOutcome;
    bool delivered = true;  // a FennickCom that ended had the request
  };
  // The first case starts at 0 and ends at 1 although nothing was sent: the counter is not put
  // back to 0. In the other cases the counter returns to 5 exactly where the outcome is not
  // unknown.
  const std::vector<Case> cases = {
      {"server not running, at 0", MakeHResult(0x80040030), 0, 1, false},
      {"a refused argument", MakeHResult(0x80040004), 5, 5, false},
      {"the line could not be dialled", MakeHResult(0x80040008), 5, 5, false},
      {"ENQ not received", MakeHResult(0x80040018), 5, 5, false},
      {"a time-out", MakeHResult(0x80040020), 5, 6, true},
      {"an error in the host's answer", MakeHResult(0x80040009), 5, 6, true},
      {"FennickCom ended during the call", static_cast<HRESULT>(local_server_error::Disconnected), 5, 6, true},
      // And none started again: not sent.
      {"FennickCom had ended before the call", static_cast<HRESULT>(local_server_error::Disconnected), 5, 5, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed because a line about an unknown outcome from an earlier case would otherwise be found
    // in the last one, which expects none.
    trace_.Clear();
    SetCounters(2, c.before);
    // Both cases in which FennickCom ended have this status. It cannot tell them apart, so their
    // answers also say whether the request was delivered.
    const bool ended = c.status == static_cast<HRESULT>(local_server_error::Disconnected);
    // One that had the request journalled it and let its first byte go, as
    // FennickCom does before the host has anything.
    storeValue_->answers = {ended ? Answer([&c] {
                                      if (c.delivered) {
                                        // Opened on the folder and with the row writer that belong
                                        // to FennickCom. The entry is begun and marked as sending
                                        // but gets no answer, which is the state a program leaves
                                        // when it ends in the middle of a call.
                                        TCallJournal journal(JournalFolderOf(LinkServerFolder(TLinkServer::FennickCom)),
                                                             LinkRowWriter(TLinkServer::FennickCom), "FennickCom",
                                                             TSendMarks::Kept);
                                        TQVTransactionValues request;
                                        request.AMT = "1000";
                                        (void)journal.MarkSending(journal.Begin(request).Name);
                                      }
                                      // The flag tells whether the ended program had the request.
                                      // With false nothing was journalled above either, so both
                                      // signs agree.
                                      return LinkProgramEnded(c.delivered);
                                    })
                                  : Status(c.status)};
    TQVTran tran = Gift(ttGiftPurchase);
    Run(tran);
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_APPROVALCODE, FormatKdrReturnCode(c.status, false));
    // The number went up before the failure in every case, also where it was given back
    // afterwards.
    EXPECT_EQ(storeValue_->calls.back().at("ref"), std::to_string(c.before + 1));
    EXPECT_EQ(Ref(), std::to_string(c.after));
    EXPECT_EQ(trace_.Contains("the host's outcome is unknown"), c.unknownOutcome);
    EXPECT_TRUE(trace_.Contains("Gift Card Purchase Result :  " + tran.RESULT_APPROVALCODE + " - "));
    // As the other links say it when their link server ends in the middle of a call.
    if (ended) {
      // The code is H264 whether or not the request was delivered. Only the description separates
      // the two, which is why OutcomeOf is given both.
      EXPECT_EQ(tran.RESULT_APPROVALCODE, "H264");
      EXPECT_EQ(OutcomeOf(false, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION),
                c.delivered ? TOutcome::Unknown : TOutcome::NotSent)
          << tran.RESULT_DESCRIPTION;
      if (c.delivered) {
        EXPECT_TRUE(tran.RESULT_DESCRIPTION.ends_with(std::string(" - ") + kOutcomeUnknownNote))
            << tran.RESULT_DESCRIPTION;
      } else {
        EXPECT_EQ(tran.RESULT_DESCRIPTION, LinkEndedBeforeCallDescription());
      }
    }
  }
}

// A redemption FennickCom never had (it had ended before the call) goes once
// to the FennickCom started again, handed the line, under the same reference
// number; where none starts, it is not sent and its number given back.
TEST_F(FZTransactionTest, ARedemptionFennickComNeverHadGoesOnceToFennickComStartedAgain) {
  // In both cases the first FennickCom ends without having had the request. They differ in whether
  // the restart yields a new one.
  struct Case {
    const char* name;
    bool starts;
    bool approved;
    const char* ref;  // the counter afterwards
  };
  // The counter starts at 5 and the first attempt takes 6. The second attempt sends 6 again, so an
  // approval leaves 6; with no second attempt it returns to 5.
  const std::vector<Case> cases = {
      {"FennickCom started again", true, true, "6"},
      {"none can be started", false, false, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trace_.Clear();
    SetCounters(2, 5);
    std::vector<std::string> calls;
    const auto fresh = std::make_shared<RecordingStoreValue>();
    const auto general = std::make_shared<FakeFennickGeneral>("FennickCom.General", calls);
    int restarts = 0;
    TLinkRestarter restarter;
    // Stands in for the real restart. Handing over new objects means that FennickCom runs again;
    // leaving them untouched means that none could be started.
    restarter.FennickCom = [&](TFennickComObjects& objects) {
      ++restarts;
      if (c.starts) objects = {fresh, general};
    };
    SetLinkRestarter(restarter);
    // The first double is shared by both cases, so its calls are emptied for the count of one
    // below to concern this case alone.
    storeValue_->calls.clear();
    storeValue_->answers = {[] { return LinkProgramEnded(false); }};
    fresh->answers = {Stores({})};
    TQVTran tran = Gift(ttGiftPurchase);
    Run(tran);
    // The restarter holds references to variables of this loop turn and must be gone before they
    // are.
    SetLinkRestarter({});
    // One restart, even when it fails: the link does not go on trying.
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(tran.RESULT_SUCCESS, c.approved) << tran.RESULT_DESCRIPTION;
    ASSERT_EQ(storeValue_->calls.size(), 1U);
    EXPECT_EQ(fresh->calls.size(), c.starts ? 1U : 0U);
    if (c.starts) {
      // The same number as in the first attempt. A new one would leave a gap in the numbers for a
      // request that was never sent.
      EXPECT_EQ(fresh->calls[0].at("ref"), storeValue_->calls[0].at("ref"));
    }
    EXPECT_EQ(Ref(), c.ref);
    EXPECT_FALSE(trace_.Contains("the host's outcome is unknown"));
    if (!c.approved) {
      EXPECT_EQ(OutcomeOf(false, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION), TOutcome::NotSent);
    }
  }
}

// The restart talks to the new FennickCom itself (its objects made, its
// server started, its line handed). A disk fault met after it and before the
// redemption reaches the new FennickCom sent nothing of it: not sent.
TEST_F(FZTransactionTest, AnErrorAfterTheRestartBeforeTheCallWentIsNotSent) {
  // The database file is copied, spoiled during the restart and put back at the end. The copy is
  // read in a block of its own, so that the stream is closed before the file is overwritten.
  const std::string path = TQVDatabase::GetDatabasePath();
  std::string saved;
  {
    std::ifstream in(path, std::ios::binary);
    saved.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> calls;
  const auto fresh = std::make_shared<RecordingStoreValue>();
  const auto general = std::make_shared<FakeFennickGeneral>("FennickCom.General", calls);
  TLinkRestarter restarter;
  // The fault is placed inside the restart, after the first call has ended and before the new
  // FennickCom can get the redemption.
  restarter.FennickCom = [&](TFennickComObjects& objects) {
    LoseExchange(true);  // what the restart delivered to the new FennickCom
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the new objects are handed over.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
    objects = {fresh, general};
  };
  SetLinkRestarter(restarter);
  storeValue_->answers = {[] { return LinkProgramEnded(false); }};
  fresh->answers = {Stores({})};
  TQVTran tran = Gift(ttGiftPurchase);
  Run(tran);
  SetLinkRestarter({});
  // Puts the sound database back before the checks, for whatever opens it after this point.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << saved;
  // Shows that the fault struck before the second attempt. The outcome must then be "not sent",
  // even though the restart itself had delivered something.
  EXPECT_TRUE(fresh->calls.empty());
  EXPECT_EQ(OutcomeOf(false, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION), TOutcome::NotSent)
      << tran.RESULT_DESCRIPTION;
}

// An older approved row is already stored and the call succeeds without adding one. The link has
// to notice that the latest row is not new; otherwise it would report the old 0045 as the answer
// to this purchase.
TEST_F(FZTransactionTest, ASuccessWithoutANewRowIsDeclinedTracedAndAudited) {
  // Made before the call, so that it captures what the call audits.
  const AuditCapture audit;
  Insert({});
  storeValue_->answers = {Status(S_OK)};
  TQVTran tran = Gift(ttGiftPurchase);
  Run(tran);
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, kResultNotRecorded);
  EXPECT_NE(tran.RESULT_APPROVALCODE, "0045");
  EXPECT_TRUE(trace_.Contains(std::string("ERROR: SVRedemptionReq- ") + kResultNotRecorded));
  // Guards the check inside the loop: with no matching entry the search for the account number
  // would never run and the test would pass without showing anything.
  bool audited = false;
  for (const TEventLogEntry& entry : audit.Entries()) {
    for (const std::string& text : entry.strings) {
      if (text.find(kResultNotRecorded) == std::string::npos) continue;
      audited = true;
      EXPECT_EQ(text.find(kGift), std::string::npos);
    }
  }
  EXPECT_TRUE(audited);
}

// An error inside the server on the gift link, told by how far the call got:
// one that breaks the call before FennickCom had the request was not sent and
// leaves no row; once FennickCom kept the host's answer, that row is the
// call's one row and the answer says no more than it: read from it, or of
// unknown outcome when the server cannot read it, never a decline.
TEST_F(FZTransactionTest, AnErrorIsNotSentBeforeFennickComHadTheRequestAndNeverADeclineAfter) {
  struct Case {
    const char* name;
    Answer answer;
    // Counted from the start of the case: with 1 the first pump throws and the second passes, with
    // 2 both throw.
    int brokenPumps;  // reads of the windows' messages that break, each before a read of the row
    TOutcome outcome;
    int rows;
  };
  // The last two cases store the same approved row and differ only in how many reads break. After
  // two broken reads the answer is an unknown outcome, after one it is the approval. In the first
  // case the call throws before any row exists.
  const std::vector<Case> cases = {
      {"the call breaks before FennickCom has the request",
       []() -> HRESULT { throw std::runtime_error("the arguments could not be made"); }, 0, TOutcome::NotSent, 0},
      {"FennickCom kept the host's approval; the server cannot read it", Stores({}), 2, TOutcome::Unknown, 1},
      {"FennickCom kept the host's approval; the first read breaks, the second reads it", Stores({}), 1,
       TOutcome::Approved, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case counts rows, so those of the case before have to go.
    TQVDatabase().Exec("delete from qvtransaction");
    int pumps = 0;
    SetMessagePump([&pumps, &c] {
      if (++pumps <= c.brokenPumps) throw std::runtime_error("a window's message handler failed");
    });
    storeValue_->answers = {c.answer};
    TQVTran tran = Gift(ttGiftPurchase);
    Run(tran);
    // Taken away before the checks, as the pump refers to variables of this loop turn and would
    // otherwise still be set when they are gone.
    SetMessagePump({});
    EXPECT_EQ(OutcomeOf(tran.RESULT_SUCCESS, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION), c.outcome)
        << tran.RESULT_DESCRIPTION;
    TQVDatabase database;
    database.Exec("select count(*) from qvtransaction where qvprocessor = 3");
    ASSERT_TRUE(database.Next());
    // Columns are numbered from 1, so this is the count itself.
    EXPECT_EQ(database.Column(1).AsInteger(), c.rows);
    if (c.outcome == TOutcome::NotSent) {
      EXPECT_EQ(tran.RESULT_DESCRIPTION, WithNotSent(kProcessingError));
    } else if (c.outcome == TOutcome::Unknown) {
      EXPECT_EQ(tran.RESULT_DESCRIPTION, WithOutcomeUnknown(kProcessingError));
      // The trace names the account in its masked form only.
      EXPECT_TRUE(trace_.Contains("OUTCOME UNKNOWN - " + std::string(kBrokenOffByError) + " (" + MaskAccount(kGift)));
    }
  }
}

// Two calls on the same link: the first answer throws, the second stores a row. The exception must
// end in a declined record and not leave the operation, and the next call must work as usual.
TEST_F(FZTransactionTest, AThrowingCallDeclinesOnlyItsRecord) {
  storeValue_->answers = {[]() -> HRESULT { throw std::runtime_error("the object went away"); }, Stores({})};
  TQVTran failed = Gift(ttGiftPurchase);
  // Success and a description are filled in beforehand, to show that a failed call overwrites what
  // the record held.
  failed.RESULT_SUCCESS = true;
  failed.RESULT_DESCRIPTION = "left over";
  Run(failed);
  EXPECT_FALSE(failed.RESULT_SUCCESS);
  EXPECT_EQ(failed.RESULT_DESCRIPTION, WithNotSent(kProcessingError));
  EXPECT_TRUE(trace_.Contains("ERROR: GiftPurchaseTransaction- the object went away"));

  TQVTran next = Gift(ttGiftPurchase);
  Run(next);
  EXPECT_TRUE(next.RESULT_SUCCESS);
}

// The void finds its sale by the original receipt and amount. Without a match it answers 0QV by
// itself: the double gets no call and the reference number stays at 3, as nothing was to be sent.
TEST_F(FZTransactionTest, AGiftVoidLooksUpTheItemOrAnswers0QV) {
  SetCounters(1, 3);
  TQVTran missing = Gift(ttGiftVoid, "5.00");
  missing.ORIGINALRECEIPT = "R-9";
  Run(missing);
  EXPECT_TRUE(storeValue_->calls.empty());
  EXPECT_FALSE(missing.RESULT_SUCCESS);
  EXPECT_EQ(missing.RESULT_APPROVALCODE, "0QV");
  EXPECT_EQ(missing.RESULT_DESCRIPTION,
            "Gift Void Sale - Unable to locate ItemNo for item.  Void item using Quorlen Client.");
  EXPECT_EQ(Ref(), "3");

  // Matches the void in two ways: 500 cents against "5.00" and receipt R-9 against the original
  // receipt, not against the void's own receipt R-1. Its batch, item and host id then make up
  // "1/2/HX".
  Row sale;
  sale.amt = "500";
  sale.batch = "1";
  sale.item = "2";
  sale.hostId = "HX";
  sale.receipt = "R-9";
  Insert(sale);
  storeValue_->answers = {Stores({})};
  TQVTran found = Gift(ttGiftVoid, "5.00");
  found.ORIGINALRECEIPT = "R-9";
  Run(found);
  // The void that found nothing made no call, so the one call counted here is the second void's.
  ASSERT_EQ(storeValue_->calls.size(), 1u);
  EXPECT_EQ(storeValue_->calls.back().at("prev"), "1/2/HX");
  EXPECT_TRUE(found.RESULT_SUCCESS);
  EXPECT_TRUE(trace_.Contains("Gift Card Void- Contacting Processor..."));
}

// Checks the totals by themselves first, then as sent by two close-outs. The first is answered
// 0046 and the second 0045; both are approved, but only the second moves on to a new batch.
TEST_F(FZTransactionTest, ACloseOutSendsTheBatchTotalsAndStartsANewBatchOnlyOn0045) {
  // Batch 4 spans two days; batch 3 and a decline are not counted as approved.
  const auto row = [](std::string type, std::string code, std::string amt, std::string batch, std::string time) {
    Row r;
    r.tranType = std::move(type);
    r.code = std::move(code);
    r.amt = std::move(amt);
    r.batch = std::move(batch);
    r.time = std::move(time);
    return r;
  };
  // The only row of batch 3. If it were counted, the first code would show 2 and 4000 instead of 1
  // and 2000.
  Insert(row("400", "0045", "2000", "3", "2026-06-13 09:00:00"));
  Insert(row("400", "0045", "2000", "4", "2026-06-14 09:00:00"));
  Insert(row("402", "0045", "500", "4", "2026-06-14 10:00:00"));
  Insert(row("402", "0046", "250", "4", "2026-06-15 09:00:00"));
  Insert(row("403", "0045", "500-", "4", "2026-06-15 09:30:00"));
  Insert(row("412", "0045", "100", "4", "2026-06-15 09:40:00"));
  Insert(row("402", "0051", "999", "4", "2026-06-15 09:50:00"));
  Insert(row("402", "0045", "100", "4", "2026-06-15 10:00:00"));

  // SetCounters has not run yet, so batch 4 is not taken from it. Type 402 adds up to 500 + 250 +
  // 100 = 850 over three rows, and "500-" counts as -500. The 412 row is among the six approved
  // but has no place in the lists, whose counts add up to five. The 0051 row is the one declined.
  const TGiftBatchTotals totals = GiftBatchTotalsByCode();
  EXPECT_EQ(totals.Approved, 6);
  EXPECT_EQ(totals.Declined, 1);
  EXPECT_EQ(totals.CodeCount, 10);
  EXPECT_EQ(totals.Codes, "0101;0102;0103;0104;0105;0106;0108;0109;0111;0114");
  EXPECT_EQ(totals.Counts, "1;0;3;0;1;0;0;0;0;0");
  EXPECT_EQ(totals.Amounts, "2000;0;850;0;-500;0;0;0;0;0");

  // The close-out uses a reference number like any other call: 9 goes up to 10.
  SetCounters(4, 9);
  Row answered46;
  answered46.code = "0046";
  answered46.batch = "4";
  storeValue_->answers = {Stores(answered46)};
  TQVTran first = Gift(ttGiftBatchClose, "");
  Run(first);
  // Refers into the vector of calls and may no longer hold once the second close-out adds its own,
  // so it is used only before that.
  const Sent& sent = storeValue_->calls.back();
  // A close-out goes under this fixed name and not under the record's REG1.
  EXPECT_EQ(sent.at("register"), "QUORLEN");
  EXPECT_EQ(sent.at("totals"), "6/1/10");
  EXPECT_EQ(sent.at("counts"), "1;0;3;0;1;0;0;0;0;0");
  EXPECT_TRUE(first.RESULT_SUCCESS);
  // Approved with 0046, yet the batch stays at 4 and the reference number at 10, so the same batch
  // can be closed once more.
  EXPECT_EQ(BatchNo(), "4");
  EXPECT_EQ(Ref(), "10");

  Row approved;
  approved.batch = "4";
  storeValue_->answers = {Stores(approved)};
  TQVTran second = Gift(ttGiftBatchClose, "");
  Run(second);
  EXPECT_EQ(second.RESULT_DESCRIPTION, "Approved");
  // Code 0045 raises the batch from 4 to 5 and sets the reference number back to 1.
  EXPECT_EQ(BatchNo(), "5");
  EXPECT_EQ(Ref(), "1");
}

// Both lists keep all ten places, filled with zeros, so they still line up with the ten codes when
// there is nothing to total.
TEST_F(FZTransactionTest, NoGiftRowsGiveEmptyTotals) {
  const TGiftBatchTotals totals = GiftBatchTotalsByCode();
  EXPECT_EQ(totals.Approved, 0);
  EXPECT_EQ(totals.Declined, 0);
  EXPECT_EQ(totals.Counts, "0;0;0;0;0;0;0;0;0;0");
  EXPECT_EQ(totals.Amounts, "0;0;0;0;0;0;0;0;0;0");
}

// A small "s" is accepted, an empty entry counts as "M", and an unknown letter gives 0. The
// records made by Gift have no entry type, which agrees with the type 2 expected of every
// operation above.
TEST_F(FZTransactionTest, StrInputTypeLong) {
  EXPECT_EQ(TFZStoreValueTransactions::StrInputTypeLong("s"), 1);
  EXPECT_EQ(TFZStoreValueTransactions::StrInputTypeLong("M"), 2);
  EXPECT_EQ(TFZStoreValueTransactions::StrInputTypeLong(""), 2);
  EXPECT_EQ(TFZStoreValueTransactions::StrInputTypeLong("X"), 0);
}

}  // namespace
}  // namespace quorlen::testing
