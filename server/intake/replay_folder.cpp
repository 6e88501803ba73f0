#include "server/intake/replay_folder.h"

#include <algorithm>
#include <mutex>

#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "platform/root_modes.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kNotedFolder = "Offline";
constexpr const char* kNotedFile = "Replays.lst";
// Far beyond the names of the replays a store has in hand.
constexpr std::size_t kLongestNotedList = 1u << 20;
constexpr std::size_t kLongestName = 255;

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

// A replay's request as noted: its letter case aside, as the request
// loop's listing may spell it otherwise.
std::string Key(const std::string& path) { return LowerCase(MapPath(path)); }

std::string NotedListPath() { return MapPath(JoinPath(JoinPath(InstallDir(), kNotedFolder), kNotedFile)); }

std::string FileNameOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The noted replays of the last runs, by their names in "LocalTran", read
// once: a replay a kill or a power cut interrupted is taken back by a later
// start, however many. A name that is not a plain file name of that folder
// is no replay of the server's.
std::vector<std::string> ReadNotedList() {
  std::vector<std::string> noted;
  std::string bytes;
  if (!ReadFileSafely(NotedListPath(), TFileMode{kGroupWriteFileMode}, kExistingOnly, kLongestNotedList, bytes)) {
    return noted;
  }
  for (const std::string& name : SplitTextLines(bytes)) {
    if (!IsReplayFileName(name)) continue;
    const std::string key = Key(JoinPath(LocalTranFolder(), name));
    if (std::find(noted.begin(), noted.end(), key) == noted.end()) noted.push_back(key);
  }
  return noted;
}

std::vector<std::string>& Noted() {
  static std::vector<std::string> noted = ReadNotedList();
  return noted;
}

// Written whole after each change, so that the next start finds them.
void SaveNoted(const std::vector<std::string>& noted) {
  std::string bytes;
  for (const std::string& path : noted) bytes += FileNameOf(path) + "\r\n";
  ForceDirectories(MapPath(JoinPath(InstallDir(), kNotedFolder)));
  if (!WriteFileAtomic(NotedListPath(), bytes, kGroupWriteFileMode)) {
    TransactLog(true, 0, "ERROR: NoteOwnReplay- cannot write " + NotedListPath() +
                             ": a replay interrupted by a kill is not taken back by the next start");
  }
}

}  // namespace

bool IsReplayFileName(const std::string& name) {
  if (name.empty() || name.size() > kLongestName || name[0] == '.') return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '/' || c == '\\';
  });
}

std::string LocalTranFolder() { return MapPath(JoinPath(InstallDir(), "LocalTran")); }

bool InLocalTran(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash != std::string::npos && MapPath(path.substr(0, slash)) == LocalTranFolder();
}

void NoteOwnReplay(const std::string& path) {
  const std::string mapped = Key(path);
  const std::lock_guard<std::mutex> guard(Lock());
  std::vector<std::string>& noted = Noted();
  if (std::find(noted.begin(), noted.end(), mapped) == noted.end()) {
    noted.push_back(mapped);
    SaveNoted(noted);
  }
}

bool IsOwnReplay(const std::string& path) {
  // The offline file's replay keeps its name there: one a stop left waiting
  // from the last run is known by it.
  const auto slash = path.find_last_of("/\\");
  const std::string name = LowerCase(slash == std::string::npos ? path : path.substr(slash + 1));
  if (name == "offline.req" && InLocalTran(path)) return true;
  const std::string mapped = Key(path);
  const std::lock_guard<std::mutex> guard(Lock());
  const std::vector<std::string>& noted = Noted();
  return std::find(noted.begin(), noted.end(), mapped) != noted.end();
}

std::vector<std::string> OwnReplays() {
  const std::lock_guard<std::mutex> guard(Lock());
  return Noted();
}

void ForgetOwnReplay(const std::string& path) {
  const std::string mapped = Key(path);
  const std::lock_guard<std::mutex> guard(Lock());
  if (std::erase(Noted(), mapped) > 0) SaveNoted(Noted());
}

}  // namespace quorlen
