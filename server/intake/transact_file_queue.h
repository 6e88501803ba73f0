#pragma once
// Every pending request of the server, handed out in turns between its
// sources: each transaction folder is a source, and so are the IP requests
// waiting in the IP queue. Within a source requests come oldest first, by
// their arrival at the clock's full resolution (a file's modification time,
// an IP request's reception); across sources too, as long as no source takes
// more than one turn (kTurn requests) while another has one waiting: then
// every source that waits gets a turn before it goes on, so that a till's
// request waits for one batch of another point of sale's drop, not for the
// whole drop; and a source with hardly any waiting (a till) need not wait
// for that batch either: NextLone gives its request between two of the
// batch's. Refreshed on every pass of the request loop and drained. A
// pass looks only at the folders that may have changed since the last
// (folder_round.h) and at those that held request files then; a folder whose
// listing did not change since the pass walked it costs only the files not
// taken then (not yet whole), so a turn's end costs nothing per file of a
// drop. The server heeds only the notifications of request files coming
// (IsRequestArrival): the others, most of them its own renames and answers,
// are dropped as they are read. An IP request that arrives during the pass
// takes its place by its arrival; before one is handed out the folders are
// looked at again (at most every few milliseconds), so a file that came
// meanwhile is not passed over by clients that keep sending, nor one in
// another folder when a turn ends. Only whole request files are taken
// (whole_request_files.h), and of a bounded size.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/file_stamp.h"
#include "platform/folder_round.h"
#include "server/intake/folder_list.h"
#include "server/intake/folder_listings.h"
#include "server/intake/ip_request_queue.h"
#include "server/intake/request.h"
#include "server/intake/set_aside_folder.h"
#include "server/intake/unended_requests.h"
#include "server/intake/whole_request_files.h"

namespace quorlen {

class TTransactFileQueue {
 public:
  // The most requests a source is given in one turn while another waits.
  static constexpr std::size_t kTurn = 50;
  // The most requests a source may have waiting to be given between two of
  // another source's batch (NextLone).
  static constexpr std::size_t kLone = 2;
  // The most bytes of request files the request loop holds taken at once
  // (a batch, and a request given alone between two of its own), however
  // large each file is: a file that would take a batch past it begins the
  // next one, and a batch always takes one. Each taken byte costs a few in
  // memory (the text, its lines, its encrypted hold); a till's request,
  // however small the room left, is always given alone (kLoneBytes).
  static constexpr std::uint64_t kBytesInHand = std::uint64_t{4} << 20;
  static constexpr std::uint64_t kLoneBytes = std::uint64_t{64} << 10;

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
  // Removes and hands out, as Next does, the oldest request of a source that
  // has no more than kLone waiting, or of the IP requests however many wait,
  // when one waits; false otherwise. The
  // sources of the last two requests Next gave (the batch in hand and the
  // request that follows it) are left to their turns, so that a source's
  // requests stay in their order. The IP requests waiting are taken into the
  // order first and the folders looked at again, at most every few
  // milliseconds (not those of the sources in hand). The turns stay as they
  // were: a till's request beside another point of sale's drop so waits for
  // one of the drop's requests, not for its batch. A file larger than
  // `room` bytes is not given so: it waits for its source's turn.
  bool NextLone(std::string& name, bool& isQuery, TRequestPtr& request,
                std::uint64_t room = std::numeric_limits<std::uint64_t>::max());

  // A pass cut short between two requests (an ask of the window's to take)
  // keeps the TCP requests it listed and did not take, the one handed out
  // last among them, for the next pass: in their order, before any that
  // came since, their clients still waiting.
  void KeepIPRequests();
  void KeepIPRequest(TRequestPtr request);

  std::size_t Count() const { return count_; }
  // Of those, the ones that are no report query (a query calls no host).
  std::size_t RequestCount() const { return count_ - queries_; }

  // Which request files are whole; the wake-up tells it of writers' closes.
  TWholeRequestFiles& WholeFiles() { return whole_; }
  // Runs before each look at the folders (the wake-up's events taken first).
  void SetBeforeListing(std::function<void()> before) { beforeListing_ = std::move(before); }

  // A name the queue takes as a request file, whatever the case of its extension.
  static bool IsRequestFileName(std::string_view name);
  // Whether a folder's notification (`mask`, inotify's) tells of a request
  // file coming under `name`: made, written, or renamed there.
  static bool IsRequestArrival(std::string_view name, std::uint32_t mask);

  // "yyyy-mm-dd_hh_nn_ss" of a local time.
  static std::string TimeStamp(const LocalDateTime& t);
  // The key's stamp of an arrival: TimeStamp of its local time, "." and the
  // nanoseconds of its second.
  static std::string ArrivalStamp(TimePoint t);
  // The key without its leading time stamp (and its fraction), trimmed of blanks.
  static std::string StripTimeStamp(const std::string& key);

 private:
  // A source: a folder's index in the list, or kIPSource.
  using TSource = std::size_t;
  static constexpr TSource kIPSource = static_cast<TSource>(-1);

  // A request file of a folder known in this pass.
  struct TKnownFile {
    TFileStamp stamp;         // as it was queued
    bool handedOut = false;   // by Next
  };
  // By path. A file's entry refers to its node, which lives while the file
  // is queued (orphans_ keeps it when the folder no longer names it).
  using TKnownFiles = std::unordered_map<std::string, TKnownFile>;

  // An entry's key: its arrival stamp (with an IP request's sequence) held
  // in place, then a file's path, held by its known node; compared as the
  // one text they make.
  struct TKey {
    // ArrivalStamp's longest, the IP mark and a sequence of twenty digits.
    static constexpr std::size_t kHeadRoom = 64;
    std::array<char, kHeadRoom> head;
    std::uint8_t headSize = 0;
    const std::string* path = nullptr;  // null for an IP request
  };
  struct KeyLess {
    bool operator()(const TKey& a, const TKey& b) const;
  };
  // A waiting request; a file's is marked handed out through `known`
  // without a look-up of its path.
  struct TEntry {
    TRequestPtr request;
    TKnownFile* known = nullptr;  // the file's known node; null for an IP request
    bool isQuery = false;
  };
  using TEntries = std::map<TKey, TEntry, KeyLess>;
  // A waiting source by its oldest entry's key (the key in its entries).
  using THead = std::pair<const TKey*, TSource>;
  struct HeadLess {
    bool operator()(const THead& a, const THead& b) const;
  };

  // What the pass knows of a folder's request files.
  struct TFolderFiles {
    std::uint64_t walked = 0;  // the version of the listing walked (0: none)
    // Its files queued or handed out in this pass, by path: a look queues a
    // file once, and a request not yet taken by its reader (a report
    // query's thread) is not handed out twice.
    TKnownFiles known;
    // Its files not taken at the last look (not whole yet, not a regular
    // file): asked about again at every look.
    std::vector<std::string> waiting;
    bool handedOut = false;  // a file handed out since its listing was read
    bool touched = false;    // in touched_
  };
  // What a look did with a file.
  enum class TAdded { Queued, Later, Gone };

  // Takes the request files of every folder of the pass (those queued already
  // stay). `skip`: a folder among them whose listing held request files is
  // not looked at this time, and what is known of its files is kept: its next
  // look is the next one of every folder.
  void ListFolders(std::span<const TSource> skip = {});
  // The IP requests waiting in the IP queue into the order; true when any came.
  bool TakeArrivedIPRequests();
  // An IP request's key: its arrival, then the next sequence number.
  TKey IPKey(const TRequest& request);
  // Takes the request files of the folder at `index` of the list, listed
  // again when the folder changed.
  void AddFiles(std::size_t index);
  // Walks a listing of the folder at `index` not walked in this pass.
  void WalkListing(std::size_t index, const TFolderListings::TListing& listing);
  // Whether a file handed out is still the one under its path: the listing
  // that names it was read after it was handed out.
  static bool StillHandedOut(const std::string& path, const TKnownFile& known);
  // Takes regular files only: a link is moved aside (traced), anything else
  // that is not a plain file is left and traced once. `watched`: the
  // folder's notifications show every change to it. Queued: `known` holds
  // it, with its status as it was queued. Later: asked about again at the
  // folder's next look.
  TAdded AddFile(const std::string& path, bool watched, TSource source, TKnownFiles& known);
  void SetLinkAside(const std::string& path);
  // A file larger than any request (folder_file_io.h) is moved aside unread;
  // false when it cannot be (it is asked about again).
  bool SetOversizeAside(const std::string& path, const struct stat& st);
  TSetAsideFolder& SetAsideFolder();
  void AddEntry(const TKey& key, TSource source, TEntry entry);
  // Forgets what is known of files, but of those still queued: their
  // entries refer to it until the pass ends.
  void ForgetKnown(TKnownFiles& known);
  // Forgets every entry and turn.
  void Clear();
  // Forgets what the pass knows of the folders' files.
  void ForgetFolderFiles();
  TFolderFiles& FilesOf(std::size_t index);
  // The source whose entry comes next; none when nothing waits. Ends the
  // running turn where it must end, and begins the next.
  std::optional<TSource> TurnSource();
  // Whether the running turn goes on with its source's next entry.
  bool TurnGoesOn() const;
  void EndTurn();
  // Removes and gives the oldest entry of a waiting source.
  TEntry TakeOldest(TSource source);
  // Removes the oldest entry of a waiting source and hands out its request.
  void HandOut(TSource source, std::string& name, bool& isQuery, TRequestPtr& request);

  std::unordered_map<TSource, TEntries> sources_;  // the waiting ones only
  std::set<THead, HeadLess> heads_;
  std::size_t count_ = 0;
  std::size_t queries_ = 0;
  // The running turn: its source, whether it was owed, how many it gave.
  std::optional<TSource> turn_;
  bool turnOwed_ = false;
  std::size_t turnGiven_ = 0;
  // Sources owed a turn before one that used up its own goes on, oldest first.
  std::deque<TSource> owed_;
  std::unordered_set<TSource> owedSet_;
  // The sources of the last two requests Next gave, the last one last.
  std::array<std::optional<TSource>, 2> given_;
  TIPRequestQueue& ipQueue_;
  std::uint64_t ipSequence_ = 0;
  std::vector<std::pair<TKey, TEntry>> keptIP_;
  TFolderList folders_;
  TFolderRound round_;
  // The folders (by index) whose listing held a request file's name: looked
  // at on every pass, since the entries are built anew.
  std::set<std::size_t> busy_;
  // The folders a look skipped since they were last listed.
  std::set<std::size_t> unlisted_;
  std::vector<std::size_t> looks_;
  // By the folder's index in the list; `touched_` those with anything known.
  std::vector<TFolderFiles> files_;
  std::vector<std::size_t> touched_;
  // The known nodes of files queued in this pass that their folder no
  // longer names (gone, mostly).
  std::vector<TKnownFiles::node_type> orphans_;
  // The path of a listed name, built here before it is known to be new.
  std::string listedPath_;
  // The folder (by its index) that walks each path in this pass.
  std::unordered_map<std::string, std::size_t> walkers_;
  std::chrono::steady_clock::time_point listedAt_{};
  std::function<void()> beforeListing_;
  TWholeRequestFiles whole_;
  TUnendedRequests unended_;
  std::unique_ptr<TSetAsideFolder> setAside_;
  TFolderListings listings_;
};

}  // namespace quorlen
