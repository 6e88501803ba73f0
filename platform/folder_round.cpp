/*
 * Picks the folders a round must look at by joining the watch's change journal with what earlier
 * looks recorded. Begin gives the due indexes, and Looked then settles whether a folder waits for
 * a notification or stays due every round. Reset makes every folder due again.
 */
#include "platform/folder_round.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "platform/folder_watch.h"

namespace quorlen {

void TFolderRound::Reset(std::size_t count) {
  folders_.assign(count, TFolder{});
  byPath_.clear();
  always_.clear();
  for (std::size_t i = 0; i < count; ++i) always_.insert(always_.end(), i);
  all_ = true;
}

const std::vector<std::size_t>& TFolderRound::Begin(bool* all) {
  TFolderWatch& watch = TFolderWatch::Instance();
  watch.Take();
  changed_.clear();
  // Asked before the looks: a change during them comes in the next round.
  const bool complete = watch.ChangedSince(serial_, changed_);
  // The exchange stands first so that it always runs: after a true !complete it would be skipped,
  // and the flag would force another full round.
  const bool every = std::exchange(all_, false) || !complete;
  due_.clear();
  if (every) {
    due_.resize(folders_.size());
    std::iota(due_.begin(), due_.end(), std::size_t{0});
  } else {
    due_.assign(always_.begin(), always_.end());
    for (const std::string& path : changed_) {
      const auto found = byPath_.find(path);
      if (found != byPath_.end()) due_.insert(due_.end(), found->second.begin(), found->second.end());
    }
    std::sort(due_.begin(), due_.end());
    // With always_ {0, 2} and a change in folder 2, the list 0, 2, 2 becomes 0, 2.
    due_.erase(std::unique(due_.begin(), due_.end()), due_.end());
  }
  if (all != nullptr) *all = every;
  return due_;
}

void TFolderRound::Looked(std::size_t index, const std::string& path, bool reported) {
  if (index >= folders_.size()) return;
  TFolder& folder = folders_[index];
  if (folder.path != path) {
    // Empty paths are never indexed, so a folder not found before has no entry to remove.
    if (const auto old = byPath_.find(folder.path); old != byPath_.end()) {
      std::erase(old->second, index);
      if (old->second.empty()) byPath_.erase(old);
    }
    if (!path.empty()) byPath_[path].push_back(index);
    folder.path = path;
  }
  const bool always = path.empty() || !reported;
  if (always == folder.always) return;
  folder.always = always;
  if (always) {
    always_.insert(index);
  } else {
    always_.erase(index);
  }
}

}  // namespace quorlen
