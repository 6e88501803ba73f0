#pragma once
// The names each transaction folder held when the request loop last listed
// it. The loop lists a folder when it changed; a look-up that must find an
// existing file of the folder whatever the case of its name takes that list
// instead of reading the folder again for every file the server creates.
#include <memory>
#include <string>
#include <vector>

namespace quorlen {

// Keeps the names found in `folder` (a path of this machine, as listed).
void RecordFolderScan(const std::string& folder, std::shared_ptr<const std::vector<std::string>> names);
// Forgets the list of `folder` (as recorded): it is gone or no longer listed.
void ForgetFolderScan(const std::string& folder);
// The path of an existing file whatever the case of its name: the spelling the
// folder's last listing holds, or `path` itself when it holds none. A folder
// that was not listed is looked up on disk (MapPath).
std::string ScannedSpelling(const std::string& path);

}  // namespace quorlen
