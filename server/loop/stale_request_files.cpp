#include "server/loop/stale_request_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "common/base/qv_exception.h"
#include "common/com/outcome_words.h"
#include "common/crypto/key_unavailable.h"
#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "platform/file_stamp.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "platform/test_stop_point.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/given_answers.h"
#include "server/intake/placed_answers.h"
#include "server/intake/qv_tran_file.h"
#include "server/intake/replay_folder.h"
#include "server/intake/set_aside_folder.h"
#include "server/loop/stored_line_answers.h"
#include "server/processing/unkept_lines_note.h"
#include "server/loop/unbegun_requests.h"

namespace quorlen {

namespace fs = std::filesystem;

namespace {

using TContent = TSetAsideFolder::TContent;

struct TStaleKind {
  const char* extension;
  TContent content;
  // A request as its client sends it (not one the server held or answered).
  bool sent = false;
};

// Compared without case. Requests and hold files may hold card numbers;
// answers (".qvh" the temporary one) hold masked numbers only.
constexpr TStaleKind kStaleKinds[] = {
    {"req", TContent::Request, true},      {"hld", TContent::Request},      {"ans", TContent::Answer},
    {"inp", TContent::Request, true},      {"pro", TContent::Request},      {"out", TContent::Answer},
    {"qvxmlreq", TContent::Request, true}, {"qvxmlhld", TContent::Request}, {"qvxmlans", TContent::Answer},
    {"qvr", TContent::Request, true},      {"qva", TContent::Answer},       {"qvhld", TContent::Request},
    {"qvh", TContent::Answer},
};

// The clock files are stamped with, read once before main runs: the start
// of the program.
std::int64_t ChangeClockNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return Nanoseconds(now);
}

const std::int64_t kProgramStart = ChangeClockNow();

const TStaleKind* StaleKindOf(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return nullptr;
  const std::string extension = name.substr(dot + 1);
  for (const TStaleKind& kind : kStaleKinds) {
    if (::strcasecmp(kind.extension, extension.c_str()) == 0) return &kind;
  }
  return nullptr;
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsRegular(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Files and links; a folder or a FIFO of such a name is none of the server's.
bool IsFileOrLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

// Whether a request its client sent came into its folder at `since` or
// later: written there, or renamed there (which moves only its change time).
bool CameSince(const std::string& path, std::int64_t since) {
  struct stat st;
  return since != 0 && ::lstat(path.c_str(), &st) == 0 && Nanoseconds(st.st_ctim) >= since;
}

// Whether a file was written at `since` or later, by the older of its stamps:
// a request renamed into place was waited for from its writing, and a hold
// taken by a rename keeps its request's writing.
bool WrittenSince(const std::string& path, std::int64_t since) {
  struct stat st;
  return since != 0 && ::lstat(path.c_str(), &st) == 0 &&
         std::min(Nanoseconds(st.st_ctim), Nanoseconds(st.st_mtim)) >= since;
}

// A request the stop interrupted: its trace (an error line of the log view
// when it is set aside) and its audit entry.
// A replay of the server's own that a stop cut is the owner's to look at:
// its entry a warning.
void ReportHeldRequest(const THeldRequest& held, const std::string& text, bool setAside) {
  const bool replay = IsOwnReplay(held.requestPath);
  TransactLog(setAside || replay, 0, text);
  if (TSysEventLog* audit = SysEventLog()) {
    const std::string location = held.requestPath.substr(0, held.requestPath.find_last_of('.'));
    audit->LogTransactionEvent("", "Request file", text, location, -1, replay);
  }
}

void ReportInterrupted(const THeldRequest& held, const std::string& folder) {
  ReportHeldRequest(held,
                    "Request file " + held.requestPath + " was interrupted: " + std::to_string(held.answered) +
                        " of " + std::to_string(held.total) + " lines were answered before the server stopped; see " +
                        folder,
                    true);
}

// A hold or journal the server did not write: nothing in it is answered.
void ReportNotWrittenByServer(const THeldRequest& held, const std::string& folder) {
  const std::string why = !held.holdEncrypted ? "its hold file does not hold the request as the server keeps it"
                                              : "its answers were not written by the server's user";
  ReportHeldRequest(held,
                    "ERROR: Request file " + held.requestPath + " was not left by this server (" + why +
                        "); it is not answered, see " + folder,
                    true);
}

// A request its point of sale no longer waits for: it may have sent the
// sale again under another name, so this one is never answered.
void ReportNotWaitedFor(const std::string& request, const std::string& destination) {
  const std::string text = "Request file " + request +
                           " was written longer ago than its point of sale waits for an answer; it is not "
                           "answered (set aside: " + destination + ")";
  TransactLog(true, 0, "ERROR: " + text);
  if (TSysEventLog* audit = SysEventLog()) {
    audit->LogTransactionEvent("", "Request file", text, request.substr(0, request.find_last_of('.')), -1);
  }
}

// `notSent`: how many of its lines never went to a host, answered so.
void ReportAnsweredAtStart(const THeldRequest& held, int notSent) {
  std::string when = " was interrupted after all " + std::to_string(held.total) + " lines were answered";
  if (held.answerReady) {
    when = " was interrupted while its whole answer was put in place";
  } else if (notSent > 0) {
    when = " was interrupted after " + std::to_string(held.total - notSent) + " of " + std::to_string(held.total) +
           " lines went to a host; the " + std::to_string(notSent) + " that never went are answered " + kNotSentNote;
  }
  ReportHeldRequest(held, "Request file " + held.requestPath + when + "; its answer is put in place: " + held.answerPath,
                    false);
}

// The folder's names on disk, whatever stops follow.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

bool IsExtension(const std::string& path, const char* extension) {
  const std::size_t dot = path.find_last_of('.');
  return dot != std::string::npos && ::strcasecmp(path.c_str() + dot + 1, extension) == 0;
}

// The answers given so far to a request, which only the server reads.
constexpr const char* kJournal = "qvh";

// A report query only reads what is stored: one the stop interrupted is
// taken again, as its client left it, and answered afresh.
constexpr const char* kReportQueryHold = "qvxmlhld";
constexpr const char* kReportQueryRequest = ".QVXMLREQ";

class TStaleFiles {
 public:
  TStaleFiles(const std::string& historyFolder, std::int64_t newSince, std::int64_t heldSince,
              std::int64_t writtenSince)
      : aside_(historyFolder, "Left at start-up"),
        newSince_(newSince),
        heldSince_(heldSince),
        writtenSince_(writtenSince) {}

  void Folder(const std::string& mapped) {
    std::error_code error;
    std::vector<std::string> files;
    std::vector<std::string> ready;
    // The requests sent while the program was down or started, for the loop.
    std::vector<std::string> fresh;
    fresh_.clear();
    for (const auto& entry : fs::directory_iterator(mapped, error)) {
      const std::string name = entry.path().filename().string();
      // A hidden name is a file its client is still writing, to be renamed
      // into place: the request queue leaves it alone, and so does this;
      // except the server's own answers that a stop left ready.
      if (name[0] == '.') {
        if (!AnswerOfReadyPath(entry.path().string()).empty() && IsRegular(entry.path())) {
          ready.push_back(entry.path().string());
        }
        continue;
      }
      const TStaleKind* kind = StaleKindOf(name);
      if (kind == nullptr || !IsFileOrLink(entry.path())) continue;
      // A request sent while the program started is answered once the loop runs.
      if (kind->sent && CameSince(entry.path(), newSince_) &&
          (writtenSince_ == 0 || WrittenSince(entry.path(), writtenSince_))) {
        fresh.push_back(entry.path().string());
        fresh_.insert(LowerCase(fresh.back()));
        continue;
      }
      // An answer this server placed stands until its point of sale reads it.
      if (kind->content == TContent::Answer && !IsExtension(name, kJournal) && Standing(entry.path())) continue;
      files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    std::sort(ready.begin(), ready.end());
    // An answer the stop left ready is whole: it goes in place first, and
    // its hold and journal with it.
    for (const std::string& file : ready) Ready(file, files);
    // The requests a crash interrupted first, each with its partial answer.
    for (const std::string& file : files) {
      if (IsLink(file)) continue;
      if (IsExtension(file, kReportQueryHold)) {
        QueryAgain(file);
      } else {
        Interrupted(file, files);
      }
    }
    // Once every held request of the folder is dealt with, and before the
    // loop can take anything: a request sent again under a name whose
    // request was begun goes aside, on disk, whatever stops and starts follow.
    SetAsideAskedAgain(mapped, fresh);
    for (const std::string& file : files) {
      if (moved_.count(file)) continue;
      const TStaleKind* kind = StaleKindOf(fs::path(file).filename().string());
      std::string destination;
      if (Move(file, kind->content, &destination) && kind->sent && !destination.empty()) {
        ReportNotWaitedFor(file, destination);
      }
    }
    KeepStanding(mapped);
  }

  int Moved() const { return movedCount_; }

  // One line for all the answers that stay, however many.
  void TraceStanding() const {
    std::size_t total = 0;
    std::string folders;
    for (const auto& [folder, count] : standingByFolder_) {
      total += count;
      folders += (folders.empty() ? ": " : ", ") + std::to_string(count) + " in " + folder;
    }
    if (total == 1) {
      TransactLog(false, 0, "Answer file " + onlyStanding_ +
                                " placed by the last run and not yet read stays in place for its point of sale");
    } else if (total > 1) {
      TransactLog(false, 0, std::to_string(total) +
                                " answer files placed by the last run and not yet read stay in place for their "
                                "points of sale" + folders);
    }
  }

 private:
  struct TStanding {
    std::string found;   // as the folder's listing gives it
    std::string placed;  // as it was placed, which the loop asks about
    std::string request;
    TFileStamp stamp;
  };

  // Whether the answer at `path` is one the server placed less than the
  // longest wait ago, unchanged: it stays, remembered as standing.
  bool Standing(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    TStanding standing{path, {}, {}, TFileStamp::Of(st)};
    if (!TPlacedAnswers::Vouches(path, standing.stamp, now_, standing.request, standing.placed)) return false;
    standing_.push_back(std::move(standing));
    return true;
  }

  // A request of the name is set aside until the answer is read, as while the server runs.
  void KeepStanding(const std::string& folder) {
    std::size_t kept = 0;
    for (const TStanding& standing : standing_) {
      if (moved_.count(standing.found)) continue;
      TGivenAnswers::Standing(standing.placed, standing.request, standing.stamp);
      if (++kept == 1) onlyStanding_ = standing.found;
    }
    standing_.clear();
    if (kept > 0) standingByFolder_.emplace_back(folder, kept);
  }

  void Ready(const std::string& ready, const std::vector<std::string>& files) {
    THeldRequest held;
    try {
      if (!TQVTranFile::DescribeReadyAnswer(ready, held)) return;
    } catch (const EKeyUnavailable& e) {
      KeepWithoutTheKey(AnswerOfReadyPath(ready), e);
      moved_.insert(ready);
      return;
    } catch (const std::exception& e) {
      TransactLog(true, 0, std::string("ERROR: MoveStaleRequestFiles- ") + e.what());
      return;
    }
    // Another user's goes aside alone, and so does one beside a hold the
    // server did not write; the hold is dealt with (and told of) as any other.
    if (!held.readyOwn || !held.holdEncrypted) {
      if (Move(ready, TContent::Answer) && !held.readyOwn) ReportNotWrittenByServer(held, aside_.Path());
      return;
    }
    AskedOf(held);
    if (Answer(held, files)) return;
    // It stays ready, with its hold and journal, for the next start.
    moved_.insert(held.holdPath);
    moved_.insert(held.journalPath);
    TransactLog(true, 0, "ERROR: Request file " + held.requestPath + ": its whole answer " + ready +
                             " cannot be put in place now; the next start puts it in place");
  }

  void Interrupted(const std::string& hold, const std::vector<std::string>& files) {
    if (moved_.count(hold)) return;
    THeldRequest held;
    try {
      if (!TQVTranFile::DescribeHeldRequest(hold, held)) return;
    } catch (const EKeyUnavailable& e) {
      KeepWithoutTheKey(hold, e);
      return;
    } catch (const std::exception& e) {
      TransactLog(true, 0, std::string("ERROR: MoveStaleRequestFiles- ") + e.what());
      return;
    }
    // Only what the server itself wrote is answered: a hold or journal
    // another user made (or changed into a form the server never writes)
    // goes aside unanswered.
    const bool own = held.holdEncrypted && held.journalOwn;
    // The lines whose outcome was stored before the stop, and not yet
    // answered, are answered from their rows.
    // Those after the line a kill came in the middle of, which went to no
    // host, are answered not sent, while the point of sale still waits
    // (then it may send them again); an older request goes aside as it is.
    // A replay of the server's own is waited for however long the server was
    // down: its lines never sent go back to be sent, never aside unsaid.
    const bool waitedFor = WrittenSince(hold, heldSince_) || IsOwnReplay(held.requestPath);
    int notSent = 0;
    const int rebuilt =
        own ? AnswerStoredLines(
                  held, kLineInFlightWait,
                  [&](int index) { return waitedFor && unbegun_.LineNeverWent(held, index); }, &notSent)
            : 0;
    // A replay's lines that no file could keep (a full disk) are never
    // dropped: it stays held, with its answers before them, for the next
    // start or replay of offline transactions that has room.
    if (own && held.unplacedLines > 0) {
      KeepHeldReplay(held, rebuilt);
      return;
    }
    // One of the batch the stop came in that was never begun is still waited
    // for, even one whose hold the stop left in the clear (between its taking
    // and its securing): it goes back as its client wrote it, a request file
    // as any member may drop one, and nothing is answered from it here.
    if (rebuilt == 0 && waitedFor && unbegun_.NeverBegun(held) && TakeAgain(held)) return;
    // Begun, whatever becomes of it here: sent again under its name, it is
    // never taken as a new request.
    if (own && fresh_.count(LowerCase(held.requestPath)) && !(rebuilt == 0 && unbegun_.NeverBegun(held))) {
      AskedOf(held);
    }
    if (own && !held.answer.empty()) {
      if (Answer(held, files, notSent)) return;
      // The hold went, and the answer waits ready for the next start.
      if (!IsFileOrLink(hold)) {
        moved_.insert(held.journalPath);
        return;
      }
    }
    if (rebuilt > 0) KeepRebuiltAnswers(held);
    // A hold file that cannot be moved stays, and so does its partial answer.
    if (!Move(hold, TContent::Request) && IsFileOrLink(hold)) return;
    if (!held.journalPath.empty()) Move(held.journalPath, TContent::Answer);
    if (own) {
      ReportInterrupted(held, aside_.Path());
    } else {
      ReportNotWrittenByServer(held, aside_.Path());
    }
  }

  // A request held when the card-data key is not to be had: its hold cannot
  // be told from one the server never wrote, so it stays held, with its
  // answers so far, for a start that has the key.
  void KeepWithoutTheKey(const std::string& file, const EKeyUnavailable& e) {
    const std::string base = file.substr(0, file.find_last_of('.'));
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path(), error)) {
      // Its hold, its answers so far and an answer of its name; a request
      // of the name sent meanwhile is dealt with as any other.
      const std::string path = entry.path().string();
      const TStaleKind* kind = StaleKindOf(entry.path().filename().string());
      if (kind != nullptr && !kind->sent && path.compare(0, base.size() + 1, base + ".") == 0 &&
          path.find('.', base.size() + 1) == std::string::npos) {
        moved_.insert(path);
      }
    }
    TransactLog(true, 0, "ERROR: Request file " + base + " stays held: " + e.what() +
                             "; it is answered at the next start that has the key");
  }

  // Every transaction was answered before the stop, each after its outcome
  // was kept: the answer is put in place as a finished request's is, and
  // nothing goes to a host again.
  // `notSent`: how many of its lines this start answered not sent.
  bool Answer(const THeldRequest& held, const std::vector<std::string>& files, int notSent = 0) {
    // An earlier answer of the name, never read, is set aside first.
    for (const std::string& file : files) {
      if (::strcasecmp(file.c_str(), held.answerPath.c_str()) == 0 && !Move(file, TContent::Answer)) return false;
    }
    for (const TStanding& standing : standing_) {
      if (::strcasecmp(standing.found.c_str(), held.answerPath.c_str()) == 0 &&
          !Move(standing.found, TContent::Answer)) {
        return false;
      }
    }
    if (!TRequestFile::PutHeldAnswerInPlace(held)) return false;
    ForgetUnkeptLinesOf(held.fileKey);
    moved_.insert(held.holdPath);
    moved_.insert(held.journalPath);
    ReportAnsweredAtStart(held, notSent);
    return true;
  }

  void KeepHeldReplay(THeldRequest& held, int rebuilt) {
    if (rebuilt > 0) KeepRebuiltAnswers(held);
    moved_.insert(held.holdPath);
    if (!held.journalPath.empty()) moved_.insert(held.journalPath);
    ReportHeldRequest(held,
                      "WARNING: Request file " + held.requestPath + " (an offline replay) stays held: " +
                          std::to_string(held.unplacedLines) + " of its " + std::to_string(held.total) +
                          " lines could not be kept anywhere to be sent again (the disk is full); none is lost: "
                          "they are answered and kept at the next start or processing of offline transactions "
                          "that finds room",
                      false);
  }

  // The answers rebuilt from rows go aside with the request, in its journal.
  static void KeepRebuiltAnswers(THeldRequest& held) {
    const std::string journal = held.journalPath.empty()
                                    ? held.holdPath.substr(0, held.holdPath.find_last_of('.')) + ".qvh"
                                    : held.journalPath;
    try {
      // Whole before it takes the journal's name: a stop here leaves the
      // answers given before it as they were.
      if (!WriteFileAtomic(journal, held.journal)) {
        throw EQuorlenError("Cannot write " + journal + ": " + std::strerror(errno));
      }
      held.journalPath = journal;
    } catch (const std::exception& e) {
      TransactLog(true, 0, std::string("ERROR: MoveStaleRequestFiles- ") + e.what());
    }
  }

  // Back under its request's name, its empty answers gone: the loop takes it
  // as a new request.
  bool TakeAgain(const THeldRequest& held) {
    if (!PutBackAsRequest(held)) return false;
    moved_.insert(held.holdPath);
    if (!held.journalPath.empty()) {
      (void)::unlink(held.journalPath.c_str());
      moved_.insert(held.journalPath);
    }
    TransactLog(false, 0, "Request file " + held.requestPath +
                              " was taken but not begun when the server stopped; nothing of it went out: it is "
                              "taken again");
    return true;
  }

  void QueryAgain(const std::string& hold) {
    const std::string request = hold.substr(0, hold.find_last_of('.')) + kReportQueryRequest;
    // Never in place of a request of the name its client wrote meanwhile.
    if (::renameat2(AT_FDCWD, hold.c_str(), AT_FDCWD, request.c_str(), RENAME_NOREPLACE) != 0) return;
    moved_.insert(hold);
    TransactLog(false, 0, "Report query " + hold + " was interrupted; it is taken again: " + request);
  }

  // A held request of this start that was begun: a request of its name sent
  // meanwhile asks for it again.
  void AskedOf(const THeldRequest& held) { begun_.emplace(LowerCase(held.requestPath), held.answerPath); }

  // The answer a request sent while the program was down or started asks for
  // again: that of a held request of its name begun, or one the last runs
  // placed after it came (read since or not); empty when it is a new request.
  std::string AnswerAskedAgain(const std::string& request) const {
    if (const auto it = begun_.find(LowerCase(request)); it != begun_.end()) return it->second;
    for (const TPlacedAnswers::TPlacedFor& placed : TPlacedAnswers::PlacedFor(request)) {
      if (TGivenAnswers::RequestCameBefore(request, placed.placedAt)) return placed.answer;
      // Written while the answer stood unread, read while no server watched.
      // One stamped in the tick its answer was taken away cannot be told
      // apart: it is not charged again on a guess.
      if (placed.goneAt != 0 && TGivenAnswers::RequestCameBefore(request, placed.goneAt + 1)) return placed.answer;
    }
    return {};
  }

  // Sets aside each request of `fresh` that asks again for a request begun,
  // its move on disk before the loop runs.
  void SetAsideAskedAgain(const std::string& folder, const std::vector<std::string>& fresh) {
    bool moved = false;
    for (const std::string& request : fresh) {
      if (moved_.count(request) || !IsRegular(request)) continue;
      const std::string answer = AnswerAskedAgain(request);
      if (answer.empty()) continue;
      std::string destination;
      if (!Move(request, TContent::Request, &destination)) continue;
      moved = true;
      const std::string text = "Request file " + request +
                               " was sent again under its name while its first sending was answered (" + answer +
                               "); it is not processed, so that nothing is charged twice (set aside: " +
                               destination + ")";
      TransactLog(true, 0, "ERROR: " + text);
      if (TSysEventLog* audit = SysEventLog()) {
        audit->LogTransactionEvent("", "Request file", text, request.substr(0, request.find_last_of('.')), -1);
      }
    }
    if (moved) {
      SyncFolder(folder);
      SyncFolder(aside_.Path());
    }
  }

  // `movedTo` gets where it went, when it was moved now.
  bool Move(const std::string& file, TContent content, std::string* movedTo = nullptr) {
    if (moved_.count(file)) return true;
    const bool link = IsLink(file);
    try {
      const std::string destination = aside_.Move(file, content);
      if (movedTo != nullptr) *movedTo = destination;
      moved_.insert(file);
      ++movedCount_;
      TransactLog(link, 0,
                  link ? "Request file " + file + " is a link, which is not followed; moved aside to " + destination
                       : "Request file left from the last run moved: " + file + " to " + destination);
      return true;
    } catch (const std::exception& e) {
      TransactLog(true, 0, std::string("ERROR: MoveStaleRequestFiles- ") + e.what());
      return false;
    }
  }

  TSetAsideFolder aside_;
  std::int64_t newSince_ = 0;
  // From when a request the last run took is still waited for: one taken
  // since and never begun goes back (0: none).
  std::int64_t heldSince_ = 0;
  // Before when a request was written for a point of sale that gave up (0: none).
  std::int64_t writtenSince_ = 0;
  TUnbegunRequests unbegun_;
  const TBootMoment now_ = TBootMoment::Now();
  // The answers of the folder that stay, until the folder's files are dealt
  // with; then how many stayed in each folder (and the name of the first).
  std::vector<TStanding> standing_;
  std::vector<std::pair<std::string, std::size_t>> standingByFolder_;
  std::string onlyStanding_;
  // The held requests of this start that were begun: their request paths
  // (in one case) and answers.
  std::map<std::string, std::string> begun_;
  // The requests sent while the program was down or started, of the folder
  // dealt with (in one case).
  std::set<std::string> fresh_;
  // Files dealt with (moved, answered or taken again), and how many were moved.
  std::set<std::string> moved_;
  int movedCount_ = 0;
};

}  // namespace

int MoveStaleRequestFiles(const std::vector<std::string>& folders, const std::string& historyFolder,
                          std::int64_t newSince, std::int64_t heldSince, std::int64_t writtenSince) {
  TestStopPoint("stale-files");
  TStaleFiles stale(historyFolder, newSince, heldSince, writtenSince);
  for (const std::string& folder : folders) {
    const std::string mapped = MapPath(folder);
    std::error_code error;
    if (folder.empty() || !fs::is_directory(mapped, error)) continue;
    stale.Folder(mapped);
  }
  stale.TraceStanding();
  return stale.Moved();
}

std::int64_t ProgramStartTime() { return kProgramStart; }

}  // namespace quorlen
