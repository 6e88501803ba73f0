// The store object's shared steps as tables: the field formats, the
// reference number, the client address, and the answer turned into result
// words by kind.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "tests/server_processors/efsnet/concord_store_fixture.h"

namespace quorlen {
namespace {

// These tests call the store object's single steps directly and compare what they return, what
// they write into the caller's variables or record, and what they trace. Most steps run with no
// service: a test sets the inputs on the store, such as its resolver, result kind or client
// fields, and then makes the call. Only the initialization test starts the simulated service.
// Where settings matter, "Concord.ini" is written before the store is made.
class ConcordStepsTest : public testing::ConcordStoreTest {};

TEST_F(ConcordStepsTest, FieldFormats) {
  // The counter starts at 5, so the first generated reference number is 6. The location stays
  // empty because no formatting step connects.
  WriteConcord("", "SYSTEMREFERENCENUMBER=5\r\n");
  TConcordStore store;
  using Step = std::function<std::string(const std::string&)>;
  struct Case {
    const char* step;
    Step run;
    const char* in;
    const char* out;
  };
  // The steps that need a store share this one by reference, so a counter moved by one row is seen
  // by the next.
  const Step ref = [&](const std::string& t) { return store.FmtRef(t); };
  const Step clerk = [&](const std::string& t) { return store.FmtClerk(t); };
  const Step month = [&](const std::string& t) { return store.ExpMonth(t); };
  const Step year = [&](const std::string& t) { return store.ExpYear(t); };
  const Step head = [&](const std::string& t) { return store.GiftFieldHead(t); };
  const Step tail = [&](const std::string& t) { return store.GiftFieldTail(t); };
  const Step amount = [](const std::string& t) { return TConcordStore::FmtAmt(t); };
  const Step entry = [](const std::string& t) { return TConcordStore::EntryMode(t); };
  const Step strip = [](const std::string& t) { return TConcordStore::StripSpaces(t); };
  // Row order matters for the two empty references: each draws the next number, 6 and then 7.
  // Given text is cut to its last six characters, so "CLERK-00042" gives "-00042", and shorter
  // text passes whole. Expirations are yymm, and a missing month gives an empty string. The gift
  // field splits before its last two characters, so "12" has an empty head and "7" is all tail.
  // Amounts that are empty or not numeric become "0.00".
  const Case cases[] = {
      {"FmtRef", ref, "1234567", "234567"},
      {"FmtRef", ref, "123", "123"},
      {"FmtRef", ref, "", "6"},
      {"FmtRef", ref, "", "7"},
      {"FmtClerk", clerk, "CLERK-00042", "-00042"},
      {"FmtClerk", clerk, "AB", "AB"},
      {"ExpMonth", month, "2712", "12"},
      {"ExpYear", year, "2712", "27"},
      {"ExpMonth", month, "27", ""},
      {"GiftFieldHead", head, "123456", "1234"},
      {"GiftFieldTail", tail, "123456", "56"},
      {"GiftFieldHead", head, "12", ""},
      {"GiftFieldTail", tail, "7", "7"},
      {"FmtAmt", amount, "12.5", "12.50"},
      {"FmtAmt", amount, "7", "7.00"},
      {"FmtAmt", amount, "0.10", "0.10"},
      {"FmtAmt", amount, "", "0.00"},
      {"FmtAmt", amount, "abc", "0.00"},
      {"EntryMode", entry, "", "Keyed"},
      {"EntryMode", entry, "   ", "Keyed"},
      {"EntryMode", entry, ";4111=2712?", "Swiped"},
      {"StripSpaces", strip, " 4111 1111 ", "41111111"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(c.in), c.out) << c.step << "(" << c.in << ")";
  // A separate settings object reads 7, so the store saved the counter and did not just keep it in
  // memory.
  EXPECT_EQ(TConcordINI().SystemReferenceNumber, 7);
  // Only the exact two characters count; a numeric or prefix comparison would let "0" or "000"
  // through.
  EXPECT_TRUE(TConcordStore::IsApproved("00"));
  EXPECT_FALSE(TConcordStore::IsApproved("0"));
  EXPECT_FALSE(TConcordStore::IsApproved("000"));
}

TEST_F(ConcordStepsTest, ClientAddressIsTheLastOfTheHostsAddresses) {
  struct Case {
    const char* name;
    THostAddresses resolver;
    const char* address;
    bool traced;
  };
  const Case cases[] = {
      {"two", [] { return std::vector<std::string>{"192.168.1.5", "10.0.0.7"}; }, "10.0.0.7", false},
      {"not found", [] { return std::optional<std::vector<std::string>>(); }, "0.0.0.0", false},
      {"none", [] { return std::vector<std::string>{}; }, "0.0.0.0", false},
      {"failing",
       []() -> std::optional<std::vector<std::string>> { throw EQuorlenError("resolver gone"); }, "", true},
  };
  for (const Case& c : cases) {
    // Without this, an error line from an earlier row would satisfy the check of a later one.
    trace_.Clear();
    TConcordStore store;
    store.HostAddresses = c.resolver;
    EXPECT_EQ(store.GetIPAddress(), c.address) << c.name;
    EXPECT_EQ(trace_.Contains("ERROR: GetIPAddress- resolver gone"), c.traced) << c.name;
  }
  // The system's own resolver answers with a dotted address.
  EXPECT_NE(TConcordStore().GetIPAddress().find('.'), std::string::npos);
}

TEST_F(ConcordStepsTest, SwipesGiveTheirTracksAndCardOrNothing) {
  TConcordStore store;
  // The "x" values show that the outputs are really overwritten.
  std::string track1 = "x", track2 = "x", account = "x", month = "x", year = "x";
  store.GetTrack1n2(testing::kSwipe, track1, track2);
  EXPECT_EQ(track1, "B4111111111111111^CARDHOLDER/TEST^27121010000000000000");
  EXPECT_EQ(track2, "4111111111111111=27121010000000000000");
  store.GetCCnExp(testing::kSwipe, account, month, year);
  EXPECT_EQ(account + "/" + month + "/" + year, std::string(testing::kCardNumber) + "/12/27");
  // The variables still hold the good swipe here, so the empty result proves that unreadable input
  // clears old card data.
  store.GetTrack1n2("NOT A SWIPE", track1, track2);
  store.GetCCnExp("NOT A SWIPE", account, month, year);
  EXPECT_EQ(track1 + track2 + account + month + year, "");
}

TEST_F(ConcordStepsTest, AnswersBecomeResultWordsByKind) {
  struct Case {
    const char* name;
    std::uint8_t kind;
    bool approved;
    const char* message;
    bool success;
    const char* approval;
    const char* description;
    const char* balance;
  };
  // Credit and debit pad the approval number to six characters, while check leaves it as it is.
  // Totals put the processed amount in the approval field. A void can fail despite an approved
  // answer, when the message is "ALREADY VOIDED". The unknown kind hides even a decline message,
  // and kind 7 leaves all three text fields untouched.
  const Case cases[] = {
      {"credit", rkCreditCard, true, "APPROVED", true, "12A   ", "APPROVED", "-"},
      {"debit", rkDebitCard, true, "APPROVED", true, "12A   ", "APPROVED", "-"},
      {"check", rkCheck, true, "APPROVED", true, "12A", "-", "-"},
      {"gift", rkGiftCard, true, "APPROVED", true, "-", "-", "25.00"},
      {"totals", rkTotals, true, "APPROVED", true, "1234.56", "-", "-"},
      {"void", rkVoid, true, "APPROVED", true, "-", "VOIDED", "-"},
      {"void already voided", rkVoid, true, "ALREADY VOIDED", false, "-", "ALREADY VOIDED", "-"},
      {"unknown", rkUnknown, true, "APPROVED", false, "-", "Unknown Transaction Type", "-"},
      {"unknown declined", rkUnknown, false, "DECLINED", false, "-", "Unknown Transaction Type", "-"},
      {"declined with message", rkCreditCard, false, "DO NOT HONOR", false, "-", "DO NOT HONOR", "-"},
      {"declined without message", rkGiftCard, false, "", false, "-", "Transaction declined", "-"},
      {"declined, message not filled", rkCheck, false, nullptr, false, "-", "Transaction declined", "-"},
      {"outside the table", 7, true, "APPROVED", false, "-", "-", "-"},
  };
  TConcordStore store;
  // Set by hand, since a store that never initialized reports a connection error for a decline, as
  // the end of this test shows.
  store.Initialized = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TConcord& client = *store.Concord;
    client.ResponseCode = c.approved ? 0 : 256;
    client.ResultCode = c.approved ? "00" : "05";
    // A null message stands for a field of blanks, which must be treated like an empty one and
    // yield "Transaction declined".
    client.ResultMessage = c.message != nullptr ? c.message : std::string(37, ' ');
    client.ApprovalNumber = "12A";
    client.BalanceAmount = "25.00";
    client.ProcessedAmount = "1234.56";
    TQVTran tran;
    // The "-" marks a field the step did not write, which an empty string could not show.
    tran.RESULT_APPROVALCODE = tran.RESULT_DESCRIPTION = tran.RESULT_BALANCE = "-";
    store.ResultKind = c.kind;
    // The return value is true even for declines and unknown kinds; the outcome is in
    // RESULT_SUCCESS.
    EXPECT_TRUE(store.SetConcordResults(*store.Result, c.approved, tran));
    EXPECT_EQ(tran.RESULT_SUCCESS, c.success);
    EXPECT_EQ(tran.RESULT_APPROVALCODE, c.approval);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, c.description);
    EXPECT_EQ(tran.RESULT_BALANCE, c.balance);
    EXPECT_EQ(store.Result->ResultMessage, c.message != nullptr ? c.message : "");
  }
  // The trace is not cleared between rows, so these lines may come from any declined row.
  EXPECT_TRUE(trace_.Contains("Response code: 256   Result code: 05"));
  EXPECT_TRUE(trace_.Contains("ErrorDescription:  Transaction declined"));
  EXPECT_TRUE(trace_.Contains("ResultMessage:  DO NOT HONOR"));

  // A store that never connected names that as the reason.
  TConcordStore unconnected;
  TQVTran tran;
  unconnected.SetConcordResults(*unconnected.Result, false, tran);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, "Error initializing connection with EFSNET");
}

TEST_F(ConcordStepsTest, InitializationTakesTheFirstStoreWhenItHasNoneAndSucceedsOnce) {
  // The service must run first, because its description URL goes into the settings.
  const auto service = Start();
  WriteConcord(service->DescriptionUrl());
  TConcordStore store;
  EXPECT_TRUE(store.InitConcord());
  EXPECT_EQ(store.StoreID, testing::kStoreId);
  EXPECT_EQ(store.StoreKey, testing::kStoreKey);
  // A repeated call succeeds without fetching the description again, so the count stays at 1.
  EXPECT_TRUE(store.InitConcord());
  EXPECT_EQ(service->DescriptionFetches(), 1);

  // This replaces the settings with an empty location, and a new store is needed because the first
  // one is already initialized.
  WriteConcord("");
  TConcordStore noLocation;
  EXPECT_FALSE(noLocation.InitConcord());
  EXPECT_TRUE(trace_.Contains("ERROR: InitConord- Initialization information has not been provided"));
}

}  // namespace
}  // namespace quorlen
