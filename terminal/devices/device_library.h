#pragma once
// The binding of a device library: loaded once per process with dlopen by its
// full path in the running program's own folder (never through the library
// search path), its entry points looked up by name. A library that is missing,
// or lacks any of the entries asked for, is a device that is not configured:
// no entry is handed out and the device's callers give their "no device"
// answers. Nothing is unloaded while the program runs.
#include <mutex>
#include <string>
#include <vector>

namespace quorlen {

class TDeviceLibrary {
 public:
  // `fileName` such as "libPINPadDevice.so"; `entryNames` in the order in
  // which Entry() hands them out.
  TDeviceLibrary(std::string fileName, std::vector<std::string> entryNames);
  ~TDeviceLibrary();
  TDeviceLibrary(const TDeviceLibrary&) = delete;
  TDeviceLibrary& operator=(const TDeviceLibrary&) = delete;

  // True when the library and all its entries were found (loads on first use).
  bool Present();
  // Entry number `index` cast to its function type; nullptr when not present.
  template <typename Function>
  Function Entry(std::size_t index) {
    return reinterpret_cast<Function>(RawEntry(index));
  }

  // The path the library is loaded from.
  std::string Path() const;
  // Why the library is not bound, completing "<path> ...": "was not found",
  // "cannot be loaded: <the loader's text>" or "lacks the function <name>";
  // empty when it is bound (loads on first use).
  std::string Problem();

 private:
  void* RawEntry(std::size_t index);
  void LoadLocked();
  void UnloadLocked();

  std::mutex mutex_;
  std::string fileName_;
  std::vector<std::string> entryNames_;
  std::vector<void*> entries_;
  void* handle_ = nullptr;
  bool tried_ = false;
  std::string problem_;
  unsigned generation_ = 0;
};

// Empty when `library` is bound; else its path and its Problem().
std::string MissingDeviceLibrary(TDeviceLibrary& library);

// Tests: load the device libraries from this folder (empty: the program's
// own folder again). Libraries loaded before are let go, so the next call
// binds the ones found there.
void SetDeviceFolderForTesting(const std::string& folder);

}  // namespace quorlen
