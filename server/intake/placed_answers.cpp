#include "server/intake/placed_answers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "common/system/transact_log.h"
#include "platform/root_modes.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// Never rewritten for fewer lines than this: a quiet store's few answers cost no rewrite each.
constexpr std::size_t kRewriteFloor = 1024;
// A record larger than this is none this program wrote: it is not read.
constexpr std::size_t kLargestRecord = 64u << 20;

struct TPlaced {
  std::string answer;
  std::string request;
  TFileStamp stamp;
};

struct TRecordState {
  std::mutex lock;
  std::string file;
  std::int64_t keptFor = 0;
  int fd = -1;
  // Those still worth keeping, oldest first, and how many lines the file holds.
  std::deque<TPlaced> kept;
  std::size_t lines = 0;
  // What the last run left, by identity, for the start to vouch for.
  std::unordered_map<std::string, TPlaced> left;
};

TRecordState& State() {
  static TRecordState state;
  return state;
}

std::string IdentityKey(const TFileStamp& stamp) {
  return std::to_string(stamp.device) + ':' + std::to_string(stamp.inode);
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

bool Number(const std::string& text, std::int64_t& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t space = line.find(' ', start);
    fields.push_back(line.substr(start, space == std::string::npos ? std::string::npos : space - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return fields;
}

// The record as a stop left it: only a regular file of the installation,
// never through a link, and no larger than any this program writes.
bool ReadRecord(const std::string& file, std::string& bytes) {
  struct stat st {};
  const int fd = OpenFileSafely(file, O_RDONLY, TFileMode{kGroupWriteFileMode}, kExistingOnly, &st);
  if (fd < 0) return false;
  bool read = static_cast<std::size_t>(st.st_size) <= kLargestRecord;
  if (read) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
  }
  ::close(fd);
  return read;
}

void CloseRecord(TRecordState& state) {
  if (state.fd >= 0) ::close(state.fd);
  state.fd = -1;
}

// The file written again from what is kept; then added to from its end.
// `state.lock` held.
void Rewrite(TRecordState& state) {
  std::string bytes;
  for (const TPlaced& placed : state.kept) {
    bytes += TPlacedAnswers::Line(placed.answer, placed.request, placed.stamp);
  }
  CloseRecord(state);
  if (!WriteFileAtomic(state.file, bytes, kGroupWriteFileMode)) {
    TransactLog(true, 0, "ERROR: The record of the answers placed " + state.file + " cannot be written: " +
                             SafeOpenReason(errno) + "; answers not read at a restart are set aside");
  }
  state.lines = state.kept.size();
  state.fd = OpenForAppend(state.file, kGroupWriteFileMode);
}

// Forgets what is older than the kept time. `state.lock` held.
void Forget(TRecordState& state, std::int64_t now) {
  while (!state.kept.empty() && state.kept.front().stamp.changed < now - state.keptFor) state.kept.pop_front();
}

}  // namespace

std::string TPlacedAnswers::Line(const std::string& answerPath, const std::string& requestPath,
                                 const TFileStamp& stamp) {
  return "A " + std::to_string(stamp.device) + ' ' + std::to_string(stamp.inode) + ' ' + std::to_string(stamp.size) +
         ' ' + std::to_string(stamp.modified) + ' ' + std::to_string(stamp.changed) + ' ' + Field(answerPath) + ' ' +
         Field(requestPath) + " .\n";
}

bool TPlacedAnswers::ParseLine(const std::string& line, std::string& answerPath, std::string& requestPath,
                               TFileStamp& stamp) {
  const std::vector<std::string> fields = Fields(line);
  // The closing field: a line cut anywhere lacks it.
  if (fields.size() != 9 || fields[0] != "A" || fields[8] != ".") return false;
  std::int64_t numbers[5];
  for (int i = 0; i < 5; ++i) {
    if (!Number(fields[1 + i], numbers[i])) return false;
  }
  if (!PathOfField(fields[6], answerPath) || !PathOfField(fields[7], requestPath) || answerPath.empty()) return false;
  stamp = TFileStamp{static_cast<dev_t>(numbers[0]), static_cast<ino_t>(numbers[1]), static_cast<off_t>(numbers[2]),
                     numbers[3], numbers[4]};
  return true;
}

void TPlacedAnswers::Open(const std::string& file, std::chrono::seconds keptFor) {
  TRecordState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  CloseRecord(state);
  state.file = file;
  state.keptFor = std::chrono::duration_cast<std::chrono::nanoseconds>(keptFor).count();
  state.kept.clear();
  state.left.clear();
  const std::int64_t now = RealTimeNanoseconds();
  std::string bytes;
  if (ReadRecord(file, bytes)) {
    std::size_t start = 0;
    while (start < bytes.size()) {
      const std::size_t end = bytes.find('\n', start);
      // A line cut short by a stop in its write is no record.
      if (end == std::string::npos) break;
      TPlaced placed;
      if (ParseLine(bytes.substr(start, end - start), placed.answer, placed.request, placed.stamp) &&
          placed.stamp.changed >= now - state.keptFor) {
        state.left[IdentityKey(placed.stamp)] = placed;
        state.kept.push_back(std::move(placed));
      }
      start = end + 1;
    }
  }
  const std::size_t slash = file.find_last_of('/');
  if (slash != std::string::npos) (void)ForceDirectories(file.substr(0, slash));
  Rewrite(state);
}

void TPlacedAnswers::Close() {
  TRecordState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  CloseRecord(state);
  state.file.clear();
  state.kept.clear();
  state.left.clear();
}

void TPlacedAnswers::Record(const std::string& answerPath, const std::string& requestPath, const TFileStamp& stamp) {
  TRecordState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  if (state.file.empty()) return;
  state.kept.push_back(TPlaced{answerPath, requestPath, stamp});
  Forget(state, stamp.changed);
  if (state.fd < 0 || state.lines + 1 > std::max(kRewriteFloor, 2 * state.kept.size())) {
    Rewrite(state);
    return;
  }
  const std::string line = Line(answerPath, requestPath, stamp);
  if (::write(state.fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
    ++state.lines;
  } else {
    // Half a line is no record; the next rewrite writes it whole.
    Rewrite(state);
  }
}

bool TPlacedAnswers::Vouches(const std::string& answerPath, const TFileStamp& stamp, std::int64_t now,
                             std::string& requestPath, std::string& placedPath) {
  TRecordState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  const auto it = state.left.find(IdentityKey(stamp));
  if (it == state.left.end() || !(it->second.stamp == stamp)) return false;
  if (stamp.changed < now - state.keptFor) return false;
  // Under the name it was placed under: a rename elsewhere moves its change time too.
  const std::size_t slash = answerPath.find_last_of('/');
  const std::size_t placedSlash = it->second.answer.find_last_of('/');
  if (answerPath.substr(slash + 1) != it->second.answer.substr(placedSlash + 1)) return false;
  requestPath = it->second.request;
  placedPath = it->second.answer;
  return true;
}

}  // namespace quorlen
