#include "server/intake/icv_qv_request_file.h"

#include <cctype>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "common/settings/monitor_setup.h"
#include "common/settings/request_settings.h"
#include "common/crypto/qv_encrypt.h"
#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/system/transact_log.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/replay_folder.h"
#include "server/intake/replay_line_places.h"
#include "server/intake/err_line_marks.h"
#include "platform/test_stop_point.h"
#include "common/system/sys_event_log.h"
#include "server/intake/request_codes.h"
#include "server/core/answer_text.h"
#include "server/intake/intake_text.h"

namespace quorlen {

namespace {

constexpr TRequestFileProtocol kIcvQvProtocol = {
    .requestExtension = ".req",
    .holdExtension = ".hld",
    .answerExtension = ".ans",
    .renameToHoldStep = "RenameReqToHld",
    .loadingTrace = "Loading Req file ",
    .creatingTrace = "Creating Ans file ",
    .deletingTrace = "Deleting Hld file ",
    .tracedHoldExtension = ".hld",
    .deleteHoldStep = "DeleteHldFile",
    .renameToAnswerStep = "RenameTempToAns",
    .renameToAnswerErrorStep = "RenameTmpToAns",
};

// The line's text from `begin` to `end` without the blanks and control
// characters around it, as Trim gives it: copied once, for every field of
// every line.
std::string TrimmedPiece(const std::string& line, std::size_t begin, std::size_t end) {
  while (begin < end && static_cast<unsigned char>(line[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(line[end - 1]) <= 32) --end;
  return line.substr(begin, end - begin);
}

// A line without a double quote: split at every comma, each piece trimmed;
// the piece after the last comma counts only when it is not empty.
std::vector<std::string> SplitPlain(const std::string& line) {
  std::vector<std::string> fields;
  fields.reserve(TICVQVRequestFile::kMinimumFields);
  std::size_t start = 0;
  for (std::size_t comma = line.find(','); comma != std::string::npos; comma = line.find(',', start)) {
    fields.push_back(TrimmedPiece(line, start, comma));
    start = comma + 1;
  }
  std::string last = TrimmedPiece(line, start, line.size());
  if (!last.empty()) fields.push_back(std::move(last));
  return fields;
}

std::vector<std::string> SplitUnpadded(const std::string& line) {
  if (line.find('"') == std::string::npos) return SplitPlain(line);
  std::vector<std::string> fields = SplitCommaText(line);
  for (std::string& field : fields) field = Trim(UpperCase(field));
  return fields;
}

// For a line whose code names no fields: anything that looks like a card
// number or swiped track is not shown either.
std::vector<std::string> MaskCardLikeFields(std::vector<std::string> fields) {
  for (std::size_t k = 1; k < fields.size(); ++k) {
    std::string& field = fields[k];
    if (field.find_first_of("=^%;") != std::string::npos) {
      field.clear();
      continue;
    }
    std::size_t digits = 0;
    bool numeric = true;
    for (char c : field) {
      if (std::isdigit(static_cast<unsigned char>(c))) {
        ++digits;
      } else if (c != ' ' && c != '-') {
        numeric = false;
      }
    }
    if (numeric && digits >= 12) field = MaskAccount(RemoveCharacter(RemoveCharacter(field, ' '), '-'));
  }
  return fields;
}

// The first field, counted from 0, that holds a control character once
// trimmed (its ends are blanks to the format); the count of fields when none does.
std::size_t ControlCharacterField(const std::vector<std::string>& fields) {
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (HasControlCharacter(fields[k])) return k;
  }
  return fields.size();
}

}  // namespace

std::vector<std::string> TICVQVRequestFile::SplitLine(const std::string& line) {
  std::vector<std::string> fields = SplitUnpadded(line);
  if (fields.size() < kMinimumFields) fields.resize(kMinimumFields);
  return fields;
}

bool TICVQVRequestFile::Load(TRequest& request) {
  unkept_.clear();
  TakeRequest(request);
  if (requestKind_ == TRequest::kFileRequest) return RenameRequestToHold(kIcvQvProtocol) && LoadHldFile();
  if (requestKind_ == TRequest::kIPRequest) {
    // Each line of the text is a transaction of its own, as each line of a
    // file is: one line's text never runs on into another's last field. A
    // NUL does not end it here, as it ends a file's text: the lines after it
    // were sent to be answered, and the one holding it is refused (GetTran).
    requestLines_ = SplitTextLines(request.GetRequestText());
    DropBlankRequestLines();
    return true;
  }
  return false;
}

bool TICVQVRequestFile::LoadHldFile() {
  try {
    std::string text;
    if (!ReadHoldFile(kIcvQvProtocol, text)) return false;
    TakeRequestLines(std::move(text));
    return true;
  } catch (const std::exception& e) {
    TraceError("LoadHldFile", e);
    return false;
  }
}

void TICVQVRequestFile::TakeRequestLines(std::string text) {
  const auto nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  requestLines_ = SplitTextLines(text);
  // An encrypted line is one Base64 string, which never holds a comma, and
  // every clear line of this format has one: such a line stays as it is
  // without a try at decrypting it, and the cipher is made only for a line
  // that may be encrypted.
  std::optional<TQVEncrypt> cipher;
  for (std::string& line : requestLines_) {
    if (line.find(',') != std::string::npos) continue;
    if (!cipher) cipher.emplace();
    line = ClearRequestLine(line, *cipher);
  }
  DropBlankRequestLines();
}

int TICVQVRequestFile::CountRequestTransactions(const std::string& requestText) {
  TakeRequestLines(requestText);
  return Count();
}

int TICVQVRequestFile::CountJournalAnswers(const std::string& journal) {
  // Every answer begins with a double quote and Y or N; the other lines are
  // echoed requests (they begin with their code) and report texts.
  int answers = 0;
  for (const std::string& line : SplitTextLines(journal)) {
    if (line.rfind("\"Y", 0) == 0 || line.rfind("\"N", 0) == 0) ++answers;
  }
  return answers;
}

std::string TICVQVRequestFile::AnswerFromJournal(const std::string& journal) {
  for (const std::string& line : requestLines_) {
    const std::vector<std::string> fields = SplitLine(line);
    const TRequestCode* code = FindRequestCode(fields[0]);
    if (code == nullptr) continue;
    if (code->step == TCodeStep::ReviewReports ||
        (code->type >= ttBalanceInquiry && code->type <= ttReport)) {
      return {};
    }
  }
  return TRequestFile::AnswerFromJournal(journal);
}

int TICVQVRequestFile::Count() { return static_cast<int>(requestLines_.size()); }

const TRequestFileProtocol* TICVQVRequestFile::Protocol() const { return &kIcvQvProtocol; }

bool TICVQVRequestFile::ParseFile(int index, TQVTran& tran) {
  try {
    if (TraceLevelPasses(1)) {
      TransactLog(false, 1, IsIPRequest() ? std::string("Parsing IP request") : "Parsing Req file " + baseName_);
    }
    if (index < 0 || index >= Count()) {
      TransactLog(true, 1, "Invalid Request file line " + baseName_);
      return false;
    }
    const std::string& line = requestLines_[static_cast<std::size_t>(index)];
    tran.REQUESTLINE = line;
    fields_ = SplitLine(line);
    return true;
  } catch (const std::exception& e) {
    TraceError("ParseFile", e);
    return false;
  }
}

std::string TICVQVRequestFile::DebugTestTransaction(int) {
  try {
    return fields_.empty() ? std::string() : fields_.at(0);
  } catch (const std::exception& e) {
    TraceError("DebugTestTransaction", e);
    return {};
  }
}

bool TICVQVRequestFile::GetTran(int index, TQVTran& tran) {
  // One record serves every line of the request: no result of an earlier
  // line may stand as this line's.
  tran.ClearResults();
  const bool oversize = IsOversizeLine(index);
  if (!oversize && !ParseFile(index, tran)) return false;
  try {
    if (oversize) RefuseOversizeLine(index);
    if (const std::size_t field = ControlCharacterField(fields_); field < fields_.size()) {
      // A control character inside a field would reach the host inside its
      // value, where it may end or move the host's own fields: nothing of
      // such a line goes anywhere.
      const std::string why = "Control character in field " + std::to_string(field + 1) + " of the request line";
      TransactLog(true, 0, "Request line " + std::to_string(index + 1) + " refused: " + why);
      AnswerUnread(tran, why);
      return false;
    }
    if (const TRequestCode* code = FindRequestCode(DebugTestTransaction(index))) {
      ReadRequestCode(*code, fields_, tran);
    } else {
      // No type: an earlier line's type must not make this line a transaction.
      tran.TRANSACTIONTYPE = ttNone;
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = "Unrecognized transaction file format";
    }
    CompleteTran(tran);
    return true;
  } catch (const std::exception& e) {
    TraceError("GetTran", e);
    AnswerUnread(tran, "Error reading transaction request");
    return false;
  }
}

void TICVQVRequestFile::AnswerUnread(TQVTran& tran, const std::string& why) {
  tran.RESULT_SUCCESS = false;
  tran.RESULT_DESCRIPTION = why;
  // Not processed, but answered: every line of a request gets its answer,
  // and every answer its audit entry. The line could not be read, so the
  // entry names no type, only what the line had filled in before it failed.
  TQVTran unread = tran;
  unread.TRANSACTIONTYPE = ttNone;
  AuditOwnAnswer(unread);
  AddTransactionResultToAnswerFile(tran);
}

void TICVQVRequestFile::CompleteTran(TQVTran& tran) {
  CompleteRequestLink(tran);
  CompleteTypedFields(tran);
}

std::string TICVQVRequestFile::ShowableRequestLine(const std::string& line) const {
  const std::vector<std::string> parsed = SplitUnpadded(line);
  if (parsed.empty()) return line;
  const TRequestCode* code = FindRequestCode(parsed[0]);
  const std::vector<std::string> shown = code != nullptr ? ShowableFields(*code, parsed) : MaskCardLikeFields(parsed);
  if (shown == parsed) return line;
  if (line.find('"') != std::string::npos) {
    std::string out;
    for (std::size_t k = 0; k < shown.size(); ++k) out += (k == 0 ? "" : ",") + DoubleQuoted(shown[k]);
    return out;
  }
  // Unquoted: the line as it came, only the pieces that change replaced.
  std::string out;
  std::size_t start = 0;
  for (std::size_t k = 0;; ++k) {
    const std::size_t comma = line.find(',', start);
    const std::string piece = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    out += (k < shown.size() && shown[k] != parsed[k]) ? shown[k] : piece;
    if (comma == std::string::npos) break;
    out += ',';
    start = comma + 1;
  }
  return out;
}

void TICVQVRequestFile::KeepReplayLine(const TQVTran& tran) {
  const TReplayLineRule& rule =
      ReplayLineRuleOf(OutcomeOf(false, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION));
  if (rule.place == TReplayLinePlace::KeptToSendAgain) {
    AppendToErrorFile(tran.REQUESTLINE);
    TestStopPoint(kStepReplayLinePlaced);
    return;
  }
  // Kept already by the run that sent it, once its reversal was answered:
  // a start answering it again from a row made due once more leaves it
  // there, never in a second place.
  const bool keptBefore =
      !answeringLine_.empty() && ErrLinesStanding(SiblingPath(".err")).count(answeringLine_) != 0;
  // Else the processor may have acted on it: never into the file sent again
  // whole. Named to the owner with the card masked, as its row names it.
  const std::string text = "Offline replay " + folder_ + baseName_ + ": a " + tran.GetTranTypeName() + " " +
                           rule.told + ", " + (keptBefore ? kKeptSinceReversedText : kStaysWithRowText) + ": " +
                           AuditResultText(tran);
  TransactLog(true, 0, "WARNING: " + text);
  if (TSysEventLog* audit = SysEventLog()) {
    audit->LogTransactionEvent("", "Offline replay", text, folder_ + baseName_, tran.TRANSACTIONTYPE, true);
  }
  TestStopPoint(kStepReplayLinePlaced);
}

void TICVQVRequestFile::AppendToErrorFile(const std::string& line) {
  // After a line the file could not take, none goes there: the file keeps
  // the replay's lines in their order, a start that answers them again adds
  // them after the last it holds, and no line stands both there and
  // wherever the lines not kept go.
  if (lineInOfflineFile_) {
    TransactLog(false, 0, "Offline replay " + folder_ + baseName_ +
                              ": the line stands in the offline file, where it was kept before the server "
                              "stopped; it is not added to its .err file");
    return;
  }
  if (!unkept_.empty()) {
    unkept_.push_back({line, answeringLine_});
    return;
  }
  const std::string path = SiblingPath(".err");
  try {
    // The line holds card data and is read back later: never in the clear.
    const TQVEncrypt cipher;
    const std::string encrypted = cipher.EncryptString(line);
    if (encrypted.empty()) throw EQuorlenError("Cannot encrypt the request line for " + path);
    // Once for its line, however often a start answers the line again.
    AddErrLineOnce(path, answeringLine_, encrypted);
  } catch (const std::exception& e) {
    TraceError("AppendToErrorFile", e);
    // Not kept where the owner sends it again from: the replay goes no
    // further, and the line is handed on to be kept elsewhere.
    unkept_.push_back({line, answeringLine_});
  }
}

const char* TICVQVRequestFile::StopBeforeNextLine() const {
  return unkept_.empty() ? nullptr : "A replay line that could not be kept in its .err file";
}

std::vector<TUnkeptLine> TICVQVRequestFile::TakeUnkeptLines() { return std::exchange(unkept_, {}); }

void TICVQVRequestFile::AddTransactionResultToAnswerFile(TQVTran& tran) {
  try {
    const std::shared_ptr<const TMonitorSetup> settings = CurrentRequestSettings().server;
    const TMonitorSetup& setup = *settings;
    if (!tran.RESULT_SUCCESS && Trim(tran.RESULT_DESCRIPTION).empty()) {
      tran.RESULT_DESCRIPTION = "Error Processing Transaction";
    }
    const auto host = [](const std::string& text) { return AnswerText(text, TAnswerLayout::CommaLine); };
    const auto declined = [&] {
      return "\"N" + host(tran.RESULT_APPROVALCODE) + " " + host(tran.RESULT_DESCRIPTION) + "\"";
    };
    std::vector<std::string> lines;
    if (tran.IsGift()) {
      lines.push_back(tran.RESULT_SUCCESS ? "\"Y" + host(tran.RESULT_BALANCE) + "\"" : declined());
    } else {
      if (tran.REQUESTFORMAT == rfICVerifyLine && setup.CCAnswerFileFormat == 2) {
        lines.push_back(ShowableRequestLine(tran.REQUESTLINE));
      }
      if (tran.RESULT_SUCCESS) {
        const int support = setup.AVSCVV2Support;
        const bool approvalOnly = (support != 1 && support != 2) || tran.IsDebit() || tran.IsCheck() ||
                                  tran.IsHostAdmin();
        std::string answer = "\"Y" + host(tran.RESULT_APPROVALCODE);
        if (!approvalOnly) {
          answer += host(tran.RESULT_AVSRESULTCODE);
          if (support == 2 && tran.RESULT_CVRESULTCODE != "P") answer += host(tran.RESULT_CVRESULTCODE);
        }
        answer += "\"";
        if (tran.TRANSACTIONTYPE == ttReport && !tran.RESULT_REPORT.empty()) {
          answer += kCRLF + AnswerReportText(tran.RESULT_REPORT);
        } else if (tran.TRANSACTIONTYPE >= ttBalanceInquiry && tran.TRANSACTIONTYPE <= ttTotalsReview &&
                   !tran.RESULT_ADMINLINE.empty()) {
          // One line of its own quoted fields, built from host values made safe.
          answer += kCRLF + AnswerText(tran.RESULT_ADMINLINE, TAnswerLayout::ReportLine);
        }
        lines.push_back(std::move(answer));
      } else {
        lines.push_back(declined());
        // Any replay of the server's own keeps them: a file the owner picked
        // is as much a spell's as the offline file.
        if (UpperCase(baseName_) == "OFFLINE" || IsOwnReplay(requestPath_)) KeepReplayLine(tran);
        if (!unkept_.empty()) WithholdAnswersFromJournal();
      }
    }
    std::string entry;
    for (const std::string& line : lines) entry.append(line).append(kCRLF);
    answerLines_.insert(answerLines_.end(), std::make_move_iterator(lines.begin()),
                        std::make_move_iterator(lines.end()));
    JournalAnswer(entry);
  } catch (const std::exception& e) {
    TraceError("AddTransactionResultToAnswerFile", e);
  }
}

bool TICVQVRequestFile::Finish(TRequest& request) {
  FinishAnswer(request, kIcvQvProtocol);
  return true;
}

}  // namespace quorlen
