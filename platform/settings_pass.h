#pragma once
// One look at the settings per pass of the request loop. While a pass is open
// on a thread, what that thread found out about a settings file, a path or a
// registry value is taken as it stands for the rest of the pass: each
// settings file is checked against its parsed copy once (one stat), a path is
// resolved once, a folder found missing is not looked for again. An edit on
// disk is seen by the next pass. Other threads, and a thread with no pass
// open, look afresh every time.
#include <string>
#include <unordered_map>

namespace quorlen {

class TSettingsPass {
 public:
  // Opens a pass on the calling thread; the pass open before (if any) is
  // open again once this one ends.
  TSettingsPass();
  ~TSettingsPass();
  TSettingsPass(const TSettingsPass&) = delete;
  TSettingsPass& operator=(const TSettingsPass&) = delete;

  static bool Open();

  // A value remembered in the open pass under `kind` and `key`; false when
  // no pass is open or none is remembered.
  static bool Recall(int kind, const std::string& key, std::string& value);
  // Remembers it for the rest of the open pass (nothing when none is open).
  static void Remember(int kind, const std::string& key, const std::string& value);

  // What is remembered.
  enum TKind : int {
    kCheckedFile = 0,  // a settings file compared with its copy (value unused)
    kMappedPath = 1,   // a path as MapPath gives it
    kValue = 2,        // a value read once per pass (the installation folder, ...)
  };

 private:
  std::unordered_map<std::string, std::string> remembered_[3];
  TSettingsPass* previous_ = nullptr;
};

}  // namespace quorlen
