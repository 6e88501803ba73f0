#pragma once
// Which folders of a list need a look in a round of looks at them all. A
// folder whose change notifications show every change (folder_watch.h) needs
// one only after a change came in it; any other folder (one not found, one on
// a file system whose changes may go unreported, one whose watch failed or was
// lost) needs one every round, and every folder does in the first round and
// after events were lost. With a thousand idle folders a round then costs
// nothing per folder.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorlen {

class TFolderRound {
 public:
  // A list of `count` folders, new or changed: each needs a look next round.
  void Reset(std::size_t count);
  // Takes the notifications that came and gives the indexes of the folders to
  // look at in this round, ascending. `all` tells whether that is every one.
  const std::vector<std::size_t>& Begin(bool* all = nullptr);
  // After a look at folder `index`: the path its notifications come under
  // (empty when it was not found) and whether they show every change to it.
  void Looked(std::size_t index, const std::string& path, bool reported);

 private:
  struct TFolder {
    std::string path;      // as last looked at
    bool always = true;    // looked at every round
  };
  std::vector<TFolder> folders_;
  std::unordered_map<std::string, std::vector<std::size_t>> byPath_;
  std::set<std::size_t> always_;
  bool all_ = true;
  std::uint64_t serial_ = 0;  // the notifications taken up to here
  std::vector<std::size_t> due_;
  std::vector<std::string> changed_;
};

}  // namespace quorlen
