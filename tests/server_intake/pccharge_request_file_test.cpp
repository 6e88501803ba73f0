#include "server/intake/pccharge_request_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/store/call_journal.h"
#include "common/store/qv_database.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "common/store/qv_transaction_insert.h"
#include "common/system/system_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/system_root.h"
#include "server/core/qv_tran.h"
#include "server/intake/pccharge_record_layout.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/server_intake/intake_fixture.h"

namespace quorlen {
namespace {

using testing::ProcessInCallingOrder;
using testing::RequestFolderTest;

// A 256-character record: blanks, the code in columns 61-62 and each value
// written from its column (counted from 1).
std::string Record(const std::string& code, const std::vector<std::pair<int, std::string>>& values = {}) {
  std::string record(256, ' ');
  record.replace(60, 2, code);
  for (const auto& [column, value] : values) record.replace(static_cast<std::size_t>(column - 1), value.size(), value);
  return record;
}

// Stands in for request processing, in the framework's calling order: each
// transaction that may be processed gets the result `decide` gives it.
class StubProcessing {
 public:
  std::function<void(TQVTran&)> decide = [](TQVTran& tran) {
    tran.RESULT_SUCCESS = true;
    tran.RESULT_APPROVALCODE = "OK1234";
    tran.RESULT_DESCRIPTION = "APPROVED";
  };
  std::vector<TQVTran> processed;

  bool Execute(TRequest& request) {
    return ProcessInCallingOrder(request, [this](int, TQVTran& tran) {
      if (tran.TRANSACTIONTYPE != ttNone) {
        decide(tran);
        processed.push_back(tran);
      }
    });
  }
};

class PCChargeTest : public RequestFolderTest {
 protected:
  // Reads the record through the format as an IP request would come.
  TQVTran Read(const std::string& record, bool expectRead = true) {
    auto request = IPRequest(record);
    TPCChargeRequestFile format;
    EXPECT_TRUE(format.Load(*request));
    TQVTran tran;
    EXPECT_EQ(format.GetTran(0, tran), expectRead);
    return tran;
  }
};

// ---- Reading the record ---------------------------------------------------------

struct ReadCase {
  const char* label;
  std::string record;
  int type;
  std::vector<std::pair<const char*, std::string>> texts;
};

TEST_F(PCChargeTest, EachFamilyIsReadFromItsColumns) {
  const std::vector<ReadCase> cases = {
      {"card purchase, code with a blank in front",
       Record(" 1", {{5, "IGNORED"}, {37, "4111 11111111 1111FFFF"}, {57, "0812"}, {64, "   -12.34"},
                     {81, "F%B4111111111111111^DOE/J^0812?"}, {121, "PO-77"}, {146, "1.05"}, {161, "55555"},
                     {170, "1 Main St"}, {190, "R0001"}, {199, "JOHN DOE"}, {234, "2.00"}, {252, "123"}}),
       ttPurchase,
       {{"MERCHANTID", ""}, {"ACCOUNT", "4111111111111111"}, {"EXPIRATION", "1208"}, {"AMOUNT", "-12.34"},
        {"TRACK", "%B4111111111111111^DOE/J^0812?"}, {"PURCHASECARDCID", "PO-77"}, {"TAXAMOUNT", "1.05"},
        {"ZIP", "55555"}, {"ADDRESS", "1 Main St"}, {"RECEIPT", "R0001"}, {"NAME", "JOHN DOE"},
        {"AMOUNT2", "2.00"}, {"CV", "123"}, {"QVID", ""}, {"SALESTAXAMOUNT", "0.00"}}},
      {"card return, code with a blank behind, no expiry",
       Record("2 ", {{37, "5500000000000004"}, {64, "5.00"}}),
       ttReturn,
       {{"ACCOUNT", "5500000000000004"}, {"EXPIRATION", ""}, {"TRACK", ""}, {"AMOUNT2", "0.00"}}},
      {"check with driver's licence",
       Record("22", {{5, " M100 "}, {37, "D1234567"}, {57, "MN"}, {64, "1.00"}, {73, "APP1"}, {146, "0.50"},
                     {161, "091000019"}, {170, "2 Oak"}, {190, "19700101"}, {219, "1001"}, {234, "25.00"}}),
       ttCheckVerification,
       {{"MERCHANTID", "M100"}, {"DLN", "D1234567"}, {"ACCOUNT", ""}, {"STATE", "MN"},
        {"DOB", "19700101"}, {"CHECKROUTINGNO", ""}, {"CHECKNO", "1001"}, {"ORIGINALAPPROVAL", "APP1  "},
        {"ADDRESS", "2 Oak"}, {"AMOUNT", "25.00"}, {"AMOUNT2", "1.00"}, {"TAXAMOUNT", "0.50"}}},
      {"check MICR",
       Record("20", {{37, "123456789FF"}, {161, "091000019"}, {234, "9.99"}}),
       ttCheckMICRVerification,
       {{"ACCOUNT", "123456789"}, {"CHECKACCOUNTNO", "123456789"}, {"CHECKROUTINGNO", "091000019"}, {"DLN", ""},
        {"AMOUNT", "9.99"}}},
      {"check with account and licence",
       Record("23", {{37, "123456789"}, {81, "D7654321"}, {161, "091000019"}}),
       ttCheckVerification,
       {{"ACCOUNT", "123456789"}, {"CHECKACCOUNTNO", "123456789"}, {"DLN", "D7654321"},
        {"CHECKROUTINGNO", "091000019"}}},
      // A merchant id of its 32 columns with blanks round it names the merchant.
      {"check with a merchant id", Record("23", {{5, "  M400"}, {37, "123456789"}}), ttCheckVerification,
       {{"MERCHANTID", "M400"}}},
      {"debit purchase keeps the track's F",
       Record("41", {{5, "M200"}, {37, "6011000000000004FFFF"}, {57, "2601"}, {64, "40.00"},
                     {81, "F6011000000000004=2601"}, {121, "KSN0001"}, {170, "PINBLOCK0001"}, {190, "R7"},
                     {199, "A CARDHOLDER"}}),
       ttDebitPurchase,
       {{"MERCHANTID", "M200"}, {"ACCOUNT", "6011000000000004"}, {"EXPIRATION", "0126"},
        {"TRACK", "F6011000000000004=2601"}, {"DEBITKEY", "KSN0001"}, {"DEBITPIN", "PINBLOCK0001"},
        {"RECEIPT", "R7"}, {"NAME", "A CARDHOLDER"}, {"CASHBACKAMOUNT", "0.00"}}},
      // The record has no cash-back column: its debit sale and void carry none.
      {"debit void", Record("46", {{64, "12.00"}}), ttDebitVoid, {{"CASHBACKAMOUNT", "0.00"}}},
      {"batch", Record("31", {{5, "  M300  "}}), ttForceBalance, {{"MERCHANTID", "M300"}}},
      // Control characters round a merchant id are trimmed as blanks are.
      {"check with a merchant id between control characters", Record("20", {{5, std::string("\t\0M500\0", 6)}}),
       ttCheckMICRVerification, {{"MERCHANTID", "M500"}}},
      {"unsupported code of the check family", Record("21", {{5, "M1"}, {234, "3.00"}}), ttNone,
       {{"MERCHANTID", "M1"}, {"AMOUNT", "3.00"},
        {"RESULT_DESCRIPTION", "Unsupported transaction file format"}}},
      {"code of no family", Record("99", {{37, "4111111111111111"}}), ttNone,
       {{"ACCOUNT", ""}, {"RESULT_DESCRIPTION", "Unsupported transaction file format"}}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    const TQVTran tran = Read(c.record);
    EXPECT_EQ(tran.TRANSACTIONTYPE, c.type);
    EXPECT_EQ(tran.REQUESTFORMAT, rfFixedRecord);
    EXPECT_EQ(tran.REQUESTKIND, rkIP);
    EXPECT_EQ(tran.CLIENTADDRESS, "10.1.2.3");
    EXPECT_EQ(tran.KEYED, tran.TRACK.empty());
    for (const auto& [field, value] : c.texts) EXPECT_EQ(*tran.FindText(field), value) << field;
  }
}

TEST_F(PCChargeTest, EveryLayoutRowNamesARecordField) {
  TQVTran tran;
  for (TPCChargeFamily family : {pfCard, pfCheck, pfDebit, pfBatch}) {
    for (const TPCChargeFieldRow& row : PCChargeRequestFields(family)) {
      EXPECT_NE(tran.FindText(row.field), nullptr) << row.field;
    }
  }
  for (const TPCChargeAnswerRow& row : PCChargeAnswerFields()) {
    if (row.source == asField) {
      EXPECT_NE(tran.FindText(row.value), nullptr) << row.value;
    }
  }
}

TEST_F(PCChargeTest, RecordsOfTheWrongLengthAreReadAsFarAsTheyGo) {
  // A record cut short after its amount is still a purchase; a record too
  // short to hold a code is unsupported; a long one reads its 256 columns.
  const std::string full = Record("01", {{37, "4111111111111111"}, {64, "7.00"}, {252, "999"}});
  const TQVTran cut = Read(full.substr(0, 75));
  EXPECT_EQ(cut.TRANSACTIONTYPE, ttPurchase);
  EXPECT_EQ(cut.AMOUNT, "7.00");
  EXPECT_EQ(cut.CV, "");

  for (const std::string& text : {std::string(), std::string("01"), std::string(60, '1')}) {
    const TQVTran tran = Read(text);
    EXPECT_EQ(tran.TRANSACTIONTYPE, ttNone) << text;
    EXPECT_EQ(tran.RESULT_DESCRIPTION, "Unsupported transaction file format");
  }
  const TQVTran longer = Read(full + std::string(1000, 'Z'));
  EXPECT_EQ(longer.TRANSACTIONTYPE, ttPurchase);
  EXPECT_EQ(longer.CV, "999");
}

// ---- The answer record ------------------------------------------------------------

TEST_F(PCChargeTest, ApprovedAnswerRecordHasItsColumns) {
  testing::FixClock(2026, 3, 15);
  TQVTran tran;
  tran.TRANSACTIONTYPE = ttPurchase;
  tran.RESULT_SUCCESS = true;
  tran.RESULT_APPROVALCODE = "AB1234";
  tran.RESULT_AVSRESULTCODE = "YZ";
  tran.RESULT_CVRESULTCODE = "MP";
  tran.RECEIPT = "R000000001XYZ";
  tran.QVID = "123456789012";
  tran.ITEMNO = "0042";
  tran.BATCHNO = "57";
  const std::string record = TPCChargeRequestFile::BuildAnswerRecord(tran);
  ASSERT_EQ(record.size(), 128u);
  EXPECT_EQ(record.substr(0, 21), "CAPTURED             ");
  EXPECT_EQ(record.substr(21, 16), "AB1234          ");
  EXPECT_EQ(record.substr(37, 16), std::string(16, ' '));
  EXPECT_EQ(record.substr(53, 2), "YZ");
  EXPECT_EQ(record.substr(55, 4), "0326");
  EXPECT_EQ(record.substr(59, 10), "R000000001");
  EXPECT_EQ(record.substr(69, 10), "1234567890");
  EXPECT_EQ(record.substr(79, 3), "004");
  EXPECT_EQ(record.substr(82, 1), "5");
  EXPECT_EQ(record.substr(83, 39), std::string(39, ' '));
  EXPECT_EQ(record.substr(122, 6), "-1  M0");
}

// Host texts with line breaks and other bytes a record reader splits at keep
// every column where it is: each such byte stands as one blank; an accented
// letter is the host's and stays.
TEST_F(PCChargeTest, HostTextsKeepTheAnswerColumns) {
  testing::FixClock(2026, 3, 15);
  TQVTran tran;
  tran.TRANSACTIONTYPE = ttPurchase;
  tran.RESULT_SUCCESS = true;
  tran.RESULT_APPROVALCODE = "A\r\nB\"1,\t\xE9";
  tran.RESULT_AVSRESULTCODE = "\n";
  tran.RESULT_CVRESULTCODE = "\x04";
  tran.ITEMNO = "0\r4";
  tran.BATCHNO = "\n7";
  const std::string record = TPCChargeRequestFile::BuildAnswerRecord(tran);
  ASSERT_EQ(record.size(), 128u);
  EXPECT_EQ(record.substr(0, 21), "CAPTURED             ");
  EXPECT_EQ(record.substr(21, 16), "A  B\"1, \xE9       ");
  EXPECT_EQ(record.substr(53, 2), "  ");
  EXPECT_EQ(record.substr(55, 4), "0326");
  EXPECT_EQ(record.substr(79, 3), "0 4");
  EXPECT_EQ(record.substr(82, 1), " ");
  EXPECT_EQ(record.substr(122, 6), "-1   0");
}

// A batch close's words come from the host's batch line as the link wrote
// it; a line cut short, empty or with totals beyond any batch still gives
// words, never a net it cannot count.
TEST_F(PCChargeTest, ABatchClosesWordsAreReadFromTheHostsLineWhateverItHolds) {
  const std::string day = "\"12/17/26 10:11:12\",";
  const struct {
    std::string line;
    std::string words;
  } cases[] = {
      {day + "\"0021\",\"3\",\"0.00\",\"2\",\"30.00\",\"1\",\"5.00\",\"1\",\"7.50\",\"1\",\"2.50\",",
       "Batch 0021 closed, 3 items, net 30.00"},
      {day + "\"0021\",\"0\",\"0.00\",\"0\",\"0.00\",\"0\",\"0.00\",\"0\",\"0.00\",\"0\",\"0.00\",",
       "Batch 0021 closed, 0 items, net 0.00"},
      {day + "\"0021\",\"3\",", "Batch 0021 closed, 3 items"},
      {"", "Batch ? closed"},
      {day + "\"0021\",\"1\",\"0.00\",\"1\",\"92233720368547758.07\",\"0\",\"0.00\",\"0\",\"0.00\",\"0\","
             "\"0.00\",",
       "Batch 0021 closed, 1 items"},
      {day + "\"0021\",\"1\",\"0.00\",\"1\",\"ten\",\"0\",\"0.00\",\"0\",\"0.00\",\"0\",\"0.00\",",
       "Batch 0021 closed, 1 items"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TQVTran tran;
    tran.TRANSACTIONTYPE = ttForceBalance;
    tran.RESULT_SUCCESS = true;
    tran.RESULT_ADMINLINE = c.line;
    EXPECT_EQ(PCChargeOutcomeWords(tran), c.words);
    EXPECT_EQ(TPCChargeRequestFile::BuildAnswerRecord(tran).size(), 128u);
  }
  // An approved card transaction's own columns answer it: no words; a
  // refused one says why.
  TQVTran sale;
  sale.TRANSACTIONTYPE = ttPurchase;
  sale.RESULT_SUCCESS = true;
  sale.RESULT_DESCRIPTION = "APPROVED";
  EXPECT_EQ(PCChargeOutcomeWords(sale), "");
  sale.RESULT_SUCCESS = false;
  sale.RESULT_DESCRIPTION = "Declined";
  EXPECT_EQ(PCChargeOutcomeWords(sale), "Declined");
}

TEST_F(PCChargeTest, DeclinedResultTextsFollowTheDescription) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Modem did not answer", "4"},
      {"Host timeout", "5"},
      {"Invalid Credit Card Number", "7"},
      {"Unknown transaction type - Unable to validate transaction", "8"},
      {"Unsupported transaction file format", "8"},
      {"Invalid Expiration Date", "9"},
      {"Invalid Amount", "10"},
      {"invalid sale amount", "10"},
      // A kind the store's processor does not take.
      {"DL Check verification format not supported by Concord EFSNet", "8"},
      {"Debit Void is not supported by Tarnwell.  Please use Debit Return.", "8"},
      {"Declined", "NOT CAPTURED"},
      {"", "NOT CAPTURED"},
  };
  // Every kind of the record says why in columns 84-122, cut to their width.
  for (const int type : {ttGiftPurchase, ttPurchase, ttForce, ttDebitPurchase, ttCheckMICRVerification}) {
    for (const auto& [description, text] : cases) {
      SCOPED_TRACE(std::to_string(type) + " " + description);
      TQVTran tran;
      tran.TRANSACTIONTYPE = type;
      tran.RESULT_DESCRIPTION = description;
      EXPECT_EQ(TPCChargeRequestFile::GetResultText(tran), text);
      const std::string record = TPCChargeRequestFile::BuildAnswerRecord(tran);
      EXPECT_EQ(record.size(), 128u);
      EXPECT_EQ(record.substr(0, 21), text + std::string(21 - text.size(), ' '));
      const std::string words = description.substr(0, 39);
      EXPECT_EQ(record.substr(83, 39), words + std::string(39 - words.size(), ' '));
    }
  }
}

// Hostile records: a control character inside the columns of each field the
// code reads refuses the record, answered with why and never processed; at
// a field's ends it is trimmed as a blank (a swapped expiry moves it there).
// A line end inside a record over TCP is one of them.
TEST_F(PCChargeTest, AControlCharacterInsideAFieldRefusesTheRecord) {
  const struct {
    const char* code;
    TPCChargeFamily family;
  } codes[] = {{"01", pfCard}, {"20", pfCheck}, {"22", pfCheck}, {"23", pfCheck}, {"41", pfDebit}, {"31", pfBatch}};
  for (const auto& c : codes) {
    for (const TPCChargeFieldRow& row : PCChargeRequestFields(c.family)) {
      if ((row.treatment & ptEmpty) || (row.codes != nullptr && std::string(row.codes).find(c.code) == std::string::npos)) {
        continue;
      }
      for (const char byte : {'\0', '\r', '\n', '\t', '\x1c', '\x7f'}) {
        SCOPED_TRACE(std::string(c.code) + " " + row.field + " byte " + std::to_string(static_cast<int>(byte)));
        std::string value(static_cast<std::size_t>(row.last - row.first + 1), '1');
        value[1] = byte;
        traces_.clear();
        auto request = IPRequest(Record(c.code, {{row.first, value}}));
        StubProcessing processing;
        ASSERT_TRUE(processing.Execute(*request));
        if ((row.treatment & ptSwapExpiry) && byte != '\x7f') {
          // "1?11" read as "111?": its end, trimmed as a blank (DEL is none).
          ASSERT_EQ(processing.processed.size(), 1u);
          EXPECT_EQ(processing.processed[0].EXPIRATION, "111");
          continue;
        }
        EXPECT_TRUE(processing.processed.empty());
        const std::string why =
            "Control character in columns " + std::to_string(row.first) + "-" + std::to_string(row.last);
        ASSERT_EQ(Reply().size(), 128u + 5u) << Reply();
        EXPECT_EQ(Reply().substr(0, 21), "NOT CAPTURED         ");
        EXPECT_EQ(Reply().substr(83, 39), why + std::string(39 - why.size(), ' '));
        EXPECT_TRUE(Traced("Request record refused: " + why));
      }
    }
  }
}

// A call whose outcome nobody knows is never the plain decline: the record's
// time-out text, whatever the server wrote of it (the link's note, a row of
// unknown outcome answered after a restart, what came of its reversal). A
// call that reached no host has the record's text of the link's failure.
TEST_F(PCChargeTest, UnknownOutcomesAreTheTimeOutAndUnsentCallsTheLinksFailure) {
  const struct {
    std::string code, description, text;
  } cases[] = {
      {"H32", WithOutcomeUnknown("Connection Timed out"), "5"},
      {"H32", WithReversalDue(WithOutcomeUnknown("Connection Timed out")), "5"},
      {"H32", WithReversalApproved(WithOutcomeUnknown("Connection Timed out")), "5"},
      {"H32", WithReversalDeclined(WithOutcomeUnknown("Connection Timed out")), "5"},
      {"H09", WithOutcomeUnknown("Error in Response message from Host"), "5"},
      {"H264", FailedCallDescription("H264", LocalServerErrorText(local_server_error::Disconnected), false), "5"},
      {"H264", "The object's server has disconnected", "5"},
      {kOutcomeUnknownCode, EndedCallDescription(), "5"},
      {kOutcomeUnknownCode, UnknownOutcomeDescription(kNoUsableAnswer, ReversalDueNote("2")), "5"},
      {kOutcomeUnknownCode, UnknownOutcomeDescription("the approval could not be stored", ""), "5"},
      {"", "OUTCOME UNKNOWN - no usable answer from the host; reversed", "5"},
      {"H1032", FailedCallDescription("H1032", "IP Connection refused", true), "4"},
      {"H1032", "IP Connection refused", "4"},
      {"H1042", "WINSOCK Error", "4"},
      {"H08", "Error dialing Host. Number might be busy.  Try later", "4"},
      {"H32", FailedCallDescription("H32", "Connection Timed out", true), "4"},
      {"", "Processor unreachable - not sent", "4"},
      // A plain time-out of a kind the link does not note when it went out,
      // and a refusal of the request: declines.
      {"H32", "Connection Timed out", "NOT CAPTURED"},
      {"H04", "Invalid parameter passed", "NOT CAPTURED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code + " " + c.description);
    TQVTran tran;
    tran.TRANSACTIONTYPE = ttReturn;
    tran.RESULT_APPROVALCODE = c.code;
    tran.RESULT_DESCRIPTION = c.description;
    EXPECT_EQ(TPCChargeRequestFile::GetResultText(tran), c.text);
  }
}

// ---- Through the file protocol and over IP ------------------------------------------

TEST_F(PCChargeTest, RequestFileIsHeldAnsweredAndReplacedByAnAnswerOfExactly128Bytes) {
  testing::FixClock(2026, 11, 2);
  const std::string record = Record("01", {{37, "4111111111111111"}, {57, "2812"}, {64, "12.00"}, {190, "R55"}});
  Write("pos1.inp", record + "\r\n\r\n");
  Write("pos1.out", "an old answer");

  std::string held;
  StubProcessing processing;
  processing.decide = [&](TQVTran& tran) {
    held = ReadFile("pos1.pro");
    EXPECT_FALSE(Exists("pos1.inp"));
    EXPECT_EQ(tran.REQUESTKIND, rkFile);
    EXPECT_EQ(tran.REQUESTBASENAME, "pos1");
    tran.RESULT_SUCCESS = true;
    tran.RESULT_APPROVALCODE = "777777";
    tran.RESULT_DESCRIPTION = "APPROVED";
    tran.QVID = "31";
  };
  TRequest request(TRequest::kFileRequest, InFolder("pos1.inp"), "", "", nullptr);
  ASSERT_TRUE(processing.Execute(request));

  EXPECT_EQ(HeldRequest(held), record + "\r\n\r\n");
  ASSERT_EQ(processing.processed.size(), 1u);
  EXPECT_FALSE(Exists("pos1.inp"));
  EXPECT_FALSE(Exists("pos1.pro"));
  EXPECT_FALSE(Exists("pos1.qvh"));
  const std::string answer = ReadFile("pos1.out");
  ASSERT_EQ(answer.size(), 128u);
  EXPECT_EQ(answer.substr(0, 21), "CAPTURED             ");
  EXPECT_EQ(answer.substr(21, 6), "777777");
  EXPECT_EQ(answer.substr(55, 4), "1126");
  EXPECT_EQ(answer.substr(59, 3), "R55");
  EXPECT_EQ(answer.substr(69, 2), "31");
  EXPECT_EQ(answer.substr(122, 2), "-1");
  EXPECT_EQ(answer.back(), '0');

  const std::vector<TEventLogEntry> audit = AuditEntries();
  ASSERT_EQ(audit.size(), 1u);
}

// Every request is answered with what happened, never with blanks alone: a
// batch close with the host's batch, count and net total or why it did not
// close; an unsupported code with its result "8" and why.
TEST_F(PCChargeTest, EveryRequestIsAnsweredWithWhatHappened) {
  const auto closed = [](TQVTran& tran) {
    tran.RESULT_SUCCESS = true;
    tran.RESULT_APPROVALCODE = "APPRVD";
    tran.RESULT_DESCRIPTION = "Approved";
    tran.RESULT_ADMINLINE = "\"12/17/26 10:11:12\",\"0021\",\"3\",\"0.00\",\"2\",\"1,061.04\",\"1\",\"(1,000.00)\","
                            "\"0\",\"0.00\",\"0\",\"0.00\",";
  };
  const auto notClosed = [](TQVTran& tran) {
    tran.RESULT_SUCCESS = false;
    tran.RESULT_APPROVALCODE = "H18";
    tran.RESULT_DESCRIPTION = "Batch Total MisMatch";
  };
  const struct {
    const char* name;
    std::string record;
    std::function<void(TQVTran&)> decide;
    std::string result, approval, words;
  } cases[] = {
      {"closed.INP", Record("31", {{5, "M1"}}), closed, "CAPTURED", "APPRVD", "Batch 0021 closed, 3 items, net 61.04"},
      {"refused.inp", Record("31"), notClosed, "NOT CAPTURED", "H18", "Batch Total MisMatch"},
      {"odd.inp", Record("48"), nullptr, "8", "", "Unsupported transaction file format"},
      {"none.inp", Record("24", {{234, "5.00"}}), nullptr, "8", "", "Unsupported transaction file format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, c.record);
    StubProcessing processing;
    if (c.decide) processing.decide = c.decide;
    TRequest request(TRequest::kFileRequest, InFolder(c.name), "", "", nullptr);
    ASSERT_TRUE(processing.Execute(request));
    const std::string base = std::string(c.name).substr(0, std::string(c.name).find('.'));
    const std::string answer = ReadFile(base + ".out");
    ASSERT_EQ(answer.size(), 128u);
    EXPECT_NE(answer, std::string(128, ' '));
    EXPECT_EQ(answer.substr(0, 21), c.result + std::string(21 - c.result.size(), ' '));
    EXPECT_EQ(answer.substr(21, 16), c.approval + std::string(16 - c.approval.size(), ' '));
    EXPECT_EQ(answer.substr(83, 39), c.words + std::string(39 - c.words.size(), ' '));
    EXPECT_EQ(answer.substr(122, 6), "-1   0");
    EXPECT_FALSE(Exists(base + ".pro"));
  }
}

TEST_F(PCChargeTest, FileOfTwoRecordsIsRefusedWithoutProcessingAny) {
  testing::FixClock(2026, 5, 20);
  Write("two.inp", Record("01", {{37, "4111111111111111"}, {64, "1.00"}}) + "\r\n" +
                       Record("01", {{37, "5500000000000004"}, {64, "2.00"}}) + "\r\n");
  StubProcessing processing;
  TRequest request(TRequest::kFileRequest, InFolder("two.inp"), "", "", nullptr);
  EXPECT_FALSE(processing.Execute(request));

  EXPECT_TRUE(processing.processed.empty());
  // Answered, so audited as every answer is: once, for the file.
  const std::vector<TEventLogEntry> audit = AuditEntries();
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0].eventId, 9u);
  EXPECT_EQ(audit[0].type, TEventType::Information);
  EXPECT_EQ(audit[0].strings,
            (std::vector<std::string>{"N/A", audit[0].strings[1], "Unknown",
                                      TPCChargeRequestFile::kOneTransactionDescription, Folder() + "/two"}));
  EXPECT_FALSE(Exists("two.inp"));
  EXPECT_FALSE(Exists("two.pro"));
  EXPECT_FALSE(Exists("two.qvh"));
  const std::string answer = ReadFile("two.out");
  ASSERT_EQ(answer.size(), 128u);
  EXPECT_EQ(answer.substr(0, 21), "ONE TRANSACTION/FILE ");
  EXPECT_EQ(answer.substr(21, 16), std::string(16, ' '));
  EXPECT_EQ(answer.substr(55, 4), "0526");
  EXPECT_EQ(answer.substr(122, 6), "-1   0");
  EXPECT_TRUE(Traced("one request file holds one transaction"));
}

TEST_F(PCChargeTest, IPRequestIsAnsweredWithItsRecordAndEOT) {
  testing::FixClock(2026, 1, 9);
  auto request = IPRequest(Record("01", {{37, "4111111111111111"}, {64, "3.00"}}));
  EXPECT_EQ(request->GetFileName(), JoinPath(InstallDir(), "qviptemp.INP"));
  StubProcessing processing;
  ASSERT_TRUE(processing.Execute(*request));
  const std::string reply = connection_->written;
  ASSERT_EQ(reply.size(), 128u + 5u);
  EXPECT_EQ(reply.substr(0, 8), "CAPTURED");
  EXPECT_EQ(reply.substr(55, 4), "0126");
  EXPECT_EQ(reply.substr(128), "\r\n\r\n\x04");
  EXPECT_TRUE(Traced("Loading IP INP file"));

  // An unsupported code is answered over TCP as in a file: its record.
  auto unsupported = IPRequest(Record("30"));
  StubProcessing none;
  ASSERT_TRUE(none.Execute(*unsupported));
  ASSERT_EQ(connection_->written.size(), 128u + 5u);
  EXPECT_EQ(connection_->written.substr(0, 21), "8" + std::string(20, ' '));
  EXPECT_EQ(connection_->written.substr(128), "\r\n\r\n\x04");
}

TEST_F(PCChargeTest, FollowUpWithoutADatabaseIsNotProcessedAndAnsweredWhy) {
  // No transaction database below the installation folder: the look-up
  // fails, the transaction is not processed and is answered so.
  const testing::NewInstallationKeyService keyService;
  Write("void.inp", Record("03", {{219, "17"}}));
  StubProcessing processing;
  TRequest request(TRequest::kFileRequest, InFolder("void.inp"), "", "", nullptr);
  ASSERT_TRUE(processing.Execute(request));
  EXPECT_TRUE(processing.processed.empty());
  const std::string answer = ReadFile("void.out");
  ASSERT_EQ(answer.size(), 128u);
  EXPECT_EQ(answer.substr(0, 21), "NOT CAPTURED         ");
  EXPECT_TRUE(Traced("ERROR: GetTran- "));
}

// ---- Follow-ups by transaction id -------------------------------------------------

class PCChargeFollowUpTest : public PCChargeTest {
 protected:
  void SetUp() override {
    PCChargeTest::SetUp();
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/History")));
    ASSERT_TRUE(ForceDirectories(Folder("StoreA")));
    ASSERT_TRUE(ForceDirectories(Folder("StoreB")));
    TVSKKDRini merchants;
    ASSERT_TRUE(merchants.AddMerchant("MA", "213500", Folder("StoreA"), "R"));
    ASSERT_TRUE(merchants.AddMerchant("MB", "213500", Folder("StoreB"), "R"));
    merchants.Save();
    TQVDatabase db;
    db.VerifyAndUpgrade();
    idOfA_ = Store(db, "MA", "-1234", "AP12");
    idOfB_ = Store(db, "MB", "5000", "BP99");
  }

  std::string Store(TQVDatabase& db, const std::string& merchant, const std::string& cents,
                    const std::string& approval) {
    TQVTransactionValues v;
    v.QVPROCESSOR = "1";
    v.TRANTYPE = "1";
    v.ACCOUNT = "4111111111111111";
    v.ACCOUNTX = "XXXXXXXXXXXX1111";
    v.EXPYYMM = "2712";
    v.ITEMNO = "012";
    v.BATCHNO = "3";
    v.AMT = cents;
    v.APPROVALCODE = approval;
    v.MERCHANTID = merchant;
    v.DATE_TIME_LOCAL = "2026-03-01 10:00:0" + std::to_string(stored_++);
    EXPECT_TRUE(db.InsertTransaction(v));
    EXPECT_TRUE(db.Exec("select max(QVID) as ID from QVTRANSACTION") && db.Next());
    return db.FieldByName("ID").AsString();
  }

  // Runs a record as a request file of the folder; the processed records.
  std::vector<TQVTran> RunFile(const std::string& folder, const std::string& record, std::string& answer) {
    const std::string path = JoinPath(Folder(folder), "f.inp");
    EXPECT_TRUE(WriteFileAtomic(path, record));
    StubProcessing processing;
    TRequest request(TRequest::kFileRequest, path, "", "", nullptr);
    EXPECT_TRUE(processing.Execute(request));
    // Read and taken away, as a point of sale does before it sends again under the name.
    EXPECT_TRUE(ReadWholeFile(JoinPath(Folder(folder), "f.out"), answer));
    (void)::unlink(JoinPath(Folder(folder), "f.out").c_str());
    return processing.processed;
  }

  const testing::NewInstallationKeyService keyService_;
  std::string idOfA_;
  std::string idOfB_;
  int stored_ = 0;
};

TEST_F(PCChargeFollowUpTest, VoidTakesTheStoredTransactionOfItsOwnMerchant) {
  std::string answer;
  const std::vector<TQVTran> processed = RunFile("StoreA", Record("03", {{219, idOfA_}}), answer);
  ASSERT_EQ(processed.size(), 1u);
  const TQVTran& tran = processed[0];
  EXPECT_EQ(tran.TRANSACTIONTYPE, ttVoidSale);
  EXPECT_EQ(tran.MERCHANTID, "MA");
  EXPECT_EQ(tran.ACCOUNT, "4111111111111111");
  EXPECT_EQ(tran.EXPIRATION, "2712");
  EXPECT_EQ(tran.ITEMNO, "012");
  EXPECT_EQ(tran.BATCHNO, "3");
  EXPECT_EQ(tran.ORIGINALAPPROVAL, "AP12  ");
  // The stored transaction is a return: its amount is stored negative, and the
  // void names it as the amount returned, which validation takes.
  EXPECT_EQ(tran.AMOUNT, "12.34");
  TQVTran validated = tran;
  std::string error;
  EXPECT_TRUE(validated.Validate(error)) << error;
  EXPECT_FALSE(tran.LOCATEPREAUTH);
  EXPECT_EQ(answer.substr(0, 8), "CAPTURED");

  // An amount in the request is kept.
  const std::vector<TQVTran> withAmount = RunFile("StoreA", Record("03", {{64, "1.00"}, {219, idOfA_}}), answer);
  ASSERT_EQ(withAmount.size(), 1u);
  EXPECT_EQ(withAmount[0].AMOUNT, "1.00");

  // Stored amounts are read exactly, beyond 32-bit cents too.
  TQVDatabase db;
  const std::string large = Store(db, "MA", "300000000007", "AP13");
  const std::vector<TQVTran> largeVoid = RunFile("StoreA", Record("03", {{219, large}}), answer);
  ASSERT_EQ(largeVoid.size(), 1u);
  EXPECT_EQ(largeVoid[0].AMOUNT, "3000000000.07");
}

TEST_F(PCChargeFollowUpTest, VoidOfAnotherMerchantsTransactionIsRefused) {
  std::string answer;
  EXPECT_TRUE(RunFile("StoreA", Record("03", {{190, "R9"}, {219, idOfB_}}), answer).empty());
  ASSERT_EQ(answer.size(), 128u);
  EXPECT_EQ(answer.substr(0, 21), "NOT CAPTURED         ");
  EXPECT_EQ(answer.substr(59, 2), "R9");
  EXPECT_TRUE(Traced("refused"));

  // The same id from the other merchant's folder is taken.
  EXPECT_EQ(RunFile("StoreB", Record("03", {{219, idOfB_}}), answer).size(), 1u);

  // Over IP the merchant is the one the request names; a debit void names it.
  auto request = IPRequest(Record("43", {{5, "MA"}, {219, idOfB_}}));
  StubProcessing processing;
  ASSERT_TRUE(processing.Execute(*request));
  EXPECT_TRUE(processing.processed.empty());
  EXPECT_EQ(connection_->written.substr(0, 12), "NOT CAPTURED");

  auto own = IPRequest(Record("43", {{5, "MB"}, {219, idOfB_}}));
  StubProcessing ownProcessing;
  ASSERT_TRUE(ownProcessing.Execute(*own));
  ASSERT_EQ(ownProcessing.processed.size(), 1u);
  EXPECT_EQ(ownProcessing.processed[0].AMOUNT, "50.00");
}

// A refused follow-up is answered without processing, and audited as every
// answered transaction is, with its declined result: once, where the request
// came from.
TEST_F(PCChargeFollowUpTest, RefusedFollowUpIsAuditedWithItsDeclinedResult) {
  std::string answer;
  EXPECT_TRUE(
      RunFile("StoreA", Record("03", {{37, "4111111111111111"}, {64, "1.00"}, {219, idOfB_}}), answer).empty());
  auto request = IPRequest(Record("43", {{5, "MA"}, {219, idOfB_}}));
  StubProcessing processing;
  ASSERT_TRUE(processing.Execute(*request));
  EXPECT_TRUE(processing.processed.empty());

  const std::vector<TEventLogEntry> audit = AuditEntries();
  ASSERT_EQ(audit.size(), 2u);
  const std::string refused = TPCChargeRequestFile::kOtherMerchantDescription;
  const std::vector<std::vector<std::string>> expected = {
      {"Void Sale", refused + " (411111XXXXXX1111 - 1.00)", JoinPath(Folder("StoreA"), "f")},
      {"Debit Void", refused + " ( - 0.00)", "10.1.2.3"},
  };
  for (std::size_t i = 0; i < audit.size(); ++i) {
    EXPECT_EQ(audit[i].eventId, 9u);
    EXPECT_EQ(audit[i].type, TEventType::Warning);  // voids
    ASSERT_EQ(audit[i].strings.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(audit[i].strings.begin() + 2, audit[i].strings.end()), expected[i]);
  }
}

// The merchant list names its folders the Windows way; a request file lies in
// the same folder as this machine names it.
TEST_F(PCChargeFollowUpTest, MerchantFolderNamedTheWindowsWayIsTheRequestsFolder) {
  {
    TVSKKDRini merchants;
    ASSERT_TRUE(merchants.ModifyMerchant(0, "MA", "213500", "C:\\Quorlen\\StoreA", "R"));
    ASSERT_TRUE(merchants.ModifyMerchant(1, "MB", "213500", "c:\\quorlen\\storeb\\", "R"));
    merchants.Save();
  }
  std::string answer;
  const std::vector<TQVTran> own = RunFile("StoreB", Record("03", {{219, idOfB_}}), answer);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].MERCHANTID, "MB");
  EXPECT_TRUE(RunFile("StoreB", Record("03", {{219, idOfA_}}), answer).empty());
  EXPECT_EQ(RunFile("StoreA", Record("03", {{219, idOfA_}}), answer).size(), 1u);
}

// A follow-up names the one transaction it follows up: an id the store does
// not hold is refused with why, never completed or voided by a look-up of
// the card, amount or receipt (another transaction than the one named).
TEST_F(PCChargeFollowUpTest, AFollowUpOfAnUnknownIdIsRefusedWithWhy) {
  const std::string why = "Original transaction not found";
  for (const char* code : {"05", "03", "06", "07", "43", "46"}) {
    for (const char* id : {"999999", "12x", "-5"}) {
      SCOPED_TRACE(std::string(code) + " " + id);
      std::string answer;
      const std::vector<TQVTran> processed = RunFile(
          "StoreA", Record(code, {{5, "MA"}, {37, "4111111111111111"}, {64, "8.00"}, {190, "R7"}, {219, id}}), answer);
      EXPECT_TRUE(processed.empty());
      ASSERT_EQ(answer.size(), 128u);
      EXPECT_EQ(answer.substr(0, 21), "NOT CAPTURED         ");
      EXPECT_EQ(answer.substr(59, 2), "R7");
      EXPECT_EQ(answer.substr(83, 39), why + std::string(39 - why.size(), ' '));
      EXPECT_TRUE(Traced("Transaction id " + std::string(id) + " refused: no stored transaction has it"));
    }
  }
}

// A force without an id finds the pre-authorisation it completes by its
// card, amount and receipt (the card record has no approval column); no
// other kind looks anything up.
TEST_F(PCChargeFollowUpTest, AForceWithoutAnIdLooksItsPreAuthorisationUp) {
  const struct {
    const char* code;
    int type;
    bool looksUp;
  } cases[] = {
      {"05", ttForce, true}, {"03", ttVoidSale, false}, {"06", ttVoidReturn, false},
      {"01", ttPurchase, false}, {"04", ttPreAuth, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    std::string answer;
    const std::vector<TQVTran> processed =
        RunFile("StoreA", Record(c.code, {{37, "4111111111111111"}, {57, "1227"}, {64, "8.00"}, {190, "R7"}}), answer);
    ASSERT_EQ(processed.size(), 1u);
    EXPECT_EQ(processed[0].TRANSACTIONTYPE, c.type);
    EXPECT_EQ(processed[0].LOCATEPREAUTH, c.looksUp);
    EXPECT_EQ(processed[0].ACCOUNT, "4111111111111111");
    EXPECT_EQ(processed[0].AMOUNT, "8.00");
    EXPECT_EQ(processed[0].RECEIPT, "R7");
    EXPECT_EQ(processed[0].ORIGINALAPPROVAL, "");
    if (c.looksUp) {
      // Validation takes it: the look-up stands for the approval code.
      TQVTran validated = processed[0];
      std::string error;
      EXPECT_TRUE(validated.Validate(error)) << error;
    }
  }
}

}  // namespace
}  // namespace quorlen
