#pragma once
// The names each transaction folder holds, listed again only when the folder
// changed. With many merchants most folders hold nothing new on most passes
// of the request loop: their change notifications tell so without a look
// (folder_watch.h), or, for a folder without them, one status of it. The
// notifications the server heeds are of request files coming only: a
// listing may still name a file gone since, and its user says so (Stale)
// when it finds one. Each listing is also kept for the look-ups of names
// whatever their case (folder_scan.h) while its folder is listed: it is read
// again whenever a request comes, so it holds every file that was there
// before the request.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_stamp.h"
#include "platform/mapped_folders.h"

namespace quorlen {

// Every entry of the folder at `path` but "." and ".." into `names`; false
// when it cannot be read.
bool ReadFolderNames(const std::string& path, std::vector<std::string>& names);

class TFolderListings {
 public:
  struct TListing {
    std::string path;                // the folder on this machine
    // Every entry but "." and ".."; shared with the look-ups of names
    // (folder_scan.h), never changed once read.
    std::shared_ptr<const std::vector<std::string>> names;
    bool fresh = false;              // read from the folder by this call
    bool watched = false;            // its notifications show every change to it
    std::uint64_t version = 0;       // which reading of a folder it is: never the same twice
  };

  // Null when `folder` is not an existing folder.
  const TListing* List(const std::string& folder);
  // Forgets every folder but these (as named).
  void Keep(const std::vector<std::string>& folders);
  // The folder is read again at its next listing: its files changed unseen.
  void Stale(const std::string& folder);

 private:
  struct TEntry {
    TListing listing;
    TFileStamp stamp;
    bool quiet = false;  // the stamp alone tells whether the folder changed
    // Listed under its notifications, at this count of its changes.
    bool watched = false;
    std::uint64_t generation = 0;
    bool stale = false;  // read again at the next listing
  };

  TMappedFolders folders_;
  std::unordered_map<std::string, TEntry> entries_;  // by the folder as named
  std::uint64_t readings_ = 0;
};

}  // namespace quorlen
