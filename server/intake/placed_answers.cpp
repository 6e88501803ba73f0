#include "server/intake/placed_answers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "common/system/transact_log.h"
#include "platform/fd_io.h"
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
  // How many lines the file holds, and how many were worth keeping at its
  // last rewrite. The lines themselves stay on disk only: a busy store's
  // answers of the last minutes would otherwise grow the server's memory.
  std::size_t lines = 0;
  std::size_t young = 0;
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

// Whether a line of the record tells of an answer placed at `oldest` or later.
bool YoungLine(const std::string& line, std::int64_t oldest) {
  TPlaced placed;
  return TPlacedAnswers::ParseLine(line, placed.answer, placed.request, placed.stamp) && placed.stamp.changed >= oldest;
}

// Copies the lines of `from` placed at `oldest` or later to `to`, a chunk at
// a time: the record of a busy store's last minutes is never held in memory
// whole. A line cut short by a stop in its write is no record, nor is one
// longer than any this program writes. False when `to` does not take them.
bool CopyYoungLines(int from, int to, std::int64_t oldest, std::size_t& count) {
  constexpr std::size_t kChunk = 64 * 1024;
  constexpr std::size_t kLongestLine = 64 * 1024;
  std::string chunk(kChunk, '\0');
  std::string line;
  std::string out;
  bool overlong = false;
  for (;;) {
    const ssize_t got = ::read(from, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const void* found = std::memchr(chunk.data() + at, '\n', static_cast<std::size_t>(got) - at);
      const std::size_t end = found == nullptr ? static_cast<std::size_t>(got)
                                               : static_cast<std::size_t>(static_cast<const char*>(found) - chunk.data());
      if (!overlong) line.append(chunk, at, end - at);
      overlong = overlong || line.size() > kLongestLine;
      if (found == nullptr) break;
      if (!overlong && YoungLine(line, oldest)) {
        out.append(line).push_back('\n');
        ++count;
      }
      line.clear();
      overlong = false;
      at = end + 1;
    }
    if (out.size() >= kChunk) {
      if (!WriteAll(to, out)) return false;
      out.clear();
    }
  }
  return WriteAll(to, out);
}

// The file written again from its lines still worth keeping at `now`, and
// `adding` (a line its end could not take), under another name and renamed
// over it once synced; then added to from its end. `state.lock` held.
void Rewrite(TRecordState& state, std::int64_t now, const std::string& adding = {}) {
  CloseRecord(state);
  const std::string next = state.file + ".next";
  const TFileMode mode{kGroupWriteFileMode};
  std::size_t count = 0;
  const int to = OpenFileSafely(next, O_WRONLY, mode, kCreateWhenMissing);
  bool written = to >= 0 && ::ftruncate(to, 0) == 0;
  if (written) {
    struct stat st {};
    const int from = OpenFileSafely(state.file, O_RDONLY, mode, kExistingOnly, &st);
    if (from >= 0) {
      if (static_cast<std::size_t>(st.st_size) <= kLargestRecord) {
        written = CopyYoungLines(from, to, now - state.keptFor, count);
      }
      ::close(from);
    }
  }
  if (written && !adding.empty()) {
    written = WriteAll(to, adding);
    ++count;
  }
  written = written && ::fsync(to) == 0;
  if (to >= 0 && ::close(to) != 0) written = false;
  written = written && ::rename(next.c_str(), state.file.c_str()) == 0;
  if (!written) {
    const int error = errno;
    (void)::unlink(next.c_str());
    TransactLog(true, 0, "ERROR: The record of the answers placed " + state.file + " cannot be written: " +
                             SafeOpenReason(error) + "; answers not read at a restart are set aside");
  }
  state.lines = state.young = count;
  state.fd = OpenForAppend(state.file, kGroupWriteFileMode);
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
        state.left[IdentityKey(placed.stamp)] = std::move(placed);
      }
      start = end + 1;
    }
  }
  const std::size_t slash = file.find_last_of('/');
  if (slash != std::string::npos) (void)ForceDirectories(file.substr(0, slash));
  Rewrite(state, now);
}

void TPlacedAnswers::Close() {
  TRecordState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  CloseRecord(state);
  state.file.clear();
  state.left.clear();
}

void TPlacedAnswers::Record(const std::string& answerPath, const std::string& requestPath, const TFileStamp& stamp) {
  TRecordState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  if (state.file.empty()) return;
  const std::string line = Line(answerPath, requestPath, stamp);
  if (state.fd < 0 || ::write(state.fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    // Half a line is no record: the rewrite leaves it out and writes it whole.
    Rewrite(state, stamp.changed, line);
    return;
  }
  // Rewritten once it holds twice what was worth keeping at the last
  // rewrite: a store's answers of the last minutes, never its day.
  if (++state.lines > std::max(kRewriteFloor, 2 * state.young)) Rewrite(state, stamp.changed);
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
