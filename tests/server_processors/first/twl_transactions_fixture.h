/*
 * Runs the link against a fake Retail object and lets a test look at both sides of it. Each
 * overridden method notes its arguments in calls or argCalls, then takes the front entry of
 * answers, which may insert a row and gives the status. The fixture puts a database, two merchants
 * and detail logging in place before it makes the link, and replaces the link's Wait so that
 * pauses are noted instead of slept. A test queues its answers in the order of the calls it
 * expects, runs an operation with retail_, then checks the record, the noted calls, trace_ and the
 * stored rows.
 */
#pragma once
// The first-processor link in process, over a Retail double that records what
// it was sent and stores the row the local server would store. Shared by the
// tests of the link's operations.
#include "server/processors/first/twl_transactions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/com/link_failures.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/sys_event_log.h"
#include "platform/clock.h"
#include "platform/error_info.h"
#include "server/processors/base/processing_texts.h"
#include "tests/server_processing/fake_com_objects.h"
#include "tests/support/audit_capture.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/settings_fixture.h"
#include "tests/support/trace_capture.h"

namespace quorlen::testing {

// A VISA test number of 16 digits. The tests also search audit texts for it, to show that the
// whole number does not get there.
constexpr const char* kCard = "4111111111111111";

// What one IRetail call carried.
struct Sent {
  // The recorders fill this struct by position, so a field put in between the others shifts each
  // brace list below. Slots that a recorder does not fill from an argument hold a fixed 0, -1 or
  // empty text.
  std::string method;
  ComBool keyed = 0;
  ComBool present = 0;
  ComBool isOverride = 0;
  // Whole cents: a sale of 10.50 is noted as 1050.
  ComLong amount = 0;
  ComLong authAmount = 0;
  // Zero is a real type, sent by the partial reversal, so -1 marks a call that carries no reversal
  // type.
  ComLong reversalType = -1;
  std::string zip;
  std::string receipt;
  std::string track;
  std::string clerkId;
  std::string user1;
  std::string user2;
  std::string bankId;
  ComLong itemNo = 0;
  std::string posEntryMode;
  std::string approval;
  ComLong amount2 = 0;
  std::string account;  // with its expiry after a '/', where the test looks
};

// Each call takes the next answer: it may store a row and gives the status.
using Answer = std::function<HRESULT(std::string& out)>;

// A call of the debit, check and host administration methods: its name and
// every input argument as text, in order.
struct SentArgs {
  std::string method;
  std::vector<std::string> values;
};

// The two overloads let one vector of strings hold text and numbers alike; 1050 is noted as
// "1050".
inline std::string ArgText(const std::string& value) { return value; }
inline std::string ArgText(ComLong value) { return std::to_string(value); }

class RecordingRetail : public FakeRetail {
 public:
  // Card operations with their arguments by name. A test clears it between cases, because the fake
  // does not.
  std::vector<Sent> calls;
  std::vector<SentArgs> argCalls;
  // Used up from the front, one for each call of either kind. Assigning a new list drops what an
  // earlier case left over.
  std::vector<Answer> answers;

  // From here to BalanceReq the inputs go on unchanged and in order, so values[4] is a5. The
  // output text is not among the values.
  HRESULT DBPurchase(ComBool a1, ComText a2, ComText a3, ComText a4, ComLong a5, ComLong a6, ComText a7, ComText a8,
                     ComText a9, ComText a10, ComText a11, ComText a12, ComText a13, ComText a14, ComText a15,
                     ComText a16, ComText a17, ComTextRef out) override {
    return Record(out, "DBPurchase", a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17);
  }
  HRESULT DBReturn(ComBool a1, ComText a2, ComText a3, ComText a4, ComLong a5, ComText a6, ComLong a7, ComText a8,
                   ComText a9, ComText a10, ComText a11, ComText a12, ComText a13, ComText a14, ComText a15,
                   ComText a16, ComText a17, ComText a18, ComText a19, ComText a20, ComText a21, ComText a22,
                   ComTextRef out) override {
    return Record(out, "DBReturn", a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18,
                  a19, a20, a21, a22);
  }
  HRESULT CHVerificationReq(ComLong a1, ComLong a2, ComText a3, ComText a4, ComLong a5, ComLong a6, ComText a7,
                            ComText a8, ComText a9, ComText a10, ComText a11, ComText a12, ComText a13, ComText a14,
                            ComText a15, ComText a16, ComText a17, ComTextRef out) override {
    return Record(out, "CHVerificationReq", a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16,
                  a17);
  }
  HRESULT ECheckVerification(ComText a1, ComBool a2, ComText a3, ComText a4, ComText a5, ComText a6, ComText a7,
                             ComText a8, ComText a9, ComText a10, ComText a11, ComText a12, ComText a13,
                             ComTextRef out) override {
    return Record(out, "ECheckVerification", a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13);
  }
  HRESULT ECheckVoid(ComText a1, ComText a2, ComText a3, ComText a4, ComText a5, ComText a6, ComText a7,
                     ComTextRef out) override {
    return Record(out, "ECheckVoid", a1, a2, a3, a4, a5, a6, a7);
  }
  HRESULT ECheckOverride(ComText a1, ComText a2, ComText a3, ComText a4, ComText a5, ComText a6, ComText a7,
                         ComText a8, ComText a9, ComText a10, ComTextRef out) override {
    return Record(out, "ECheckOverride", a1, a2, a3, a4, a5, a6, a7, a8, a9, a10);
  }
  HRESULT ECheckDeposit(ComText a1, ComText a2, ComText a3, ComText a4, ComText a5, ComText a6, ComText a7,
                        ComText a8, ComTextRef out) override {
    return Record(out, "ECheckDeposit", a1, a2, a3, a4, a5, a6, a7, a8);
  }
  HRESULT TotalsReviewReq(ComText a1, ComText a2, ComText a3, ComText a4, ComText a5, ComText a6, ComText a7,
                          ComText a8, ComText a9, ComTextRef, ComBoolRef) override {
    // Record needs a text for the answer to write to. The method's own two output arguments are
    // left untouched, so the caller gets only the status.
    std::string out;
    return Record(out, "TotalsReviewReq", a1, a2, a3, a4, a5, a6, a7, a8, a9);
  }
  HRESULT ForceBalReq(ComText a1, ComText a2, ComText a3, ComText a4, ComText a5, ComText a6, ComText a7,
                      ComText a8, ComText a9, ComTextRef, ComBoolRef) override {
    // As in TotalsReviewReq, what the answer writes is dropped and only its status goes back.
    std::string out;
    return Record(out, "ForceBalReq", a1, a2, a3, a4, a5, a6, a7, a8, a9);
  }
  HRESULT BalanceReq(ComLong a1, ComLong a2, ComLong a3, ComLong a4, ComLong a5, ComLong a6, ComLong a7, ComLong a8,
                     ComLong a9, ComText a10, ComText a11, ComText a12, ComText a13, ComText a14, ComText a15,
                     ComText a16, ComText a17, ComText a18, ComText a19, ComTextRef out) override {
    return Record(out, "BalanceReq", a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18,
                  a19);
  }

  HRESULT CCPurchaseReq(ComBool keyed, ComBool present, ComBool, ComBool, ComBool isOverride, ComBool,
                        ComLong amount, ComLong, ComText zip, ComText, ComText receipt, ComText, ComText track,
                        ComText, ComText, ComText, ComText, ComText, ComText, ComText clerkId, ComText,
                        ComText bankId, ComText, ComText user1, ComText user2, ComText, ComTextRef out) override {
    // The list follows the field order of Sent: after amount come 0 for authAmount and -1 for the
    // reversal type, neither of which is noted for a purchase.
    calls.push_back({"CCPurchaseReq", keyed, present, isOverride, amount, 0, -1, zip, receipt, track, clerkId, user1,
                     user2, bankId, 0, "", "", 0, ""});
    return Next(out);
  }
  HRESULT CCReturnReq(ComBool keyed, ComBool, ComBool isOverride, ComBool, ComLong amount, ComLong, ComText track,
                      ComText, ComText, ComText, ComText, ComLong, ComLong, ComLong, ComText, ComText,
                      ComText clerkId, ComText, ComText bankId, ComText, ComText user1, ComText user2, ComText,
                      ComTextRef out) override {
    // The present, zip and receipt slots are fixed values here, not arguments of the return.
    calls.push_back(
        {"CCReturnReq", keyed, 0, isOverride, amount, 0, -1, "", "", track, clerkId, user1, user2, bankId, 0, "", "", 0, ""});
    return Next(out);
  }
  HRESULT CCPreAuthReq(ComBool keyed, ComBool present, ComBool, ComBool, ComBool, ComLong amount, ComText zip,
                       ComText, ComText track, ComText, ComText, ComText, ComText, ComText, ComText,
                       ComText clerkId, ComText, ComText bankId, ComText, ComText user1, ComText user2, ComText,
                       ComTextRef out) override {
    // Override and receipt are fixed at 0 and empty; the flags this call does have besides keyed
    // and present are left unnamed and not noted.
    calls.push_back({"CCPreAuthReq", keyed, present, 0, amount, 0, -1, zip, "", track, clerkId, user1, user2, bankId, 0, "", "", 0, ""});
    return Next(out);
  }
  HRESULT CCParReversalReq(ComLong type, ComText account, ComText expiry, ComLong newAmount, ComLong authAmount,
                           ComText, ComText, ComText, ComText, ComBool, ComBool present, ComBool, ComBool, ComText,
                           ComText, ComText clerkId, ComText, ComText bankId, ComText, ComText user1, ComText user2,
                           ComText, ComTextRef out) override {
    // keyed is a constant here. The new amount goes into amount, and card and expiry are joined,
    // as in "4111111111111111/2712", so that one comparison covers both.
    calls.push_back({"CCParReversalReq", kComTrue, present, 0, newAmount, authAmount, type, "", "", "", clerkId,
                     user1, user2, bankId, 0, "", "", 0, std::string(account) + "/" + std::string(expiry)});
    return Next(out);
  }
  HRESULT CCVoidReq(ComText, ComText, ComLong amount, ComLong itemNo, ComText, ComText, ComText clerkId, ComText,
                    ComText bankId, ComText, ComText posEntryMode, ComText user1, ComText user2, ComText,
                    ComTextRef out) override {
    Sent s{"CCVoidReq", 0, 0, 0, amount, 0, -1, "", "", "", clerkId, user1, user2, bankId, 0, "", "", 0, ""};
    // Set by name after the brace list, which holds 0 and empty text in these places.
    s.itemNo = itemNo;
    s.posEntryMode = posEntryMode;
    calls.push_back(s);
    return Next(out);
  }
  HRESULT CCAdjustmentReq(ComBool, ComText, ComText, ComLong amount, ComLong itemNo, ComLong amount2, ComText,
                          ComText, ComText clerkId, ComText, ComText bankId, ComText, ComText user1, ComText user2,
                          ComText, ComTextRef out) override {
    Sent s{"CCAdjustmentReq", 0, 0, 0, amount, 0, -1, "", "", "", clerkId, user1, user2, bankId, 0, "", "", 0, ""};
    s.itemNo = itemNo;
    // amount2 is noted for adjustments alone; elsewhere it stays 0.
    s.amount2 = amount2;
    calls.push_back(s);
    return Next(out);
  }
  HRESULT CCForceReq(ComBool keyed, ComBool present, ComBool, ComBool, ComBool isOverride, ComBool, ComBool,
                     ComLong amount, ComLong authAmount, ComText approval, ComLong, ComText, ComText, ComText,
                     ComText, ComText, ComText, ComText receipt, ComText, ComText track, ComText, ComText, ComText,
                     ComText, ComText, ComText clerkId, ComText, ComText bankId, ComText, ComText posEntryMode,
                     ComText, ComText, ComText, ComText user1, ComText user2, ComText, ComTextRef out) override {
    return Force("CCForceReq", keyed, present, isOverride, amount, authAmount, approval, receipt, track, clerkId,
                 bankId, posEntryMode, user1, user2, out);
  }
  HRESULT CCPreAuthCompletion(ComBool keyed, ComBool present, ComBool, ComBool, ComBool isOverride, ComBool, ComBool,
                              ComLong amount, ComLong authAmount, ComText approval, ComLong, ComText, ComText,
                              ComText, ComText, ComText, ComText, ComText receipt, ComText, ComText track, ComText,
                              ComText, ComText, ComText, ComText, ComText clerkId, ComText, ComText bankId, ComText,
                              ComText posEntryMode, ComText, ComText, ComText, ComText user1, ComText user2, ComText,
                              ComTextRef out) override {
    return Force("CCPreAuthCompletion", keyed, present, isOverride, amount, authAmount, approval, receipt, track,
                 clerkId, bankId, posEntryMode, user1, user2, out);
  }

 private:
  // Shared by the plain force and the completion, whose noted arguments are the same, so a test
  // can compare the two field by field and tell them apart by method.
  HRESULT Force(const char* method, ComBool keyed, ComBool present, ComBool isOverride, ComLong amount,
                ComLong authAmount, ComText approval, ComText receipt, ComText track, ComText clerkId,
                ComText bankId, ComText posEntryMode, ComText user1, ComText user2, std::string& out) {
    Sent s{method, keyed, present, isOverride, amount, authAmount, -1, "", receipt, track, clerkId, user1, user2,
           bankId, 0, posEntryMode, approval, 0, ""};
    calls.push_back(s);
    return Next(out);
  }

  // Turns any mix of text and number arguments into strings. The braces around the pack keep the
  // arguments in their order. It ends in Next, so these calls use up answers just as the card
  // calls do.
  template <typename... Values>
  HRESULT Record(std::string& out, const char* method, const Values&... values) {
    argCalls.push_back({method, {ArgText(values)...}});
    return Next(out);
  }

  // Runs after the call has been noted, so a test sees even a call for which it queued no answer.
  HRESULT Next(std::string& out) {
    // An unplanned call fails with a status instead of reading an empty list.
    if (answers.empty()) return local_server_error::Unexpected;
    // Copied before the erase, which would destroy the function a reference pointed to.
    const Answer answer = answers.front();
    answers.erase(answers.begin());
    return answer(out);
  }
};

class TWLTransactionsTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    BeTheServer();
    ForceDirectories(root_.File("Quorlen/History"));
    // The tests insert and look up rows at once, so the schema has to be up to date before the
    // link is made.
    TQVDatabase(TQVDatabase::GetDatabasePath()).VerifyAndUpgrade();
    TVSKKDRini merchants;
    // The folder ties a request to its merchant: Sale() comes from this one, so it goes out with
    // BANK-1. The second merchant is the mail-order one, marked M.
    merchants.AddMerchant("MID-1", "BANK-1", "C:\\QUORLEN\\TRANS", "R");
    merchants.AddMerchant("MID-2", "BANK-2", "C:\\SHOP2", "M");
    merchants.Save();
    // The return-code lines are detail lines.
    WriteInstalled("QorlnSrv.ini", "[LOGGING]\r\nDETAILLEVEL=1\r\n");
    link_ = std::make_unique<TTWLRetailTransactions>();
    // Notes the pause and returns at once, so the wait before a reversal costs the tests no time.
    link_->Wait = [this](std::chrono::milliseconds time) { waited_.push_back(time); };
  }

  // A request file's sale of $10.50, keyed, from the server's own folder.
  static TQVTran Sale(const std::string& amount = "10.50") {
    TQVTran tran;
    tran.TRANSACTIONTYPE = ttPurchase;
    tran.REQUESTKIND = rkFile;
    // With no MERCHANTID in the record, this folder is what leads to MID-1 and its bank id.
    tran.REQUESTFOLDER = "C:\\QUORLEN\\TRANS";
    tran.ACCOUNT = kCard;
    // Year first, then month: December 2027.
    tran.EXPIRATION = "2712";
    tran.AMOUNT = amount;
    tran.KEYED = true;
    return tran;
  }

  // An answer that stores the row the local server would store.
  static Answer Stores(const std::string& resultCode, const std::string& approval = "123456",
                       const std::string& description = "APPROVED", const std::string& acquirerRefData = "") {
    // Captures by copy, because the answer runs later, when the arguments of Stores are gone.
    return [=](std::string& out) {
      // One counter for all the answers made here, kept across tests in the same process, so that
      // rows get different times.
      static int stored = 0;
      TQVTransactionValues v;
      v.QVPROCESSOR = "1";
      v.TRANTYPE = "1";
      v.RESULTCODE = resultCode;
      v.APPROVALCODE = approval;
      v.DESCRIPTION = description;
      v.ACQUIRERREFDATA = acquirerRefData;
      v.ITEMNO = "17";
      v.BATCHNO = "4";
      // Both parts start at 10 to keep two digits: row 0 gets 10:10:10, row 49 gets 10:10:59 and
      // row 50 gets 10:11:10.
      v.DATE_TIME_LOCAL = "2026-03-01 10:" + std::to_string(10 + stored / 50) + ":" + std::to_string(10 + stored % 50);
      ++stored;
      // The row must be in before the status goes back, since the link reads its result from the
      // newly stored row.
      EXPECT_TRUE(TQVDatabase().InsertTransaction(v));
      out = approval;
      return S_OK;
    };
  }
  // Stores no row. With a failing status it stands for a failed call, with S_OK for a success that
  // left nothing to read.
  static Answer Status(HRESULT status) {
    return [=](std::string&) { return status; };
  }
  // A call that went out and got no usable answer: KdrCom keeps the sale's
  // row of unknown outcome, saying the reversal of `reversalType` is due when
  // one is, and its failure text says the outcome is unknown.
  static Answer Unanswered(HRESULT status, const std::string& text, const std::string& reversalType = {}) {
    return [=](std::string&) {
      TQVTransactionValues v;
      v.QVPROCESSOR = "1";
      v.TRANTYPE = "1";
      v.ACCOUNT = kCard;
      v.ACCOUNTX = MaskAccount(kCard);
      v.EXPYYMM = "2712";
      // Matches the default 10.50 of Sale(), so it fits sales made with that amount.
      v.AMT = "1050";
      EXPECT_TRUE(TQVDatabase().InsertTransaction(UnknownOutcomeRow(
          v, std::string(kNoUsableAnswer) + " (" + text + ")",
          reversalType.empty() ? std::string() : ReversalDueNote(reversalType))));
      // Error information belongs to the thread, so the text is there for the link when it handles
      // the status on this same thread.
      SetThreadErrorInfo(WithOutcomeUnknown(text));
      return status;
    };
  }

  void Settings(bool acceptDuplicates, const std::string& commType = "MODEM", const std::string& ipType = "",
                const std::string& secondary = "MODEM") {
    TMonitorSetup setup;
    setup.AcceptDuplicates = acceptDuplicates;
    setup.Save();
    // A test calls Settings again to bring the primary type back to IP after a time-out has moved
    // it to the modem.
    TVSKKDRini merchants;
    merchants.CommTypePrimary = commType;
    merchants.CommTypeSecondary = secondary;
    merchants.IPType = ipType;
    merchants.Save();
  }

  // A member, so it exists before SetUp opens the database.
  const NewInstallationKeyService keyService_;
  TraceCapture trace_;
  std::shared_ptr<RecordingRetail> retail_ = std::make_shared<RecordingRetail>();
  std::unique_ptr<TTWLRetailTransactions> link_;
  // The pauses the link asked for, in order; empty shows that it did not wait.
  std::vector<std::chrono::milliseconds> waited_;
};

}  // namespace quorlen::testing
