#include "server/intake/given_answers.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/file_stamp.h"
#include "platform/folder_watch.h"
#include "server/intake/folder_listings.h"
#include "server/intake/placed_answers.h"

namespace quorlen {

namespace {

// A sweep lists a folder rather than asking about each of its answers while
// the folder held no more than this many names an answer at its last sweep:
// one that keeps thousands of other files costs its answers a status each.
constexpr std::size_t kNamesPerAnswer = 64;

struct TGiven {
  // When it was put in place: its change time once renamed into place, on
  // the clock that stamps the request files too (0: not yet).
  std::int64_t placedAt = 0;
  // Its identity and times: a file made after it was taken away may have its inode.
  TFileStamp stamp;
  // The request file it answers, as its writer names it.
  std::string request;
  // What the folder's changes told, in their order, since it was promised:
  // only while `ordered` (its folder's every change is told, and none was
  // lost since).
  bool ordered = false;
  std::uint64_t lossesAtPromise = 0;
  // It was taken away (read) since it was last put in place.
  bool goneSeen = false;
  // The request file under its request's name now was made while it stood.
  bool restCame = false;
};

struct TGivenState {
  std::mutex lock;
  std::unordered_map<std::string, TGiven> given;
  // A sweep comes when this many are remembered.
  std::size_t sweepAt = TGivenAnswers::kSweepFloor;
  // One sweep at a time: the others place their answers meanwhile.
  bool sweeping = false;
  // How many names each folder swept held, by folder; the sweeper's alone.
  std::unordered_map<std::string, std::size_t> folderSizes;
  // The answer of each request remembered, by the request's path.
  std::unordered_map<std::string, std::string> byRequest;
  // How many times the folders' changes were lost.
  std::uint64_t losses = 0;
};

TGivenState& State() {
  static TGivenState state;
  return state;
}

bool IsAnswer(const std::string& path, TFileStamp& stamp) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp = TFileStamp::Of(st);
  return true;
}

std::int64_t StatxNanoseconds(const statx_timestamp& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// When the file came under its name: renamed there, its change time (a write
// moves the modification time with it, a rename only the change time); made
// there, its birth where the file system keeps it, else its last write (no
// earlier than its making).
bool CameAt(const std::string& path, std::int64_t& at) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME | STATX_CTIME, &sx) != 0) {
    return false;
  }
  const std::int64_t modified = StatxNanoseconds(sx.stx_mtime);
  const std::int64_t changed = StatxNanoseconds(sx.stx_ctime);
  if (changed > modified) {
    at = changed;
  } else {
    at = (sx.stx_mask & STATX_BTIME) != 0 ? StatxNanoseconds(sx.stx_btime) : modified;
  }
  return true;
}

bool Stands(const std::string& answerPath, const TGiven& given) {
  TFileStamp stamp;
  return IsAnswer(answerPath, stamp) && stamp == given.stamp;
}

// Whether the folder's changes, in their order, told that the request file
// under the request's name now was made while the answer stood unread.
// `state.lock` held.
bool CameWhileItStood(const TGivenState& state, const TGiven& given) {
  return given.ordered && given.lossesAtPromise == state.losses && given.restCame;
}

// Remembers which answer a request's path has. `state.lock` held.
void Index(TGivenState& state, const std::string& answerPath, TGiven& given, const std::string& requestPath) {
  if (!given.request.empty() && given.request != requestPath) {
    const auto old = state.byRequest.find(given.request);
    if (old != state.byRequest.end() && old->second == answerPath) state.byRequest.erase(old);
  }
  given.request = requestPath;
  if (!requestPath.empty()) state.byRequest[requestPath] = answerPath;
}

// Forgets an answer. `state.lock` held.
void Forget(TGivenState& state, std::unordered_map<std::string, TGiven>::iterator it) {
  const auto index = state.byRequest.find(it->second.request);
  if (index != state.byRequest.end() && index->second == it->first) state.byRequest.erase(index);
  state.given.erase(it);
}

// Whether every change of the folder of `path` is told in order now.
bool ChangesTold(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  std::uint64_t generation = 0;
  return TFolderWatch::Instance().Generation(path.substr(0, slash == 0 ? 1 : slash), generation);
}

// Whether the request file at `requestPath` came while the answer was put
// in place, the answer gone since. One stamped in the same clock tick as the
// answer is new: a point of sale that reads its answer at once and sends
// again under the name is answered.
bool CameBefore(const std::string& requestPath, const TGiven& given) {
  std::int64_t came = 0;
  return !requestPath.empty() && CameAt(requestPath, came) && came < given.placedAt;
}

// The folder and the name of a path; false for one without both.
bool SplitPath(std::string_view path, std::string_view& folder, std::string_view& name) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == path.size()) return false;
  folder = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
  name = path.substr(slash + 1);
  return true;
}

// An answer a sweep looks at: looked at without the lock, so that the
// request loop giving the next answer never waits for a status.
struct TCheck {
  std::string answer;
  TGiven given;
  bool needed = true;
};

// Still needed: standing as it was placed, or gone with the rest of its
// request waiting to be met.
void LookAt(TCheck& check) {
  check.needed = Stands(check.answer, check.given) || CameBefore(check.given.request, check.given);
}

// The same from a listing of its folder, read after the answer was placed:
// a name the listing lacks is gone and costs no status, nor does its
// request file when the listing lacks that too.
void LookAt(TCheck& check, std::string_view folder, std::string_view name,
            const std::unordered_set<std::string_view>& names) {
  if (names.contains(name) && Stands(check.answer, check.given)) {
    check.needed = true;
    return;
  }
  std::string_view requestFolder;
  std::string_view requestName;
  if (SplitPath(check.given.request, requestFolder, requestName) && requestFolder == folder &&
      !names.contains(requestName)) {
    check.needed = false;
    return;
  }
  check.needed = CameBefore(check.given.request, check.given);
}

// Looks at every check, each folder listed once where that costs less than
// a status of each of its answers.
void Sweep(std::vector<TCheck>& checks, std::unordered_map<std::string, std::size_t>& folderSizes) {
  // Each check with its answer's name, by folder.
  std::unordered_map<std::string_view, std::vector<std::pair<TCheck*, std::string_view>>> byFolder;
  for (TCheck& check : checks) {
    std::string_view folder;
    std::string_view name;
    if (SplitPath(check.answer, folder, name)) {
      byFolder[folder].emplace_back(&check, name);
    } else {
      LookAt(check);
    }
  }
  std::unordered_map<std::string, std::size_t> sizes;
  std::vector<std::string> listed;
  for (const auto& [folder, inFolder] : byFolder) {
    const std::string path(folder);
    const auto known = folderSizes.find(path);
    const bool list = known == folderSizes.end() || known->second <= kNamesPerAnswer * inFolder.size();
    if (!list || !ReadFolderNames(path, listed)) {
      if (known != folderSizes.end()) sizes.emplace(path, known->second);
      for (const auto& entry : inFolder) LookAt(*entry.first);
      continue;
    }
    sizes.emplace(path, listed.size());
    const std::unordered_set<std::string_view> names(listed.begin(), listed.end());
    for (const auto& [check, name] : inFolder) LookAt(*check, folder, name, names);
  }
  folderSizes.swap(sizes);
}

// Forgets those no longer needed, unless given again or placed meanwhile,
// or a request of theirs came while they stood. `state.lock` held.
void Settle(TGivenState& state, const std::vector<TCheck>& checks) {
  for (const TCheck& check : checks) {
    if (check.needed) continue;
    const auto it = state.given.find(check.answer);
    if (it == state.given.end() || CameWhileItStood(state, it->second)) continue;
    if (it->second.placedAt == check.given.placedAt && it->second.stamp == check.given.stamp) Forget(state, it);
  }
}

}  // namespace

void TGivenAnswers::Promised(const std::string& answerPath, const std::string& requestPath) {
  const bool ordered = ChangesTold(answerPath);
  TGivenState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  TGiven& given = state.given[answerPath];
  given.placedAt = 0;
  given.stamp = {};
  Index(state, answerPath, given, requestPath);
  given.ordered = ordered;
  given.lossesAtPromise = state.losses;
  given.goneSeen = false;
  given.restCame = false;
}

namespace {

// The request `answerPath` answers, and the stamp of `placedFrom`: false when
// there is nothing to vouch for.
bool ToVouch(const std::string& answerPath, const std::string& placedFrom, std::string& request, TFileStamp& stamp) {
  if (!IsAnswer(placedFrom, stamp)) return false;
  TGivenState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  const auto it = state.given.find(answerPath);
  if (it == state.given.end()) return false;
  request = it->second.request;
  return true;
}

}  // namespace

void TGivenAnswers::Vouch(const std::string& answerPath, const std::string& placedFrom) {
  std::string request;
  TFileStamp stamp;
  // Recorded outside the lock, which the request loop takes for each request it reads.
  if (ToVouch(answerPath, placedFrom, request, stamp)) TPlacedAnswers::Record(answerPath, request, stamp, placedFrom);
}

TSharedFd TGivenAnswers::VouchUnsynced(const std::string& answerPath, const std::string& placedFrom) {
  std::string request;
  TFileStamp stamp;
  if (!ToVouch(answerPath, placedFrom, request, stamp)) return nullptr;
  return TPlacedAnswers::RecordUnsynced(answerPath, request, stamp, placedFrom);
}

void TGivenAnswers::Placed(const std::string& answerPath) {
  TFileStamp stamp;
  const bool there = IsAnswer(answerPath, stamp);
  TGivenState& state = State();
  std::vector<TCheck> checks;
  bool sweep = false;
  {
    const std::lock_guard<std::mutex> guard(state.lock);
    const auto it = state.given.find(answerPath);
    if (it != state.given.end()) {
      if (there) {
        it->second.placedAt = stamp.changed;
        it->second.stamp = stamp;
      } else {
        Forget(state, it);
      }
    }
    if (!state.sweeping && state.given.size() >= state.sweepAt) {
      // Here and not as an answer is promised: placing is the committing
      // thread's work behind the request loop, which then spends no status
      // on it. Those being put in place are needed whatever stands.
      checks.reserve(state.given.size());
      for (const auto& [answer, given] : state.given) {
        if (given.placedAt != 0) checks.push_back(TCheck{answer, given});
      }
      state.sweeping = sweep = true;  // from here the end below clears it, whatever befalls
    }
  }
  if (!sweep) return;
  // Whatever befalls the sweep, the next one may come.
  struct TSweepEnd {
    TGivenState& state;
    ~TSweepEnd() {
      const std::lock_guard<std::mutex> guard(state.lock);
      state.sweepAt = std::max(kSweepFloor, 2 * state.given.size());
      state.sweeping = false;
    }
  } end{state};
  Sweep(checks, state.folderSizes);
  const std::lock_guard<std::mutex> guard(state.lock);
  Settle(state, checks);
}

void TGivenAnswers::Standing(const std::string& answerPath, const std::string& requestPath,
                            const TFileStamp& stamp) {
  TGivenState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  TGiven& given = state.given[answerPath];
  given.placedAt = stamp.changed;
  given.stamp = stamp;
  Index(state, answerPath, given, requestPath);
  // What came before this run's watch is not told: the times alone judge.
  given.ordered = false;
}

void TGivenAnswers::Dropped(const std::string& answerPath) {
  TGivenState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  const auto it = state.given.find(answerPath);
  if (it != state.given.end()) Forget(state, it);
}

bool TGivenAnswers::Unread(const std::string& requestPath, const std::string& answerPath) {
  // The changes told so far are heard first: a server busy until now learns
  // whether the answer was read before or after the request was made.
  TFolderWatch::Instance().Take();
  TGivenState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  const auto it = state.given.find(answerPath);
  if (it == state.given.end()) return false;
  if (it->second.placedAt == 0 || Stands(answerPath, it->second)) return true;
  // Gone: read by its point of sale. What came under the request's name
  // while it was put in place, or while it stood unread, is still the rest;
  // the answer is not needed any more.
  const bool rest = CameBefore(requestPath, it->second) ||
                    (requestPath == it->second.request && CameWhileItStood(state, it->second));
  Forget(state, it);
  return rest;
}

const std::uint32_t TGivenAnswers::kObservedEvents = IN_DELETE | IN_MOVED_FROM;

void TGivenAnswers::Observe(std::string_view folder, std::string_view name, std::uint32_t mask) {
  TGivenState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  if ((mask & IN_Q_OVERFLOW) != 0) {
    ++state.losses;
    return;
  }
  if (state.given.empty()) return;
  while (!folder.empty() && folder.back() == '/' && folder.size() > 1) folder.remove_suffix(1);
  std::string path(folder);
  if (path != "/") path += '/';
  path.append(name);
  const bool came = (mask & (IN_CREATE | IN_MOVED_TO)) != 0;
  const bool went = (mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
  if (!came && !went) return;
  if (const auto answer = state.given.find(path); answer != state.given.end()) {
    answer->second.goneSeen = went;
    return;
  }
  const auto request = state.byRequest.find(path);
  if (request == state.byRequest.end()) return;
  const auto answer = state.given.find(request->second);
  if (answer == state.given.end()) return;
  // The file under the name now is the one just made, or none.
  answer->second.restCame = came && !answer->second.goneSeen;
}

bool TGivenAnswers::RequestCameBefore(const std::string& requestPath, std::int64_t placedAt) {
  TGiven given;
  given.placedAt = placedAt;
  return CameBefore(requestPath, given);
}

std::size_t TGivenAnswers::Count() {
  TGivenState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  return state.given.size();
}

}  // namespace quorlen
