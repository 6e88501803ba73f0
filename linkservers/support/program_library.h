#pragma once
// A library that a local server loads by name, the way it loads libVIDere.so
// and libQVTWLIP.so: once per process, under a lock, by its full path in the
// program's own folder (never through the library search path, so no file
// from the data folders or the environment is ever run). A load that fails
// is tried again by the next Load; a loaded library is never released. An
// entry point the library lacks stays null, and its callers must not call it.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace quorlen {

class TProgramLibrary {
 public:
  // `fileName` such as "libVIDere.so"; `entryNames` in the order Entry() takes them.
  TProgramLibrary(const char* fileName, std::vector<const char*> entryNames);
  TProgramLibrary(const TProgramLibrary&) = delete;
  TProgramLibrary& operator=(const TProgramLibrary&) = delete;

  // Loads the library when no earlier call has; true when it is loaded.
  bool Load();
  // Entry `index` as its function type; null while the library or that entry is missing.
  template <typename Function>
  Function Entry(std::size_t index) const {
    return reinterpret_cast<Function>(RawEntry(index));
  }

  // The file a load reads: in the program's own folder, or in a test's folder.
  std::string Path() const;
  // Tests: load from this folder instead (empty: the program's own folder
  // again). An earlier successful load stays in force.
  void SetFolderForTesting(const std::string& folder);

 private:
  void* RawEntry(std::size_t index) const;
  std::string PathLocked() const;

  mutable std::mutex mutex_;
  const char* fileName_;
  std::vector<const char*> entryNames_;
  std::vector<void*> entries_;  // empty until loaded
  std::string folder_;          // a test's folder; empty: the program's own
};

}  // namespace quorlen
