#include "server/intake/folder_scan.h"

#include <mutex>
#include <unordered_map>

#include "platform/ini_content.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// Folder -> folded name -> the names of that spelling in the folder.
using TSpellings = std::unordered_map<std::string, std::vector<std::string>>;
using TScans = std::unordered_map<std::string, TSpellings>;

std::mutex& ScansMutex() {
  static std::mutex mutex;
  return mutex;
}

TScans& Scans() {
  static TScans scans;
  return scans;
}

std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

void RecordFolderScan(const std::string& folder, const std::vector<std::string>& names) {
  TSpellings spellings;
  spellings.reserve(names.size());
  for (const std::string& name : names) spellings[FoldName(name)].push_back(name);
  std::lock_guard<std::mutex> lock(ScansMutex());
  Scans()[WithoutTrailingSlash(folder)] = std::move(spellings);
}

void ForgetFolderScan(const std::string& folder) {
  const std::string key = WithoutTrailingSlash(folder);
  std::lock_guard<std::mutex> lock(ScansMutex());
  Scans().erase(key);
}

std::string ScannedSpelling(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos || path.find('\\') != std::string::npos) return MapPath(path);
  const std::string folder = WithoutTrailingSlash(path.substr(0, slash + 1));
  const std::string name = path.substr(slash + 1);
  {
    std::lock_guard<std::mutex> lock(ScansMutex());
    const auto scanned = Scans().find(folder);
    if (scanned != Scans().end()) {
      const auto found = scanned->second.find(FoldName(name));
      if (found == scanned->second.end()) return path;
      // An exact match always wins.
      for (const std::string& spelling : found->second) {
        if (spelling == name) return path;
      }
      return JoinPath(folder, found->second.front());
    }
  }
  return MapPath(path);
}

}  // namespace quorlen
