#include "server/intake/given_answers.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/file_stamp.h"

namespace quorlen {

namespace {

// How many of the remembered answers each answer placed looks at.
constexpr int kChecksPerAnswer = 2;
// An answer found standing is passed over for this long: a point of sale
// slow to read would otherwise cost two status calls for every answer placed.
std::chrono::milliseconds g_lookAgainAfter = TGivenAnswers::kLookAgainAfter;

struct TGiven {
  // When it was put in place: its change time once renamed into place, on
  // the clock that stamps the request files too (0: not yet).
  std::int64_t placedAt = 0;
  // Its identity and times: a file made after it was taken away may have its inode.
  TFileStamp stamp;
  // The request file it answers, as its writer names it.
  std::string request;
  // Its place in the round of checks.
  std::uint64_t turn = 0;
  // When it was last found standing (none yet: the epoch).
  std::chrono::steady_clock::time_point seenStanding{};
};

struct TGivenState {
  std::mutex lock;
  std::unordered_map<std::string, TGiven> given;
  // The answers by their turn; one whose turn no longer matches was
  // forgotten (or given anew) meanwhile.
  std::deque<std::pair<std::string, std::uint64_t>> round;
  std::uint64_t turns = 0;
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

// Whether the request file at `requestPath` came while the answer was put
// in place, the answer gone since. One stamped in the same clock tick as the
// answer is new: a point of sale that reads its answer at once and sends
// again under the name is answered.
bool CameBefore(const std::string& requestPath, const TGiven& given) {
  std::int64_t came = 0;
  return !requestPath.empty() && CameAt(requestPath, came) && came < given.placedAt;
}

// An answer to look at, taken from the round: looked at without the lock,
// so that the request loop giving the next answer never waits for a status.
struct TCheck {
  std::string answer;
  TGiven given;
  bool needed = true;
  bool standing = false;
};

// Takes the oldest remembered answers out of the round but `placed` and
// those found standing a moment ago, which go to its end as if looked at;
// `state.lock` held.
void TakeOldest(TGivenState& state, const std::string& placed, std::chrono::steady_clock::time_point now,
                std::vector<TCheck>& checks) {
  // The turns of answers forgotten meanwhile are passed over without a
  // count: the round never holds more than one turn a remembered answer
  // plus those forgotten since the last answer placed.
  for (int taken = 0; taken < kChecksPerAnswer && !state.round.empty();) {
    std::pair<std::string, std::uint64_t> next = std::move(state.round.front());
    state.round.pop_front();
    const auto it = state.given.find(next.first);
    if (it == state.given.end() || it->second.turn != next.second) continue;
    ++taken;
    // Placed this moment, or found standing a moment ago: it stands.
    if (next.first == placed || now - it->second.seenStanding < g_lookAgainAfter) {
      state.round.push_back(std::move(next));
      continue;
    }
    checks.push_back(TCheck{std::move(next.first), it->second});
  }
}

// Forgets those no longer needed, unless given again or placed meanwhile;
// the others go back into the round. `state.lock` held.
void Settle(TGivenState& state, std::vector<TCheck>& checks, std::chrono::steady_clock::time_point now) {
  for (TCheck& check : checks) {
    const auto it = state.given.find(check.answer);
    if (it == state.given.end() || it->second.turn != check.given.turn) continue;
    const bool unchanged = it->second.placedAt == check.given.placedAt && it->second.stamp == check.given.stamp;
    if (unchanged && !check.needed) {
      state.given.erase(it);
    } else {
      if (unchanged && check.standing) it->second.seenStanding = now;
      state.round.emplace_back(std::move(check.answer), check.given.turn);
    }
  }
}

}  // namespace

void TGivenAnswers::Promised(const std::string& answerPath, const std::string& requestPath) {
  TGivenState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  TGiven& given = state.given[answerPath];
  given.placedAt = 0;
  given.stamp = {};
  given.request = requestPath;
  given.seenStanding = {};
  if (given.turn == 0) {
    given.turn = ++state.turns;
    state.round.emplace_back(answerPath, given.turn);
  }
}

void TGivenAnswers::Placed(const std::string& answerPath) {
  TFileStamp stamp;
  const bool there = IsAnswer(answerPath, stamp);
  TGivenState& state = State();
  // Each answer placed looks at this many of those remembered, oldest first:
  // the ones read meanwhile are forgotten at the pace answers come. Here and
  // not as an answer is promised: placing is the committing thread's work
  // behind the request loop, which then spends no status on it.
  std::vector<TCheck> checks;
  const auto now = std::chrono::steady_clock::now();
  {
    const std::lock_guard<std::mutex> guard(state.lock);
    const auto it = state.given.find(answerPath);
    if (it != state.given.end()) {
      if (there) {
        it->second.placedAt = stamp.changed;
        it->second.stamp = stamp;
        it->second.seenStanding = {};
      } else {
        state.given.erase(it);
      }
    }
    TakeOldest(state, answerPath, now, checks);
  }
  if (checks.empty()) return;
  // Still needed: being put in place, standing as it was placed, or gone
  // with the rest of its request waiting to be met.
  for (TCheck& check : checks) {
    check.standing = check.given.placedAt != 0 && Stands(check.answer, check.given);
    check.needed = check.given.placedAt == 0 || check.standing || CameBefore(check.given.request, check.given);
  }
  const std::lock_guard<std::mutex> guard(state.lock);
  Settle(state, checks, now);
}

void TGivenAnswers::Dropped(const std::string& answerPath) {
  TGivenState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  state.given.erase(answerPath);
}

bool TGivenAnswers::Unread(const std::string& requestPath, const std::string& answerPath) {
  TGivenState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  const auto it = state.given.find(answerPath);
  if (it == state.given.end()) return false;
  if (it->second.placedAt == 0 || Stands(answerPath, it->second)) return true;
  // Gone: read by its point of sale. What came under the request's name
  // while it was put in place is still the rest; the answer is not needed
  // any more.
  const bool rest = CameBefore(requestPath, it->second);
  state.given.erase(it);
  return rest;
}

void TGivenAnswers::SetLookAgainAfter(std::chrono::milliseconds wait) {
  TGivenState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  g_lookAgainAfter = wait;
}

std::size_t TGivenAnswers::Count() {
  TGivenState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  return state.given.size();
}

}  // namespace quorlen
