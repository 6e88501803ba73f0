// The EFSNet gift-card operations against the simulated service: the inputs
// and rows of the single calls, and combine and replace, which move a
// balance from one card to another and stop where a step is not approved.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/store/call_journal.h"
#include "common/store/qv_database.h"
#include "common/system/sys_event_log.h"
#include "server/core/qv_tran.h"
#include "server/processors/efsnet/concord_chains.h"
#include "tests/server_processors/efsnet/concord_store_fixture.h"
#include "tests/support/audit_capture.h"

namespace quorlen {
namespace {

using testing::RecordedCall;

// Checks the gift-card calls at three levels: single operations with their inputs and rows,
// charges whose amounts may not be whole cents, and chains that move a balance between two cards.
// A chain asks for the old card's balance, credits or activates the new card with it and
// deactivates the old card last, stopping at the first step not approved. The service hands out a
// chain's answers in order, so each chain gets its own service, settings and store, made in that
// sequence. Rows stay in the database from case to case, so chains are told apart by row counts
// taken beforehand and by their request line.
constexpr const char* kGiftCard = "6006490000001234";
constexpr const char* kNewCard = "6006490000005678";

class ConcordGiftTest : public testing::ConcordStoreTest {};

struct TSingleCase {
  const char* name;
  // Picks the store's operation in the loop and is also the name the service must have recorded.
  const char* method;
  // The last two digits go out as the second part and whatever precedes them as the first: 1207
  // becomes 12 and 07, 107 becomes 1 and 07.
  const char* cardCode;
  // The method's own inputs, without the nine further parameters each of these calls carries.
  std::size_t inputs;
  std::vector<std::pair<int, std::string>> sent;  // position, value
  const char* row;  // TRANTYPE/reference/receipt/AMT/SALESTAXAMT of the stored row ("REF" the reference)
};

TEST_F(ConcordGiftTest, SingleOperationsSendTheCardCodeInTwoPartsAndStoreTheirRows) {
  const auto service = Start(R"({"answers": {"*": [{"outputs": {"BalanceAmount": "30.00", "TransactionID": "G-1"}}]}})");
  WriteConcord(service->DescriptionUrl());
  auto store = MakeStore();
  const std::string reference = store->FmtRef("R-31");
  // The row keeps the amount in cents but the sales tax as a decimal, so 10.00 and 1.25 are stored
  // as 1000 and 1.25. The inquiry has no reference, receipt or amount, which leaves 406////, and
  // it sends the last six characters of the clerk, -00042.
  const TSingleCase cases[] = {
      {"purchase", "GiftCardCharge", "1207", 27,
       {{2, reference}, {4, "10.00"}, {5, "1.25"}, {6, kGiftCard}, {7, "12"}, {8, "07"}, {27, "10.1.2.3"}},
       "402/REF/R-31/1000/1.25"},
      {"return", "GiftCardCredit", "107", 19,
       {{2, reference}, {5, "1.25"}, {6, kGiftCard}, {7, "1"}, {8, "07"}, {19, "10.1.2.3"}}, "405/REF/R-31/1000/1.25"},
      {"balance inquiry", "GiftCardBalanceInquiry", "1207", 8,
       {{1, ""}, {2, "-00042"}, {3, kGiftCard}, {4, "12"}, {5, "07"}, {8, "10.1.2.3"}}, "406////"},
      {"activation", "GiftCardActivate", "107", 9,
       {{2, reference}, {4, "10.00"}, {5, kGiftCard}, {6, "1"}, {7, "07"}, {9, ""}}, "401/REF/R-31/1000/"},
      {"balance increase", "GiftCardBalanceIncrease", "1207", 9,
       {{2, reference}, {4, "10.00"}, {5, kGiftCard}, {6, "12"}, {7, "07"}}, "416/REF/R-31/1000/"},
  };
  for (const TSingleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TQVTran tran;
    const std::string method = c.method;
    if (method == "GiftCardCharge") {
      store->GiftCardCharge(tran, "R-31", "CLERK-00042", "10.00", "1.25", kGiftCard, c.cardCode, "");
    } else if (method == "GiftCardCredit") {
      store->GiftCardCredit(tran, "R-31", "CLERK-00042", "10.00", "1.25", kGiftCard, c.cardCode, "");
    } else if (method == "GiftCardBalanceInquiry") {
      store->GiftCardBalanceInquiry(tran, "CLERK-00042", kGiftCard, c.cardCode, "");
    } else if (method == "GiftCardActivate") {
      store->GiftCardActivate(tran, "R-31", "CLERK-00042", "10.00", kGiftCard, c.cardCode, "");
    } else {
      store->GiftCardBalanceIncrease(tran, "R-31", "CLERK-00042", "10.00", kGiftCard, c.cardCode, "");
    }
    const RecordedCall call = service->LastCall();
    ASSERT_EQ(call.method, c.method);
    ASSERT_EQ(call.params.size(), 3u + c.inputs + 6u);
    for (const auto& [position, value] : c.sent) EXPECT_EQ(Input(call, position), value) << position;
    EXPECT_TRUE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_BALANCE, "30.00");
    std::string row = c.row;
    // The inquiry's row has no REF, and replacing at npos would throw.
    if (row.find("REF") != std::string::npos) row.replace(row.find("REF"), 3, reference);
    EXPECT_EQ(Column("TRANTYPE || '/' || ifnull(RECEIPTNO, '') || '/' || ifnull(RECEIPTNO_RAW, '') || '/' || "
                     "ifnull(AMT, '') || '/' || ifnull(SALESTAXAMT, '')",
                     "QVID = " + tran.QVID),
              std::vector<std::string>{row});
  }
  EXPECT_EQ(service->Calls().size(), 5u);

  // An inquiry moves no value, so even its fault case is not reversed.
  const auto faulting = Start(R"({"answers": {"*": [{"fail": "fault", "faultstring": "Host down"}]}})");
  WriteConcord(faulting->DescriptionUrl());
  // A new store is made once the settings name the faulting service; the first one was set up for
  // the other.
  auto second = MakeStore();
  TQVTran inquiry;
  second->GiftCardBalanceInquiry(inquiry, "CLERK-00042", kGiftCard, "1207", "");
  EXPECT_FALSE(inquiry.RESULT_SUCCESS);
  EXPECT_EQ(Methods(faulting->Calls()), std::vector<std::string>{"GiftCardBalanceInquiry"});

  TQVTran multi;
  second->GiftCardMultiIssue(multi, "R-32", "CLERK-00042", "M", "1-10", "1", "10", "25.00");
  EXPECT_FALSE(multi.RESULT_SUCCESS);
  EXPECT_EQ(multi.RESULT_DESCRIPTION, "Gift Multi-Issue transaction not supported by Quorlen for Concord EFSNet");
  // Multi-issue is refused before it reaches the service, so the count still shows the inquiry
  // alone.
  EXPECT_EQ(faulting->Calls().size(), 1u);
}

TEST_F(ConcordGiftTest, AnAmountThatCannotBeSentExactlyIsRefusedBeforeTheCall) {
  const auto service = Start(R"({"answers": {"*": [{"outputs": {"BalanceAmount": "30.00"}}]}})");
  WriteConcord(service->DescriptionUrl());
  auto store = MakeStore();
  struct TCase {
    const char* amount;
    const char* salesTax;
    const char* sent;  // the sales tax sent; nullptr when refused
    const char* refused;
  };
  // Missing decimals are filled in and zeros beyond the cents dropped: 1.5 becomes 1.50, 0.820
  // becomes 0.82, and a blank tax is sent as 0.00. A value such as 0.825 is refused rather than
  // rounded.
  const TCase cases[] = {
      {"10.00", "1.5", "1.50", nullptr},
      {"10.00", "", "0.00", nullptr},
      {"10.00", "0.820", "0.82", nullptr},
      {"10.00", "0.825", nullptr, "Invalid Amount: the sales tax 0.825 is not an amount in whole cents"},
      {"10.00", "1.5x", nullptr, "Invalid Amount: the sales tax 1.5x is not an amount in whole cents"},
      {"10.001", "0.00", nullptr, "Invalid Amount: the amount 10.001 is not an amount in whole cents"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.amount) + " / " + c.salesTax);
    // The cases share one service, so a refusal shows as an unchanged count, not as an empty list.
    const std::size_t callsBefore = service->Calls().size();
    TQVTran tran;
    store->GiftCardCharge(tran, "R-31", "CLERK-00042", c.amount, c.salesTax, kGiftCard, "1207", "");
    if (c.sent != nullptr) {
      ASSERT_EQ(service->Calls().size(), callsBefore + 1);
      EXPECT_EQ(Input(service->LastCall(), 5), c.sent);
      EXPECT_TRUE(tran.RESULT_SUCCESS);
    } else {
      EXPECT_EQ(service->Calls().size(), callsBefore);
      EXPECT_FALSE(tran.RESULT_SUCCESS);
      EXPECT_EQ(tran.RESULT_DESCRIPTION, c.refused);
    }
  }
}

struct TChainCase {
  const char* name;
  bool replace;
  // Fewer than three answers means the chain must stop early; methods then lists just as many
  // calls.
  std::vector<const char*> answers;  // the service's answers, one per step, in order
  std::vector<std::string> methods;
  bool success;
  const char* description;
};

TEST_F(ConcordGiftTest, CombineAndReplaceMoveTheBalanceAndStopAtTheFirstStepNotApproved) {
  const char* balance25 = R"({"outputs": {"BalanceAmount": "25.00"}})";
  const char* ok = R"({"outputs": {"BalanceAmount": "0.00", "ResultMessage": "DONE"}})";
  const char* declined = R"({"outputs": {"ResultCode": "05", "ResultMessage": "CARD NOT ACTIVE"}})";
  const std::vector<std::string> inquiryOnly = {"GiftCardBalanceInquiry"};
  // The full path reads 25.00, puts it on the new card and closes the old one. An approved inquiry
  // is not enough to go on: abc, blanks and -5.00 each end the chain after one call. Once the new
  // card holds the value, a declined deactivation leaves the old card active too, and the
  // description must say so.
  const TChainCase cases[] = {
      {"combine", false, {balance25, ok, ok},
       {"GiftCardBalanceInquiry", "GiftCardBalanceIncrease", "GiftCardDeactivate"}, true, nullptr},
      {"replace", true, {balance25, ok, ok}, {"GiftCardBalanceInquiry", "GiftCardActivate", "GiftCardDeactivate"},
       true, nullptr},
      {"inquiry declined", false, {declined}, inquiryOnly, false, "CARD NOT ACTIVE"},
      {"activation declined", true, {balance25, declined}, {"GiftCardBalanceInquiry", "GiftCardActivate"}, false,
       "CARD NOT ACTIVE"},
      {"balance not an amount", false, {R"({"outputs": {"BalanceAmount": "abc"}})"}, inquiryOnly, false,
       "Gift Combine stopped - balance of old account is not an amount; no value moved"},
      {"balance blank", true, {R"({"outputs": {"BalanceAmount": "     "}})"}, inquiryOnly, false,
       "Gift Replace stopped - balance of old account is not an amount; no value moved"},
      {"negative balance", false, {R"({"outputs": {"BalanceAmount": "-5.00"}})"}, inquiryOnly, false,
       "Gift Combine stopped - balance of old account is not an amount; no value moved"},
      {"deactivation declined", false, {balance25, ok, declined},
       {"GiftCardBalanceInquiry", "GiftCardBalanceIncrease", "GiftCardDeactivate"}, false,
       "Gift Combine incomplete - new account credited, old account still active: CARD NOT ACTIVE"},
      {"deactivation declined after a replace", true, {balance25, ok, declined},
       {"GiftCardBalanceInquiry", "GiftCardActivate", "GiftCardDeactivate"}, false,
       "Gift Replace incomplete - new account activated, old account still active: CARD NOT ACTIVE"},
  };
  for (const TChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string answers;
    for (const char* answer : c.answers) answers += std::string(answers.empty() ? "" : ", ") + answer;
    const auto service = Start("{\"answers\": {\"*\": [" + answers + "]}}");
    WriteConcord(service->DescriptionUrl());
    testing::AuditCapture audit;
    TSysEventLog eventLog("Quorlen Server");
    // The log is a local object registered globally, so it is unregistered after the chain, before
    // it goes out of scope.
    SetSysEventLog(&eventLog);
    // The search for the incomplete message further down would otherwise find lines of an earlier
    // case.
    trace_.Clear();
    const int rowsBefore = Rows();
    auto store = MakeStore();
    TQVTran tran;
    // As a request file's line hands it to its calls.
    const std::string line = std::string("chain") + (c.replace ? "r" : "c") + std::to_string(&c - cases);
    {
      // The line reaches the calls through this scope rather than an argument, and its effect is
      // meant for the chain alone. It includes the case's index, as in chainc0 or chainr1, so rows
      // of other cases do not match.
      const TRequestLineScope scope(line);
      if (c.replace) {
        // 1207 is the code of the old card and 0815 that of the new one.
        store->GiftCardReplace(tran, "R-41", "CLERK-00042", kGiftCard, kNewCard, "1207", "", "0815", "");
      } else {
        store->GiftCardCombine(tran, "R-41", "CLERK-00042", kGiftCard, kNewCard, "1207", "", "0815", "");
      }
    }
    SetSysEventLog(nullptr);
    // Every call carried the line, the opening inquiry too: the line's newest
    // row is the last call's, and only the calls before it lead on.
    {
      TQVDatabase database;
      // The stored identifier ends in @ and the line, so the leading % matches whatever stands
      // before them.
      database.Exec("select count(*) from QVSPOOLED where SPOOLID like ?", {"%@" + line});
      ASSERT_TRUE(database.Next());
      EXPECT_EQ(database.Column(1).AsInteger(), static_cast<int64_t>(c.methods.size()));
      std::string newest;
      ASSERT_TRUE(database.RowOfRequestLine(line, newest));
      database.Exec("select TRANTYPE from QVTRANSACTION where QVID = ?", {newest});
      ASSERT_TRUE(database.Next());
      EXPECT_EQ(database.Column(1).AsString(), TQVDatabase::TranTypeCode(c.methods.back()));
      const int type = c.replace ? ttGiftReplace : ttGiftCombine;
      // Every call but the last must lead on. Comparing i + 1 leaves a lone inquiry with nothing
      // to check.
      for (std::size_t i = 0; i + 1 < c.methods.size(); ++i) {
        EXPECT_TRUE(ConcordCallLeadsOn(type, TQVDatabase::TranTypeCode(c.methods[i]))) << c.methods[i];
      }
      // Only in a full chain is the last call the deactivation, which ends it. A chain that
      // stopped early ends on a call that would have led on.
      if (c.methods.size() == 3) {
        EXPECT_FALSE(ConcordCallLeadsOn(type, TQVDatabase::TranTypeCode(c.methods.back())));
      }
    }

    const std::vector<RecordedCall> calls = service->Calls();
    EXPECT_EQ(Methods(calls), c.methods);
    EXPECT_EQ(tran.RESULT_SUCCESS, c.success);
    if (c.description != nullptr) {
      EXPECT_EQ(tran.RESULT_DESCRIPTION, c.description);
    }
    // Every step that ran stored its own row.
    EXPECT_EQ(Rows(), rowsBefore + static_cast<int>(c.methods.size()));
    if (calls.size() >= 2) {
      EXPECT_EQ(Input(calls[1], 4), "25.00");
      EXPECT_EQ(Input(calls[1], 5), kNewCard);
      EXPECT_EQ(Input(calls[1], 6) + Input(calls[1], 7), "0815");
    }
    if (calls.size() == 3) {
      EXPECT_EQ(Input(calls[2], 4), "0.00");
      EXPECT_EQ(Input(calls[2], 5), kGiftCard);
      EXPECT_NE(Input(calls[2], 2), "");
    }
    // Derived from the case's name, so renaming a case or adding one with this prefix changes what
    // is expected.
    const bool incomplete = std::string(c.name).starts_with("deactivation declined");
    EXPECT_EQ(trace_.Contains("old account still active"), incomplete);
    const std::vector<TEventLogEntry> entries = audit.Entries();
    // Just the half-finished chain is logged; one that completed, or stopped before the new card
    // held the value, leaves no entry. Asserting the count first keeps entries[0] within bounds.
    ASSERT_EQ(entries.size(), incomplete ? 1u : 0u);
    if (incomplete) {
      EXPECT_EQ(entries[0].type, TEventType::Error);
      EXPECT_NE(entries[0].strings.at(3).find(c.description), std::string::npos);
      for (const std::string& text : entries[0].strings) {
        EXPECT_EQ(text.find(kGiftCard), std::string::npos) << text;
        EXPECT_EQ(text.find(kNewCard), std::string::npos) << text;
      }
    }
  }
}

}  // namespace
}  // namespace quorlen
