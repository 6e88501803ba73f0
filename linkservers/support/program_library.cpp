/*
 * Opens a shared library on demand and hands out its entry points by index. Load resolves the
 * names in the constructor's order into entries_, which RawEntry reads by position and which also
 * tells the next Load that the work is done. One mutex guards the entries and the folder.
 */
#include "linkservers/support/program_library.h"

#include <dlfcn.h>

#include <utility>

#include "platform/process.h"
#include "platform/system_root.h"

namespace quorlen {

TProgramLibrary::TProgramLibrary(const char* fileName, std::vector<const char*> entryNames)
    : fileName_(fileName), entryNames_(std::move(entryNames)) {}

// The caller must hold mutex_, which is not recursive: Path and Load lock it first, then come
// here.
std::string TProgramLibrary::PathLocked() const {
  return JoinPath(folder_.empty() ? OwnExecutableFolder() : folder_, fileName_);
}

std::string TProgramLibrary::Path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return PathLocked();
}

void TProgramLibrary::SetFolderForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  folder_ = folder;
}

bool TProgramLibrary::Load() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!entries_.empty()) return true;
  // A path with a '/' is never looked up along the library search path.
  void* handle = ::dlopen(PathLocked().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  entries_.reserve(entryNames_.size());
  for (const char* name : entryNames_) entries_.push_back(::dlsym(handle, name));
  return true;
}

void* TProgramLibrary::RawEntry(std::size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return index < entries_.size() ? entries_[index] : nullptr;
}

}  // namespace quorlen
