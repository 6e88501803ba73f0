// How a file request's answer gets into place: written whole under its
// temporary name, synced with the batch, then the hold goes, the answer's line
// goes into the record of the answers placed (synced, with the lines of the
// answers placed in the same round), and the answer is renamed to the name
// its point of sale reads; one that cannot be yet waits for the next pass of
// the loop.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/system/transact_log.h"
#include "platform/fd_io.h"
#include "platform/system_root.h"
#include "platform/test_stop_point.h"
#include "server/intake/folder_scan.h"
#include "server/intake/given_answers.h"
#include "server/intake/placed_answers.h"
#include "server/intake/request_file.h"

namespace quorlen {

namespace {

// Deletes an old file of the target name and renames the file to it; false
// when the rename fails. An old answer that cannot be deleted shows as the
// failed rename, which names the answer that could not be put in place.
bool RenameReplacing(const std::string& from, const std::string& to) {
  // A rename replaces a file of the very same name by itself; only an old
  // one spelled in another case must go first.
  if (const std::string existing = ScannedSpelling(to); existing != to) ::unlink(existing.c_str());
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool TRequestFile::PutHeldAnswerInPlace(const THeldRequest& held) {
  if (held.protocol == nullptr || held.answer.empty()) return false;
  // Written whole and synced under its ready name first: the journal stays
  // until the answer stands.
  const std::string ready = ReadyAnswerPath(held.answerPath);
  bool written = held.answerReady;
  if (!written) {
    try {
      WriteFolderFile(ready, held.answer);
      written = true;
    } catch (const std::exception& e) {
      TraceError("CreateTempAnsFile", e);
      (void)::unlink(ready.c_str());
    }
  }
  TAnswerCommit commit;
  commit.protocol = held.protocol;
  commit.hold = held.holdPath;
  commit.temporary = ready;
  commit.answer = held.answerPath;
  commit.bytes = held.answer;
  commit.holdIdentity = held.holdIdentity;
  // Nothing tells whether the hold file was secured before the stop: it is
  // filled before it goes.
  commit.fill = held.holdFill;
  commit.written = written;
  TGivenAnswers::Promised(commit.answer, held.requestPath);
  const TPlacing placing = written ? PutInPlace(commit, true) : TPlacing::Waits;
  if (placing == TPlacing::Waits) {
    // A folder that refuses it now (its rights, a disk gone read-only, no
    // room): the loop tries again before each pass, as for an answer of this
    // run, so its point of sale has it within seconds of the folder taking it.
    TraceWaitingToBePlaced(commit);
    commit.waitingFor = TWaitingFor::Folder;
    commit.holdGone = commit.holdGone || !FileExists(held.holdPath);
    Wait(std::move(commit));
    return true;
  }
  if (placing != TPlacing::Placed) return false;
  if (held.journalPath.empty()) return true;
  try {
    DeleteFolderFile(held.journalPath);
  } catch (const std::exception& e) {
    TraceError("DeleteTempAnsFile", e);
  }
  return true;
}

void TRequestFile::FinishAnswer(TRequest& request, const TRequestFileProtocol& protocol) {
  if (requestKind_ != TRequest::kFileRequest) {
    request.SendReply(IPReply());
    return;
  }
  TAnswerCommit commit;
  commit.protocol = &protocol;
  // The paths the request built go with its answer (nothing here names them
  // after this; one asked for again is built again).
  const auto take = [this](TSibling which, const char* extension) {
    (void)Sibling(which, extension);
    return std::exchange(siblings_[which], std::string());
  };
  commit.hold = take(kHoldSibling, protocol.holdExtension);
  commit.temporary = take(kTemporarySibling, kTemporaryAnswerExtension);
  commit.answer = take(kAnswerSibling, protocol.answerExtension);
  if (std::strcmp(protocol.tracedHoldExtension, protocol.holdExtension) != 0) {
    commit.tracedHold = SiblingPath(protocol.tracedHoldExtension);
  }
  commit.holdIdentity = holdIdentity_;
  commit.holdSecured = holdSecured_;
  commit.holdOpen = hold_;
  commit.fill = HoldFileFill();
  // The request as it was taken: the path mapped once serves its answer too.
  TGivenAnswers::Promised(commit.answer, takenRequest_.empty() ? MapPath(requestPath_) : takenRequest_);
  CreateTempAnswerFile(commit);
  TCommitGroup::After([commit = std::move(commit)]() mutable { CommitAnswer(std::move(commit)); });
}

void TRequestFile::CreateTempAnswerFile(TAnswerCommit& commit) {
  try {
    if (TraceLevelPasses(1)) {
      TransactLog(false, 1, commit.protocol->creatingTrace + commit.answer);
      for (const std::string& line : answerLines_) TransactLog(true, 1, "AnswerFile = " + line);
    }
    commit.bytes = AnswerFileBytes();
    // The answers already given are the answer as it stands, most often.
    TSharedFd answer;
    if (journal_ >= 0 && journaled_ == commit.bytes) {
      answer = ShareDescriptor(std::exchange(journal_, -1));
    } else {
      CloseJournal();
      answer = ShareDescriptor(WriteFolderFileUnsynced(commit.temporary, commit.bytes));
    }
    commit.written = true;
    // Handed over: closed once synced, by whoever syncs it.
    commit.answerSynced = TCommitGroup::Sync(std::move(answer), commit.temporary, "CreateTempAnsFile");
  } catch (const std::exception& e) {
    CloseJournal();
    TraceError("CreateTempAnsFile", e);
  }
}

std::vector<TRequestFile::TAnswerCommit>& TRequestFile::WaitingAnswers(std::unique_lock<std::mutex>& guard) {
  static std::mutex lock;
  static std::vector<TAnswerCommit> waiting;
  guard = std::unique_lock<std::mutex>(lock);
  return waiting;
}

bool TRequestFile::WriteWholeAnswer(const TAnswerCommit& commit, bool traceFailure) {
  if (commit.written && !(commit.answerSynced && !*commit.answerSynced)) return true;
  // Written once more, whole and synced, before it may stand as the answer.
  try {
    WriteFolderFile(commit.temporary, commit.bytes);
    return true;
  } catch (const std::exception& e) {
    if (traceFailure) TraceError("CreateTempAnsFile", e);
  }
  // A part of an answer is no answer: the point of sale never sees one.
  try {
    DeleteFolderFile(commit.temporary);
  } catch (const std::exception& e) {
    if (traceFailure) TraceError("CreateTempAnsFile", e);
  }
  return false;
}

void TRequestFile::Wait(TAnswerCommit commit) {
  // While it waits, the hold file is kept open, so that its identity cannot
  // pass to another file meanwhile.
  if (!commit.holdOpen && !commit.holdGone) {
    TSharedFd hold = ShareDescriptor(::open(commit.hold.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (hold && ::fstat(hold->Fd(), &st) == 0 && commit.holdIdentity.known && st.st_dev == commit.holdIdentity.device &&
        st.st_ino == commit.holdIdentity.inode) {
      commit.holdOpen = std::move(hold);
    }
  }
  std::unique_lock<std::mutex> guard;
  WaitingAnswers(guard).push_back(std::move(commit));
}

void TRequestFile::EndWait(TAnswerCommit& commit) { commit.holdOpen.reset(); }

void TRequestFile::TraceWaitingToBePlaced(const TAnswerCommit& commit) {
  TransactLog(true, 0, std::string("ERROR: ") + commit.protocol->renameToAnswerErrorStep + "- The answer of " +
                           commit.hold + " cannot be put in place now; it is put in place once it can be");
}

void TRequestFile::CommitAnswer(TAnswerCommit commit) {
  if (!WriteWholeAnswer(commit)) {
    // The request stays held, its answer kept here until there is room.
    TransactLog(true, 0, "ERROR: CreateTempAnsFile- The answer of " + commit.hold +
                             " cannot be written now; it is put in place once it can be");
    commit.waitingFor = TWaitingFor::Room;
    Wait(std::move(commit));
    return;
  }
  if (!ReadyToPlace(commit, true)) {
    WaitForFolder(std::move(commit));
    return;
  }
  // Its line in the record of the answers placed is synced with those of
  // the answers placed in the same round, before any of them takes its name.
  TSharedFd record = TGivenAnswers::VouchUnsynced(commit.answer, commit.temporary);
  const std::string recordPath = record ? TPlacedAnswers::File() : std::string();
  TCommitGroup::SyncThen(std::move(record), recordPath, commit.protocol->renameToAnswerErrorStep,
                         [commit = std::move(commit)](bool synced) mutable {
                           // A line that did not reach the disk is written again, waited for.
                           if (!synced) TGivenAnswers::Vouch(commit.answer, commit.temporary);
                           if (FinishPlacing(commit, true) == TPlacing::Waits) {
                             WaitForFolder(std::move(commit));
                             return;
                           }
                           commit.holdOpen.reset();  // closed here, not where the rest is let go of
                         });
}

void TRequestFile::WaitForFolder(TAnswerCommit commit) {
  // A folder it may not write now (its rights changed, a disk that went
  // read-only): tried again before each pass of the loop.
  TraceWaitingToBePlaced(commit);
  commit.waitingFor = TWaitingFor::Folder;
  Wait(std::move(commit));
}

TRequestFile::TPlacing TRequestFile::PutInPlace(TAnswerCommit& commit, bool first) {
  if (!ReadyToPlace(commit, first)) return TPlacing::Waits;
  TGivenAnswers::Vouch(commit.answer, commit.temporary);
  return FinishPlacing(commit, first);
}

bool TRequestFile::ReadyToPlace(TAnswerCommit& commit, bool first) {
  // Ready before the hold goes: from here on a stop at any step leaves the
  // whole answer where the next start finds it, however the request is named.
  const std::string ready = ReadyAnswerPath(commit.answer);
  const bool renaming = commit.temporary != ready;
  // Written and synced just before; a temporary answer that is not there
  // shows as the failed rename to its ready name.
  if (first && !renaming && !FileExists(commit.temporary)) TraceNotCreated(commit);
  if (first) TestStopPoint("answer-written");
  if (renaming) {
    if (std::rename(commit.temporary.c_str(), ready.c_str()) == 0) {
      commit.temporary = ready;
    } else {
      const int error = errno;
      if (first) {
        if (error == ENOENT) TraceNotCreated(commit);
        TraceError("CreateTempAnsFile", EQuorlenError("Cannot rename " + commit.temporary + " to " + ready + ": " +
                                                      std::strerror(error)));
      }
      // With its hold, the answer is where the next start finds it all the same.
      if (error != ENOENT) return false;
    }
  }
  if (first) TestStopPoint("answer-ready");
  if (!commit.holdGone) {
    if (!DeleteHoldFile(commit, first)) return false;
    commit.holdGone = true;
  }
  if (first) TestStopPoint("hold-deleted");
  return true;
}

TRequestFile::TPlacing TRequestFile::FinishPlacing(TAnswerCommit& commit, bool first) {
  // Vouched for before it is in place: a restart just after the rename
  // finds it standing, not left unread from the last run.
  if (first) TestStopPoint("answer-vouched");
  if (RenameTempToAnswer(commit, first)) {
    if (first) TestStopPoint("answer-renamed");
    TGivenAnswers::Placed(commit.answer);
    return TPlacing::Placed;
  }
  // Still whole under its name: it goes in place once the folder takes it.
  if (FileExists(commit.temporary)) return TPlacing::Waits;
  TGivenAnswers::Dropped(commit.answer);
  return TPlacing::Lost;
}

void TRequestFile::TraceNotCreated(const TAnswerCommit& commit) {
  TransactLog(true, 1, "ERROR creating file " + commit.temporary + ".");
}

void TRequestFile::PutWaitingAnswersInPlace() {
  std::vector<TAnswerCommit> waiting;
  {
    std::unique_lock<std::mutex> guard;
    waiting.swap(WaitingAnswers(guard));
  }
  std::vector<TAnswerCommit> still;
  for (TAnswerCommit& commit : waiting) {
    if (!commit.holdGone && commit.holdIdentity.known && !IsSameFolderFile(commit.hold, commit.holdIdentity)) {
      // The hold is another request's now (sent again under the name): this
      // old answer must not take its place nor touch its temporary file.
      TransactLog(true, 0, "ERROR: CreateTempAnsFile- The answer of " + commit.hold +
                               " is not put in place: that file is another request's now");
      TGivenAnswers::Dropped(commit.answer);
      EndWait(commit);
      continue;
    }
    // A failure again is the same episode, traced once already.
    if (!WriteWholeAnswer(commit, false)) {
      still.push_back(std::move(commit));
      continue;
    }
    if (commit.waitingFor == TWaitingFor::Room) {
      TransactLog(true, 0, "The answer of " + commit.hold + " is written now that there is room");
    }
    const TPlacing placing = PutInPlace(commit, commit.waitingFor == TWaitingFor::Room);
    if (placing == TPlacing::Waits) {
      if (commit.waitingFor == TWaitingFor::Room) TraceWaitingToBePlaced(commit);
      commit.waitingFor = TWaitingFor::Folder;
      still.push_back(std::move(commit));
      continue;
    }
    if (placing == TPlacing::Placed && commit.waitingFor == TWaitingFor::Folder) {
      TransactLog(true, 0, "The answer of " + commit.hold + " is put in place now: " + commit.answer);
    }
    EndWait(commit);
  }
  std::unique_lock<std::mutex> guard;
  std::vector<TAnswerCommit>& left = WaitingAnswers(guard);
  left.insert(left.begin(), std::make_move_iterator(still.begin()), std::make_move_iterator(still.end()));
}

bool TRequestFile::DeleteHoldFile(const TAnswerCommit& commit, bool trace) {
  const TRequestFileProtocol& protocol = *commit.protocol;
  const std::string& hold = commit.hold;
  try {
    if (trace && TraceLevelPasses(1)) {
      TransactLog(false, 1, protocol.deletingTrace + (commit.tracedHold.empty() ? hold : commit.tracedHold));
    }
    if (commit.holdIdentity.known) {
      // A hold that holds the request encrypted (synced) is deleted as it is;
      // one that may still hold it in clear is filled first.
      if (commit.holdSecured && *commit.holdSecured) {
        DeleteIdentifiedFolderFile(hold, commit.holdIdentity);
        return true;
      }
      try {
        FillFolderFile(hold, commit.fill, commit.holdIdentity);
      } catch (const std::exception& e) {
        if (trace) TraceError(protocol.deleteHoldStep, e);
        // Whatever took the hold file's name meanwhile is not ours to delete.
        if (!IsSameFolderFile(hold, commit.holdIdentity)) return true;
      }
    }
    DeleteFolderFile(hold);
    return true;
  } catch (const std::exception& e) {
    if (trace) TraceError(protocol.deleteHoldStep, e);
  }
  // Only the request's own hold, still there, keeps its answer waiting.
  return commit.holdIdentity.known ? !IsSameFolderFile(hold, commit.holdIdentity) : !FileExists(hold);
}

bool TRequestFile::RenameTempToAnswer(const TAnswerCommit& commit, bool trace) {
  const TRequestFileProtocol& protocol = *commit.protocol;
  try {
    if (!RenameReplacing(commit.temporary, commit.answer)) {
      if (trace) {
        TransactLog(true, 1,
                    std::string("ERROR: ") + protocol.renameToAnswerStep + "- Error creating file: " + commit.answer);
      }
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    if (trace) TraceError(protocol.renameToAnswerErrorStep, e);
    return false;
  }
}

}  // namespace quorlen
