#include "server/intake/request_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/qv_exception.h"
#include "common/sys_event_log.h"
#include "common/text_helpers.h"
#include "common/transact_log.h"
#include "platform/fd_io.h"
#include "platform/system_root.h"
#include "server/intake/intake_text.h"

namespace quorlen {

namespace {

[[noreturn]] void RaiseSystemError(const std::string& what, const std::string& path) {
  throw EQuorlenError(what + " " + path + ": " + std::strerror(errno));
}

// The existing spelling of a file whatever the case of its name.
std::string Existing(const std::string& path) { return MapPath(path); }

const char* const kCRLF = "\r\n";
// The answer of a file request is written under this name first.
const char* const kTemporaryExtension = ".qvh";

// Deletes a file if it is there; true when it is gone afterwards.
bool DeleteIfPresent(const std::string& path) {
  const std::string existing = Existing(path);
  if (::unlink(existing.c_str()) == 0 || errno == ENOENT) return true;
  RaiseSystemError("Cannot delete", existing);
}

// Writes all the bytes to an open file; on a failure the file is closed and
// `what` raised.
// Writes every byte or raises (closing the file first, errno kept for the text).
void WriteAllOrRaise(int fd, const std::string& bytes, const std::string& what, const std::string& path) {
  if (WriteAll(fd, bytes)) return;
  const int saved = errno;
  ::close(fd);
  errno = saved;
  RaiseSystemError(what, path);
}

// Writes the whole file (an old file of that name deleted first).
void WriteWhole(const std::string& path, const std::string& bytes) {
  DeleteIfPresent(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) RaiseSystemError("Cannot create", path);
  WriteAllOrRaise(fd, bytes, "Cannot write", path);
  if (::fsync(fd) != 0 || ::close(fd) != 0) RaiseSystemError("Cannot write", path);
}

// Deletes an old file of the target name and renames the file to it; false
// when the rename fails. An old answer that cannot be deleted shows as the
// failed rename, which names the answer that could not be put in place.
bool RenameReplacing(const std::string& from, const std::string& to) {
  ::unlink(Existing(to).c_str());
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool TRequestFile::Load(TRequest&) { return false; }
void TRequestFile::AddTransactionResultToAnswerFile(TQVTran&) {}
bool TRequestFile::Finish(TRequest&) { return false; }
int TRequestFile::Count() { return 0; }
bool TRequestFile::GetTran(int, TQVTran&) { return false; }
std::string TRequestFile::DebugTestTransaction(int) { return {}; }

void TRequestFile::SetFileName(const std::string& path) {
  const auto separator = path.find_last_of("/\\");
  folder_ = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
  const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) baseName_ = name.substr(0, dot);
}

std::string TRequestFile::SiblingPath(const std::string& extension) const {
  // The folder as it exists; the file under its own canonical spelling.
  if (folder_.empty()) return baseName_ + extension;
  return JoinPath(MapPath(folder_), baseName_ + extension);
}

void TRequestFile::OverwriteInPlace(const std::string& path, const std::string& content) {
  // Written over the old bytes, not as a new file, so that the blocks that
  // held the request are the ones overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) RaiseSystemError("Cannot open", path);
  WriteAllOrRaise(fd, content, "Cannot overwrite", path);
  if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0 || ::fsync(fd) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    RaiseSystemError("Cannot overwrite", path);
  }
  ::close(fd);
}

void TRequestFile::AuditAnswer(const TQVTran& tran, const std::string& location) {
  if (TSysEventLog* audit = SysEventLog()) {
    audit->LogTransactionEvent("", tran.GetTranTypeName(), AuditResultText(tran), location, tran.TRANSACTIONTYPE);
  }
}

std::string TRequestFile::AuditResultText(const TQVTran& tran) {
  if (!tran.IsCreditCardOrCheck()) return tran.RESULT_DESCRIPTION;
  std::string text = tran.RESULT_DESCRIPTION + " (" + MaskAccountMiddle(tran.ACCOUNT) + " - " + tran.AMOUNT;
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

bool TRequestFile::RenameRequestToHold(const TRequestFileProtocol& protocol) {
  try {
    const std::string hold = SiblingPath(protocol.holdExtension);
    DeleteIfPresent(hold);
    // The request's own name, whatever the case of its extension.
    return std::rename(MapPath(requestPath_).c_str(), hold.c_str()) == 0;
  } catch (const std::exception& e) {
    TraceError(protocol.renameToHoldStep, e);
    return false;
  }
}

bool TRequestFile::ReadHoldFile(const TRequestFileProtocol& protocol, std::string& text) const {
  const std::string hold = SiblingPath(protocol.holdExtension);
  if (!FileExists(hold)) {
    TransactLog(false, 1, "Invalid file: " + hold);
    return false;
  }
  TransactLog(false, 1, protocol.loadingTrace + hold);
  if (!ReadWholeFile(hold, text)) throw EQuorlenError("Cannot read " + hold);
  return true;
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

void TRequestFile::DropBlankRequestLines() {
  for (std::size_t k = requestLines_.size(); k-- > 0;) {
    if (Trim(requestLines_[k]).empty()) requestLines_.erase(requestLines_.begin() + static_cast<long>(k));
  }
  if (requestLines_.empty()) requestLines_.emplace_back();
}

std::string TRequestFile::AnswerLinesText() const {
  std::string text;
  for (const std::string& line : answerLines_) text += line + kCRLF;
  return text;
}

std::string TRequestFile::AnswerFileBytes() { return AnswerLinesText(); }

std::string TRequestFile::IPReply() { return AnswerLinesText() + kCRLF; }

std::optional<std::string> TRequestFile::HoldFileWipe() { return std::nullopt; }

void TRequestFile::FinishAnswer(TRequest& request, const TRequestFileProtocol& protocol) {
  if (requestKind_ == TRequest::kFileRequest) {
    CreateTempAnswerFile(protocol);
    DeleteHoldFile(protocol);
    RenameTempToAnswer(protocol);
  } else {
    request.SendReply(IPReply());
  }
}

void TRequestFile::CreateTempAnswerFile(const TRequestFileProtocol& protocol) {
  try {
    TransactLog(false, 1, protocol.creatingTrace + SiblingPath(protocol.answerExtension));
    for (const std::string& line : answerLines_) TransactLog(true, 1, "AnswerFile = " + line);
    const std::string bytes = AnswerFileBytes();
    const std::string temporary = SiblingPath(kTemporaryExtension);
    WriteWhole(temporary, bytes);
    if (!FileExists(temporary)) TransactLog(true, 1, "ERROR creating file " + temporary + ".");
  } catch (const std::exception& e) {
    TraceError("CreateTempAnsFile", e);
  }
}

void TRequestFile::DeleteHoldFile(const TRequestFileProtocol& protocol) {
  try {
    const std::string hold = SiblingPath(protocol.holdExtension);
    TransactLog(false, 1, protocol.deletingTrace + SiblingPath(protocol.tracedHoldExtension));
    if (const std::optional<std::string> wipe = HoldFileWipe()) {
      if (!FileExists(hold)) return;
      OverwriteInPlace(hold, *wipe);
    }
    DeleteIfPresent(hold);
  } catch (const std::exception& e) {
    TraceError(protocol.deleteHoldStep, e);
  }
}

bool TRequestFile::RenameTempToAnswer(const TRequestFileProtocol& protocol) {
  try {
    const std::string answer = SiblingPath(protocol.answerExtension);
    if (!RenameReplacing(SiblingPath(kTemporaryExtension), answer)) {
      TransactLog(true, 1,
                  std::string("ERROR: ") + protocol.renameToAnswerStep + "- Error creating file: " + answer);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    TraceError(protocol.renameToAnswerErrorStep, e);
    return false;
  }
}

}  // namespace quorlen
