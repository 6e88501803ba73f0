#include "platform/mapped_folders.h"

#include "platform/system_root.h"

namespace quorlen {

namespace {

bool IsFolder(const std::string& path, struct stat& st) {
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string TMappedFolders::Existing(const std::string& folder, struct stat* status) {
  struct stat st {};
  struct stat& out = status != nullptr ? *status : st;
  if (folder.empty()) return {};
  const auto known = mapped_.find(folder);
  if (known != mapped_.end()) {
    if (IsFolder(known->second, out)) return known->second;
    mapped_.erase(known);
  }
  std::string path = MapPath(folder);
  if (!IsFolder(path, out)) return {};
  mapped_.emplace(folder, path);
  return path;
}

}  // namespace quorlen
