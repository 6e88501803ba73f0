#include "server/intake/transact_file_queue.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <utility>

#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/file_stamp.h"
#include "platform/system_root.h"
#include "server/intake/intake_text.h"
#include "server/intake/trace_once.h"

namespace quorlen {

namespace {

// Request files of every format; report queries last so that a folder's
// transaction requests are listed first when two keys are otherwise equal.
constexpr std::array<const char*, 4> kRequestExtensions = {".req", ".qvr", ".inp", ".qvxmlreq"};

// Sorts before every character of a path, so an IP request comes before the
// request files of the same instant.
constexpr char kIPKeyMark = '\x01';

constexpr std::size_t kStampLength = 19;
// The stamp's fraction of its second: "." and nine digits.
constexpr std::size_t kFractionLength = 10;

// How often the folders are looked at again within a pass while IP requests
// keep arriving.
constexpr std::chrono::milliseconds kRelistInterval{10};

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const auto a = std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i]));
    const auto b = std::tolower(static_cast<unsigned char>(tail[i]));
    if (a != b) return false;
  }
  return true;
}

}  // namespace

bool TTransactFileQueue::KeyLess::operator()(const std::string& a, const std::string& b) const {
  // Keys share a long stamp and folder: compared byte by byte in ASCII, as
  // the locale-free "C" case rule gives, without a library call per byte.
  const auto lower = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
  };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const int ca = lower(a[i]);
    const int cb = lower(b[i]);
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

bool TTransactFileQueue::HeadLess::operator()(const THead& a, const THead& b) const {
  const KeyLess less;
  if (less(a.first, b.first)) return true;
  if (less(b.first, a.first)) return false;
  return a.second < b.second;
}

TTransactFileQueue::TTransactFileQueue(TIPRequestQueue& ipQueue) : ipQueue_(ipQueue) {}

std::string TTransactFileQueue::TimeStamp(const LocalDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d_%02d_%02d", t.year % 10000, t.month % 100,
                t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

std::string TTransactFileQueue::ArrivalStamp(TimePoint t) {
  // A second holds thousands of requests on a busy store: ordered by the
  // second alone, one that came a millisecond after a drop of files would
  // wait for all of them, and one a millisecond before would pass them.
  const auto sinceEpoch = t.time_since_epoch();
  auto fraction = std::chrono::duration_cast<std::chrono::nanoseconds>(
      sinceEpoch - std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch));
  if (fraction.count() < 0) fraction += std::chrono::seconds(1);
  char digits[16];
  std::snprintf(digits, sizeof digits, ".%09lld", static_cast<long long>(fraction.count()));
  return TimeStamp(ToLocal(t)) + digits;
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
  turn_.reset();
  turnOwed_ = false;
  turnGiven_ = 0;
  owed_.clear();
  owedSet_.clear();
}

void TTransactFileQueue::Refresh(const TFolderList& folders) {
  Clear();
  queuedPaths_.clear();
  if (folders != folders_) {
    folders_ = folders;
    const std::vector<std::string> none;
    const std::vector<std::string>& named = folders_ != nullptr ? *folders_ : none;
    round_.Reset(named.size());
    busy_.clear();
    unlisted_.clear();
    listings_.Keep(named);
  }
  ListFolders();
  TakeArrivedIPRequests();
}

void TTransactFileQueue::ListFolders(std::optional<TSource> skip) {
  if (beforeListing_) beforeListing_();
  listedAt_ = std::chrono::steady_clock::now();
  const std::vector<std::size_t>& due = round_.Begin();
  looks_.clear();
  std::set_union(due.begin(), due.end(), busy_.begin(), busy_.end(), std::back_inserter(looks_));
  // A busy folder is in every look that skips none, so a change the round
  // reported in it now is not lost.
  if (skip.has_value() && busy_.contains(*skip)) {
    std::erase(looks_, *skip);
    unlisted_.insert(*skip);
  } else {
    skip.reset();
  }
  seenPaths_.clear();
  for (const std::size_t index : looks_) AddFiles(index);
  // A path handed out stays known while the folder still lists it, so a
  // request not yet taken by its reader (a report query's thread) is not
  // handed out twice; one gone from the folder is forgotten. The skipped
  // folder's paths were not looked for, so they stay.
  std::erase_if(queuedPaths_, [&](const auto& queued) {
    return queued.second != skip && !seenPaths_.contains(queued.first);
  });
  seenPaths_.clear();
  // The skipped folder's files were not asked about: what is known of those
  // still being written is kept until a look that asks about them all.
  if (!skip.has_value()) whole_.ForgetUnasked();
}

bool TTransactFileQueue::TakeArrivedIPRequests() {
  bool any = false;
  TRequestPtr request;
  while (ipQueue_.Pop(request)) {
    char sequence[24];
    std::snprintf(sequence, sizeof sequence, "%020llu",
                  static_cast<unsigned long long>(ipSequence_++));
    const std::string key = ArrivalStamp(request->GetArrived()) + kIPKeyMark + sequence;
    AddEntry(key, kIPSource, std::move(request));
    request.reset();
    any = true;
  }
  return any;
}

bool TTransactFileQueue::IsRequestFileName(const std::string& name) {
  // Names beginning with '.' are this system's hidden files.
  if (name.empty() || name[0] == '.') return false;
  return std::any_of(kRequestExtensions.begin(), kRequestExtensions.end(),
                     [&](const char* extension) { return EndsWithNoCase(name, extension); });
}

void TTransactFileQueue::AddFiles(std::size_t index) {
  if (folders_ == nullptr || index >= folders_->size()) return;
  unlisted_.erase(index);
  const TFolderListings::TListing* listing = listings_.List((*folders_)[index]);
  round_.Looked(index, listing != nullptr ? listing->path : std::string(), listing != nullptr && listing->watched);
  bool busy = false;
  if (listing != nullptr) {
    for (const std::string& name : listing->names) {
      if (!IsRequestFileName(name)) continue;
      busy = true;
      AddFile(JoinPath(listing->path, name), listing->watched, index);
    }
  }
  if (busy) {
    busy_.insert(index);
  } else {
    busy_.erase(index);
  }
}

void TTransactFileQueue::AddFile(const std::string& path, bool watched, TSource source) {
  seenPaths_.insert(path);
  // Looked at again while its folder's drop is drained: a file queued
  // already costs no status.
  if (queuedPaths_.contains(path)) return;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISLNK(st.st_mode)) {
    SetLinkAside(path);
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    TraceOnce("not regular", path, "Request file " + path + " is not a regular file; it is not taken");
    return;
  }
  if (!whole_.Whole(path, st, watched)) return;
  const TimePoint written{std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(Nanoseconds(st.st_mtim)))};
  AddEntry(ArrivalStamp(written) + path, source,
           std::make_shared<TRequest>(TRequest::kFileRequest, path, "", "", nullptr));
}

void TTransactFileQueue::SetLinkAside(const std::string& path) {
  // Whoever may write into the folder could point it at any file the server
  // may write: it is never followed, and moved out of the way.
  try {
    if (!setAside_) setAside_ = std::make_unique<TSetAsideFolder>(JoinPath(InstallDir(), "History"), "Set aside");
    const std::string destination = setAside_->Move(path, TSetAsideFolder::TContent::Request);
    TransactLog(true, 0, "Request file " + path + " is a link, which is not followed; moved aside to " + destination);
  } catch (const std::exception& e) {
    TraceOnce("link", path,
              "Request file " + path + " is a link, which is not followed; it cannot be moved aside: " + e.what());
  }
}

void TTransactFileQueue::AddEntry(const std::string& key, TSource source, TRequestPtr request) {
  // An equal key keeps the entry already there; the new request is dropped.
  const bool file = request->GetKind() == TRequest::kFileRequest;
  const std::string path = file ? request->GetFileName() : std::string();
  TEntries& entries = sources_[source];
  const auto [added, inserted] = entries.emplace(key, std::move(request));
  if (!inserted) return;
  if (file) queuedPaths_.emplace(path, source);
  ++count_;
  if (added != entries.begin()) return;
  if (const auto after = std::next(added); after != entries.end()) heads_.erase({after->first, source});
  heads_.emplace(key, source);
}

TRequestPtr TTransactFileQueue::TakeOldest(TSource source) {
  const auto found = sources_.find(source);
  TEntries& entries = found->second;
  const auto oldest = entries.begin();
  heads_.erase({oldest->first, source});
  TRequestPtr request = std::move(oldest->second);
  entries.erase(oldest);
  --count_;
  if (entries.empty()) {
    sources_.erase(found);
  } else {
    heads_.emplace(entries.begin()->first, source);
  }
  return request;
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
  if (std::chrono::steady_clock::now() - listedAt_ >= kRelistInterval || (!queued && unlisted_.contains(*turn_))) {
    ListFolders(queued ? turn_ : std::nullopt);
  }
  const TSource source = *turn_;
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
  request = TakeOldest(*source);
  ++turnGiven_;
  if (request->GetKind() == TRequest::kFileRequest) {
    // The path as the request carries it: a Linux path may be longer than 256
    // characters and may end in a blank, so it is not cut from the key.
    name = request->GetFileName();
    isQuery = UpperCase(name).find(".QVXMLREQ") != std::string::npos;
  }
  return true;
}

}  // namespace quorlen
