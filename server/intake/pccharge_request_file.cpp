#include "server/intake/pccharge_request_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <vector>

#include "common/store/qv_database.h"
#include "common/crypto/qv_encrypt.h"
#include "common/base/text_helpers.h"
#include "common/system/transact_log.h"
#include "server/core/tran_utilities.h"
#include "server/intake/intake_text.h"
#include "server/intake/pccharge_record_layout.h"

namespace quorlen {

namespace {

// The trace has always spelt the hold file ".Pro" when it deletes it.
constexpr TRequestFileProtocol kPcChargeProtocol = {
    .requestExtension = ".inp",
    .holdExtension = ".pro",
    .answerExtension = ".out",
    .renameToHoldStep = "RenameInpToPro",
    .loadingTrace = "Loading Input file ",
    .creatingTrace = "Creating Out file ",
    .deletingTrace = "Deleting Pro file ",
    .tracedHoldExtension = ".Pro",
    .deleteHoldStep = "DeleteProFile",
    .renameToAnswerStep = "RenameTmpToOut",
    .renameToAnswerErrorStep = "RenameTmpToOut",
};

// A stored transaction id: decimal digits with an optional sign; -1 for
// anything else, which names no row.
long long TransactionIdValue(const std::string& text) {
  const std::string digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? text.substr(1) : text;
  if (digits.empty() || digits.size() > 18) return -1;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
  }
  const long long value = std::stoll(digits);
  return text[0] == '-' ? -value : value;
}

// A stored amount in whole cents as dollars with two decimals, without its
// sign: a stored return holds a negative amount, and its void names the amount
// returned, which validation wants positive. A leading sign or a trailing 'C',
// 'c', '-' or '+' is dropped; a text that is not a whole number gives the empty
// text.
std::string StoredCentsToAmount(const std::string& stored) {
  std::string text = Trim(stored);
  if (!text.empty() && (text.back() == 'C' || text.back() == 'c' || text.back() == '-' || text.back() == '+')) {
    text.pop_back();
  }
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.erase(0, 1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return {};
  int64_t cents = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cents);
  if (error != std::errc() || end != text.data() + text.size()) return {};
  return CentsToAmountText(cents);
}

}  // namespace

bool TPCChargeRequestFile::Load(TRequest& request) {
  TakeRequest(request);
  if (requestKind_ == TRequest::kIPRequest) {
    TransactLog(false, 1, "Loading IP INP file");
    requestLines_.assign(1, request.GetRequestText());
    return true;
  }
  if (requestKind_ != TRequest::kFileRequest) return false;
  if (!RenameRequestToHold(kPcChargeProtocol) || !LoadProFile()) return false;
  if (requestLines_.size() <= 1) return true;

  // Every record of such a file would be read from the first record's
  // columns, and the answer can hold only one record: none is processed.
  TransactLog(true, 0,
              "Request refused, one request file holds one transaction: " + requestPath_ + " holds " +
                  std::to_string(requestLines_.size()) + " records");
  try {
    TQVTran refused;
    refused.RESULT_SUCCESS = false;
    refused.RESULT_DESCRIPTION = kOneTransactionDescription;
    AuditOwnAnswer(refused);
    answerLines_.push_back(BuildPCChargeAnswer(refused, kOneTransactionResultText));
  } catch (const std::exception& e) {
    TraceError("Load", e);
  }
  Finish(request);
  return false;
}

bool TPCChargeRequestFile::LoadProFile() {
  try {
    std::string text;
    if (!ReadHoldFile(kPcChargeProtocol, text)) return false;
    TakeRequestLines(text);
    return true;
  } catch (const std::exception& e) {
    TraceError("LoadProFile", e);
    return false;
  }
}

void TPCChargeRequestFile::TakeRequestLines(const std::string& text) {
  requestLines_ = SplitTextLines(text);
  DropBlankRequestLines();
}

int TPCChargeRequestFile::Count() { return static_cast<int>(requestLines_.size()); }

const TRequestFileProtocol* TPCChargeRequestFile::Protocol() const { return &kPcChargeProtocol; }

int TPCChargeRequestFile::CountRequestTransactions(const std::string& requestText) {
  TakeRequestLines(requestText);
  return Count();
}

int TPCChargeRequestFile::CountJournalAnswers(const std::string& journal) {
  return static_cast<int>(journal.size() / kPCChargeAnswerLength);
}

std::string TPCChargeRequestFile::RequestText() const {
  std::string text;
  for (const std::string& line : requestLines_) text += line + kCRLF;
  return text;
}

std::string TPCChargeRequestFile::DebugTestTransaction(int) {
  return PadLeft(Trim(SubText(RequestText(), 61, 2)), '0', 2);
}

bool TPCChargeRequestFile::GetTran(int, TQVTran& tran) {
  // One record serves every transaction of the request: no result of an
  // earlier one may stand as this one's.
  tran.ClearResults();
  try {
    tran.TRANSACTIONTYPE = ttNone;
    if (IsOversizeLine(0)) RefuseOversizeLine(0);
    const std::string code = DebugTestTransaction(0);
    const TPCChargeCodeRow* row = FindPCChargeCode(code);
    if (row != nullptr) {
      tran.TRANSACTIONTYPE = row->type;
      ReadPCChargeFields(row->family, code, RequestText(), tran);
      if (const TPCChargeFieldRow* field = PCChargeFieldWithControlCharacter(row->family, code, tran)) {
        // It would reach the host inside the value, where it may end or
        // move the host's own fields: nothing of such a record goes anywhere.
        const std::string why = "Control character in columns " + std::to_string(field->first) + "-" +
                                std::to_string(field->last);
        RefuseRecord(tran, why, "Request record refused: " + why);
        return false;
      }
      if (row->followUp && row->type != ttNone && !tran.QVID.empty()) {
        switch (LoadOriginalTran(tran)) {
          case TOriginal::Taken:
            break;
          case TOriginal::OtherMerchant:
            RefuseRecord(tran, kOtherMerchantDescription,
                         "Transaction id " + tran.QVID + " refused: the stored transaction is not of merchant " +
                             RequestMerchantID(tran));
            return false;
          case TOriginal::NotFound:
            // The record names the one transaction it follows up: another
            // one found by its card, amount or receipt is not the one named.
            RefuseRecord(tran, kOriginalNotFoundDescription,
                         "Transaction id " + tran.QVID + " refused: no stored transaction has it");
            return false;
        }
      } else if (row->type == ttForce) {
        // Without an id (the card record has no column for an approval code)
        // a force finds the pre-authorisation it completes by its card,
        // amount and receipt, as the force with a tip does.
        tran.LOCATEPREAUTH = true;
      }
    } else {
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = "Unsupported transaction file format";
    }
    tran.REQUESTFORMAT = rfFixedRecord;
    if (tran.TRANSACTIONTYPE == ttNone) {
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = "Unsupported transaction file format";
    }
    CompleteTran(tran);
    return true;
  } catch (const std::exception& e) {
    TraceError("GetTran", e);
    tran.RESULT_SUCCESS = false;
    tran.RESULT_DESCRIPTION = "Error reading transaction request";
    // Not processed, but answered with why: never a record of blanks.
    try {
      AuditOwnAnswer(tran);
      AddTransactionResultToAnswerFile(tran);
    } catch (const std::exception& answer) {
      TraceError("GetTran", answer);
    }
    return false;
  }
}

void TPCChargeRequestFile::RefuseRecord(TQVTran& tran, const std::string& why, const std::string& trace) {
  tran.REQUESTFORMAT = rfFixedRecord;
  CompleteTran(tran);
  tran.RESULT_SUCCESS = false;
  tran.RESULT_DESCRIPTION = why;
  TransactLog(true, 0, trace);
  // Not processed, but answered, and audited as every answer is.
  AuditOwnAnswer(tran);
  AddTransactionResultToAnswerFile(tran);
}

std::string TPCChargeRequestFile::RequestMerchantID(const TQVTran& tran) const {
  // An IP request names its merchant (validation resolves it from the id the
  // request carries); one that names none is taken as the merchant a request
  // of the installation folder belongs to, the first one.
  if (requestKind_ == TRequest::kIPRequest && !Trim(tran.MERCHANTID).empty()) return Trim(tran.MERCHANTID);
  return Trim(GetMerchantIDForFolder(folder_));
}

TPCChargeRequestFile::TOriginal TPCChargeRequestFile::LoadOriginalTran(TQVTran& tran) {
  TQVDatabase database;
  const TQVEncrypt cipher;
  // The id is checked as a number before it goes into the statement.
  database.Exec("select  * from qvtransaction where qvid = ?", {TransactionIdValue(tran.QVID)});
  if (!database.Next()) return TOriginal::NotFound;
  // A request may complete only a transaction of its own merchant.
  if (Trim(database.FieldByName("MERCHANTID").AsString()) != RequestMerchantID(tran)) return TOriginal::OtherMerchant;
  tran.ITEMNO = database.FieldByName("ITEMNO").AsString();
  tran.BATCHNO = database.FieldByName("BATCHNO").AsString();
  tran.MERCHANTID = database.FieldByName("MERCHANTID").AsString();
  tran.ORIGINALAPPROVAL = database.FieldByName("APPROVALCODE").AsString();
  tran.ACCOUNT = cipher.DecryptString(database.FieldByName("ACCOUNT").AsString());
  tran.EXPIRATION = database.FieldByName("EXPYYMM").AsString();
  if (tran.AMOUNT.empty()) {
    // Whole cents to dollars with two decimals, the sign dropped.
    tran.AMOUNT = StoredCentsToAmount(database.FieldByName("AMT").AsString());
  }
  return TOriginal::Taken;
}

void TPCChargeRequestFile::CompleteTran(TQVTran& tran) {
  CompleteRequestLink(tran);
  // The record has no column for a cash back: a debit sale or void of it
  // carries none, which is 0.00, not an amount left out.
  for (std::string* amount : {&tran.SALESTAXAMOUNT, &tran.AMOUNT, &tran.AMOUNT2, &tran.CASHBACKAMOUNT}) {
    if (amount->empty()) *amount = "0.00";
  }
}

std::string TPCChargeRequestFile::GetResultText(const TQVTran& tran) { return PCChargeResultText(tran); }

std::string TPCChargeRequestFile::BuildAnswerRecord(const TQVTran& tran) {
  return BuildPCChargeAnswer(tran, GetResultText(tran));
}

void TPCChargeRequestFile::AddTransactionResultToAnswerFile(TQVTran& tran) {
  // Every record is answered with what happened, whatever its kind: a batch
  // close with its outcome, a code the server does not take with its result.
  try {
    answerLines_.push_back(BuildAnswerRecord(tran));
    JournalAnswer(answerLines_.back());
  } catch (const std::exception& e) {
    TraceError("AddTransactionResultToAnswerFile", e);
  }
}

bool TPCChargeRequestFile::Finish(TRequest& request) {
  FinishAnswer(request, kPcChargeProtocol);
  return true;
}

namespace {

// Exactly one record of exactly 128 characters, whatever was collected.
std::string OneAnswerRecord(const std::string& collected) {
  std::string answer = RemoveCharacter(RemoveCharacter(collected, '\r'), '\n');
  answer.resize(kPCChargeAnswerLength, ' ');
  return answer;
}

}  // namespace

std::string TPCChargeRequestFile::AnswerFileBytes() {
  std::string answer;
  for (const std::string& line : answerLines_) answer += line;
  return OneAnswerRecord(answer);
}

std::string TPCChargeRequestFile::AnswerFromJournal(const std::string& journal) {
  // Whole records only: one cut short was being written.
  if (journal.empty() || journal.size() % kPCChargeAnswerLength != 0) return {};
  if (journal.find('\0') != std::string::npos) return {};
  return OneAnswerRecord(journal);
}

char TPCChargeRequestFile::HoldFileFill() const { return 'X'; }

}  // namespace quorlen
