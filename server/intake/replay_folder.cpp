#include "server/intake/replay_folder.h"

#include <algorithm>
#include <mutex>

#include "common/system/system_helpers.h"
#include "platform/ascii_text.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string>& Noted() {
  static std::vector<std::string> noted;
  return noted;
}

// A replay's request as noted: its letter case aside, as the request
// loop's listing may spell it otherwise.
std::string Key(const std::string& path) { return LowerCase(MapPath(path)); }

}  // namespace

std::string LocalTranFolder() { return MapPath(JoinPath(InstallDir(), "LocalTran")); }

bool InLocalTran(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash != std::string::npos && MapPath(path.substr(0, slash)) == LocalTranFolder();
}

void NoteOwnReplay(const std::string& path) {
  const std::string mapped = Key(path);
  const std::lock_guard<std::mutex> guard(Lock());
  std::vector<std::string>& noted = Noted();
  if (std::find(noted.begin(), noted.end(), mapped) == noted.end()) noted.push_back(mapped);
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
  std::erase(Noted(), mapped);
}

}  // namespace quorlen
