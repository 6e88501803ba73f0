#include "platform/mapped_folders.h"

#include "platform/folder_watch.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

bool IsFolder(const std::string& path, struct stat& st) {
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Looks at the folder; its count is taken first, so that a change after the
// look gives another count.
bool LookAt(const std::string& path, TMappedFolders::TLook& look) {
  look.watched = TFolderWatch::Instance().Generation(path, look.generation);
  return IsFolder(path, look.status);
}

}  // namespace

void TMappedFolders::BeginLooks() { TFolderWatch::Instance().Take(); }

std::string TMappedFolders::Existing(const std::string& folder, TLook* look) {
  if (folder.empty()) return {};
  const auto known = mapped_.find(folder);
  if (known != mapped_.end()) {
    TKnown& k = known->second;
    std::uint64_t generation = 0;
    const bool unchanged = k.look.watched && TFolderWatch::Instance().Generation(k.path, generation) &&
                           generation == k.look.generation;
    // A folder made again after it went away is watched again.
    if (!unchanged) (void)TFolderWatch::Instance().Watch(k.path);
    if (unchanged || LookAt(k.path, k.look)) {
      if (look != nullptr) *look = k.look;
      return k.path;
    }
    mapped_.erase(known);
  }
  // Looked up on disk, not as passes remember it: that spelling may be the
  // one that just stopped being a folder (renamed, removed). Only a folder
  // not found at the last look comes here, once per round of looks.
  std::string path = MapPathNow(folder);
  // Watched before the look: a change after it is reported.
  (void)TFolderWatch::Instance().Watch(path);
  TKnown k{path, {}};
  if (!LookAt(path, k.look)) return {};
  if (look != nullptr) *look = k.look;
  mapped_.emplace(folder, std::move(k));
  return path;
}

}  // namespace quorlen
