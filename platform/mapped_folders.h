#pragma once
// Folders named in the settings, as paths of this machine. The request loop
// looks at every transaction folder each second; resolving the spelling of
// each anew (MapPath reads a folder when the case of a name differs) would
// cost more than the look itself. A resolved path is kept while it is still a
// folder, and resolved again once it is not.
#include <sys/stat.h>

#include <string>
#include <unordered_map>

namespace quorlen {

class TMappedFolders {
 public:
  // The path of the folder when it exists as a folder, else empty; `st`, when
  // given, receives its status.
  std::string Existing(const std::string& folder, struct stat* st = nullptr);

 private:
  std::unordered_map<std::string, std::string> mapped_;
};

}  // namespace quorlen
