/*
 * Binds a device library on demand and keeps the outcome, success or failure, until the device
 * folder changes. Present, Problem and RawEntry take the object's mutex and go through LoadLocked,
 * which compares the folder's generation with the one it last loaded for. The folder is shared by
 * all library objects under its own mutex, which is taken inside the object's mutex and never the
 * other way round.
 */
#include "terminal/devices/device_library.h"

#include <dlfcn.h>

#include <utility>

#include "platform/process.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

struct TDeviceFolder {
  std::mutex mutex;
  std::string folder;  // a test's folder; empty: the program's own
  // Library objects start at 0, so their first load always sees a change.
  unsigned generation = 1;
};

TDeviceFolder& Folder() {
  static TDeviceFolder folder;
  return folder;
}

// Both values are copied under one lock, so the generation belongs to the folder returned with it.
void CurrentFolder(std::string& folder, unsigned& generation) {
  TDeviceFolder& current = Folder();
  std::lock_guard<std::mutex> lock(current.mutex);
  folder = current.folder.empty() ? OwnExecutableFolder() : current.folder;
  generation = current.generation;
}

}  // namespace

std::string MissingDeviceLibrary(TDeviceLibrary& library) {
  const std::string problem = library.Problem();
  return problem.empty() ? problem : library.Path() + " " + problem;
}

void SetDeviceFolderForTesting(const std::string& folder) {
  TDeviceFolder& current = Folder();
  std::lock_guard<std::mutex> lock(current.mutex);
  current.folder = folder;
  // Only marks the change; each library unloads at its next use.
  ++current.generation;
}

TDeviceLibrary::TDeviceLibrary(std::string fileName, std::vector<std::string> entryNames)
    : fileName_(std::move(fileName)), entryNames_(std::move(entryNames)) {}

TDeviceLibrary::~TDeviceLibrary() {
  std::lock_guard<std::mutex> lock(mutex_);
  UnloadLocked();
}

std::string TDeviceLibrary::Path() const {
  std::string folder;
  unsigned generation = 0;
  CurrentFolder(folder, generation);
  return JoinPath(folder, fileName_);
}

bool TDeviceLibrary::Present() {
  std::lock_guard<std::mutex> lock(mutex_);
  LoadLocked();
  return !entries_.empty();
}

std::string TDeviceLibrary::Problem() {
  std::lock_guard<std::mutex> lock(mutex_);
  LoadLocked();
  return problem_;
}

void* TDeviceLibrary::RawEntry(std::size_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  LoadLocked();
  // The list is either complete or empty, so the range check also covers an unbound library.
  return index < entries_.size() ? entries_[index] : nullptr;
}

void TDeviceLibrary::UnloadLocked() {
  entries_.clear();
  if (handle_ != nullptr) ::dlclose(handle_);
  handle_ = nullptr;
  tried_ = false;
  problem_.clear();
}

void TDeviceLibrary::LoadLocked() {
  std::string folder;
  unsigned generation = 0;
  CurrentFolder(folder, generation);
  if (generation != generation_) {
    UnloadLocked();
    generation_ = generation;
  }
  // A failure is remembered too: a file added later goes unnoticed until the generation changes.
  if (tried_) return;
  tried_ = true;
  // A path with a '/' is never looked up along the library search path.
  const std::string path = JoinPath(folder, fileName_);
  // RTLD_NOW makes unresolved functions fail here instead of at a later device call.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = ::dlerror();
    problem_ = !FileExists(path) ? std::string("was not found")
                                 : "cannot be loaded: " + std::string(text != nullptr ? text : "unknown error");
    return;
  }
  // Collected locally, so a missing name leaves entries_ empty and handle_ null.
  std::vector<void*> entries;
  for (const std::string& name : entryNames_) {
    void* entry = ::dlsym(handle, name.c_str());
    if (entry == nullptr) {
      ::dlclose(handle);
      problem_ = "lacks the function " + name;
      return;
    }
    entries.push_back(entry);
  }
  handle_ = handle;
  entries_ = std::move(entries);
}

}  // namespace quorlen
