#include "server/intake/folder_listings.h"

#include <dirent.h>

namespace quorlen {

namespace {

bool ReadNames(const std::string& path, std::vector<std::string>& names) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return false;
  names.clear();
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return true;
}

}  // namespace

const TFolderListings::TListing* TFolderListings::List(const std::string& folder) {
  TMappedFolders::TLook look;
  const std::string path = folders_.Existing(folder, &look);
  if (path.empty()) {
    entries_.erase(folder);
    return nullptr;
  }
  TEntry& entry = entries_[folder];
  entry.listed = true;
  const TFileStamp stamp = TFileStamp::Of(look.status);
  if (entry.listing.path == path) {
    // Its notifications tell that nothing changed since it was listed; a
    // folder without them tells by its status, once that is old enough.
    const bool unchanged = look.watched ? entry.watched && entry.generation == look.generation
                                        : !entry.watched && entry.quiet && entry.stamp == stamp;
    if (unchanged) {
      entry.listing.fresh = false;
      return &entry.listing;
    }
  }
  const std::int64_t readAt = RealTimeNanoseconds();
  if (!ReadNames(path, entry.listing.names)) {
    entries_.erase(folder);
    return nullptr;
  }
  entry.listing.path = path;
  entry.listing.fresh = true;
  entry.stamp = stamp;
  entry.quiet = IsQuiet(stamp, readAt);
  entry.watched = look.watched;
  entry.generation = look.generation;
  return &entry.listing;
}

void TFolderListings::ForgetUnlisted() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->second.listed) {
      it = entries_.erase(it);
    } else {
      it->second.listed = false;
      ++it;
    }
  }
}

}  // namespace quorlen
