#pragma once
// Every pending request of the server, handed out in turns between its
// sources: each transaction folder is a source, and so are the IP requests
// waiting in the IP queue. Within a source requests come oldest first, by
// their arrival at the clock's full resolution (a file's modification time,
// an IP request's reception); across sources too, as long as no source takes
// more than one turn (kTurn requests) while another has one waiting: then
// every source that waits gets a turn before it goes on, so that a till's
// request waits for one batch of another point of sale's drop, not for the
// whole drop. Refreshed on every pass of the request loop and drained. A pass looks only at the folders that may have changed since the
// last (folder_round.h) and at those that held request files then. An IP request that arrives during the pass takes its place by its
// arrival; before one is handed out the folders are looked at again (at most
// every few milliseconds), so a file that came meanwhile is not passed over by
// clients that keep sending, nor one in another folder when a turn ends. Only
// whole request files are taken
// (whole_request_files.h).
#include <chrono>
#include <cstdint>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/clock.h"
#include "platform/folder_round.h"
#include "server/intake/folder_list.h"
#include "server/intake/folder_listings.h"
#include "server/intake/ip_request_queue.h"
#include "server/intake/request.h"
#include "server/intake/set_aside_folder.h"
#include "server/intake/whole_request_files.h"

namespace quorlen {

class TTransactFileQueue {
 public:
  // The most requests a source is given in one turn while another waits.
  static constexpr std::size_t kTurn = 50;

  explicit TTransactFileQueue(TIPRequestQueue& ipQueue);
  TTransactFileQueue(const TTransactFileQueue&) = delete;
  TTransactFileQueue& operator=(const TTransactFileQueue&) = delete;

  // Rebuilds the entries from the folders (given without a final separator;
  // null is none) and from the IP queue, which it empties.
  void Refresh(const TFolderList& folders);

  // False when the queue is empty (name empty, isQuery false). Otherwise
  // removes the next entry in the turns and hands out its request; the name
  // is the request file's path (empty for an IP request) and isQuery tells a
  // report query.
  bool Next(std::string& name, bool& isQuery, TRequestPtr& request);
  // Whether the entry Next gives next is a request file of the turn that
  // gave the last (the IP requests waiting now taken into the order first):
  // only such files join a batch.
  bool NextContinuesTurn();

  std::size_t Count() const { return count_; }

  // Which request files are whole; the wake-up tells it of writers' closes.
  TWholeRequestFiles& WholeFiles() { return whole_; }
  // Runs before each look at the folders (the wake-up's events taken first).
  void SetBeforeListing(std::function<void()> before) { beforeListing_ = std::move(before); }

  // A name the queue takes as a request file, whatever the case of its extension.
  static bool IsRequestFileName(const std::string& name);

  // "yyyy-mm-dd_hh_nn_ss" of a local time.
  static std::string TimeStamp(const LocalDateTime& t);
  // The key's stamp of an arrival: TimeStamp of its local time, "." and the
  // nanoseconds of its second.
  static std::string ArrivalStamp(TimePoint t);
  // The key without its leading time stamp (and its fraction), trimmed of blanks.
  static std::string StripTimeStamp(const std::string& key);

 private:
  struct KeyLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  // A source: a folder's index in the list, or kIPSource.
  using TSource = std::size_t;
  static constexpr TSource kIPSource = static_cast<TSource>(-1);
  using TEntries = std::map<std::string, TRequestPtr, KeyLess>;
  // A waiting source by its oldest entry's key.
  using THead = std::pair<std::string, TSource>;
  struct HeadLess {
    bool operator()(const THead& a, const THead& b) const;
  };

  // Takes the request files of every folder of the pass (those queued already
  // stay). `skip`: a folder whose listing held request files is not looked at
  // this time, and what is known of its files is kept: its next look is the
  // next one of every folder.
  void ListFolders(std::optional<TSource> skip = std::nullopt);
  // The IP requests waiting in the IP queue into the order; true when any came.
  bool TakeArrivedIPRequests();
  // Takes the request files of the folder at `index` of the list, listed
  // again when the folder changed.
  void AddFiles(std::size_t index);
  // Takes regular files only: a link is moved aside (traced), anything else
  // that is not a plain file is left and traced once. `watched`: the
  // folder's notifications show every change to it.
  void AddFile(const std::string& path, bool watched, TSource source);
  void SetLinkAside(const std::string& path);
  void AddEntry(const std::string& key, TSource source, TRequestPtr request);
  // Forgets every entry and turn.
  void Clear();
  // The source whose entry comes next; none when nothing waits. Ends the
  // running turn where it must end, and begins the next.
  std::optional<TSource> TurnSource();
  // Whether the running turn goes on with its source's next entry.
  bool TurnGoesOn() const;
  void EndTurn();
  // Removes and gives the oldest entry of a waiting source.
  TRequestPtr TakeOldest(TSource source);

  std::unordered_map<TSource, TEntries> sources_;  // the waiting ones only
  std::set<THead, HeadLess> heads_;
  std::size_t count_ = 0;
  // The running turn: its source, whether it was owed, how many it gave.
  std::optional<TSource> turn_;
  bool turnOwed_ = false;
  std::size_t turnGiven_ = 0;
  // Sources owed a turn before one that used up its own goes on, oldest first.
  std::deque<TSource> owed_;
  std::unordered_set<TSource> owedSet_;
  TIPRequestQueue& ipQueue_;
  std::uint64_t ipSequence_ = 0;
  TFolderList folders_;
  TFolderRound round_;
  // The folders (by index) whose listing held a request file's name: looked
  // at on every pass, since the entries are built anew.
  std::set<std::size_t> busy_;
  // The folders a look skipped since they were last listed.
  std::set<std::size_t> unlisted_;
  std::vector<std::size_t> looks_;
  // The paths of the files queued or handed out in this pass, with their
  // folder, so that a look during the pass queues a file once; and those the
  // look found.
  std::unordered_map<std::string, TSource> queuedPaths_;
  std::unordered_set<std::string> seenPaths_;
  std::chrono::steady_clock::time_point listedAt_{};
  std::function<void()> beforeListing_;
  TWholeRequestFiles whole_;
  std::unique_ptr<TSetAsideFolder> setAside_;
  TFolderListings listings_;
};

}  // namespace quorlen
