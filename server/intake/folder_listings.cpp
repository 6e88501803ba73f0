#include "server/intake/folder_listings.h"

#include <dirent.h>
#include <sys/inotify.h>

#include <unordered_set>

#include "platform/folder_watch.h"
#include "platform/ini_content.h"
#include "server/intake/folder_scan.h"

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

// A name's base (up to its last '.'), folded: the holds and answers of a
// request share its base name.
std::string FoldedBase(const std::string& name) {
  const std::string folded = FoldName(name);
  const auto dot = folded.find_last_of('.');
  return dot == std::string::npos ? folded : folded.substr(0, dot);
}

std::string Base(const std::string& name) {
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Keeps a name's base under its folded form: "" once two spellings meet.
void IndexBase(std::unordered_map<std::string, std::string>& bases, const std::string& name) {
  const auto [it, added] = bases.try_emplace(FoldedBase(name), Base(name));
  if (!added && it->second != Base(name)) it->second.clear();
}

}  // namespace

TFolderListings::TFolderListings() {
  listener_ = TFolderWatch::Instance().AddListener(
      [heard = heard_](const TFolderWatch::TEvent& event) {
        Hear(*heard, event.folder, event.name, event.mask, event.overflow);
      });
}

TFolderListings::~TFolderListings() { TFolderWatch::Instance().RemoveListener(listener_); }

void TFolderListings::Hear(THeardFolders& folders, const std::string& folder, std::string_view name,
                           std::uint32_t mask, bool overflow) {
  std::lock_guard<std::mutex> lock(folders.mutex);
  if (overflow) {
    for (auto& [path, heard] : folders.folders) heard.whole = false;
    return;
  }
  const auto found = folders.folders.find(folder);
  if (found == folders.folders.end()) return;
  THeard& heard = found->second;
  ++heard.count;
  // The folder's own events (moved, deleted, its watch gone) name no entry.
  if (name.empty()) heard.whole = false;
  // A file going needs no name: a listing may name a file gone since.
  if (heard.whole && (mask & (IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO)) != 0) heard.names.emplace_back(name);
}

void TFolderListings::HearFrom(const std::string& path) {
  std::lock_guard<std::mutex> lock(heard_->mutex);
  heard_->folders[path] = THeard{};
}

void TFolderListings::StopHearing(const std::string& path) {
  std::lock_guard<std::mutex> lock(heard_->mutex);
  heard_->folders.erase(path);
}

bool TFolderListings::AddHeard(TEntry& entry, std::uint64_t generation) {
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(heard_->mutex);
    const auto found = heard_->folders.find(entry.listing.path);
    // Every change counted since the last look must be one told here: a
    // watch made anew, events lost or a folder's own event make the counts
    // differ, or leave the names untold.
    if (found == heard_->folders.end() || !found->second.whole || generation < entry.generation ||
        found->second.count != generation - entry.generation) {
      return false;
    }
    names.swap(found->second.names);
    found->second.count = 0;
  }
  if (!entry.indexed) {
    entry.names.insert(entry.listing.names.begin(), entry.listing.names.end());
    for (const std::string& name : entry.listing.names) IndexBase(entry.bases, name);
    entry.indexed = true;
  }
  // A name whose base the folder holds in another spelling may have a hold
  // or answer of that spelling made since it was read, which the look-ups
  // of names whatever their case must find: it is read again.
  for (const std::string& name : names) {
    const auto base = entry.bases.find(FoldedBase(name));
    if (base != entry.bases.end() && base->second != Base(name)) return false;
  }
  std::vector<std::string> added;
  for (std::string& name : names) {
    IndexBase(entry.bases, name);
    if (entry.names.insert(name).second) {
      entry.listing.names.push_back(name);
      added.push_back(name);
    }
    entry.listing.heard.push_back(std::move(name));
  }
  AddToFolderScan(entry.listing.path, added);
  entry.listing.fresh = false;
  entry.listing.version = ++readings_;
  entry.generation = generation;
  return true;
}

const TFolderListings::TListing* TFolderListings::List(const std::string& folder) {
  TMappedFolders::TLook look;
  const std::string path = folders_.Existing(folder, &look);
  const auto gone = [&] {
    if (const auto known = entries_.find(folder); known != entries_.end()) {
      ForgetFolderScan(known->second.listing.path);
      StopHearing(known->second.listing.path);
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
    // Only gained what its notifications told (a drop still arriving): the
    // told names cost no reading of the thousands already listed.
    if (!entry.stale && look.watched && entry.watched && AddHeard(entry, look.generation)) return &entry.listing;
  }
  // What is told from now on is kept for the next look; told before the
  // reading, it is found by the reading too (and told once more, harmlessly).
  HearFrom(path);
  const std::int64_t readAt = RealTimeNanoseconds();
  if (!ReadNames(path, entry.listing.names)) return gone();
  entry.listing.path = path;
  entry.stale = false;
  entry.listing.fresh = true;
  entry.listing.watched = look.watched;
  entry.listing.version = ++readings_;
  entry.listing.read = entry.listing.version;
  entry.listing.heard.clear();
  entry.indexed = false;
  entry.names.clear();
  entry.bases.clear();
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
    if (keptPaths.contains(path)) continue;
    ForgetFolderScan(path);
    StopHearing(path);
  }
}

}  // namespace quorlen
