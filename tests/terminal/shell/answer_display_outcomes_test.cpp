// Every outcome in every form: for each row of the one table of outcome
// words, a sale answered with it through the real answer writers (the
// comma-separated line, the XML answer and the fixed record, each as a file
// and over the TCP port), read back as the point of sale and the clerk's
// terminal read it, and as the audit, the trace and the monitor's rows hold
// it. An outcome added to the table without its words in a form fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/submission/answer_file.h"
#include "server/log/server_log.h"
#include "terminal/shell/answer_display.h"
#include "tests/server_intake/intake_fixture.h"

namespace quorlen {
namespace {

using testing::ProcessInCallingOrder;
using testing::RequestFolderTest;

// An answer as the server writes it: the flag, the code and the description
// (the link's text and the outcome's notes, as the links write them).
struct TWritten {
  bool approved = false;
  std::string code, description;
};

TWritten WrittenWith(const TOutcomeWords& row) {
  if (row.outcome == TOutcome::Approved) return {true, "A1B2C3", "APPROVED"};
  if (*row.note == '\0') return {false, "05", "DECLINED"};
  std::string text = std::string("Connection Timed out - ") + row.note;
  if (*row.reversalNote != '\0') text += std::string("; ") + row.reversalNote;
  return {false, "H32", text};
}

// The sale of each answer form, as its file and as a request over the port.
std::string FixedRecordSale() {
  std::string record(256, ' ');
  record.replace(60, 2, "01");
  record.replace(36, 16, "4111111111111111");
  record.replace(56, 4, "2812");
  record.replace(63, 5, "10.00");
  return record;
}

struct TForm {
  const char* name;
  const char* file;    // request file; its answer file beside it
  const char* answer;  // answer file
  std::string request;
};

const TForm kForms[] = {
    {"comma line", "sale.req", "sale.ans", "C1,CL,77,4111111111111111,1205,10.00,55555,ADDR,123"},
    {"XML", "sale.QVR", "sale.QVA",
     "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE>"
     "<ACCOUNT>4111111111111111</ACCOUNT><EXPIRATION>1205</EXPIRATION><AMOUNT>10.00</AMOUNT></TRANSACTION>"
     "</QVTRANSACTION>"},
    {"fixed record", "sale.inp", "sale.out", FixedRecordSale()},
};

class OutcomeWordsTest : public RequestFolderTest {
 protected:
  // The answer of the form's request, answered with `written`: its file, or
  // its reply over the port (without the EOT that ends it).
  std::string Answered(const TForm& form, const TWritten& written, bool overThePort) {
    const auto answer = [&](int, TQVTran& tran) {
      tran.RESULT_SUCCESS = written.approved;
      tran.RESULT_APPROVALCODE = written.code;
      tran.RESULT_DESCRIPTION = written.description;
    };
    if (overThePort) {
      auto request = IPRequest(form.request);
      EXPECT_TRUE(ProcessInCallingOrder(*request, answer));
      std::string reply = Reply();
      if (!reply.empty() && reply.back() == '\x04') reply.pop_back();
      return reply;
    }
    Write(form.file, form.request + (std::string(form.name) == "fixed record" ? "" : "\r\n"));
    TRequest request(TRequest::kFileRequest, InFolder(form.file), "", "", nullptr);
    EXPECT_TRUE(ProcessInCallingOrder(request, answer));
    // Read, as the point of sale reads it: the next answer takes its place.
    const std::string bytes = ReadFile(form.answer);
    std::remove(InFolder(form.answer).c_str());
    return bytes;
  }
};

// The point of sale's reading of a form: approved, code, message.
TAnswerResult ReadAnswer(const TForm& form, const std::string& bytes) {
  if (std::string(form.name) == "XML") return ReadXmlAnswer(bytes);
  return ReadCommaSeparatedAnswer(bytes);
}

bool SaysTheNotes(const TOutcomeWords& row, const std::string& text) {
  return (*row.note == '\0' || HasWords(text, row.note)) &&
         (*row.reversalNote == '\0' || HasWords(text, row.reversalNote));
}

TEST_F(OutcomeWordsTest, EveryOutcomeIsToldInItsOwnWordsInEveryForm) {
  ASSERT_EQ(OutcomeWordsTable().size(), static_cast<std::size_t>(TOutcome::TakenBack) + 1);
  std::size_t auditedBefore = 0;
  for (const TOutcomeWords& row : OutcomeWordsTable()) {
    SCOPED_TRACE(row.name);
    const TWritten written = WrittenWith(row);
    ASSERT_EQ(OutcomeOf(written.approved, written.code, written.description), row.outcome);
    EXPECT_EQ(&WordsOf(row.outcome), &row);

    // The clerk's box, on a card page and on a gift page.
    if (row.outcome == TOutcome::Approved) {
      const TAnswerValues values = AnswerValuesOf({}, written.description, "", "");
      EXPECT_TRUE(CardApprovedMessage(values, false).starts_with(row.clerk));
      EXPECT_TRUE(GiftApprovedMessage(written.description).starts_with(row.giftClerk));
    } else {
      for (const bool gift : {false, true}) {
        const TRefusalBox box =
            RefusalBox(written.description, written.code, gift ? TClerkPage::Gift : TClerkPage::Card);
        EXPECT_EQ(box.outcome, row.outcome);
        EXPECT_TRUE(box.text.starts_with(gift ? row.giftClerk : row.clerk)) << box.text;
        EXPECT_NE(box.text.find(row.clerkReversal), std::string::npos) << box.text;
      }
    }

    for (const TForm& form : kForms) {
      for (const bool overThePort : {false, true}) {
        SCOPED_TRACE(std::string(form.name) + (overThePort ? " over the port" : " file"));
        const std::string bytes = Answered(form, written, overThePort);
        if (std::string(form.name) == "fixed record") {
          ASSERT_GE(bytes.size(), 21u) << bytes;
          const std::string result = bytes.substr(0, bytes.find_last_not_of(' ', 20) + 1);
          EXPECT_EQ(result, *row.fixedRecord != '\0' ? row.fixedRecord : "NOT CAPTURED") << bytes;
          continue;
        }
        const TAnswerResult read = ReadAnswer(form, bytes);
        EXPECT_EQ(OutcomeOf(read.approved, read.approvalCode, read.message), row.outcome) << bytes;
        EXPECT_TRUE(SaysTheNotes(row, read.message)) << bytes;
        if (row.outcome != TOutcome::Approved) {
          EXPECT_EQ(RefusalBox(read.message, read.approvalCode).outcome, row.outcome) << bytes;
        }
      }
    }

    // The audit entry of every answer, the trace of the answers and the
    // monitor's rows that show the trace.
    std::string audited;
    const std::vector<TEventLogEntry> entries = AuditEntries();
    for (std::size_t i = auditedBefore; i < entries.size(); ++i) {
      for (const std::string& text : entries[i].strings) audited += text + "\n";
    }
    auditedBefore = entries.size();
    EXPECT_TRUE(SaysTheNotes(row, audited)) << audited;
    EXPECT_NE(audited.find(written.description), std::string::npos) << audited;
    TServerLog monitor([] { return TLogFileSettings{}; });
    monitor.SetLoggingOn(true);
    std::string traced;
    for (const std::string& line : traces_) {
      traced += line + "\n";
      monitor.AddLogLine(false, line);
    }
    EXPECT_TRUE(SaysTheNotes(row, traced)) << traced;
    std::string shown;
    for (const std::string& line : monitor.RowLines()) shown += line + "\n";
    EXPECT_TRUE(SaysTheNotes(row, shown)) << shown;
    traces_.clear();
  }
}

// Every code a link answers after its host acted, written as the link writes
// it (the reason its row gives, then the note of an unknown outcome, the
// sale's reversal due), through every form and read back: never a decline,
// and the clerk told in the code's own words where it has them. The same
// code answered for want of room before any call stays the decline it is.
TEST_F(OutcomeWordsTest, ACodeAnsweredAfterTheHostActedIsNeverADecline) {
  for (const TAfterHostCode& row : AfterHostCodesTable()) {
    const std::string code = row.code;
    SCOPED_TRACE(code + " " + row.words);
    const bool unknownHead = code == "UNK";
    std::string description = unknownHead ? "OUTCOME UNKNOWN" : "Error writing record to Transaction File";
    if (*row.words != '\0') description += std::string(" - ") + row.words;
    if (code != "UNK") description = WithOutcomeUnknown(description);
    description = WithReversalDue(description);
    const TWritten written{false, code, description};
    EXPECT_EQ(OutcomeOf(false, code, description), TOutcome::ReversalDue);
    for (const bool gift : {false, true}) {
      const TRefusalBox box = RefusalBox(description, code, gift ? TClerkPage::Gift : TClerkPage::Card);
      EXPECT_EQ(box.outcome, TOutcome::ReversalDue);
      if (row.clerk != nullptr) {
        EXPECT_TRUE(box.text.starts_with(row.clerk)) << box.text;
      }
      EXPECT_NE(box.text.find(WordsOf(TOutcome::ReversalDue).clerkReversal), std::string::npos) << box.text;
      EXPECT_EQ(box.text.find("Declined"), std::string::npos) << box.text;
    }
    for (const TForm& form : kForms) {
      if (std::string(form.name) == "fixed record") continue;
      const TAnswerResult read = ReadAnswer(form, Answered(form, written, false));
      EXPECT_FALSE(read.approved);
      EXPECT_EQ(OutcomeOf(read.approved, read.approvalCode, read.message), TOutcome::ReversalDue) << read.message;
    }
  }
  // Refused before any call for want of room: nothing went, nothing to reverse.
  for (const char* text : {"The system cannot store transactions: the disk is full",
                           "The system cannot store transactions: the call cannot be journalled"}) {
    EXPECT_EQ(OutcomeOf(false, "H17", text), TOutcome::Declined) << text;
  }
}

}  // namespace
}  // namespace quorlen
