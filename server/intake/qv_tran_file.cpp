/*
 * Each request file is read and answered by the format its extension picks: Load finds the row,
 * makes that format's object and keeps it in format_, and the later calls for transactions,
 * answers and finishing are passed on to it. Until a load finds a format, and after Clear, those
 * calls give empty results instead. HoldPathOf and the two Describe methods leave format_ alone:
 * they work from names on disk, make a format object of their own and gather what a hold file, its
 * journal and a ready answer tell into a THeldRequest.
 */
#include "server/intake/qv_tran_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "common/base/text_helpers.h"
#include "common/crypto/key_unavailable.h"
#include "common/system/transact_log.h"
#include "platform/file_stamp.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/icv_qv_request_file.h"
#include "server/intake/intake_text.h"
#include "server/intake/pccharge_request_file.h"
#include "server/intake/qv_xml_request_file.h"
#include "server/intake/report_query_request_file.h"
#include "server/intake/trace_once.h"

namespace quorlen {

namespace {

// `extension` is upper case and has no dot, to match what GetExtension returns; the extensions of
// a file protocol, matched further down, do carry theirs.
struct TFormatRow {
  const char* extension;
  int kind;
  // Null while this server has no reader for the format.
  std::unique_ptr<TRequestFile> (*make)();
};

// Gives a table row a plain function pointer for its type; each call makes a new object, so no
// state passes from one request to the next.
template <typename TFormat>
std::unique_ptr<TRequestFile> Make() {
  return std::make_unique<TFormat>();
}

// Compared in this order.
const TFormatRow kFormats[] = {
    {"QVXMLREQ", fkReportQuery, &Make<TQVXMLReportRequestFile>},
    {"INP", fkPCCharge, &Make<TPCChargeRequestFile>},
    {"REQ", fkICVQV, &Make<TICVQVRequestFile>},
    {"QVR", fkXML, &Make<TQVXMLRequestFile>},
};

const TFormatRow* FindFormat(const std::string& fileName) {
  const std::string extension = TQVTranFile::GetExtension(fileName);
  for (const TFormatRow& row : kFormats) {
    if (extension == row.extension) return &row;
  }
  return nullptr;
}

}  // namespace

// Both kinds of slash end the folder part, so a dot in a folder name is not taken for the
// extension's: "C:\in.box\a1.req" gives "REQ", "C:\in.box\a1" gives nothing. A name ending in a
// dot gives nothing too.
std::string TQVTranFile::GetExtension(const std::string& fileName) {
  const auto separator = fileName.find_last_of("/\\");
  const std::string name = separator == std::string::npos ? fileName : fileName.substr(separator + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return UpperCase(name.substr(dot + 1));
}

// Looks at the name alone, so a format without a reader still has its kind here, though Load
// refuses it.
int TQVTranFile::GetFileKind(const std::string& fileName) {
  const TFormatRow* row = FindFormat(fileName);
  return row != nullptr ? row->kind : fkNone;
}

bool TQVTranFile::Load(TRequest& request) {
  // Dropped before anything can fail, so a refused request never leaves the previous one's format
  // to take its answers.
  format_.reset();
  const TFormatRow* row = FindFormat(request.GetFileName());
  if (row == nullptr) return false;
  if (row->make == nullptr) {
    // It stays where it is and is met again on every pass.
    TraceOnce("no reader", request.GetFileName(),
              "Request not processed, no reader for its format: " + request.GetFileName());
    return false;
  }
  format_ = row->make();
  // The format stays in place even when its own load returns false; calls made after that still
  // reach it.
  return format_->Load(request);
}

int TQVTranFile::Count() { return format_ != nullptr ? format_->Count() : 0; }

// Without a format `tran` is left untouched.
bool TQVTranFile::GetTran(int index, TQVTran& tran) {
  return format_ != nullptr && format_->GetTran(index, tran);
}

std::string TQVTranFile::AuditLocation(const TQVTran& tran) const {
  if (tran.REQUESTKIND == rkIP) return tran.CLIENTADDRESS;
  if (format_ != nullptr) return format_->GetFolder() + format_->GetBaseName();
  return tran.REQUESTFOLDER + tran.REQUESTBASENAME;
}

// The audit comes before the check for a format, so an answer is audited even when there is no
// file to write it to. The line key is set just around the one result and emptied after it, so
// that a later result is not put under this line.
void TQVTranFile::AddAnswer(TQVTran& tran, const std::string& lineKey) {
  TRequestFile::AuditAnswer(tran, AuditLocation(tran));
  if (format_ == nullptr) return;
  format_->AnswersLine(lineKey);
  format_->AddTransactionResultToAnswerFile(tran);
  format_->AnswersLine({});
}

// True tells only that there was a format to finish. It stays loaded until Clear or the next Load.
bool TQVTranFile::Finish(TRequest& request) {
  if (format_ == nullptr) return false;
  format_->Finish(request);
  return true;
}

void TQVTranFile::Clear() { format_.reset(); }

std::string TQVTranFile::RequestLineOf(int index) const {
  return format_ != nullptr ? format_->RequestLineOf(index) : std::string();
}

const char* TQVTranFile::StopBeforeNextLine() const {
  return format_ != nullptr ? format_->StopBeforeNextLine() : nullptr;
}

std::vector<TUnkeptLine> TQVTranFile::TakeUnkeptLines() {
  return format_ != nullptr ? format_->TakeUnkeptLines() : std::vector<TUnkeptLine>();
}

void TQVTranFile::JournalWithheldAnswers() {
  if (format_ != nullptr) format_->JournalWithheldAnswers();
}

namespace {

// The format whose file protocol names files with this extension (".HLD",
// upper-cased) as `which` of its protocol says; null for none.
std::shared_ptr<TRequestFile> FormatNaming(const std::string& extension,
                                           const char* TRequestFileProtocol::*which) {
  // Rows are tried in table order and the first match wins. The member pointer lets one search
  // serve request, hold and answer extensions alike.
  for (const TFormatRow& row : kFormats) {
    if (row.make == nullptr) continue;
    std::shared_ptr<TRequestFile> format = row.make();
    const TRequestFileProtocol* protocol = format->Protocol();
    if (protocol != nullptr && UpperCase(protocol->*which) == extension) return format;
  }
  return nullptr;
}

// The path up to its extension's dot, and the extension upper-cased; false without one.
bool SplitExtension(const std::string& path, std::string& base, std::string& extension) {
  const auto separator = path.find_last_of('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/in.box/a1" has no extension, while
  // "/in.box/a1.req" splits into "/in.box/a1" and ".REQ". The base keeps its case.
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return false;
  base = path.substr(0, dot);
  extension = UpperCase(path.substr(dot));
  return true;
}

}  // namespace

std::string TQVTranFile::HoldPathOf(const std::string& requestPath) {
  std::string base;
  std::string extension;
  if (!SplitExtension(requestPath, base, extension)) return {};
  const std::shared_ptr<TRequestFile> format = FormatNaming(extension, &TRequestFileProtocol::requestExtension);
  if (format == nullptr) return {};
  return base + format->Protocol()->holdExtension;
}

bool TQVTranFile::DescribeHeldRequest(const std::string& holdPath, THeldRequest& held) {
  std::string base;
  std::string extension;
  if (!SplitExtension(holdPath, base, extension)) return false;
  const std::shared_ptr<TRequestFile> format = FormatNaming(extension, &TRequestFileProtocol::holdExtension);
  if (format == nullptr) return false;
  const TRequestFileProtocol* protocol = format->Protocol();
  held = THeldRequest();
  held.requestPath = base + protocol->requestExtension;
  held.holdPath = holdPath;
  held.answerPath = base + protocol->answerExtension;
  held.protocol = protocol;
  held.holdFill = format->HoldFileFill();
  held.format = format;
  std::string content;
  int kept = -1;
  ReadRequestFile(holdPath, content, &held.holdIdentity, &kept, kLargestHoldFile);
  struct stat st;
  // Asked of the descriptor the content was read through, not of the name, so the key and time
  // belong to the same file even if the name has since been given to another.
  const bool stated = ::fstat(kept, &st) == 0;
  ::close(kept);
  if (stated) {
    held.fileKey = HeldFileKey(st);
    held.writtenAt = Nanoseconds(st.st_mtim);
  }
  std::string clear;
  bool noKey = false;
  // A blank hold counts as encrypted, since it has nothing in clear. The decrypted text itself is
  // not used further.
  held.holdEncrypted = DecryptRequestContent(content, clear, &noKey) || Trim(content).empty();
  // Without the card-data key the server's own hold cannot be told from one
  // it never wrote: it is neither answered nor set aside as another's.
  if (noKey) {
    throw EKeyUnavailable("the card-data key is not to be had, so the hold file " + holdPath + " cannot be read");
  }
  held.total = format->CountRequestTransactions(HeldRequestText(content));
  // lstat does not follow a symbolic link, so a link under the journal's name is passed over. From
  // here `st` describes the journal, no longer the hold.
  if (::lstat((base + ".qvh").c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    held.journalPath = base + ".qvh";
    held.journalOwn = st.st_uid == ::geteuid();
    ReadFolderFile(held.journalPath, held.journal);
    // With 3 transactions in the hold and 2 answers in the journal no answer is built; with 3 of 3
    // it is. A total of 0 never counts as complete, though 0 equals 0.
    held.answered = format->CountJournalAnswers(held.journal);
    // A journal of this process's own user with nothing in it yet replaces the hold's time with
    // its own; one with content leaves the hold's time standing.
    if (held.journalOwn && held.journal.empty()) held.writtenAt = Nanoseconds(st.st_mtim);
    // Every transaction answered: the answers stand for the whole answer.
    if (held.total > 0 && held.answered == held.total) held.answer = format->AnswerFromJournal(held.journal);
  }
  return true;
}

bool TQVTranFile::DescribeReadyAnswer(const std::string& readyPath, THeldRequest& held) {
  const std::string answerPath = AnswerOfReadyPath(readyPath);
  std::string base;
  std::string extension;
  if (answerPath.empty() || !SplitExtension(answerPath, base, extension)) return false;
  const std::shared_ptr<TRequestFile> format = FormatNaming(extension, &TRequestFileProtocol::answerExtension);
  if (format == nullptr) return false;
  const TRequestFileProtocol* protocol = format->Protocol();
  // The hold goes before the answer takes its name: one still there is
  // described as any hold is, to be filled and deleted.
  const std::string holdPath = base + protocol->holdExtension;
  struct stat st;
  if (::lstat(holdPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (!DescribeHeldRequest(holdPath, held)) return false;
  } else {
    held = THeldRequest();
    held.requestPath = base + protocol->requestExtension;
    held.holdPath = holdPath;
    held.protocol = protocol;
    held.holdFill = format->HoldFileFill();
    held.format = format;
    // No hold is left, so none can be lying in clear. The journal is noted by path only: it is
    // neither read nor counted here.
    held.holdEncrypted = true;
    if (::lstat((base + ".qvh").c_str(), &st) == 0 && S_ISREG(st.st_mode)) held.journalPath = base + ".qvh";
  }
  // Set only after both branches, because each starts `held` anew and would wipe these fields.
  held.answerPath = answerPath;
  held.readyPath = readyPath;
  held.answerReady = true;
  int kept = -1;
  ReadFolderFile(readyPath, held.answer, nullptr, &kept);
  // Ownership is taken from the opened file; when it cannot be stated, the answer counts as not
  // our own.
  held.readyOwn = ::fstat(kept, &st) == 0 && st.st_uid == ::geteuid();
  ::close(kept);
  return true;
}

}  // namespace quorlen
