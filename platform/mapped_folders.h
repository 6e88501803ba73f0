#pragma once
// Folders named in the settings, as paths of this machine. The request loop
// looks at every transaction folder on each pass; resolving the spelling of
// each anew (MapPath reads a folder when the case of a name differs) would
// cost more than the look itself. A resolved path is kept while it is still a
// folder, and resolved again once it is not. A folder whose change
// notifications show every change (folder_watch.h) is not looked at again
// while none came: with a thousand merchants an idle pass costs no call to
// the system per folder.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace quorlen {

class TMappedFolders {
 public:
  // What a look found besides the path.
  struct TLook {
    struct stat status {};
    // The folder's count of changes when its notifications show every change
    // (folder_watch.h); unknown otherwise.
    bool watched = false;
    std::uint64_t generation = 0;
  };

  // Takes the change notifications that came, before a round of looks.
  static void BeginLooks();
  // The path of the folder when it exists as a folder, else empty; `look`,
  // when given, receives its status and its count of changes.
  std::string Existing(const std::string& folder, TLook* look = nullptr);

 private:
  struct TKnown {
    std::string path;
    TLook look;  // as the last look found it
  };
  std::unordered_map<std::string, TKnown> mapped_;
};

}  // namespace quorlen
