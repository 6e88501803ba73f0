#include "server/intake/folder_listings.h"

#include <dirent.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "server/intake/folder_scan.h"

namespace quorlen {

bool ReadFolderNames(const std::string& path, std::vector<std::string>& names) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return false;
  names.clear();
  // A listing cut short by an error is no listing: what it lacks may stand.
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int error = errno;
  ::closedir(dir);
  return error == 0;
}

const TFolderListings::TListing* TFolderListings::List(const std::string& folder) {
  TMappedFolders::TLook look;
  const std::string path = folders_.Existing(folder, &look);
  const auto gone = [&] {
    if (const auto known = entries_.find(folder); known != entries_.end()) {
      ForgetFolderScan(known->second.listing.path);
      entries_.erase(known);
    }
    return nullptr;
  };
  if (path.empty()) return gone();
  TEntry& entry = entries_[folder];
  const TFileStamp stamp = TFileStamp::Of(look.status);
  if (entry.listing.path == path) {
    // Its notifications tell that nothing changed since it was listed; a
    // folder without them tells by its status, once that is old enough.
    const bool unchanged = !entry.stale && (look.watched ? entry.watched && entry.generation == look.generation
                                                         : !entry.watched && entry.quiet && entry.stamp == stamp);
    if (unchanged) {
      entry.listing.fresh = false;
      return &entry.listing;
    }
  }
  const std::int64_t readAt = RealTimeNanoseconds();
  auto names = std::make_shared<std::vector<std::string>>();
  // A folder's listings are mostly about the size of its last.
  names->reserve(entry.listing.names != nullptr ? entry.listing.names->size() + entry.listing.names->size() / 4 : 0);
  if (!ReadFolderNames(path, *names)) return gone();
  entry.listing.names = std::move(names);
  entry.listing.path = path;
  entry.stale = false;
  entry.listing.fresh = true;
  entry.listing.watched = look.watched;
  entry.listing.version = ++readings_;
  entry.stamp = stamp;
  entry.quiet = IsQuiet(stamp, readAt);
  entry.watched = look.watched;
  entry.generation = look.generation;
  RecordFolderScan(path, entry.listing.names);
  return &entry.listing;
}

void TFolderListings::Stale(const std::string& folder) {
  const auto known = entries_.find(folder);
  if (known != entries_.end()) known->second.stale = true;
}

void TFolderListings::Keep(const std::vector<std::string>& folders) {
  const std::unordered_set<std::string> kept(folders.begin(), folders.end());
  std::unordered_set<std::string> keptPaths;
  std::vector<std::string> forgotten;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (kept.contains(it->first)) {
      keptPaths.insert(it->second.listing.path);
      ++it;
    } else {
      forgotten.push_back(it->second.listing.path);
      it = entries_.erase(it);
    }
  }
  // Two names of one folder share its listing's look-ups.
  for (const std::string& path : forgotten) {
    if (!keptPaths.contains(path)) ForgetFolderScan(path);
  }
}

}  // namespace quorlen
