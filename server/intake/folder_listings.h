#pragma once
// The names each transaction folder holds, listed again only when the folder
// changed. With many merchants most folders hold nothing new on most passes
// of the request loop: their change notifications tell so without a look
// (folder_watch.h), or, for a folder without them, one status of it. The
// notifications the server heeds are of request files coming only: a
// listing may still name a file gone since, and its user says so (Stale)
// when it finds one. While a point of sale's drop is still arriving, the
// names its notifications tell are added to the listing rather than the
// folder read again for each (thousands of names each time): the folder is
// read again when they cannot tell all (events lost, the folder itself
// moved, a count that does not match the events heard), when it is stale,
// and when a name comes whose base name the folder held, or was told of,
// in another case. Each listing is also kept for the look-ups of names
// whatever their case (folder_scan.h) while its folder is listed: they look
// for a request's hold or answer under another spelling. Those the server
// makes are of a base name the listing holds or was told, and a request whose
// base name the folder held or was told in another spelling has its folder
// read again, so the look-ups find them; one another program makes after the
// reading under a base name of no request told is found at the next reading
// (the next pass that follows a request handed out).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/file_stamp.h"
#include "platform/mapped_folders.h"

namespace quorlen {

class TFolderListings {
 public:
  struct TListing {
    std::string path;                // the folder on this machine
    std::vector<std::string> names;  // every entry but "." and ".."
    bool fresh = false;              // read from the folder by this call
    bool watched = false;            // its notifications show every change to it
    std::uint64_t version = 0;       // which state of a folder it is: never the same twice
    // The version of its last reading from the folder: since then it only
    // gained the names told by its notifications, in `heard`.
    std::uint64_t read = 0;
    // The names its notifications told since that reading, in the order told
    // (one told again is there again): a user that walked `names` at that
    // reading walks only these since the ones it walked.
    std::vector<std::string> heard;
  };

  TFolderListings();
  ~TFolderListings();
  TFolderListings(const TFolderListings&) = delete;
  TFolderListings& operator=(const TFolderListings&) = delete;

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
    // Built from the names at the first notifications told after a reading:
    // the names, and each base name folded by its spelling ("" when the
    // folder holds it in more than one).
    bool indexed = false;
    std::unordered_set<std::string> names;
    std::unordered_map<std::string, std::string> bases;
  };
  // What the notifications told of a folder (by its path) since it was read.
  struct THeard {
    std::uint64_t count = 0;  // changes told
    bool whole = true;        // every one named an entry coming
    std::vector<std::string> names;
  };

  // What was told of each folder read, by its path. Shared with the
  // listener, which a read of the notifications on another thread may still
  // call once the listings are gone.
  struct THeardFolders {
    std::mutex mutex;
    std::unordered_map<std::string, THeard> folders;
  };

  // Hears an event of the process's notifications (on any thread).
  static void Hear(THeardFolders& heard, const std::string& folder, std::string_view name, std::uint32_t mask,
                   bool overflow);
  // The folder's listing gains the names told since its last look, when they
  // tell every change up to `generation`; false when it must be read again.
  bool AddHeard(TEntry& entry, std::uint64_t generation);
  // From now on, what the notifications tell of `path` is kept (anew).
  void HearFrom(const std::string& path);
  void StopHearing(const std::string& path);

  TMappedFolders folders_;
  std::unordered_map<std::string, TEntry> entries_;  // by the folder as named
  std::uint64_t readings_ = 0;
  std::shared_ptr<THeardFolders> heard_ = std::make_shared<THeardFolders>();
  int listener_ = 0;
};

}  // namespace quorlen
