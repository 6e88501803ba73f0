#pragma once
// Settings objects are made afresh wherever they are used (for every request,
// several times), and each reads its files through the process's cache of
// parsed files (ini_file_cache.h), which looks at a file (one stat, none
// within a pass of the request loop) and parses it again only when it
// changed. Turning a parsed file into an object's members still costs a
// lookup per key, and one per merchant: with 1000 merchants more than the
// request itself. So a class keeps the members it loaded from exactly these
// parsed files, and the next object that finds the same ones takes a copy
// instead of looking every key up again. A file changed on disk (by this
// program, a setup dialog or another program) is parsed anew, which gives it
// another parsed copy and so another key: a snapshot never outlives its files.
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/ini_content.h"

namespace quorlen {

// What a load read: its inputs by name (file paths, switches) and each file's
// parsed copy as the cache shares it. A file an object changed in memory has
// no shared copy, and a load from it is not kept.
struct TSettingsSources {
  std::vector<std::string> names;
  std::vector<std::shared_ptr<const TIniContent>> files;

  bool Shareable() const {
    for (const auto& file : files) {
      if (file == nullptr) return false;
    }
    return true;
  }
  // The same files: the same parsed copies (compared by identity, which is
  // cheaper and stricter than by text) under the same names.
  bool operator==(const TSettingsSources& other) const { return names == other.names && files == other.files; }
};

template <class Values>
class TSettingsSnapshots {
 public:
  // The members kept for exactly these sources, or null.
  std::shared_ptr<const Values> Find(const TSettingsSources& sources) const {
    if (!sources.Shareable()) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [kept, values] : kept_) {
      if (kept == sources) return values;
    }
    return nullptr;
  }

  // Keeps `values` as loaded from `sources`, in place of what was kept under
  // the same names (a few sets of names at most: the object's own files).
  void Keep(const TSettingsSources& sources, std::shared_ptr<const Values> values) {
    if (!sources.Shareable()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [kept, old] : kept_) {
      if (kept.names == sources.names) {
        kept = sources;
        old = std::move(values);
        return;
      }
    }
    if (kept_.size() >= kMaxKept) kept_.erase(kept_.begin());
    kept_.emplace_back(sources, std::move(values));
  }

 private:
  static constexpr std::size_t kMaxKept = 8;
  mutable std::mutex mutex_;
  std::vector<std::pair<TSettingsSources, std::shared_ptr<const Values>>> kept_;
};

}  // namespace quorlen
