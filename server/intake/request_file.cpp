#include "server/intake/request_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/com/outcome_words.h"
#include "common/system/sys_event_log.h"
#include "common/base/text_helpers.h"
#include "common/system/transact_log.h"
#include "platform/fd_io.h"
#include "platform/logged_text.h"
#include "platform/system_root.h"
#include "platform/test_stop_point.h"
#include "server/intake/appended_request.h"
#include "server/intake/folder_scan.h"
#include "server/intake/given_answers.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/intake_text.h"
#include "server/intake/own_hold_file.h"
#include "server/intake/trace_once.h"

namespace quorlen {

namespace {

// The existing spelling of a file whatever the case of its name, as the
// request loop's listing of the folder has it.
std::string Existing(const std::string& path) { return ScannedSpelling(path); }

}  // namespace

TRequestFile::~TRequestFile() { CloseJournal(); }

bool TRequestFile::Load(TRequest&) { return false; }
void TRequestFile::AddTransactionResultToAnswerFile(TQVTran&) {}
bool TRequestFile::Finish(TRequest&) { return false; }
int TRequestFile::Count() { return 0; }
bool TRequestFile::GetTran(int, TQVTran&) { return false; }
std::string TRequestFile::DebugTestTransaction(int) { return {}; }
int TRequestFile::CountRequestTransactions(const std::string&) { return 0; }
int TRequestFile::CountJournalAnswers(const std::string&) { return 0; }

std::string TRequestFile::AnswerFromJournal(const std::string& journal) {
  // Each answer went in with its line end: a journal that stops inside a
  // line was cut while it was written.
  if (journal.size() < 2 || journal.compare(journal.size() - 2, 2, kCRLF) != 0) return {};
  if (journal.find('\0') != std::string::npos) return {};
  return journal;
}

namespace {

// Each value in hexadecimal digits written as the letters 'a' to 'p': no run
// of digits that a scan for card numbers could take for one. Appended to the
// key being built, which is made once for each request and each of its lines.
void AppendLetters(std::string& text, unsigned long long value) {
  char letters[sizeof value * 2];
  std::size_t count = 0;
  do {
    letters[count++] = static_cast<char>('a' + (value & 0x0f));
    value >>= 4;
  } while (value != 0);
  while (count > 0) text += letters[--count];
}

}  // namespace

std::string ReadyAnswerPath(const std::string& answerPath) {
  const auto separator = answerPath.find_last_of('/');
  return answerPath.substr(0, separator + 1) + "." + answerPath.substr(separator + 1) + kTemporaryAnswerExtension;
}

std::string AnswerOfReadyPath(const std::string& readyPath) {
  const auto separator = readyPath.find_last_of('/');
  const std::string name = readyPath.substr(separator + 1);
  const std::size_t length = std::strlen(kTemporaryAnswerExtension);
  if (name.size() <= length + 1 || name[0] != '.' ||
      ::strcasecmp(name.c_str() + name.size() - length, kTemporaryAnswerExtension) != 0) {
    return {};
  }
  return readyPath.substr(0, separator + 1) + name.substr(1, name.size() - length - 1);
}

std::string HeldFileKey(const struct stat& hold) {
  std::string key;
  key.reserve(4 * 17);
  AppendLetters(key, hold.st_dev);
  key += '-';
  AppendLetters(key, hold.st_ino);
  key += '-';
  AppendLetters(key, static_cast<unsigned long long>(hold.st_ctim.tv_sec));
  key += '-';
  AppendLetters(key, static_cast<unsigned long long>(hold.st_ctim.tv_nsec));
  return key;
}

std::string HeldLineKey(const std::string& fileKey, int index) {
  std::string key;
  key.reserve(fileKey.size() + 1 + 2 * sizeof index);
  key.append(fileKey).append(1, '-');
  AppendLetters(key, static_cast<unsigned long long>(index));
  return key;
}

bool TRequestFile::AnswerEntryOf(const std::string& requestPath, int index,
                                 const std::function<void(TQVTran&)>& outcome, std::string& entry,
                                 const std::string& lineKey) {
  requestKind_ = TRequest::kFileRequest;
  requestPath_ = requestPath;
  SetFileName(requestPath);
  entry.clear();
  TQVTran tran;
  if (!GetTran(index, tran)) return false;
  outcome(tran);
  const std::size_t before = journaled_.size();
  collecting_ = true;
  AnswersLine(lineKey);
  AddTransactionResultToAnswerFile(tran);
  AnswersLine({});
  collecting_ = false;
  entry = journaled_.substr(before);
  return true;
}

std::string TRequestFile::RequestLineOf(int index) const {
  if (requestKind_ != TRequest::kFileRequest || !hold_) return {};
  // Asked once the hold is secured, after the server's last write to it:
  // its change time stays as the key has it for the rest of the request
  // (taken as that write left it where the server wrote the hold over).
  if (holdKey_.empty()) {
    struct stat st;
    if (::fstat(hold_->Fd(), &st) != 0) return {};
    holdKey_ = HeldFileKey(st);
  }
  return HeldLineKey(holdKey_, index);
}

void TRequestFile::SetFileName(const std::string& path) {
  const auto separator = path.find_last_of("/\\");
  folder_ = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
  siblingStem_.clear();
  for (std::string& sibling : siblings_) sibling.clear();
  takenRequest_.clear();
  const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) baseName_ = name.substr(0, dot);
}

std::string TRequestFile::SiblingPath(const std::string& extension) const {
  // The folder as it exists; the file under its own canonical spelling.
  // Mapped and joined once for every sibling of the request.
  if (folder_.empty()) return baseName_ + extension;
  if (siblingStem_.empty()) siblingStem_ = JoinPath(MapPath(folder_), baseName_);
  return siblingStem_ + extension;
}

const std::string& TRequestFile::Sibling(TSibling which, const char* extension) const {
  std::string& path = siblings_[which];
  if (path.empty()) path = SiblingPath(extension);
  return path;
}

void TRequestFile::AuditAnswer(const TQVTran& tran, const std::string& location) {
  if (TSysEventLog* audit = SysEventLog()) {
    audit->LogTransactionEvent("", tran.GetTranTypeName(), AuditResultText(tran), location, tran.TRANSACTIONTYPE,
                               AuditedAsWarning(tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION));
  }
}

std::string TRequestFile::AuditResultText(const TQVTran& tran) {
  // The description may quote the request's value and the account and amount
  // are the request's own: each is cut to its bound, whatever the file held.
  const std::string description = BoundedLogText(tran.RESULT_DESCRIPTION, kLoggedValueLimit);
  if (!tran.IsCreditCardOrCheck()) return description;
  std::string text = description + " (" + BoundedLogText(MaskAccountMiddle(tran.ACCOUNT), kLoggedValueLimit) +
                     " - " + BoundedLogText(tran.AMOUNT, kLoggedValueLimit);
  if (tran.RESULT_SUCCESS) text += " - " + tran.RESULT_APPROVALCODE;
  return text + ")";
}

void TRequestFile::AuditOwnAnswer(const TQVTran& tran) const {
  // Located by the request itself: a refused record may not have been linked
  // to it yet.
  AuditAnswer(tran, requestKind_ == TRequest::kIPRequest ? clientAddress_ : folder_ + baseName_);
}

void TRequestFile::TakeRequest(const TRequest& request) {
  requestKind_ = request.GetKind();
  clientAddress_ = request.GetClientAddress();
  requestPath_ = request.GetFileName();
  SetFileName(requestPath_);
}

void TRequestFile::TraceError(const std::string& step, const std::exception& e) {
  TransactLog(true, 0, "ERROR: " + step + "- " + e.what());
}

namespace {

// A path of this machine as a folder's listing gives it: used as it is
// spelled, the disk asked about it only when an operation finds it gone.
bool IsListedPath(const std::string& path) {
  return !path.empty() && path[0] == '/' && path.find('\\') == std::string::npos;
}

}  // namespace

bool TRequestFile::MapTakenRequestAgain() {
  const std::string request = MapPathNow(requestPath_);
  const std::string stem = folder_.empty() ? std::string() : JoinPath(MapPathNow(folder_), baseName_);
  const bool changed = request != takenRequest_ || stem != siblingStem_;
  takenRequest_ = request;
  siblingStem_ = stem;
  if (changed) {
    for (std::string& sibling : siblings_) sibling.clear();
  }
  return changed;
}

bool TRequestFile::RenameRequestToHold(const TRequestFileProtocol& protocol) {
  // The request as its folder's listing spelled it, which costs no status:
  // a folder renamed under another case since the listing shows as the
  // request gone, and the request is looked up on disk again then.
  takenRequest_ = IsListedPath(requestPath_) ? requestPath_ : MapPath(requestPath_);
  for (bool again = false;; again = true) {
    if (SetAsideAsAppended(takenRequest_, Sibling(kAnswerSibling, protocol.answerExtension), folder_ + baseName_)) {
      return false;
    }
    const std::string& hold = Sibling(kHoldSibling, protocol.holdExtension);
    // The rename is the claim: of two takers of one request only the first
    // can rename it, and the rename itself replaces a stale hold file of this
    // spelling. Only one of another spelling is deleted first: a taker that
    // lost must never delete the hold file of the one that won.
    const std::string existing = Existing(hold);
    if (existing != hold) ::unlink(existing.c_str());
    if (std::rename(takenRequest_.c_str(), hold.c_str()) == 0) return true;
    const int error = errno;
    // Gone under the listed spelling: once more under the spelling the disk has now.
    if (error == ENOENT && !again && MapTakenRequestAgain()) continue;
    // One its client took back, or another taker took, is simply gone; any
    // other stays and is met again on every pass: why, once.
    if (error != ENOENT) {
      TraceOnce(protocol.renameToHoldStep, requestPath_,
                "Request file " + requestPath_ + " cannot be taken: " + std::strerror(error));
    }
    return false;
  }
}

bool TRequestFile::ReadHoldFile(const TRequestFileProtocol& protocol, std::string& text) {
  const std::string& hold = Sibling(kHoldSibling, protocol.holdExtension);
  // One open reads the hold and, where the server may write it, writes the
  // request encrypted over it: the very file read is the one written.
  int fd = -1;
  bool writable = false;
  try {
    ReadFolderFileToRewrite(hold, text, holdIdentity_, fd, writable, &requestWritten_);
  } catch (const std::exception&) {
    // Only a name that names nothing at all is no request; anything else
    // under it (a link, a FIFO) is one that cannot be read.
    struct stat st;
    if (::lstat(hold.c_str(), &st) != 0) {
      TransactLog(false, 1, "Invalid file: " + hold);
      return false;
    }
    TransactLog(false, 1, protocol.loadingTrace + hold);
    throw;
  }
  if (TraceLevelPasses(1)) TransactLog(false, 1, protocol.loadingTrace + hold);
  hold_ = ShareDescriptor(fd);
  holdKey_.clear();
  SecureHoldFile(hold, text, writable);
  OpenJournal();
  return true;
}

void TRequestFile::SecureHoldFile(const std::string& hold, const std::string& text, bool writable) {
  try {
    // A request its writer encrypted is kept as it came.
    std::string clear;
    if (DecryptRequestContent(text, clear)) {
      holdSecured_ = std::make_shared<const bool>(true);
      return;
    }
    // The encrypted request is longer than the clear one, so written over it
    // in place it covers every clear byte, and at no moment is the request
    // in the file in neither form.
    std::string kept;
    if (KeptRequestContent(text, kept)) {
      if (kept == text) {
        holdSecured_ = std::make_shared<const bool>(true);
        return;
      }
      if (!writable) {
        ReplaceByOwnHoldFile(hold, kept);
        return;
      }
      // The server's last write to the hold: its status keys the request's lines.
      struct stat written;
      OverwriteOpenFolderFile(hold_->Fd(), hold, kept, &written);
      holdKey_ = HeldFileKey(written);
      // The group syncs the request's own descriptor with the batch's others.
      holdSecured_ = TCommitGroup::Sync(hold_, hold, "LoadHldFile");
    } else {
      // Not encrypted, yet its card data still must not stay.
      const std::string nuls = std::string(text.size(), '\0') + kCRLF;
      if (writable) {
        OverwriteOpenFolderFile(hold_->Fd(), hold, nuls);
        if (::fsync(hold_->Fd()) != 0) {
          throw EQuorlenError("Cannot overwrite " + hold + ": " + std::strerror(errno));
        }
      } else {
        ReplaceByOwnHoldFile(hold, nuls);
      }
      holdSecured_ = std::make_shared<const bool>(true);
      throw EQuorlenError("Cannot encrypt the request held in " + hold + "; it was overwritten with NULs");
    }
  } catch (const std::exception& e) {
    TraceError("LoadHldFile", e);
  }
}

void TRequestFile::ReplaceByOwnHoldFile(const std::string& hold, const std::string& content) {
  // Its writer left it readable only (umask 022): written over in place it
  // cannot be, so its card data moves into a file of the server's own.
  ReplaceWithOwnFile(hold, content, holdIdentity_, hold_);
  holdSecured_ = std::make_shared<const bool>(true);
  TransactLog(false, 1, "The server may not write " + hold + " (its writer's umask): the request is held in a file of its own");
}

void TRequestFile::OpenJournal() {
  try {
    journal_ = CreateFolderFile(Sibling(kTemporarySibling, kTemporaryAnswerExtension));
    // Until its first answer the journal, the server's own file, keeps when
    // the request was written as its modification time: the hold's own
    // becomes the moment it was secured, and a point of sale may own the
    // hold, whose times the server may then not set. A request put back
    // goes back with it (THeldRequest::writtenAt).
    if (requestWritten_.tv_sec != 0) {
      const timespec times[2] = {{0, UTIME_OMIT}, requestWritten_};
      (void)::futimens(journal_, times);
    }
  } catch (const std::exception& e) {
    TraceError("CreateTempAnsFile", e);
  }
}

void TRequestFile::CloseJournal() {
  if (journal_ >= 0) ::close(journal_);
  journal_ = -1;
}

void TRequestFile::JournalAnswer(const std::string& entry) {
  if (withholding_ && journal_ >= 0) {
    withheld_ += entry;
    return;
  }
  if (journal_ < 0) {
    if (collecting_) journaled_ += entry;
    return;
  }
  if (WriteAll(journal_, entry)) {
    journaled_ += entry;
    TestStopPoint(kStepLineJournalled);
    return;
  }
  const int error = errno;
  TraceError("CreateTempAnsFile",
             EQuorlenError("Cannot write " + Sibling(kTemporarySibling, kTemporaryAnswerExtension) + ": " +
                           std::strerror(error)));
  CloseJournal();
}

void TRequestFile::JournalWithheldAnswers() {
  withholding_ = false;
  if (withheld_.empty()) return;
  JournalAnswer(std::exchange(withheld_, {}));
}

void TRequestFile::CompleteRequestLink(TQVTran& tran) const {
  tran.KEYED = tran.TRACK.empty();
  tran.REQUESTBASENAME = baseName_;
  tran.REQUESTFOLDER = folder_;
  tran.ACCOUNT = RemoveCharacter(tran.ACCOUNT, ' ');
  if (!tran.ORIGINALAPPROVAL.empty()) tran.ORIGINALAPPROVAL = PadRight(tran.ORIGINALAPPROVAL, ' ', 6);
  tran.REQUESTKIND = requestKind_;
  tran.CLIENTADDRESS = clientAddress_;
}

void TRequestFile::CompleteTypedFields(TQVTran& tran) {
  tran.ZIP = RemoveCharacter(tran.ZIP, '-');
  if (tran.DEBITKEY.empty() && tran.DEBITPIN.size() > 20) {
    // PIN block and key serial number sent together: the block is the last 16.
    tran.DEBITKEY = tran.DEBITPIN.substr(0, tran.DEBITPIN.size() - 16);
    tran.DEBITPIN = tran.DEBITPIN.substr(tran.DEBITPIN.size() - 16);
  }
  for (std::string* amount : {&tran.SALESTAXAMOUNT, &tran.AMOUNT, &tran.AMOUNT2, &tran.TIPAMOUNT}) {
    if (amount->empty()) *amount = "0.00";
  }
  tran.REPORTTYPE = UpperCase(tran.REPORTTYPE);
  tran.REPORTGROUPBY = UpperCase(tran.REPORTGROUPBY);
}

bool TRequestFile::IsOversizeLine(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < requestLines_.size() &&
         requestLines_[static_cast<std::size_t>(index)].size() > kLargestRequestLine;
}

void TRequestFile::RefuseOversizeLine(int index) const {
  throw EQuorlenError("Request line " + std::to_string(index + 1) + " of " +
                      (requestPath_.empty() ? baseName_ : requestPath_) + " holds " +
                      std::to_string(requestLines_[static_cast<std::size_t>(index)].size()) +
                      " bytes, more than a request line can (" + std::to_string(kLargestRequestLine) +
                      "): it is not read");
}

void TRequestFile::DropBlankRequestLines() {
  // Blank as Trim sees it: nothing above code 32, looked at in place.
  std::erase_if(requestLines_, [](const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
  });
  if (requestLines_.empty()) requestLines_.emplace_back();
}

std::string TRequestFile::AnswerLinesText() const {
  std::string text;
  for (const std::string& line : answerLines_) text += line + kCRLF;
  return text;
}

std::string TRequestFile::AnswerFileBytes() { return AnswerLinesText(); }

std::string TRequestFile::IPReply() { return AnswerLinesText() + kCRLF; }

}  // namespace quorlen
