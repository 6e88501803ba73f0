// The EFSNet force, return and debit operations against the simulated
// service: which calls a force makes from what the store holds, and the
// inputs and rows of returns and debit operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings/concord_ini.h"
#include "platform/system_root.h"
#include "common/store/original_rule.h"
#include "tests/server_processors/efsnet/concord_store_fixture.h"

namespace quorlen {
namespace {

using testing::kCardNumber;
using testing::kSwipe;
using testing::RecordedCall;

// Runs forces, returns and debit operations through a store that calls a simulated service, then
// compares the recorded calls, the result fields and the stored rows. A force settles an
// authorization found among the stored rows, gets a voice authorization and settles that, or is
// refused without a call. Its cases therefore start from an emptied transaction table, and
// settings and rows are written before the store is made. The other test runs its operations one
// after another on a single store and ends by searching the trace and the database for the secrets
// they sent.
constexpr const char* kNoPreAuth =
    "Force - Unable to locate original Pre-Auth approval number.  Force using Quorlen Client.";
constexpr const char* kPinBlock = "9F8E7D6C5B4A3921";
constexpr const char* kKeySerial = "FFFF9876543210E00001";

class ConcordForceDebitTest : public testing::ConcordStoreTest {
 protected:
  // The database file and its write-ahead log, as any reader of the disk sees them.
  static std::string DatabaseBytes() {
    std::string bytes;
    // Freshly committed rows can stay in the write-ahead log until a checkpoint copies them to the
    // main file, so searching that file alone could miss them.
    std::string log;
    (void)ReadWholeFile(TQVDatabase::GetDatabasePath(), bytes);
    (void)ReadWholeFile(TQVDatabase::GetDatabasePath() + "-wal", log);
    return bytes + log;
  }
  void ExpectNotTraced(const std::vector<std::string>& secrets) {
    for (const std::string& line : trace_.Lines()) {
      for (const std::string& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
};

// A stored approved authorization of the test card.
struct TStoredAuthorization {
  const char* approval;
  const char* id;
  int daysAgo;
  // The default is the receipt the force asks for; only a row meant to be passed over names
  // another, as C2 does with R-9.
  const char* receipt = "R-1";
};

// One force: the rows stored beforehand, the request, the settlement's answer and what must
// follow. Where methods is empty the force is refused, and the settled fields stay null because
// the loop moves on before reading them.
struct TForceCase {
  const char* name;
  std::vector<TStoredAuthorization> stored;
  bool lookUp;             // the request's look-up flag
  const char* approval;    // the original approval code of the request
  bool counter;            // system reference numbers on, from 41
  const char* settleAnswer;
  std::vector<std::string> methods;  // the calls the service saw
  const char* settledId;   // input 5 of the settlement
  const char* settledAmount;  // input 6 of the settlement
  bool success;
  const char* description;
  std::vector<std::string> rowTypes;  // TRANTYPE of the rows the force added
  int counterAfter;        // the counter once the force is done (counter on)
};

TEST_F(ConcordForceDebitTest, ForcesSettleWhatTheStoreHoldsOrTheVoiceAuthorization) {
  const char* approved = R"({"outputs": {"ApprovalNumber": "S77", "ResultMessage": "APPROVED"}})";
  const char* declined = R"({"outputs": {"ResultCode": "05", "ResultMessage": "SETTLE DECLINED"}})";
  const std::vector<std::string> voiceAndSettle = {"CreditCardVoiceAuthorize", "CreditCardSettle"};
  // The ages mark out two limits. An approval code finds its authorization at 29 days but not at
  // 40, where a voice authorization is made instead. The look-up by receipt still counts B50 at 50
  // days, which makes it ambiguous with B5, but not B61 at 61 days.
  const TForceCase cases[] = {
      {"authorization of 29 days ago", {{"A29", "T-29", 29}}, false, "A29", false, approved, {"CreditCardSettle"},
       "T-29", "12.50", true, "APPROVED", {"10"}, 0},
      {"authorization of 40 days ago", {{"A40", "T-40", 40}}, false, "A40", false, approved, voiceAndSettle, "V-1",
       "15.00", true, "APPROVED", {"3", "10"}, 0},
      {"look-up of the one authorization of the receipt", {{"B5", "T-5", 5}, {"C2", "T-2", 2, "R-9"}}, true, "",
       false, approved, {"CreditCardSettle"}, "T-5", "12.50", true, "APPROVED", {"10"}, 0},
      // Like authorizations of one receipt and amount: refused, never the newest on a guess.
      {"look-up of two like authorizations of the receipt", {{"B50", "T-50", 50}, {"B5", "T-5", 5}}, true, "", false,
       approved, {}, nullptr, nullptr, false, kOriginalAmbiguous, {}, 0},
      {"look-up finding nothing", {{"B61", "T-61", 61}}, true, "", false, approved, {}, nullptr, nullptr, false,
       kNoPreAuth, {}, 0},
      {"voice approved, settlement declined", {}, false, "VC1", false, declined,
       {"CreditCardVoiceAuthorize", "CreditCardSettle", "TimeOutReversal"}, "V-1", "15.00", false, "SETTLE DECLINED",
       {"3", "10", "303"}, 0},
      {"the same with reference numbers counted", {}, false, "VC1", true, declined,
       {"CreditCardVoiceAuthorize", "CreditCardSettle", "TimeOutReversal"}, "V-1", "15.00", false, "SETTLE DECLINED",
       {"3", "10", "303"}, 44},
      {"voice and settlement counted", {}, false, "VC1", true, approved, voiceAndSettle, "V-1", "15.00", true,
       "APPROVED", {"3", "10"}, 44},
      {"settlement of a found authorization counted", {{"A29", "T-29", 29}}, false, "A29", true, approved,
       {"CreditCardSettle"}, "T-29", "12.50", true, "APPROVED", {"10"}, 43},
  };
  for (const TForceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows left by an earlier case would change the outcome: the look-up that must find nothing
    // would still find B5 of the cases before it.
    Exec("delete from QVTRANSACTION");
    const auto service = Start(std::string(R"({"answers": {"CreditCardVoiceAuthorize": [{"outputs": {"TransactionID": "V-1"}}],
        "CreditCardSettle": [)") + c.settleAnswer + "]}}");
    WriteConcord(service->DescriptionUrl(),
                 c.counter ? "USESYSTEMGENERATEDREFERENCENUMBERS=1\r\nSYSTEMREFERENCENUMBER=41\r\n" : "");
    for (const TStoredAuthorization& a : c.stored) {
      TConcordCallRecord record = StoredCall("CreditCardAuthorize", a.id);
      record.ApprovalNumber = a.approval;
      record.CustomRefNumber = a.receipt;
      StoreRow(record, DaysAgo(a.daysAgo));
    }
    // Marks off the seeded rows so that just those added by the force are compared. On an empty
    // table max(QVID) is null and gives std::stoi no number to parse, hence the 0.
    const std::string newRows = "QVID > " + std::to_string(Rows() == 0 ? 0 : std::stoi(Column("max(QVID)")[0]));
    auto store = MakeStore();
    TQVTran tran;
    tran.RECEIPT = "R-1";
    // The look-up flag travels in the transaction, not among the arguments, so it has to be set
    // before the call.
    tran.LOCATEPREAUTH = c.lookUp;
    store->CreditCardForce(tran, "R-1", "CLERK-00042", "15.00", "0.00", kCardNumber, "2712", "", c.approval);

    const std::vector<RecordedCall> calls = service->Calls();
    EXPECT_EQ(Methods(calls), c.methods);
    EXPECT_EQ(tran.RESULT_SUCCESS, c.success);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, c.description);
    EXPECT_EQ(Column("TRANTYPE", newRows), c.rowTypes);
    if (c.methods.empty()) {
      EXPECT_TRUE(trace_.Contains(c.description));
      // There is no settlement to inspect, and calls.at would throw on the empty list.
      continue;
    }
    // A lone call is the settlement itself; otherwise the voice authorization comes first and the
    // settlement second.
    const RecordedCall& settle = calls.at(c.methods.size() == 1 ? 0 : 1);
    EXPECT_EQ(Input(settle, 5), c.settledId);
    EXPECT_EQ(Input(settle, 6), c.settledAmount);
    EXPECT_EQ(Input(settle, 3), "15.00");
    if (c.methods.size() > 1) {
      EXPECT_EQ(Input(calls[0], 29), c.approval);
    }
    if (c.methods.size() == 3) {
      // The reversal names the voice authorization as the service received it.
      EXPECT_EQ(Input(calls[2], 1), Input(calls[0], 2));
      EXPECT_EQ(Input(calls[2], 2), "15.00");
    }
    // From 41 the counter ends at 43 when a found authorization is settled and at 44 when a voice
    // authorization precedes the settlement. The reversal takes no number: the declined case also
    // ends at 44, and the settlement still holds the last one.
    if (c.counter) {
      EXPECT_EQ(TConcordINI().SystemReferenceNumber, c.counterAfter);
      EXPECT_EQ(Input(settle, 1), std::to_string(c.counterAfter));
    } else {
      // With the counter off the reference is formatted twice on its way out, so the expected
      // value goes through FmtRef twice as well.
      EXPECT_EQ(Input(settle, 1), store->FmtRef(store->FmtRef("R-1")));
    }
  }
}

TEST_F(ConcordForceDebitTest, ReturnsAndDebitOperationsSendTheirLayoutsAndStoreTheCardOfTheTrack) {
  const auto service = Start(R"({"answers": {"*": [{"outputs": {"ApprovalNumber": "D1", "TransactionID": "T-D"}}]}})");
  WriteConcord(service->DescriptionUrl());
  auto store = MakeStore();

  TQVTran keyedReturn;
  store->CreditCardCredit(keyedReturn, "R-21", "CLERK-00042", "12.50", "0.00", "4111 1111 1111 1111", "2712", "");
  RecordedCall call = service->LastCall();
  ASSERT_EQ(call.method, "CreditCardCredit");
  ASSERT_EQ(call.params.size(), 3u + 20u + 6u);
  // The spaces of the card number are dropped before sending, and the YYMM date 2712 goes out as
  // month 12 and year 27.
  EXPECT_EQ(Input(call, 7), kCardNumber);
  EXPECT_EQ(Input(call, 8) + Input(call, 9), "1227");
  EXPECT_EQ(Input(call, 10) + Input(call, 11), "");
  EXPECT_EQ(Input(call, 20), "10.1.2.3");
  EXPECT_TRUE(keyedReturn.RESULT_SUCCESS);
  EXPECT_EQ(Column("TRANTYPE || '/' || ACCOUNTENTRY", "QVID = " + keyedReturn.QVID),
            std::vector<std::string>{"4/K"});

  TQVTran debitSale;
  store->DebitCardCharge(debitSale, "R-22", "CLERK-00042", "40.00", "0.00", "20", "", kSwipe, kPinBlock, kKeySerial,
                         "", "", "");
  call = service->LastCall();
  ASSERT_EQ(call.method, "DebitCardCharge");
  ASSERT_EQ(call.params.size(), 3u + 32u + 7u);
  const std::vector<std::pair<int, std::string>> debitInputs = {
      {2, store->FmtRef("R-22")}, {4, "40.00"}, {6, "20.00"}, {8, ""}, {11, kPinBlock}, {12, kKeySerial}, {32, "10.1.2.3"}};
  for (const auto& [position, value] : debitInputs) EXPECT_EQ(Input(call, position), value) << position;
  EXPECT_NE(Input(call, 10).find(kCardNumber), std::string::npos);
  // The inputs between the key serial and the last one have no value in this sale and must go out
  // blank.
  for (int i = 13; i <= 31; ++i) EXPECT_EQ(Input(call, i), "") << i;
  EXPECT_TRUE(debitSale.RESULT_SUCCESS);
  // The approval code comes back padded with blanks to six characters.
  EXPECT_EQ(debitSale.RESULT_APPROVALCODE, "D1    ");
  EXPECT_EQ(StoredAccount(debitSale.QVID), kCardNumber);
  EXPECT_EQ(Column("TRANTYPE || '/' || EXPYYMM || '/' || ACCOUNTENTRY", "QVID = " + debitSale.QVID),
            std::vector<std::string>{"100/2712/S"});

  TQVTran keyedDebit;
  store->DebitCardCharge(keyedDebit, "R-23", "CLERK-00042", "40.00", "0.00", "", kCardNumber, "", kPinBlock,
                         kKeySerial, "", "", "");
  EXPECT_EQ(Input(service->LastCall(), 8), kCardNumber);
  // Without a track the row keeps no account, although the number went out in input 8: a debit
  // sale stores the card of the track alone.
  EXPECT_EQ(StoredAccount(keyedDebit.QVID), "");

  TQVTran debitReturn;
  store->DebitCardCredit(debitReturn, "R-24", "CLERK-00042", "40.00", "0.00", kCardNumber, kSwipe, kPinBlock,
                         kKeySerial, "", "", "");
  call = service->LastCall();
  ASSERT_EQ(call.method, "DebitCardCredit");
  ASSERT_EQ(call.params.size(), 3u + 23u + 7u);
  EXPECT_EQ(Input(call, 7), kCardNumber);
  EXPECT_EQ(Input(call, 10), kPinBlock);
  EXPECT_EQ(Input(call, 11), kKeySerial);
  EXPECT_EQ(Input(call, 23), "10.1.2.3");
  EXPECT_EQ(Column("TRANTYPE", "QVID = " + debitReturn.QVID), std::vector<std::string>{"101"});

  // These searches come last so that they cover what all the operations above wrote.
  ExpectNotTraced({kPinBlock, kKeySerial, kCardNumber, "27121010000000000000"});
  const std::string database = DatabaseBytes();
  EXPECT_EQ(database.find(kPinBlock), std::string::npos);
  EXPECT_EQ(database.find(kKeySerial), std::string::npos);
}

}  // namespace
}  // namespace quorlen
