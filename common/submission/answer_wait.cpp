#include "common/submission/answer_wait.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <utility>

#include "common/base/qv_exception.h"
#include "common/com/link_failures.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/system_helpers.h"
#include "common/submission/request_kinds.h"
#include "platform/process.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// The sibling of the answer path with another extension of the same kind.
std::string Sibling(const std::string& answerPath, const TRequestKind& kind, const char* extension) {
  const std::size_t answerLength = std::string(kind.answer).size();
  const std::size_t keep = answerPath.size() >= answerLength ? answerPath.size() - answerLength : 0;
  return answerPath.substr(0, keep) + extension;
}

const TRequestKind& KindOfWait(int kind) {
  const TRequestKind* row = RequestKindOfWait(kind);
  if (row == nullptr) throw EQuorlenError("Unknown answer wait kind " + std::to_string(kind));
  return *row;
}

}  // namespace

int GetTransactionTimeout() { return TVSKKDRini(false).TransactionTimeout; }

bool ServerBesideThisProgram() { return TVSKKDRini(false).UseLocalModem; }

std::string ElapsedText(std::chrono::seconds elapsed) {
  const long long seconds = elapsed.count() < 0 ? 0 : elapsed.count();
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

TAnswerWait::TAnswerWait(std::string answerPath, int kind, int timeoutSeconds, TSubmissionServices services)
    : answerPath_(std::move(answerPath)),
      kind_(kind),
      configuredTimeout_(timeoutSeconds),
      timeout_(timeoutSeconds),
      services_(std::move(services)) {
  const TRequestKind& row = KindOfWait(kind);
  requestPath_ = Sibling(answerPath_, row, row.request);
  holdPath_ = Sibling(answerPath_, row, row.hold);
  start_ = services_.now();
}

void TAnswerWait::Start() { start_ = services_.now(); }

std::chrono::seconds TAnswerWait::Elapsed() const {
  return std::chrono::duration_cast<std::chrono::seconds>(services_.now() - start_);
}

long long TAnswerWait::ElapsedSeconds() const {
  return std::llround(std::chrono::duration<double>(services_.now() - start_).count());
}

bool TAnswerWait::Exists(const std::string& path) const { return FileExists(MapPath(path)); }

bool TAnswerWait::RequestExists() const { return Exists(requestPath_); }

void TAnswerWait::EndNotApproved(const std::string& message) {
  result_ = TAnswerResult();
  result_.message = message;
}

bool TAnswerWait::AnswerMayBeOnItsWay() {
  if (!holdSeen_ || Exists(answerPath_)) return false;
  if (!gapStart_) gapStart_ = services_.now();
  return services_.now() - *gapStart_ < services_.answerGap;
}

bool TAnswerWait::ServerEnded() const {
  // Asked from the first poll on: a server that ended between the writing
  // and the wait's start has ended all the same.
  if (!watchServer_) return false;
  return !(services_.serverRunning ? services_.serverRunning() : IsServerRunning());
}

void TAnswerWait::EndAsServerEnded() {
  // A hold file left means the server took the request (or was putting it
  // back when it ended): the next start may still send it.
  withdrawn_ = !Exists(holdPath_) && ::unlink(MapPath(requestPath_).c_str()) == 0;
  EndNotApproved(withdrawn_ ? kServerEndedUntaken : kServerEndedTaken);
}

void TAnswerWait::CheckAnswer(bool& done, bool& found) {
  done = false;
  found = false;
  // The server is asked before the folder: one found ended has placed every
  // answer it ever will, and nothing it left is taken any more.
  if (ServerEnded() && !Exists(answerPath_)) {
    EndAsServerEnded();
    done = true;
    return;
  }
  const bool held = Exists(holdPath_);
  holdSeen_ = holdSeen_ || held;
  const long long elapsed = ElapsedSeconds();
  if (elapsed > timeout_) {
    if (held && elapsed > configuredTimeout_ + services_.holdCeiling.count()) {
      // The server took the request and never finished it (it may have
      // died): the clerk gets the terminal back, and the request stays with
      // the server, which may still answer it.
      EndNotApproved(kTransactionStillHeld);
      done = true;
    } else if (held) {
      timeout_ += kExtension;
    } else if (!AnswerMayBeOnItsWay()) {
      withdrawn_ = ::unlink(MapPath(requestPath_).c_str()) == 0;
      // Withdrawn, the request never reached the server. Gone already, the
      // server took it in the meantime and may still have it approved.
      EndNotApproved(withdrawn_ ? kTransactionTimeOut : WithOutcomeUnknown(kTransactionTimeOut));
      done = true;
    }
  }
  if (Exists(answerPath_)) {
    done = true;
    found = true;
  }
}

bool TAnswerWait::Cancel() {
  if (::unlink(MapPath(requestPath_).c_str()) != 0) return false;
  EndNotApproved(kTransactionCanceled);
  withdrawn_ = true;
  return true;
}

void TAnswerWait::ProcessAnswerFile(const std::string& file) {
  const bool firstVersion = FirstVersion();
  struct TDeleteAfterReading {
    const std::string& file;
    bool armed;
    ~TDeleteAfterReading() {
      if (armed) ::unlink(file.c_str());
    }
  } deleteAfterReading{file, !firstVersion};
  PumpMessages();
  std::string bytes;
  if (!services_.readFile(file, bytes)) {
    services_.wait(services_.answerReadRetry);
    if (!services_.readFile(file, bytes)) throw EQuorlenError("Cannot read the answer file " + file);
  }
  deleteAfterReading.armed = true;
  result_ = TAnswerResult();
  if (kind_ == 0) result_ = firstVersion ? ReadFirstVersionAnswer(bytes) : ReadCommaSeparatedAnswer(bytes);
  if (kind_ == 2) result_ = ReadXmlAnswer(bytes);
  if (!firstVersion && result_.message.empty()) result_.message = kNoTransactionResult;
}

void TAnswerWait::TakeAnswer() {
  const std::string answer = MapPath(answerPath_);
  const std::string taken = answerPath_ + ".tmp";
  if (std::rename(answer.c_str(), taken.c_str()) == 0) {
    ProcessAnswerFile(taken);
    return;
  }
  // Read where it is: the server may have approved, and empty values would
  // show the clerk a decline without a reason.
  try {
    ProcessAnswerFile(answer);
  } catch (const EQuorlenError&) {
    if (FirstVersion()) throw;
    EndNotApproved(kNoTransactionResult);
  }
}

bool TAnswerWait::HandOver(bool found, bool& approved, std::string& message, std::string& avsResult,
                           std::string& cvResult, std::vector<std::string>& answerLines) {
  if (found && kind_ == 1) return true;
  if (found) TakeAnswer();
  approved = result_.approved;
  message = result_.message;
  avsResult = result_.avsResult;
  cvResult = result_.cvResult;
  answerLines = result_.answerLines;
  if (found && FirstVersion()) {
    SetApprovalEntry(answerLines, message);
  } else if (found) {
    AddResultValues(answerLines, result_);
  }
  return found;
}

bool WaitWithoutDialog(TAnswerWait& wait) {
  wait.Start();
  for (;;) {
    bool done = false;
    bool found = false;
    wait.CheckAnswer(done, found);
    if (done) return found;
    wait.Services().wait(wait.Services().queryPoll);
  }
}

}  // namespace quorlen
