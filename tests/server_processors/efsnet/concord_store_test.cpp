// The EFSNet store object against the simulated service: what each card
// operation sends, how the answer reaches the working record, the record
// stored of every call, and the time-out reversal after a call whose outcome
// is unknown.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/com/link_failures.h"
#include "common/com/outcome_words.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/call_journal.h"
#include "common/store/unknown_outcome_row.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/reversal_notes.h"
#include "common/store/row_spool.h"
#include "common/system/sys_event_log.h"
#include "tests/server_processors/efsnet/concord_store_fixture.h"
#include "tests/support/audit_capture.h"

namespace quorlen {
namespace {

using testing::kCardNumber;
using testing::kSecondStoreId;
using testing::kSecondStoreKey;
using testing::kStoreId;
using testing::kStoreKey;
using testing::kSwipe;
using testing::RecordedCall;

class ConcordStoreTest : public testing::ConcordStoreTest {
 protected:
  // No trace line shows a card number, a track, the card code or a store key.
  void ExpectNoSecretsTraced() {
    for (const std::string& line : trace_.Lines()) {
      for (const char* secret : {kCardNumber, "4111 1111 1111 1111", "27121010000000000000", kStoreKey,
                                 kSecondStoreKey, "CARDHOLDER"}) {
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
      }
    }
  }
};

TEST_F(ConcordStoreTest, SwipedAndKeyedSalesSendTheirInputsInOrderAndStoreTheirRows) {
  const auto service = Start(R"({"answers": {"CreditCardCharge": [{"outputs": {
      "ApprovalNumber": "12A", "TransactionID": "T-9", "AVSResult": "Y", "CVVResult": "M",
      "TransactionDate": "20271231", "TransactionTime": "235958"}}]}})");
  WriteConcord(service->DescriptionUrl());
  auto store = MakeStore();
  struct Case {
    const char* receipt;
    const char* track;
    const char* track1;
    const char* track2;
    const char* entry;
  };
  const Case cases[] = {
      {"R-1234567", kSwipe, "B4111111111111111^CARDHOLDER/TEST^27121010000000000000",
       "4111111111111111=27121010000000000000", "S"},
      {"R-7654321", "", "", "", "K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receipt);
    TQVTran tran = Sale(c.receipt, c.track);
    Charge(*store, tran);
    const RecordedCall call = service->LastCall();
    ASSERT_EQ(call.method, "CreditCardCharge");
    EXPECT_EQ(call.refused, "");
    ASSERT_EQ(call.params.size(), 41u);
    EXPECT_EQ(call.params[0].second, kStoreId);
    EXPECT_EQ(call.params[1].second, kStoreKey);
    EXPECT_EQ(call.params[2].second, "Quorlen v6.1.2");
    const std::string receipt = c.receipt;
    const std::vector<std::pair<int, std::string>> inputs = {
        {1, ""},          {2, receipt.substr(receipt.size() - 6)},
        {3, "-00042"},    {4, "12.50"},
        {5, "0.00"},      {6, ""},
        {7, kCardNumber}, {8, "12"},
        {9, "27"},        {10, "123"},
        {11, c.track1},   {12, c.track2},
        {13, ""},         {14, "1 MAIN ST"},
        {17, "55555"},    {28, ""},
        {29, "10.1.2.3"},
    };
    for (const auto& [position, value] : inputs) EXPECT_EQ(Input(call, position), value) << "input " << position;
    EXPECT_EQ(call.params.back().first, "TransactionTime");

    EXPECT_TRUE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_APPROVALCODE, "12A   ");
    EXPECT_EQ(tran.RESULT_ITEMNO, "T-9");
    EXPECT_EQ(tran.RESULT_AVSRESULTCODE, "Y");
    EXPECT_EQ(tran.RESULT_CVRESULTCODE, "M");
    EXPECT_EQ(tran.RESULT_DESCRIPTION, "APPROVED");

    const std::string row = "QVID = " + tran.QVID;
    ASSERT_FALSE(tran.QVID.empty()) << ::testing::PrintToString(trace_.Lines());
    EXPECT_EQ(Column("QVPROCESSOR || '/' || TRANTYPE || '/' || AMT || '/' || EXPYYMM", row),
              std::vector<std::string>{"2/1/1250/2712"});
    EXPECT_EQ(Column("RECEIPTNO || '/' || RECEIPTNO_RAW", row),
              std::vector<std::string>{receipt.substr(receipt.size() - 6) + "/" + receipt});
    EXPECT_EQ(Column("ACCOUNTENTRY", row), std::vector<std::string>{c.entry});
    EXPECT_EQ(Column("MERCHANTID || '/' || HOSTTRANSID || '/' || APPROVALCODE", row),
              std::vector<std::string>{std::string(kStoreId) + "/T-9/12A"});
    EXPECT_EQ(Column("DATE_TIME", row), std::vector<std::string>{"2027-12-31 23:59:58"});
    EXPECT_EQ(Column("ACCOUNTX || '/' || ACCOUNTTYPE || '/' || CLERK || '/' || CLERK_RAW", row),
              std::vector<std::string>{"XXXXXXXXXXXXXXX1111/VIS/-00042/CLERK-00042"});
    const std::vector<std::string> account = Column("ACCOUNT", row);
    ASSERT_EQ(account.size(), 1u);
    EXPECT_EQ(account[0].find(kCardNumber), std::string::npos);
    EXPECT_EQ(TQVEncrypt().DecryptString(account[0]), "4111 1111 1111 1111");
  }
  EXPECT_TRUE(trace_.Contains("CreditCardCharge - Contacting Processor..."));
  EXPECT_TRUE(trace_.Contains("Response code: 0   Result code: 00"));
  ExpectNoSecretsTraced();
}

TEST_F(ConcordStoreTest, AnswersBecomeResultWordsAndOnlyTheFaultCaseIsReversed) {
  struct Case {
    const char* name;
    const char* answer;
    bool approved;
    std::string description;  // empty: any
    bool reversed;
  };
  // A call that went out with no usable answer, taken back: the answer says both.
  // The service approves the time-out reversal: the clerk is told the sale was taken back.
  const std::string unknownReversed = WithReversalApproved(WithOutcomeUnknown("Processor unreachable"));
  const Case cases[] = {
      {"approved", R"({})", true, "APPROVED", false},
      {"declined", R"({"outputs": {"ResultCode": "05", "ResultMessage": "DO NOT HONOR"}})", false, "DO NOT HONOR",
       false},
      {"declined without a message", R"({"code": 256, "outputs": {"ResultCode": "05", "ResultMessage": ""}})", false,
       "Transaction declined", false},
      {"outputs left out", R"({"code": 257, "omit": ["ResultCode", "ResultMessage"]})", false, "Insufficient funds",
       false},
      {"SOAP fault", R"({"fail": "fault", "faultstring": "Processor unreachable"})", false, unknownReversed, true},
      {"HTTP 500", R"({"fail": "status", "status": 500})", false, "", true},
      {"malformed body", R"({"fail": "not_xml"})", false, "", true},
      {"stall", R"({"fail": "stall"})", false, "", true},
  };
  std::string answers;
  for (const Case& c : cases) answers += std::string(answers.empty() ? "" : ", ") + c.answer;
  const auto service = Start(R"({"stall_seconds": 4, "answers": {"CreditCardCharge": [)" + answers + "]}}");
  WriteConcord(service->DescriptionUrl(), "", 1);
  auto store = MakeStore();
  int receipt = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t callsBefore = service->Calls().size();
    TQVTran tran = Sale("R" + std::to_string(++receipt), "");
    Charge(*store, tran);
    EXPECT_EQ(tran.RESULT_SUCCESS, c.approved);
    if (!c.description.empty()) {
      EXPECT_EQ(tran.RESULT_DESCRIPTION, c.description);
    }
    EXPECT_FALSE(tran.RESULT_DESCRIPTION.empty());
    EXPECT_EQ(tran.RESULT_DESCRIPTION.find("   "), std::string::npos);

    const std::vector<RecordedCall> calls = service->Calls();
    ASSERT_EQ(calls.size(), callsBefore + (c.reversed ? 2 : 1));
    const std::string reference = "R" + std::to_string(receipt);
    const std::string isReversal = "TRANTYPE = 303 and RECEIPTNO = '" + reference + "'";
    if (c.reversed) {
      EXPECT_EQ(calls.back().method, "TimeOutReversal");
      EXPECT_EQ(Input(calls.back(), 1), reference);
      EXPECT_EQ(Input(calls.back(), 2), "12.50");
      EXPECT_EQ(Rows(isReversal), 1);
      EXPECT_EQ(Column("RECEIPTNO_RAW || '/' || ACCOUNTENTRY || '/' || AMT", isReversal),
                std::vector<std::string>{reference + "/9/1250"});
      // The sale's row of unknown outcome says what the service made of the reversal.
      const std::vector<std::string> sale = Column("RESULTCODE || '|' || DESCRIPTION", "QVID = " + tran.QVID);
      ASSERT_EQ(sale.size(), 1u);
      EXPECT_TRUE(sale[0].starts_with("UNK|OUTCOME UNKNOWN - ") && sale[0].ends_with("; " + ReversedNote()))
          << sale[0];
    } else {
      EXPECT_EQ(calls.back().method, "CreditCardCharge");
      EXPECT_EQ(Rows(isReversal), 0);
    }
    // The reversal leaves the sale's answer and row id as they were.
    EXPECT_EQ(Column("TRANTYPE", "QVID = " + tran.QVID), std::vector<std::string>{"1"});
  }
  // Every row has its result code, description and date.
  EXPECT_EQ(Rows("coalesce(RESULTCODE, '') = '' or coalesce(DESCRIPTION, '') = '' or coalesce(DATE_TIME, '') = ''"),
            0);
}

// Nothing reached the service: no row of a call that never went (it would
// have no result code and no date), and the point of sale is told it was not
// sent; the reference number is drawn all the same.
TEST_F(ConcordStoreTest, AStoreThatCannotConnectSendsNothingKeepsNoRowAndTriesAgainNextTime) {
  const auto service = Start();
  WriteConcord(service->Base() + "/nothing-here?WSDL", "SYSTEMREFERENCENUMBER=7\r\n");
  auto store = MakeStore();
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    TQVTran tran = Sale("", "");
    Charge(*store, tran);
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, WithNotSent("Error initializing connection with EFSNET"));
    EXPECT_FALSE(store->Initialized);
    EXPECT_EQ(service->Requests(), attempt);
    EXPECT_TRUE(service->Calls().empty());
    EXPECT_EQ(tran.QVID, "");
    EXPECT_EQ(TConcordINI().SystemReferenceNumber, 7 + attempt);
  }
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(trace_.Contains("Initializing Concord conection..."));
  EXPECT_TRUE(trace_.Contains("Error Initializing Concord conection"));
}

TEST_F(ConcordStoreTest, SystemReferenceNumbersAreDrawnAndSavedAtOnce) {
  const auto service = Start();
  WriteConcord(service->DescriptionUrl(), "USESYSTEMGENERATEDREFERENCENUMBERS=1\r\nSYSTEMREFERENCENUMBER=41\r\n");
  auto store = MakeStore();
  for (const char* expected : {"42", "43"}) {
    TQVTran tran = Sale("R-1234567", "");
    Charge(*store, tran);
    EXPECT_EQ(Input(service->LastCall(), 2), expected);
  }
  EXPECT_EQ(TConcordINI().SystemReferenceNumber, 43);
}

TEST_F(ConcordStoreTest, EachStoreTravelsWithItsOwnCredentialsAndAPreAuthorizationIsType7) {
  const auto service = Start();
  WriteConcord(service->DescriptionUrl());
  auto store = MakeStore(2);
  TQVTran tran = Sale("R-2", kSwipe);
  store->CreditCardAuthorize(tran, tran.RECEIPT, tran.CLERK, tran.AMOUNT, "0.00", tran.ACCOUNT, tran.EXPIRATION,
                             tran.ZIP, tran.ADDRESS, tran.CV, tran.TRACK);
  const RecordedCall call = service->LastCall();
  EXPECT_EQ(call.method, "CreditCardAuthorize");
  EXPECT_EQ(call.params.at(0).second, kSecondStoreId);
  EXPECT_EQ(call.params.at(1).second, kSecondStoreKey);
  EXPECT_TRUE(tran.RESULT_SUCCESS);
  EXPECT_EQ(Column("TRANTYPE || '/' || MERCHANTID", "QVID = " + tran.QVID),
            std::vector<std::string>{std::string("7/") + kSecondStoreId});
  ExpectNoSecretsTraced();
}

TEST_F(ConcordStoreTest, VoiceAuthorizationStoresTheVoiceCodeAndSettlementTheAuthorization) {
  const auto service = Start(R"({"answers": {"CreditCardSettle": [{"outputs": {"ApprovalNumber": "S77"}}]}})");
  WriteConcord(service->DescriptionUrl());
  auto store = MakeStore();
  TQVTran tran = Sale("", "");
  EXPECT_TRUE(store->CreditCardVoiceAuthorize(tran, "V-100200", tran.CLERK, tran.AMOUNT, "0.00", tran.ACCOUNT,
                                              tran.EXPIRATION, "", "", "", kSwipe, "VC1234"));
  RecordedCall call = service->LastCall();
  ASSERT_EQ(call.params.size(), 3u + 30u + 5u);
  EXPECT_EQ(Input(call, 2), "100200");
  EXPECT_EQ(Input(call, 29), "VC1234");
  EXPECT_EQ(Input(call, 30), "10.1.2.3");
  // The service gives no approval number for a voice authorization.
  EXPECT_EQ(tran.RESULT_APPROVALCODE, "      ");
  EXPECT_EQ(Column("APPROVALCODE || '/' || TRANTYPE || '/' || ACCOUNTENTRY", "QVID = " + tran.QVID),
            std::vector<std::string>{"VC1234/3/S"});

  tran = Sale("", kSwipe);
  EXPECT_TRUE(store->CreditCardSettle(tran, "V-100200", tran.CLERK, "12.50", "0.00", tran.ACCOUNT, tran.EXPIRATION,
                                      "AUTH-55", "12.5"));
  call = service->LastCall();
  ASSERT_EQ(call.method, "CreditCardSettle");
  const std::vector<std::string> settleInputs = {"100200", "-00042", "12.50", "0.00", "AUTH-55", "12.50", "10.1.2.3"};
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(Input(call, i), settleInputs[static_cast<std::size_t>(i - 1)]) << i;
  EXPECT_EQ(tran.RESULT_APPROVALCODE, "S77   ");
  EXPECT_EQ(Column("TRANTYPE || '/' || ACCOUNTENTRY || '/' || ORIGHOSTTRANSID || '/' || ORIGAMT || '/' || APPROVALCODE",
                   "QVID = " + tran.QVID),
            std::vector<std::string>{"10/K/AUTH-55/12.5/S77"});
}

TEST_F(ConcordStoreTest, WithoutTheLocalTransactionFileTheAnswerStandsAndNoRowIsWritten) {
  const auto service = Start();
  WriteConcord(service->DescriptionUrl(), "LOCALTRANSACTIONFILE=0\r\n");
  auto store = MakeStore();
  TQVTran tran = Sale("R-5", "");
  Charge(*store, tran);
  EXPECT_TRUE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, "APPROVED");
  EXPECT_EQ(tran.QVID, "");
  EXPECT_EQ(Rows(), 0);
}

TEST_F(ConcordStoreTest, ARecordAHeldLockKeepsOutIsStoredLaterAndTheAnswerAndReversalStand) {
  const auto service = Start(R"({"answers": {"CreditCardCharge": [{}, {"fail": "fault"}]}})");
  WriteConcord(service->DescriptionUrl());
  testing::AuditCapture audit;
  TSysEventLog eventLog("Quorlen Server");
  SetSysEventLog(&eventLog);
  const TQVRetryPolicy previous = TQVDatabase::DefaultRetryPolicy();
  TQVDatabase::SetDefaultRetryPolicy({2, std::chrono::milliseconds(5)});
  TQVDatabase holder(TQVDatabase::GetDatabasePath());
  holder.Exec("BEGIN IMMEDIATE");

  auto store = MakeStore();
  TQVTran tran = Sale("R-6", "");
  Charge(*store, tran);
  EXPECT_TRUE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, "APPROVED");
  EXPECT_EQ(tran.QVID, "");
  EXPECT_TRUE(trace_.Contains("SaveTransaction: the host's answer is stored later"));

  // Its row waits in the spool, saying its reversal is due: the reversal
  // goes from the row once the row is in, never twice.
  TQVTran faulted = Sale("R-7", "");
  Charge(*store, faulted);
  EXPECT_FALSE(faulted.RESULT_SUCCESS);
  EXPECT_EQ(service->LastCall().method, "CreditCardCharge");

  holder.Exec("ROLLBACK");
  TQVDatabase::SetDefaultRetryPolicy(previous);
  SetSysEventLog(nullptr);
  const std::vector<TEventLogEntry> entries = audit.Entries();
  ASSERT_GE(entries.size(), 2u);
  // The approved sale: its row waits in the spool.
  EXPECT_EQ(entries[0].strings.at(2), "SaveTransaction");
  EXPECT_NE(entries[0].strings.at(3).find("stored later"), std::string::npos) << entries[0].strings.at(3);
  EXPECT_NE(entries[0].strings.at(3).find("XXXXXXXXXXXXXXX1111 - 1250"), std::string::npos)
      << entries[0].strings.at(3);
  int storedLater = 0;
  for (const TEventLogEntry& entry : entries) {
    for (const std::string& text : entry.strings) EXPECT_EQ(text.find(kCardNumber), std::string::npos) << text;
    if (entry.strings.at(3).find("stored later") != std::string::npos) ++storedLater;
  }
  EXPECT_EQ(Rows(), 0);
  // The lock has gone: the spooled rows land, each once.
  TQVDatabase database;
  TQVRowSpool spool = ServerSpool();
  EXPECT_EQ(spool.Flush(database), storedLater);
  EXPECT_EQ(Rows(), storedLater);
  EXPECT_TRUE(store->ReverseDueCalls(nullptr));
  EXPECT_EQ(service->LastCall().method, "TimeOutReversal");
  EXPECT_EQ(Rows("DESCRIPTION like '%; " + ReversedNote() + "'"), 1);
  EXPECT_TRUE(store->ReverseDueCalls(nullptr));
  EXPECT_EQ(service->Calls().size(), 3u);
}

// A sale whose record could be neither stored (the database locked) nor
// spooled (no spool folder): its approval is not given, since no row says it;
// the point of sale is told the outcome is unknown and the call's journal
// entry stays; once the database takes rows again the call is kept, once, as a
// row of unknown outcome that says why and whose time-out reversal is due.
TEST_F(ConcordStoreTest, ACallNoDiskCouldKeepIsKeptAsUnknownOnceOneCan) {
  const auto service = Start(R"({"answers": {"CreditCardCharge": [{}]}})");
  WriteConcord(service->DescriptionUrl());
  const TQVRetryPolicy previous = TQVDatabase::DefaultRetryPolicy();
  TQVDatabase::SetDefaultRetryPolicy({2, std::chrono::milliseconds(5)});
  const std::string spoolFolder = ServerSpool().Folder();
  ASSERT_TRUE(ForceDirectories(spoolFolder.substr(0, spoolFolder.find_last_of('/'))));
  ASSERT_TRUE(WriteFileAtomic(spoolFolder, "a file where the spool's folder belongs"));
  auto store = MakeStore();
  {
    TQVDatabase holder(TQVDatabase::GetDatabasePath());
    holder.Exec("BEGIN IMMEDIATE");
    TQVTran tran = Sale("R-8", "");
    Charge(*store, tran);
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_APPROVALCODE, kOutcomeUnknownCode);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, "OUTCOME UNKNOWN - the approval could not be stored");
    EXPECT_TRUE(trace_.Contains("ERROR: SaveTransaction- "));
    EXPECT_TRUE(ServerCallJournal().HasLeft());
    // Still locked: nothing can be kept yet, and nothing is lost.
    ResolveServerCallsLeft("ProcessTransaction");
    EXPECT_TRUE(ServerCallJournal().HasLeft());
    holder.Exec("ROLLBACK");
  }
  TQVDatabase::SetDefaultRetryPolicy(previous);
  ASSERT_EQ(::unlink(spoolFolder.c_str()), 0);
  ResolveServerCallsLeft("ProcessTransaction");
  EXPECT_FALSE(ServerCallJournal().HasLeft());
  EXPECT_EQ(Column("RESULTCODE || '/' || AMT || '/' || DESCRIPTION"),
            std::vector<std::string>{"UNK/1250/" + UnknownOutcomeDescription(kApprovalNotKept,
                                                                              ReversalDueNote(kTimeOutReversalDue))});
  ResolveServerCallsLeft("ProcessTransaction");
  EXPECT_EQ(Rows(), 1);
}

TEST_F(ConcordStoreTest, EachSaleNamesItsOwnRowWhileAnotherWriterInsertsRows) {
  const auto service = Start();
  WriteConcord(service->DescriptionUrl());
  std::atomic<bool> stop{false};
  std::thread writer([&stop] {
    TQVDatabase database(TQVDatabase::GetDatabasePath());
    TQVTransactionValues row;
    row.QVPROCESSOR = "1";
    row.RECEIPTNO_RAW = "OTHER";
    while (!stop) {
      try {
        (void)database.InsertTransaction(row);
      } catch (const std::exception&) {
        // Kept out by the sale's own write for longer than the retries: try again.
      }
      // A local server stores a row now and then, not without pause: a
      // writer that takes the lock again at once would starve the sale's
      // retries on a loaded machine.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // Stopped and joined however the sales end, so a failing sale fails the
  // test instead of ending the program with a running thread.
  struct TStopWriter {
    std::atomic<bool>& stop;
    std::thread& writer;
    ~TStopWriter() {
      stop = true;
      if (writer.joinable()) writer.join();
    }
  };
  std::vector<std::pair<std::string, std::string>> sales;  // QVID, receipt
  {
    TStopWriter stopWriter{stop, writer};
    auto store = MakeStore();
    for (int i = 1; i <= 5; ++i) {
      TQVTran tran = Sale("MINE-" + std::to_string(i), "");
      Charge(*store, tran);
      sales.emplace_back(tran.QVID, tran.RECEIPT);
    }
  }
  for (const auto& [id, receipt] : sales) {
    ASSERT_FALSE(id.empty()) << receipt;
    EXPECT_EQ(Column("RECEIPTNO_RAW", "QVID = " + id), std::vector<std::string>{receipt});
  }
  EXPECT_GT(Rows("RECEIPTNO_RAW = 'OTHER'"), 0);
}

}  // namespace
}  // namespace quorlen
