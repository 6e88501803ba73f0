#include "server/intake/placed_answers.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "common/system/transact_log.h"
#include "platform/fd_io.h"
#include "platform/root_modes.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "server/intake/folder_listings.h"

namespace quorlen {

namespace {

// Never rewritten for fewer lines than this: a quiet store's few answers cost no rewrite each.
constexpr std::size_t kRewriteFloor = 1024;
// Read no further than this: more is none this program wrote (one line per
// answer of the longest wait), and what comes before it still counts.
constexpr std::size_t kLargestRecord = 64u << 20;
constexpr std::size_t kLongestLine = 64 * 1024;
constexpr std::size_t kChunk = 64 * 1024;
const TFileMode kRecordMode{kGroupWriteFileMode};

struct TPlaced {
  std::string answer;
  std::string request;
  TFileStamp stamp;
  TBootMoment placedAt;
  // When its point of sale took it away, as its witness tells (0: not known).
  std::int64_t goneAt = 0;
};

struct TRecordState {
  std::mutex lock;
  std::string file;
  std::int64_t keptFor = 0;
  // Appended to; null once a line could not be, until the next rewrite.
  // Shared: a line's sync may come after the lock is let go (with a round
  // of answers), when a rewrite may have put another file in its place.
  TSharedFd fd;
  // How many lines the file holds, and how many were worth keeping at its
  // last rewrite. The lines themselves stay on disk only: a busy store's
  // answers of the last minutes would otherwise grow the server's memory.
  std::size_t lines = 0;
  std::size_t young = 0;
  // One rewrite at a time; lines no append took wait for it here.
  bool rewriting = false;
  std::string waiting;
  // What the last run left, by identity, for the start to vouch for.
  std::unordered_map<std::string, TPlaced> left;
};

TRecordState& State() {
  static TRecordState state;
  return state;
}

// The file the line names, holding the same bytes: its change time aside,
// which the rename into place moves after the line was written.
bool SameAnswer(const TFileStamp& recorded, const TFileStamp& found) {
  return recorded.device == found.device && recorded.inode == found.inode && recorded.size == found.size &&
         recorded.modified == found.modified;
}

std::string IdentityKey(const TFileStamp& stamp) {
  return std::to_string(stamp.device) + ':' + std::to_string(stamp.inode);
}

// Each answer placed keeps a second name of its own, its witness, in a
// folder beside the record: when the point of sale takes the answer away,
// the witness alone is left and its change time says when, even while no
// server watched. A request written under the answer's name before that is
// the same request asked again, however long the server was down.
std::string WitnessFolder(const std::string& file) { return file + ".read"; }

std::string WitnessName(const TFileStamp& stamp) {
  return std::to_string(stamp.device) + '-' + std::to_string(stamp.inode);
}

std::string WitnessOf(const std::string& file, const TFileStamp& stamp) {
  return WitnessFolder(file) + '/' + WitnessName(stamp);
}

// The witness of an answer stamped `stamp`, when it is that answer's.
bool WitnessStat(const std::string& file, const TFileStamp& stamp, struct stat& st) {
  return ::lstat(WitnessOf(file, stamp).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         SameAnswer(stamp, TFileStamp::Of(st));
}

// When the answer was taken away: 0 while it stands, or when nothing tells.
std::int64_t GoneAt(const std::string& file, const TFileStamp& stamp) {
  struct stat st {};
  if (!WitnessStat(file, stamp, st) || st.st_nlink != 1) return 0;
  return Nanoseconds(st.st_ctim);
}

void DropWitness(const std::string& file, const TFileStamp& stamp) {
  struct stat st {};
  if (WitnessStat(file, stamp, st)) (void)::unlink(WitnessOf(file, stamp).c_str());
}

// A path as one field of a line: nothing in it can end the field or the line.
std::string Field(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string field = ":";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == '%' || byte >= 0x7F) {
      field += '%';
      field += kHex[byte >> 4];
      field += kHex[byte & 0x0F];
    } else {
      field += c;
    }
  }
  return field;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool PathOfField(const std::string& field, std::string& path) {
  if (field.empty() || field[0] != ':') return false;
  path.clear();
  for (std::size_t i = 1; i < field.size(); ++i) {
    const auto byte = static_cast<unsigned char>(field[i]);
    if (byte <= ' ' || byte >= 0x7F) return false;
    if (field[i] != '%') {
      path += field[i];
      continue;
    }
    if (i + 2 >= field.size()) return false;
    const int high = HexDigit(field[i + 1]);
    const int low = HexDigit(field[i + 2]);
    if (high < 0 || low < 0) return false;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

bool ParsePlaced(const std::string& line, TPlaced& placed) {
  return TPlacedAnswers::ParseLine(line, placed.answer, placed.request, placed.stamp, &placed.placedAt);
}

// Calls `take` with each whole line of `from`, read from where it stands, at
// most `limit` bytes of it, a chunk at a time: the record of a busy store's
// last minutes is never held in memory whole. A line cut short by a stop in
// its write is no line, nor is one longer than any this program writes.
// False when `take` is.
template <typename TTake>
bool ForEachLine(int from, std::size_t limit, TTake&& take) {
  std::string chunk(kChunk, '\0');
  std::string line;
  bool overlong = false;
  while (limit > 0) {
    const ssize_t got = ::read(from, chunk.data(), std::min(chunk.size(), limit));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const auto size = static_cast<std::size_t>(got);
    limit -= size;
    for (std::size_t at = 0; at < size;) {
      const void* found = std::memchr(chunk.data() + at, '\n', size - at);
      const std::size_t end =
          found == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(found) - chunk.data());
      if (!overlong) line.append(chunk, at, end - at);
      overlong = overlong || line.size() > kLongestLine;
      if (found == nullptr) break;
      if (!overlong && !take(line)) return false;
      line.clear();
      overlong = false;
      at = end + 1;
    }
  }
  return true;
}

// Copies the lines of `from` (at most `limit` bytes) of answers placed less
// than `keptFor` before `now` to `to`, counting them. False when `to` does
// not take them.
bool CopyYoungLines(int from, std::size_t limit, int to, const TBootMoment& now, std::int64_t keptFor,
                    std::size_t& count, std::vector<TFileStamp>& dropped) {
  std::string out;
  const bool copied = ForEachLine(from, limit, [&](const std::string& line) {
    TPlaced placed;
    if (!ParsePlaced(line, placed)) return true;
    if (now.Since(placed.placedAt) > keptFor) {
      dropped.push_back(placed.stamp);
      return true;
    }
    out.append(line).push_back('\n');
    ++count;
    if (out.size() < kChunk) return true;
    const bool written = WriteAll(to, out);
    out.clear();
    return written;
  });
  return copied && WriteAll(to, out);
}

void CloseRecord(TRecordState& state) {
  state.fd.reset();
}

std::string NextFile(const std::string& file) { return file + ".next"; }

// The record's next content is written to another name first: -1 when it cannot be.
int OpenNext(const std::string& file) {
  const int to = OpenFileSafely(NextFile(file), O_WRONLY, kRecordMode, kCreateWhenMissing);
  if (to >= 0 && ::ftruncate(to, 0) != 0) {
    ::close(to);
    return -1;
  }
  return to;
}

// The next content, `written` whole, takes the record's name; otherwise it
// goes, and the record stays as it was.
void FinishNext(const std::string& file, int to, bool written) {
  // What was added to it since its copy was synced is on disk too.
  written = written && to >= 0 && ::fdatasync(to) == 0;
  if (to >= 0 && ::close(to) != 0) written = false;
  written = written && to >= 0 && ::rename(NextFile(file).c_str(), file.c_str()) == 0;
  if (written) return;
  const int error = errno;
  (void)::unlink(NextFile(file).c_str());
  TransactLog(true, 0, "ERROR: The record of the answers placed " + file + " cannot be written: " +
                           SafeOpenReason(error) + "; answers not read at a restart are set aside");
}

// The file written again from its lines still worth keeping now, and the
// lines that wait: copied and synced under another name without the lock
// (an answer placed meanwhile adds its line to the file as ever), then,
// under the lock, what was added meanwhile copied too and the copy renamed
// over the file, to be added to from its end. `guard` holds `state.lock`.
void Rewrite(TRecordState& state, std::unique_lock<std::mutex>& guard) {
  state.rewriting = true;
  const std::string file = state.file;
  const std::int64_t keptFor = state.keptFor;
  const TBootMoment now = TBootMoment::Now();
  struct stat st {};
  const int from = OpenFileSafely(file, O_RDONLY, kRecordMode, kExistingOnly, &st);
  const auto end = static_cast<std::size_t>(from >= 0 ? st.st_size : 0);
  guard.unlock();
  std::size_t count = 0;
  std::vector<TFileStamp> dropped;
  const int to = OpenNext(file);
  bool written = to >= 0 && (from < 0 || CopyYoungLines(from, std::min(end, kLargestRecord), to, now, keptFor,
                                                        count, dropped));
  written = written && ::fsync(to) == 0;
  guard.lock();
  state.rewriting = false;
  if (state.file != file) {
    // Closed (or opened elsewhere) meanwhile: the copy is no one's.
    if (from >= 0) ::close(from);
    if (to >= 0) ::close(to);
    (void)::unlink(NextFile(file).c_str());
    return;
  }
  // Added meanwhile: younger than anything copied.
  if (written && from >= 0) {
    written = ::lseek(from, static_cast<off_t>(end), SEEK_SET) == static_cast<off_t>(end) &&
              CopyYoungLines(from, kLargestRecord, to, now, keptFor, count, dropped);
  }
  if (written && !state.waiting.empty()) {
    written = WriteAll(to, state.waiting);
    count += static_cast<std::size_t>(std::count(state.waiting.begin(), state.waiting.end(), '\n'));
  }
  // Traced below when not written: they are not kept in memory for another try.
  state.waiting.clear();
  if (from >= 0) ::close(from);
  FinishNext(file, to, written);
  // An answer forgotten needs no witness: its bytes go with it.
  if (written) {
    for (const TFileStamp& stamp : dropped) DropWitness(file, stamp);
  }
  state.lines = state.young = count;
  CloseRecord(state);
  state.fd = ShareDescriptor(OpenForAppend(file, kRecordMode.mode));
}

// At a start: the record as the last run left it, its answers younger than
// the kept time taken by identity (the last line of one counts), and written
// again with one line for each.
void Reopen(TRecordState& state) {
  const TBootMoment now = TBootMoment::Now();
  const int from = OpenFileSafely(state.file, O_RDONLY, kRecordMode, kExistingOnly);
  if (from >= 0) {
    (void)ForEachLine(from, kLargestRecord, [&](const std::string& line) {
      TPlaced placed;
      if (ParsePlaced(line, placed) && now.Since(placed.placedAt) <= state.keptFor) {
        state.left[IdentityKey(placed.stamp)] = std::move(placed);
      }
      return true;
    });
    ::close(from);
  }
  const std::size_t slash = state.file.find_last_of('/');
  if (slash != std::string::npos) (void)ForceDirectories(state.file.substr(0, slash));
  // What each witness tells is read before any is let go; the witnesses of
  // answers no longer kept go (a stop between a witness and its line leaves
  // one of no line).
  std::unordered_map<std::string, bool> kept;
  for (auto& [identity, placed] : state.left) {
    placed.goneAt = GoneAt(state.file, placed.stamp);
    kept.emplace(WitnessName(placed.stamp), true);
  }
  std::vector<std::string> witnesses;
  if (ReadFolderNames(WitnessFolder(state.file), witnesses)) {
    for (const std::string& name : witnesses) {
      if (!kept.contains(name)) (void)::unlink((WitnessFolder(state.file) + '/' + name).c_str());
    }
  }
  (void)ForceDirectories(WitnessFolder(state.file));
  const int to = OpenNext(state.file);
  bool written = to >= 0;
  std::string out;
  for (const auto& [identity, placed] : state.left) {
    out += TPlacedAnswers::Line(placed.answer, placed.request, placed.stamp, placed.placedAt);
    if (out.size() < kChunk) continue;
    written = written && WriteAll(to, out);
    out.clear();
  }
  written = written && WriteAll(to, out) && ::fsync(to) == 0;
  FinishNext(state.file, to, written);
  state.lines = state.young = state.left.size();
  state.fd = ShareDescriptor(OpenForAppend(state.file, kRecordMode.mode));
}

}  // namespace

std::string TPlacedAnswers::Line(const std::string& answerPath, const std::string& requestPath,
                                 const TFileStamp& stamp) {
  return Line(answerPath, requestPath, stamp, TBootMoment::Now().At(stamp.changed));
}

std::string TPlacedAnswers::Line(const std::string& answerPath, const std::string& requestPath,
                                 const TFileStamp& stamp, const TBootMoment& placedAt) {
  return "B " + std::to_string(stamp.device) + ' ' + std::to_string(stamp.inode) + ' ' + std::to_string(stamp.size) +
         ' ' + std::to_string(stamp.modified) + ' ' +
         BootMomentFields(TBootMoment{stamp.changed, placedAt.boot, placedAt.bootId}) + ' ' + Field(answerPath) +
         ' ' + Field(requestPath) + " .\n";
}

bool TPlacedAnswers::ParseLine(const std::string& line, std::string& answerPath, std::string& requestPath,
                               TFileStamp& stamp, TBootMoment* placedAt) {
  const std::vector<std::string> fields = LineFields(line);
  // "A": a line of an earlier version, placed at a moment of no known boot.
  const bool withBoot = fields.size() == 11 && fields[0] == "B";
  if (!withBoot && !(fields.size() == 9 && fields[0] == "A")) return false;
  // The closing field: a line cut anywhere lacks it.
  if (fields.back() != ".") return false;
  std::int64_t numbers[5];
  for (int i = 0; i < 5; ++i) {
    if (!ParseNanoseconds(fields[1 + i], numbers[i])) return false;
  }
  TBootMoment placed{numbers[4], 0, {}};
  if (withBoot && !ParseBootMomentFields(fields[5], fields[6], fields[7], placed)) return false;
  const std::size_t paths = withBoot ? 8 : 6;
  if (!PathOfField(fields[paths], answerPath) || !PathOfField(fields[paths + 1], requestPath) || answerPath.empty()) {
    return false;
  }
  stamp = TFileStamp{static_cast<dev_t>(numbers[0]), static_cast<ino_t>(numbers[1]), static_cast<off_t>(numbers[2]),
                     numbers[3], numbers[4]};
  if (placedAt != nullptr) *placedAt = placed;
  return true;
}

void TPlacedAnswers::Open(const std::string& file, std::chrono::seconds keptFor) {
  TRecordState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  CloseRecord(state);
  state.file = file;
  state.keptFor = std::chrono::duration_cast<std::chrono::nanoseconds>(keptFor).count();
  state.left.clear();
  state.waiting.clear();
  Reopen(state);
}

void TPlacedAnswers::Close() {
  TRecordState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  CloseRecord(state);
  state.file.clear();
  state.left.clear();
  state.waiting.clear();
}

namespace {

// Adds the line of an answer; when `sync`, on disk before this returns.
// Gives the descriptor the line still waits to be synced through (null when
// nothing waits: synced here, written with a rewrite, or no record kept).
// A line that does not go in whole waits for the rewrite (synced), which
// leaves the half out.
TSharedFd AddLine(const std::string& line, bool sync) {
  TRecordState& state = State();
  std::unique_lock<std::mutex> guard(state.lock);
  if (state.file.empty()) return nullptr;
  TSharedFd fd = state.waiting.empty() ? state.fd : nullptr;
  const bool appended = fd != nullptr &&
                        ::write(fd->Fd(), line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                        (!sync || ::fdatasync(fd->Fd()) == 0);
  if (!appended) {
    CloseRecord(state);
    state.waiting += line;
  }
  // Rewritten once it holds twice what was worth keeping at the last
  // rewrite: a store's answers of the last minutes, never its day.
  const bool due = !appended || ++state.lines > std::max(kRewriteFloor, 2 * state.young);
  if (due && !state.rewriting) {
    Rewrite(state, guard);
    // The rewrite synced the line with the rest (or traced why not).
    return nullptr;
  }
  return appended && !sync ? fd : nullptr;
}

}  // namespace

namespace {

// The witness of the answer about to be placed from `placedFrom`, before its
// line: a stop between the two leaves a witness of no line, which the next
// start lets go. One that cannot be made (the answers' folder on another
// file system) leaves the start to the times alone; said once a run.
void MakeWitness(const std::string& placedFrom, const TFileStamp& stamp) {
  if (placedFrom.empty()) return;
  const std::string file = TPlacedAnswers::File();
  if (file.empty()) return;
  const std::string witness = WitnessOf(file, stamp);
  if (::linkat(AT_FDCWD, placedFrom.c_str(), AT_FDCWD, witness.c_str(), 0) == 0 || errno == EEXIST) return;
  static std::once_flag told;
  const int error = errno;
  std::call_once(told, [&] {
    TransactLog(true, 0, "ERROR: The answers placed cannot keep a witness in " + WitnessFolder(file) + ": " +
                             std::strerror(error) + "; a request written again while the server is down is "
                             "told from a new one by its answer's placing alone");
  });
}

}  // namespace

void TPlacedAnswers::Record(const std::string& answerPath, const std::string& requestPath, const TFileStamp& stamp,
                            const std::string& placedFrom) {
  MakeWitness(placedFrom, stamp);
  // On disk before the answer takes its name.
  (void)AddLine(Line(answerPath, requestPath, stamp), true);
}

TSharedFd TPlacedAnswers::RecordUnsynced(const std::string& answerPath, const std::string& requestPath,
                                         const TFileStamp& stamp, const std::string& placedFrom) {
  MakeWitness(placedFrom, stamp);
  return AddLine(Line(answerPath, requestPath, stamp), false);
}

std::string TPlacedAnswers::File() {
  TRecordState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  return state.file;
}

std::vector<TPlacedAnswers::TPlacedFor> TPlacedAnswers::PlacedFor(const std::string& requestPath) {
  const std::size_t dot = requestPath.find_last_of("./");
  const std::size_t base = dot != std::string::npos && requestPath[dot] == '.' ? dot : requestPath.size();
  std::vector<TPlacedFor> placed;
  TRecordState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  for (const auto& [identity, left] : state.left) {
    const std::string& request = left.request;
    if (request.size() != requestPath.size() || request.compare(0, base, requestPath, 0, base) != 0 ||
        ::strcasecmp(request.c_str() + base, requestPath.c_str() + base) != 0) {
      continue;
    }
    placed.push_back(TPlacedFor{left.answer, left.stamp.changed, left.goneAt});
  }
  return placed;
}

bool TPlacedAnswers::Vouches(const std::string& answerPath, const TFileStamp& stamp, const TBootMoment& now,
                             std::string& requestPath, std::string& placedPath) {
  TRecordState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  const auto it = state.left.find(IdentityKey(stamp));
  if (it == state.left.end() || !SameAnswer(it->second.stamp, stamp)) return false;
  if (now.Since(it->second.placedAt) > state.keptFor) return false;
  // Under the name it was placed under: a rename keeps the rest of its stamp.
  const std::size_t slash = answerPath.find_last_of('/');
  const std::size_t placedSlash = it->second.answer.find_last_of('/');
  if (answerPath.substr(slash + 1) != it->second.answer.substr(placedSlash + 1)) return false;
  requestPath = it->second.request;
  placedPath = it->second.answer;
  return true;
}

}  // namespace quorlen
