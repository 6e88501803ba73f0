#pragma once
// The transaction folders the request loop polls, as the settings name them.
// Shared and never changed once made: a new list is a new object, so a user
// tells an unchanged list by its identity, not by comparing a thousand names.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorlen {

using TFolderList = std::shared_ptr<const std::vector<std::string>>;

inline TFolderList MakeFolderList(std::vector<std::string> folders) {
  return std::make_shared<const std::vector<std::string>>(std::move(folders));
}

}  // namespace quorlen
