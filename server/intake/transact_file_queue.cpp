#include "server/intake/transact_file_queue.h"

#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <utility>

#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/file_stamp.h"
#include "platform/folder_watch.h"
#include "platform/group_member.h"
#include "platform/system_root.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/given_answers.h"
#include "server/intake/intake_text.h"
#include "server/intake/trace_once.h"

namespace quorlen {

namespace {

// Request files of every format; report queries last so that a folder's
// transaction requests are listed first when two keys are otherwise equal.
constexpr std::array<const char*, 4> kRequestExtensions = {".req", ".qvr", ".inp", ".qvxmlreq"};

// The notifications of a file coming into a folder: made there (a writer
// that holds it open is found all the same, and taken once unchanged long
// enough), closed after writing, or renamed there.
constexpr std::uint32_t kArrivals = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO;

// Sorts before every character of a path, so an IP request comes before the
// request files of the same instant.
constexpr char kIPKeyMark = '\x01';

constexpr std::size_t kStampLength = 19;
// The stamp's fraction of its second: "." and nine digits.
constexpr std::size_t kFractionLength = 10;

// How often the folders are looked at again within a pass while IP requests
// keep arriving.
constexpr std::chrono::milliseconds kRelistInterval{10};

// Case is folded for ASCII letters only, whatever the locale.
constexpr unsigned char FoldCase(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// Whether `text` ends with `tail` (given in small letters) whatever its case.
bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  const std::string_view end = text.substr(text.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (FoldCase(end[i]) != static_cast<unsigned char>(tail[i])) return false;
  }
  return true;
}

// A path that names a report query anywhere, a folder named like one too.
bool IsQueryPath(std::string_view path) {
  constexpr std::string_view kQuery = ".qvxmlreq";
  for (std::size_t at = path.find('.'); at != std::string_view::npos && path.size() - at >= kQuery.size();
       at = path.find('.', at + 1)) {
    if (EndsWithNoCase(path.substr(at, kQuery.size()), kQuery)) return true;
  }
  return false;
}

// The path of a name its folder's listing gives, as JoinPath makes it, built
// in `path` (whose room is kept from one name to the next).
void ListedPath(const std::string& folder, const std::string& name, std::string& path) {
  if (folder.empty() || name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) {
    path = JoinPath(folder, name);
    return;
  }
  path.assign(folder);
  if (path.back() != '/') path += '/';
  path += name;
}

// The first `n` bytes of `a` and `b` compared in ASCII, as the locale-free
// "C" case rule gives: keys share a long stamp and folder, so the equal
// start is passed eight bytes at a time, the rest without a library call
// per byte.
int CompareFolded(const char* a, const char* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= n; i += sizeof(std::uint64_t)) {
    std::uint64_t wordA;
    std::uint64_t wordB;
    std::memcpy(&wordA, a + i, sizeof wordA);
    std::memcpy(&wordB, b + i, sizeof wordB);
    if (wordA != wordB) break;
  }
  for (; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const int ca = FoldCase(a[i]);
    const int cb = FoldCase(b[i]);
    if (ca != cb) return ca - cb;
  }
  return 0;
}

// `a` then `aRest` against `b` then `bRest`, as two texts, case folded.
int CompareFolded(std::string_view a, std::string_view aRest, std::string_view b, std::string_view bRest) {
  for (;;) {
    if (a.empty()) a = std::exchange(aRest, {});
    if (b.empty()) b = std::exchange(bRest, {});
    if (a.empty() || b.empty()) return a.empty() ? (b.empty() ? 0 : -1) : 1;
    const std::size_t n = std::min(a.size(), b.size());
    if (const int order = CompareFolded(a.data(), b.data(), n); order != 0) return order;
    a.remove_prefix(n);
    b.remove_prefix(n);
  }
}

// The longest ArrivalStamp: TimeStamp's room and the fraction.
constexpr std::size_t kLongestArrivalStamp = 31 + kFractionLength;

// ArrivalStamp's text written at `out` (room for kLongestArrivalStamp); its length.
std::size_t WriteArrivalStamp(TimePoint t, char* out) {
  // A second holds thousands of requests on a busy store: ordered by the
  // second alone, one that came a millisecond after a drop of files would
  // wait for all of them, and one a millisecond before would pass them.
  const auto sinceEpoch = t.time_since_epoch();
  const auto second = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const auto fraction = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - second);
  // A drop's files share a few seconds: each second's local time is worked
  // out once.
  thread_local std::optional<std::chrono::seconds> stampedSecond;
  thread_local std::string secondStamp;
  if (stampedSecond != second) {
    secondStamp = TTransactFileQueue::TimeStamp(ToLocal(t));
    stampedSecond = second;
  }
  const std::size_t size = std::min(secondStamp.size(), kLongestArrivalStamp - kFractionLength);
  std::memcpy(out, secondStamp.data(), size);
  // The fraction's nine digits, without a formatting call per request.
  char* digits = out + size;
  digits[0] = '.';
  auto nanoseconds = static_cast<unsigned long long>(fraction.count());
  for (std::size_t i = kFractionLength - 1; i > 0; --i) {
    digits[i] = static_cast<char>('0' + nanoseconds % 10);
    nanoseconds /= 10;
  }
  return size + kFractionLength;
}

}  // namespace

bool TTransactFileQueue::KeyLess::operator()(const TKey& a, const TKey& b) const {
  const auto path = [](const TKey& key) { return key.path != nullptr ? std::string_view(*key.path) : std::string_view(); };
  return CompareFolded(std::string_view(a.head.data(), a.headSize), path(a), std::string_view(b.head.data(), b.headSize),
                       path(b)) < 0;
}

bool TTransactFileQueue::HeadLess::operator()(const THead& a, const THead& b) const {
  const KeyLess less;
  if (a.first != b.first) {
    if (less(*a.first, *b.first)) return true;
    if (less(*b.first, *a.first)) return false;
  }
  return a.second < b.second;
}

TTransactFileQueue::TTransactFileQueue(TIPRequestQueue& ipQueue) : ipQueue_(ipQueue) {
  // The server's users of the notifications care for request files coming
  // only: of the fifteen events a request makes, most of them the server's
  // own renames and answers, the system reports nine (none of a file going)
  // and the loop takes one.
  TFolderWatch::Instance().SetEntryFilter(&IsRequestArrival, kArrivals);
  // Whether a request came before or after its name's answer was read is
  // told by the order of the folder's changes, which the filter does not count.
  TFolderWatch::Instance().SetEntryObserver(&TGivenAnswers::Observe, TGivenAnswers::kObservedEvents);
}

std::string TTransactFileQueue::TimeStamp(const LocalDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d_%02d_%02d", t.year % 10000, t.month % 100,
                t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

std::string TTransactFileQueue::ArrivalStamp(TimePoint t) {
  char stamp[kLongestArrivalStamp];
  return std::string(stamp, WriteArrivalStamp(t, stamp));
}

std::string TTransactFileQueue::StripTimeStamp(const std::string& key) {
  if (key.size() <= kStampLength) return {};
  std::size_t from = kStampLength;
  if (key.size() >= from + kFractionLength && key[from] == '.' &&
      std::all_of(key.begin() + static_cast<long>(from) + 1, key.begin() + static_cast<long>(from + kFractionLength),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
    from += kFractionLength;
  }
  const std::string rest = key.substr(from);
  const auto first = rest.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = rest.find_last_not_of(' ');
  return rest.substr(first, last - first + 1);
}

void TTransactFileQueue::Clear() {
  sources_.clear();
  heads_.clear();
  count_ = 0;
  queries_ = 0;
  turn_.reset();
  turnOwed_ = false;
  turnGiven_ = 0;
  owed_.clear();
  owedSet_.clear();
  given_ = {};
}

void TTransactFileQueue::Refresh(const TFolderList& folders) {
  Clear();
  ForgetFolderFiles();
  if (folders != folders_) {
    folders_ = folders;
    const std::vector<std::string> none;
    const std::vector<std::string>& named = folders_ != nullptr ? *folders_ : none;
    round_.Reset(named.size());
    busy_.clear();
    unlisted_.clear();
    listings_.Keep(named);
    files_.assign(named.size(), TFolderFiles{});
  }
  unended_.MoveReleased(whole_.SettleTime(), whole_.LongestCloseWait());
  ListFolders();
  // Those a pass cut short kept go before the ones that came since.
  std::vector<std::pair<TKey, TEntry>> kept;
  kept.swap(keptIP_);
  for (auto& [key, entry] : kept) AddEntry(key, kIPSource, std::move(entry));
  TakeArrivedIPRequests();
}

TTransactFileQueue::TFolderFiles& TTransactFileQueue::FilesOf(std::size_t index) {
  TFolderFiles& files = files_[index];
  if (!std::exchange(files.touched, true)) touched_.push_back(index);
  return files;
}

void TTransactFileQueue::ForgetFolderFiles() {
  for (const std::size_t index : touched_) {
    if (index >= files_.size()) continue;
    TFolderFiles& files = files_[index];
    // The requests handed out were taken away since its listing was read;
    // their names are not asked about one by one in the next pass.
    if (files.handedOut && folders_ != nullptr) listings_.Stale((*folders_)[index]);
    files = TFolderFiles{};
  }
  touched_.clear();
  walkers_.clear();
  orphans_.clear();
}

void TTransactFileQueue::ListFolders(std::span<const TSource> skip) {
  if (beforeListing_) beforeListing_();
  listedAt_ = std::chrono::steady_clock::now();
  const std::vector<std::size_t>& due = round_.Begin();
  looks_.clear();
  std::set_union(due.begin(), due.end(), busy_.begin(), busy_.end(), std::back_inserter(looks_));
  // A busy folder is in every look that skips none, so a change the round
  // reported in it now is not lost.
  bool skipped = false;
  for (const TSource source : skip) {
    if (!busy_.contains(source)) continue;
    std::erase(looks_, source);
    unlisted_.insert(source);
    skipped = true;
  }
  for (const std::size_t index : looks_) AddFiles(index);
  // The skipped folders' files were not asked about: what is known of those
  // still being written is kept until a look that asks about them all.
  if (!skipped) whole_.ForgetUnasked();
}

bool TTransactFileQueue::TakeArrivedIPRequests() {
  bool any = false;
  TRequestPtr request;
  while (ipQueue_.Pop(request)) {
    const TKey key = IPKey(*request);
    AddEntry(key, kIPSource, TEntry{std::move(request)});
    request.reset();
    any = true;
  }
  return any;
}

TTransactFileQueue::TKey TTransactFileQueue::IPKey(const TRequest& request) {
  static_assert(kLongestArrivalStamp + 1 + 20 <= TKey::kHeadRoom);
  TKey key;
  std::size_t size = WriteArrivalStamp(request.GetArrived(), key.head.data());
  key.head[size++] = kIPKeyMark;
  char sequence[24];
  const int digits = std::snprintf(sequence, sizeof sequence, "%020llu", static_cast<unsigned long long>(ipSequence_++));
  std::memcpy(key.head.data() + size, sequence, static_cast<std::size_t>(digits));
  key.headSize = static_cast<std::uint8_t>(size + static_cast<std::size_t>(digits));
  return key;
}

void TTransactFileQueue::KeepIPRequests() {
  for (auto found = sources_.find(kIPSource); found != sources_.end(); found = sources_.find(kIPSource)) {
    const TKey key = found->second.begin()->first;
    keptIP_.emplace_back(key, TakeOldest(kIPSource));
  }
}

void TTransactFileQueue::KeepIPRequest(TRequestPtr request) {
  if (request == nullptr) return;
  const TKey key = IPKey(*request);
  keptIP_.emplace_back(key, TEntry{std::move(request)});
}

bool TTransactFileQueue::IsRequestFileName(std::string_view name) {
  // Names beginning with '.' are this system's hidden files.
  if (name.empty() || name[0] == '.') return false;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot);
  return std::any_of(kRequestExtensions.begin(), kRequestExtensions.end(),
                     [&](std::string_view request) { return EndsWithNoCase(extension, request); });
}

bool TTransactFileQueue::IsRequestArrival(std::string_view name, std::uint32_t mask) {
  // A request file going (taken, or taken back by its client) needs no look:
  // a listing that still names it finds it gone.
  return (mask & kArrivals) != 0 && IsRequestFileName(name);
}

void TTransactFileQueue::AddFiles(std::size_t index) {
  if (folders_ == nullptr || index >= folders_->size()) return;
  unlisted_.erase(index);
  const TFolderListings::TListing* listing = listings_.List((*folders_)[index]);
  round_.Looked(index, listing != nullptr ? listing->path : std::string(), listing != nullptr && listing->watched);
  TFolderFiles& files = FilesOf(index);
  if (listing == nullptr) {
    ForgetKnown(files.known);
    files.waiting.clear();
    files.walked = 0;
    busy_.erase(index);
    return;
  }
  if (listing->version != files.walked) {
    WalkListing(index, *listing);
    return;
  }
  // Walked already in this pass and not changed since: its other files are
  // queued or handed out.
  std::erase_if(files.waiting, [&](const std::string& path) {
    return AddFile(path, listing->watched, index, files.known) != TAdded::Later;
  });
}

void TTransactFileQueue::WalkListing(std::size_t index, const TFolderListings::TListing& listing) {
  TFolderFiles& files = files_[index];
  // A folder named twice in the list is walked under its first name only,
  // so that its files are queued once.
  if (const auto [owner, added] = walkers_.try_emplace(listing.path, index); !added && owner->second != index) {
    ForgetKnown(files.known);
    files.waiting.clear();
    files.walked = listing.version;
    busy_.erase(index);
    return;
  }
  // What is known of the files it no longer names is forgotten with them.
  TKnownFiles known;
  known.reserve(files.known.size());
  std::vector<std::string> waiting;
  bool busy = false;
  for (const std::string& name : *listing.names) {
    if (!IsRequestFileName(name)) {
      // An unended request's file a stop left waiting for its writer.
      if (TUnendedRequests::IsWaitingName(name)) {
        ListedPath(listing.path, name, listedPath_);
        unended_.Adopt(listedPath_);
      }
      continue;
    }
    busy = true;
    ListedPath(listing.path, name, listedPath_);
    // Queued already, or handed out and still there: it costs no status.
    // One handed out before this listing was read may be a new file under
    // its name.
    if (const auto old = files.known.find(listedPath_);
        old != files.known.end() &&
        (!old->second.handedOut || !listing.fresh || StillHandedOut(listedPath_, old->second))) {
      known.insert(files.known.extract(old));
      continue;
    }
    if (AddFile(listedPath_, listing.watched, index, known) == TAdded::Later) waiting.push_back(listedPath_);
  }
  files.known.swap(known);
  ForgetKnown(known);
  files.waiting.swap(waiting);
  files.walked = listing.version;
  if (busy) {
    busy_.insert(index);
  } else {
    busy_.erase(index);
  }
}

bool TTransactFileQueue::StillHandedOut(const std::string& path, const TKnownFile& known) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && TFileStamp::Of(st) == known.stamp;
}

void TTransactFileQueue::ForgetKnown(TKnownFiles& known) {
  for (auto file = known.begin(); file != known.end();) {
    const auto next = std::next(file);
    if (!file->second.handedOut) orphans_.push_back(known.extract(file));
    file = next;
  }
  known.clear();
}

TTransactFileQueue::TAdded TTransactFileQueue::AddFile(const std::string& path, bool watched, TSource source,
                                                        TKnownFiles& known) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    // Gone since its folder was listed: the listing is read again at the
    // next look rather than this name asked about at every one.
    if (folders_ != nullptr && source < folders_->size()) listings_.Stale((*folders_)[source]);
    return TAdded::Gone;
  }
  if (S_ISLNK(st.st_mode)) {
    SetLinkAside(path);
    return TAdded::Gone;
  }
  if (!S_ISREG(st.st_mode)) {
    TraceOnce("not regular", path, "Request file " + path + " is not a regular file; it is not taken");
    return TAdded::Later;
  }
  // However it is written, it can never become a request.
  if (static_cast<std::uint64_t>(st.st_size) > kLargestRequestFile) {
    return SetOversizeAside(path, st) ? TAdded::Gone : TAdded::Later;
  }
  bool takenOpen = false;
  if (!whole_.Whole(path, st, watched, &takenOpen)) return TAdded::Later;
  if (takenOpen && unended_.SetAsideUnended(path, st)) return TAdded::Later;
  const auto file = known.insert_or_assign(path, TKnownFile{TFileStamp::Of(st), false}).first;
  const TimePoint written{std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(Nanoseconds(st.st_mtim)))};
  TKey key;
  key.headSize = static_cast<std::uint8_t>(WriteArrivalStamp(written, key.head.data()));
  key.path = &file->first;
  auto request = std::make_shared<TRequest>(TRequest::kFileRequest, path, "", "", nullptr);
  request->SetFileSize(static_cast<std::uint64_t>(st.st_size));
  AddEntry(key, source, TEntry{std::move(request), &file->second, IsQueryPath(path)});
  return TAdded::Queued;
}

void TTransactFileQueue::SetLinkAside(const std::string& path) {
  // Whoever may write into the folder could point it at any file the server
  // may write: it is never followed, and moved out of the way.
  try {
    const std::string destination = SetAsideFolder().Move(path, TSetAsideFolder::TContent::Request);
    TransactLog(true, 0, "Request file " + path + " is a link, which is not followed; moved aside to " + destination);
  } catch (const std::exception& e) {
    TraceOnce("link", path,
              "Request file " + path + " is a link, which is not followed; it cannot be moved aside: " + e.what());
  }
}

TSetAsideFolder& TTransactFileQueue::SetAsideFolder() {
  if (!setAside_) setAside_ = std::make_unique<TSetAsideFolder>(JoinPath(InstallDir(), "History"), "Set aside");
  return *setAside_;
}

bool TTransactFileQueue::SetOversizeAside(const std::string& path, const struct stat& st) {
  const std::string what = "Request file " + path + " of " + UserText(st.st_uid) + " holds " +
                           std::to_string(st.st_size) + " bytes, more than a request file can (" +
                           std::to_string(kLargestRequestFile) + "): it is never processed nor answered";
  try {
    TKeptInPieces kept;
    const std::string destination = SetAsideFolder().Move(path, TSetAsideFolder::TContent::Request, {}, &kept);
    const std::string text = what + "; " + (kept.size > 0 ? kept.Text(destination) : "moved aside to " + destination);
    TransactLog(true, 0, text);
    if (TSysEventLog* audit = SysEventLog()) audit->LogTransactionEvent("", "Request file", text, path, -1);
    return true;
  } catch (const std::exception& e) {
    TraceOnce("oversize", path, what + "; it cannot be moved aside: " + e.what());
    return false;
  }
}

void TTransactFileQueue::AddEntry(const TKey& key, TSource source, TEntry entry) {
  // An equal key keeps the entry already there; the new request is dropped,
  // and what the pass knows of the file is the new look's.
  TEntries& entries = sources_[source];
  // A folder lists a drop mostly in the order it came, or the reverse: the
  // place at either end costs one comparison rather than a search.
  const KeyLess less;
  auto hint = entries.end();
  if (!entries.empty() && !less(std::prev(entries.end())->first, key)) {
    hint = less(key, entries.begin()->first) ? entries.begin() : entries.lower_bound(key);
  }
  const std::size_t before = entries.size();
  TKnownFile* const known = entry.known;
  const bool query = entry.isQuery;
  const auto added = entries.emplace_hint(hint, key, std::move(entry));
  if (entries.size() == before) {
    if (known != nullptr) added->second.known = known;
    return;
  }
  ++count_;
  if (query) ++queries_;
  if (added != entries.begin()) return;
  if (const auto after = std::next(added); after != entries.end()) heads_.erase({&after->first, source});
  heads_.emplace(&added->first, source);
}

TTransactFileQueue::TEntry TTransactFileQueue::TakeOldest(TSource source) {
  const auto found = sources_.find(source);
  TEntries& entries = found->second;
  const auto oldest = entries.begin();
  heads_.erase({&oldest->first, source});
  TEntry entry = std::move(oldest->second);
  entries.erase(oldest);
  --count_;
  if (entry.isQuery) --queries_;
  if (entries.empty()) {
    sources_.erase(found);
  } else {
    heads_.emplace(&entries.begin()->first, source);
  }
  return entry;
}

bool TTransactFileQueue::TurnGoesOn() const {
  // An owed turn runs to its end; any other only while its source holds the
  // oldest request, so that requests of a light load come oldest first
  // whatever their source.
  return turn_.has_value() && sources_.contains(*turn_) && turnGiven_ < kTurn &&
         (turnOwed_ || heads_.begin()->second == *turn_);
}

void TTransactFileQueue::EndTurn() {
  // A request that came meanwhile in another folder takes its part in the
  // turns that follow, the next one included. The turn's own folder is not
  // listed again while it has requests queued: walking a drop's every name at
  // each turn's end cost more than the requests, and what came in it since
  // comes after its queued files anyway; it is looked for once they are all
  // handed out.
  const bool queued = sources_.contains(*turn_);
  const TSource source = *turn_;
  if (std::chrono::steady_clock::now() - listedAt_ >= kRelistInterval || (!queued && unlisted_.contains(source))) {
    ListFolders(queued ? std::span<const TSource>(&source, 1) : std::span<const TSource>());
  }
  if (turnGiven_ >= kTurn && sources_.contains(source)) {
    // It used up its turn with more to come: every other source waiting now
    // has its turn first.
    for (const THead& head : heads_) {
      if (head.second != source && owedSet_.insert(head.second).second) owed_.push_back(head.second);
    }
  }
  turn_.reset();
  turnOwed_ = false;
  turnGiven_ = 0;
}

std::optional<TTransactFileQueue::TSource> TTransactFileQueue::TurnSource() {
  if (turn_.has_value() && !TurnGoesOn()) EndTurn();
  if (turn_.has_value()) return turn_;
  while (!owed_.empty()) {
    const TSource source = owed_.front();
    owed_.pop_front();
    owedSet_.erase(source);
    if (!sources_.contains(source)) continue;
    turn_ = source;
    turnOwed_ = true;
    return turn_;
  }
  if (heads_.empty()) return std::nullopt;
  turn_ = heads_.begin()->second;
  return turn_;
}

bool TTransactFileQueue::NextContinuesTurn() {
  // Clients that send again at once must not keep a file that came during
  // the pass waiting: the folders are looked at before a newer IP request.
  if (TakeArrivedIPRequests() && std::chrono::steady_clock::now() - listedAt_ >= kRelistInterval) ListFolders();
  return TurnGoesOn() && *turn_ != kIPSource;
}

bool TTransactFileQueue::Next(std::string& name, bool& isQuery, TRequestPtr& request) {
  name.clear();
  isQuery = false;
  (void)NextContinuesTurn();
  const std::optional<TSource> source = TurnSource();
  if (!source.has_value()) return false;
  HandOut(*source, name, isQuery, request);
  ++turnGiven_;
  given_ = {given_[1], source};
  return true;
}

bool TTransactFileQueue::NextLone(std::string& name, bool& isQuery, TRequestPtr& request, std::uint64_t room) {
  name.clear();
  isQuery = false;
  const auto inHand = [this](TSource source) { return given_[0] == source || given_[1] == source; };
  TakeArrivedIPRequests();
  if (std::chrono::steady_clock::now() - listedAt_ >= kRelistInterval) {
    // The sources in hand are mostly a drop, whose every name a look would walk.
    std::array<TSource, 2> skip{};
    std::size_t skipped = 0;
    for (const std::optional<TSource>& source : given_) {
      if (source.has_value() && sources_.contains(*source)) skip[skipped++] = *source;
    }
    ListFolders(std::span<const TSource>(skip.data(), skipped));
  }
  // The IP requests are answered one by one in any case (no hold of theirs
  // is synced with others'): however many TCP tills wait, one goes.
  // A file larger than the room left waits for its own turn.
  const auto lone = std::find_if(heads_.begin(), heads_.end(), [&](const THead& head) {
    if (inHand(head.second)) return false;
    if (head.second == kIPSource) return true;
    const TEntries& entries = sources_.find(head.second)->second;
    return entries.size() <= kLone && entries.begin()->second.request->GetFileSize() <= room;
  });
  if (lone == heads_.end()) return false;
  HandOut(lone->second, name, isQuery, request);
  return true;
}

void TTransactFileQueue::HandOut(TSource source, std::string& name, bool& isQuery, TRequestPtr& request) {
  TEntry entry = TakeOldest(source);
  request = std::move(entry.request);
  if (request->GetKind() == TRequest::kFileRequest) {
    // The path as the request carries it: a Linux path may be longer than 256
    // characters and may end in a blank, so it is not cut from the key.
    name = request->GetFileName();
    isQuery = entry.isQuery;
    if (entry.known != nullptr && source < files_.size()) {
      entry.known->handedOut = true;
      files_[source].handedOut = true;
    }
  }
}

}  // namespace quorlen
