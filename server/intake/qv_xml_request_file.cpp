#include "server/intake/qv_xml_request_file.h"

#include <exception>
#include <sstream>
#include <string_view>

#include "common/base/bounded_xml.h"
#include "common/cards/cc_util.h"
#include "common/base/text_helpers.h"
#include "common/system/transact_log.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/intake_text.h"
#include "server/intake/xml_request_elements.h"

namespace quorlen {

namespace {

constexpr unsigned kParseOptions = pugi::parse_default;

// Line breaks inside a text made blanks, so that it stays one line.
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

constexpr TRequestFileProtocol kQVXmlProtocol = {
    .requestExtension = ".QVR",
    .holdExtension = ".QVHLD",
    .answerExtension = ".QVA",
    .renameToHoldStep = "RenameReqToHld",
    .loadingTrace = "Loading QVR file ",
    .creatingTrace = "Creating QVA file ",
    .deletingTrace = "Deleting Hld file ",
    .tracedHoldExtension = ".QVHLD",
    .deleteHoldStep = "DeleteHldFile",
    .renameToAnswerStep = "RenameTempToAns",
    .renameToAnswerErrorStep = "RenameTmpToAns",
};

}  // namespace

TQVXMLRequestFile::TQVXMLRequestFile() {
  pugi::xml_node declaration = answer_.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  answerRoot_ = answerRootHolder_.append_child("QVTRANSACTION");
}

bool TQVXMLRequestFile::Load(TRequest& request) {
  TakeRequest(request);
  bool loaded = false;
  if (requestKind_ == TRequest::kFileRequest) {
    if (!RenameRequestToHold(kQVXmlProtocol)) return false;
    loaded = LoadHldFile();
  } else if (requestKind_ == TRequest::kIPRequest) {
    loaded = LoadMemory(request.GetRequestText());
  } else {
    return false;
  }
  if (loaded) return true;

  // The sender gets exactly this one answer, traced and audited as every
  // answer is.
  TQVTran failure;
  failure.RESULT_SUCCESS = false;
  try {
    failure.RESULT_DESCRIPTION = "XML Error - " + ErrorListText();
  } catch (const std::exception&) {
    failure.RESULT_DESCRIPTION = "Error Loading XML";
  }
  AnswerOwnRefusal(failure);
  Finish(request);
  return false;
}

void TQVXMLRequestFile::AnswerOwnRefusal(TQVTran& refusal) {
  const std::string from = requestKind_ == TRequest::kIPRequest ? "IP request from " + clientAddress_
                                                                   : "Request " + requestPath_;
  TransactLog(true, 0, from + " answered: " + OneLine(refusal.RESULT_DESCRIPTION));
  AuditOwnAnswer(refusal);
  AddTransactionResultToAnswerFile(refusal);
}

std::string TQVXMLRequestFile::ErrorListText() const {
  std::string text;
  for (const std::string& error : parseErrors_) text += error + "\n";
  return text;
}

bool TQVXMLRequestFile::ParseDocument(const char* data, std::size_t size) {
  const TXMLLoadResult result = LoadBoundedXML(request_, data, size, kParseOptions);
  if (!result) {
    parseErrors_.push_back(result.failure);
    return false;
  }
  transactions_.clear();
  for (const pugi::xml_node& transaction : request_.child("QVTRANSACTION").children("TRANSACTION")) {
    transactions_.push_back(transaction);
  }
  return true;
}

bool TQVXMLRequestFile::LoadHldFile() {
  try {
    std::string text;
    if (!ReadHoldFile(kQVXmlProtocol, text)) return false;
    text = ClearXmlRequestText(text);
    return ParseDocument(text.data(), text.size());
  } catch (const std::exception& e) {
    TraceError("LoadHldFile", e);
    return false;
  }
}

bool TQVXMLRequestFile::LoadMemory(const std::string& text) {
  try {
    return ParseDocument(text.data(), text.size());
  } catch (const std::exception& e) {
    TraceError("LoadMemory", e);
    return false;
  }
}

int TQVXMLRequestFile::Count() { return static_cast<int>(transactions_.size()); }

const TRequestFileProtocol* TQVXMLRequestFile::Protocol() const { return &kQVXmlProtocol; }

int TQVXMLRequestFile::CountRequestTransactions(const std::string& requestText) {
  return ParseDocument(requestText.data(), requestText.size()) ? Count() : 0;
}

int TQVXMLRequestFile::CountJournalAnswers(const std::string& journal) {
  // One TRANSACTION element per answer, whether the file holds the one-line
  // entries of a request in progress or the whole indented answer of one that
  // was finished but not yet put in place.
  int answers = 0;
  static constexpr std::string_view kElement = "<TRANSACTION";
  for (std::size_t at = journal.find(kElement); at != std::string::npos; at = journal.find(kElement, at + 1)) {
    const std::size_t next = at + kElement.size();
    if (next < journal.size() && std::string_view(">/ \t\r\n").find(journal[next]) != std::string_view::npos) {
      ++answers;
    }
  }
  return answers;
}

std::string TQVXMLRequestFile::AnswerFromJournal(const std::string& journal) {
  if (journal.find('\0') != std::string::npos) return {};
  pugi::xml_document read;
  // The whole answer, written once the request was finished: it stands as it is.
  if (LoadBoundedXML(read, journal.data(), journal.size(), kParseOptions) &&
      read.child("QVTRANSACTION").child("TRANSACTION")) {
    return journal;
  }
  // Otherwise one TRANSACTION per line, each whole, put together as a finished
  // request puts its answers together: the journal holds every answer, so
  // none built before (an answer rebuilt from a stored row is in the journal
  // too) stands beside it twice.
  while (answerRoot_.first_child()) answerRoot_.remove_child(answerRoot_.first_child());
  for (const std::string& line : SplitTextLines(journal)) {
    if (Trim(line).empty()) continue;
    pugi::xml_document entry;
    if (!LoadBoundedXML(entry, line.data(), line.size(), kParseOptions)) return {};
    const pugi::xml_node transaction = entry.child("TRANSACTION");
    if (!transaction || transaction.next_sibling()) return {};
    answerRoot_.append_copy(transaction);
  }
  if (journal.size() < 2 || journal.compare(journal.size() - 2, 2, "\r\n") != 0) return {};
  return AnswerText();
}

std::string TQVXMLRequestFile::DebugTestTransaction(int index) {
  try {
    return transactions_.at(static_cast<std::size_t>(index)).child("TRANSACTIONTYPE").text().get();
  } catch (const std::exception& e) {
    TraceError("DebugTestTransaction", e);
    return {};
  }
}

bool TQVXMLRequestFile::ParseFile(int index, TQVTran& tran) {
  try {
    TransactLog(false, 1, baseName_ == "qviptemp" ? std::string("Parsing XML IP Request") : "Parsing QVR file " + baseName_);
    ReadXMLTransaction(transactions_.at(static_cast<std::size_t>(index)), tran);
    return true;
  } catch (const std::exception& e) {
    TraceError("ParseFile", e);
    return false;
  }
}

bool TQVXMLRequestFile::GetTran(int index, TQVTran& tran) {
  // One record serves every transaction of the request: no result of an
  // earlier transaction may stand as this one's.
  tran.ClearResults();
  if (!ParseFile(index, tran)) return false;
  try {
    const std::string type = DebugTestTransaction(index);
    const int code = XMLTransactionType(type);
    if (code == ttNone) {
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = "Invalid transaction type - " + type;
      // Left out of the answer, so at least the trace tells why.
      TransactLog(true, 0, tran.RESULT_DESCRIPTION);
      return false;
    }
    tran.TRANSACTIONTYPE = code;
    CompleteTran(tran);
    return true;
  } catch (const std::exception& e) {
    TraceError("GetTran", e);
    tran.RESULT_SUCCESS = false;
    tran.RESULT_DESCRIPTION = "Error reading transaction request";
    return false;
  }
}

void TQVXMLRequestFile::CompleteTran(TQVTran& tran) {
  CompleteRequestLink(tran);
  CompleteTypedFields(tran);
  if (tran.ACCOUNT.empty() && !tran.TRACK.empty()) {
    TCCUtil swipe;
    if (swipe.ParseSwipe(tran.TRACK)) {
      tran.ACCOUNT = swipe.Account;
      tran.EXPIRATION = swipe.ExpYear + swipe.ExpMonth;
    } else {
      tran.ACCOUNT.clear();
      tran.EXPIRATION.clear();
    }
  }
  if (tran.SALEAMOUNT.empty()) tran.SALEAMOUNT = tran.AMOUNT;
}

void TQVXMLRequestFile::AddTransactionResultToAnswerFile(TQVTran& tran) {
  try {
    if (!tran.RESULT_SUCCESS && Trim(tran.RESULT_DESCRIPTION).empty()) {
      tran.RESULT_DESCRIPTION = "Error Processing Transaction";
    }
    ++answered_;
    pugi::xml_node transaction = answerRoot_.append_child("TRANSACTION");
    WriteXMLAnswer(tran, transaction);
    // Until the document is finished, each answer is one line of its own.
    std::ostringstream element;
    transaction.print(element, "", pugi::format_raw, pugi::encoding_utf8);
    JournalAnswer(OneLine(element.str()) + "\r\n");
  } catch (const std::exception& e) {
    TraceError("AddTransactionResultToAnswerFile", e);
  }
}

void TQVXMLRequestFile::AttachAnswerRoot() {
  // The answers as they stand now: a copy attached before (the answer read
  // back from a journal once already) gives way, never stands beside them.
  if (rootAttached_) answer_.remove_child("QVTRANSACTION");
  answer_.append_copy(answerRoot_);
  rootAttached_ = true;
}

std::string TQVXMLRequestFile::AnswerText() {
  AttachAnswerRoot();
  std::ostringstream text;
  answer_.save(text, "\t", pugi::format_default, pugi::encoding_utf8);
  return text.str();
}

bool TQVXMLRequestFile::Finish(TRequest& request) {
  if (answered_ == 0) {
    TQVTran failure;
    failure.RESULT_SUCCESS = false;
    failure.RESULT_DESCRIPTION = "Error processing request";
    AnswerOwnRefusal(failure);
  }
  FinishAnswer(request, kQVXmlProtocol);
  return true;
}

std::string TQVXMLRequestFile::AnswerFileBytes() { return AnswerText(); }

std::string TQVXMLRequestFile::IPReply() {
  try {
    return AnswerText();
  } catch (const std::exception& e) {
    TraceError("Finish", e);
    return {};
  }
}

}  // namespace quorlen
