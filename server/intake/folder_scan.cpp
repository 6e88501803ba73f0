#include "server/intake/folder_scan.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/system_root.h"

namespace quorlen {

namespace {

// ASCII letters only, as every name of the system folds.
unsigned char FoldedByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

std::uint64_t FoldedHash(std::string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : name) {
    hash ^= FoldedByte(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && FoldedByte(a[i]) != FoldedByte(b[i])) return false;
  }
  return true;
}

// A folder's names found by their folded spelling. Every listing of a busy
// folder is recorded and looked up once or twice a request, so the table
// holds no copy of a name: an open table of slots, each the name's hash
// above and its place in the listing (plus one) below, 0 when empty. Names
// of one folded spelling share a hash, so a probe meets them in the
// listing's order.
class TFoldedNames {
 public:
  explicit TFoldedNames(std::shared_ptr<const std::vector<std::string>> names) : names_(std::move(names)) {
    std::size_t size = 8;
    while (size < names_->size() * 2) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (std::size_t i = 0; i < names_->size(); ++i) {
      const std::uint64_t hash = FoldedHash((*names_)[i]);
      std::size_t at = hash & mask_;
      while (slots_[at] != 0) at = (at + 1) & mask_;
      slots_[at] = (hash & kHashBits) | (i + 1);
    }
  }

  // `name` itself when the folder holds that spelling (an exact match always
  // wins), else the first spelling of it in the listing; null when none.
  const std::string* Find(std::string_view name) const {
    const std::uint64_t hash = FoldedHash(name);
    const std::string* first = nullptr;
    for (std::size_t at = hash & mask_; slots_[at] != 0; at = (at + 1) & mask_) {
      if ((slots_[at] & kHashBits) != (hash & kHashBits)) continue;
      const std::string& spelling = (*names_)[(slots_[at] & ~kHashBits) - 1];
      if (spelling == name) return &spelling;
      if (first == nullptr && SameFolded(spelling, name)) first = &spelling;
    }
    return first;
  }

 private:
  static constexpr std::uint64_t kHashBits = 0xFFFFFFFF00000000ULL;

  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
};

// A folder found by its path without a copy of the path.
struct TPathHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
};

// Folder -> its names.
using TScans = std::unordered_map<std::string, TFoldedNames, TPathHash, std::equal_to<>>;

std::mutex& ScansMutex() {
  static std::mutex mutex;
  return mutex;
}

TScans& Scans() {
  static TScans scans;
  return scans;
}

std::string_view WithoutTrailingSlash(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}

}  // namespace

void RecordFolderScan(const std::string& folder, std::shared_ptr<const std::vector<std::string>> names) {
  TFoldedNames folded(std::move(names));
  const std::string_view key = WithoutTrailingSlash(folder);
  std::lock_guard<std::mutex> lock(ScansMutex());
  TScans& scans = Scans();
  if (const auto known = scans.find(key); known != scans.end()) {
    known->second = std::move(folded);
  } else {
    scans.emplace(std::string(key), std::move(folded));
  }
}

void ForgetFolderScan(const std::string& folder) {
  const std::string_view key = WithoutTrailingSlash(folder);
  std::lock_guard<std::mutex> lock(ScansMutex());
  TScans& scans = Scans();
  if (const auto known = scans.find(key); known != scans.end()) scans.erase(known);
}

std::string ScannedSpelling(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos || path.find('\\') != std::string::npos) return MapPath(path);
  const std::string_view whole(path);
  const std::string_view folder = WithoutTrailingSlash(whole.substr(0, slash + 1));
  const std::string_view name = whole.substr(slash + 1);
  {
    std::lock_guard<std::mutex> lock(ScansMutex());
    const auto scanned = Scans().find(folder);
    if (scanned != Scans().end()) {
      const std::string* spelling = scanned->second.Find(name);
      if (spelling == nullptr || *spelling == name) return path;
      return JoinPath(std::string(folder), *spelling);
    }
  }
  return MapPath(path);
}

}  // namespace quorlen
