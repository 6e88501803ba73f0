#pragma once
// Every pending request of the server in one order, oldest first: the request
// files of all transaction folders and the IP requests waiting in the IP
// queue. Refreshed once on every pass of the request loop and drained. An IP
// request that arrives after the refresh is handed out before the next file:
// a client waits for at most the request in progress, not for a whole pass.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/intake/folder_listings.h"
#include "server/intake/ip_request_queue.h"
#include "server/intake/request.h"
#include "server/intake/set_aside_folder.h"

namespace quorlen {

class TTransactFileQueue {
 public:
  explicit TTransactFileQueue(TIPRequestQueue& ipQueue);
  TTransactFileQueue(const TTransactFileQueue&) = delete;
  TTransactFileQueue& operator=(const TTransactFileQueue&) = delete;

  // Rebuilds the entries from the folders (given without a final separator,
  // in the caller's order) and from the IP queue, which it empties.
  void Refresh(const std::vector<std::string>& folders);

  // False when the queue is empty (name empty, isQuery false). Otherwise
  // removes the oldest entry and hands out its request; the name is the
  // request file's path (empty for an IP request) and isQuery tells a report
  // query.
  // An IP request that waits (in the IP queue, or an entry of it here) comes
  // before the first file entry unless that is older than every IP entry.
  bool Next(std::string& name, bool& isQuery, TRequestPtr& request);
  // The oldest IP request that waits, whatever files are older; false when
  // none does. Between the requests of a batch already taken.
  bool NextWaitingIPRequest(TRequestPtr& request);

  std::size_t Count() const { return entries_.size(); }

  // A name the queue takes as a request file, whatever the case of its extension.
  static bool IsRequestFileName(const std::string& name);

  // "yyyy-mm-dd_hh_nn_ss" of a local time.
  static std::string TimeStamp(const LocalDateTime& t);
  // The key without its leading time stamp, trimmed of blanks.
  static std::string StripTimeStamp(const std::string& key);

 private:
  struct KeyLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };

  // Takes the folder's request files; its names, listed again when the
  // folder changed, are kept for the look-ups (folder_scan.h). Adds the
  // folder's path to `listed`.
  void AddFiles(const std::string& folder, std::vector<std::string>& listed);
  // Takes regular files only: a link is moved aside (traced), anything else
  // that is not a plain file is left and traced once.
  void AddFile(const std::string& path);
  void SetLinkAside(const std::string& path);
  void AddEntry(const std::string& key, TRequestPtr request);

  std::map<std::string, TRequestPtr, KeyLess> entries_;
  TIPRequestQueue& ipQueue_;
  std::uint64_t ipSequence_ = 0;
  // How many of the entries are IP requests.
  std::size_t ipEntries_ = 0;
  std::unique_ptr<TSetAsideFolder> setAside_;
  TFolderListings listings_;
};

}  // namespace quorlen
