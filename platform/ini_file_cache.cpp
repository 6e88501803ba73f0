#include "platform/ini_file_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "platform/file_stamp.h"
#include "platform/safe_file.h"
#include "platform/settings_changes.h"
#include "platform/settings_cut.h"
#include "platform/settings_pass.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

struct TCachedFile {
  TFileStamp identity;
  bool quiet = false;  // the identity alone tells whether the file changed
  // Found missing by the last look, or gone from under the path where it
  // was read (the folder renamed or the file deleted): content is what was
  // read before, kept for the pass that found it gone.
  bool missing = false;
  bool gone = false;
  std::string text;
  std::shared_ptr<const TIniContent> content;
  // The last text read that was whole next to the one before it, and its
  // file: what the writers measure a read under their lock by
  // (settings_cut.h). A read caught in the middle of another program's
  // rewrite in place is taken by the readers as it is, but is no measure.
  std::string wholeText;
  TFileStamp wholeIdentity;
  // When a pass of the request loop last compared it with the disk (a
  // TSettingsPass time), and the count of settings changes then; false when
  // no pass did.
  bool looked = false;
  std::int64_t lookedAt = 0;
  std::uint64_t changes = 0;
};

// Whether the copy serves the open pass without a look at the disk: a look
// taken recently by a pass found the file quiet (its identity alone tells a
// change) or missing, and no change to a settings file was reported since.
bool ServesWithoutLook(const TCachedFile& cached, std::uint64_t changes) {
  return cached.looked && !cached.gone && (cached.quiet || cached.missing) && cached.changes == changes &&
         TSettingsPass::StillFresh(cached.lookedAt);
}

std::mutex& CacheMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<std::string, TCachedFile>& Cache() {
  static std::unordered_map<std::string, TCachedFile> cache;
  return cache;
}

std::atomic<std::uint64_t> fileReads{0};
std::atomic<std::uint64_t> fileWrites{0};

const std::shared_ptr<const TIniContent>& EmptyContent() {
  static const std::shared_ptr<const TIniContent> empty = std::make_shared<const TIniContent>();
  return empty;
}

std::mutex& ProblemMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(const std::string&)>& ProblemSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

// The problem told for each file, so an episode is told once.
std::unordered_map<std::string, std::string>& ToldProblems() {
  static std::unordered_map<std::string, std::string> told;
  return told;
}

void TellProblem(const std::string& path, const std::string& reason) {
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard<std::mutex> lock(ProblemMutex());
    std::string& told = ToldProblems()[path];
    if (told == reason) return;
    told = reason;
    sink = ProblemSink();
  }
  const std::string text = "ERROR: the settings file " + path + " is not read: " + reason +
                           "; the settings read before stay in force";
  // The sink may read settings itself (its log's place): a problem met there
  // is not told again from inside it.
  static thread_local bool telling = false;
  if (telling) return;
  telling = true;
  if (sink) sink(text);
  else (void)!::write(STDERR_FILENO, (text + "\n").data(), text.size() + 1);
  telling = false;
}

void ProblemGone(const std::string& path) {
  std::lock_guard<std::mutex> lock(ProblemMutex());
  ToldProblems().erase(path);
}

// The text and the identity of the file that was read, taken from the one
// open descriptor so that they belong together. Settings may lie in folders
// others write, so only a regular file is read (never a link, never waited
// on as a FIFO), and at most kMaxSettingsBytes of it; `problem` says why not.
bool ReadFile(const std::string& path, std::string& text, TFileStamp& identity, std::string& problem) {
  const int fd = OpenFileSafely(path, O_RDONLY, TFileMode{}, kAnyOwner);
  if (fd < 0) {
    problem = SafeOpenReason(errno);
    return false;
  }
  ++fileReads;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && static_cast<std::uint64_t>(st.st_size) > kMaxSettingsBytes) {
    problem = "it is larger than " + std::to_string(kMaxSettingsBytes) + " bytes";
    ok = false;
  } else if (ok) {
    text.clear();
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        if (!ok) problem = std::strerror(errno);
        break;
      }
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > kMaxSettingsBytes) {
        problem = "it is larger than " + std::to_string(kMaxSettingsBytes) + " bytes";
        ok = false;
        break;
      }
    }
  } else {
    problem = std::strerror(errno);
  }
  ::close(fd);
  identity = TFileStamp::Of(st);
  return ok;
}

}  // namespace

bool ReadIniTextNow(const std::string& path, std::string& text, std::string& problem) {
  TFileStamp identity;
  return ReadIniTextNow(path, text, problem, identity);
}

bool ReadIniTextNow(const std::string& path, std::string& text, std::string& problem, TFileStamp& identity) {
  text.clear();
  identity = TFileStamp{};
  if (ReadFile(path, text, identity, problem)) return true;
  identity = TFileStamp{};
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    text.clear();
    return true;
  }
  return false;
}

// The text last read whole (wholeText), not the last read: a read caught in
// the middle of another program's rewrite in place is no measure.
bool CachedIniText(const std::string& path, std::string& text, TFileStamp& identity) {
  std::lock_guard<std::mutex> lock(CacheMutex());
  const auto it = Cache().find(path);
  if (it == Cache().end() || it->second.missing) return false;
  text = it->second.wholeText;
  identity = it->second.wholeIdentity;
  return !text.empty() || !it->second.text.empty();
}

void SetSettingsProblemSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(ProblemMutex());
  ProblemSink() = std::move(sink);
}

std::shared_ptr<const TIniContent> LoadIniContent(const std::string& path) {
  if (path.empty()) return EmptyContent();
  std::string checked;
  if (TSettingsPass::Recall(TSettingsPass::kCheckedFile, path, checked)) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    const auto it = Cache().find(path);
    return it != Cache().end() && !it->second.missing ? it->second.content : EmptyContent();
  }
  TSettingsPass::Remember(TSettingsPass::kCheckedFile, path, "");
  std::int64_t passBegan = 0;
  const bool inPass = TSettingsPass::BeganAt(passBegan);
  std::uint64_t changes = 0;
  if (inPass) {
    changes = SettingsChanges();
    {
      std::lock_guard<std::mutex> lock(CacheMutex());
      const auto it = Cache().find(path);
      if (it != Cache().end() && ServesWithoutLook(it->second, changes)) {
        return it->second.missing ? EmptyContent() : it->second.content;
      }
    }
    // Watched before the look: a change after it is reported.
    WatchSettingsFile(path);
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    const int error = errno;
    ProblemGone(path);
    // The path may be a spelling remembered from before its folder was
    // renamed: whatever mapped to it is looked up on disk again.
    if (inPass && error == ENOENT) ForgetMappedPath(path);
    std::lock_guard<std::mutex> lock(CacheMutex());
    const auto it = Cache().find(path);
    if (!inPass) {
      if (it != Cache().end()) Cache().erase(it);
      return EmptyContent();
    }
    // Within passes, a file that was there a moment ago keeps its content
    // for the pass that found it gone, while the next pass maps the path
    // afresh; found missing again, it counts as missing.
    if (it != Cache().end() && !it->second.missing && !it->second.gone) {
      it->second.gone = true;
      return it->second.content;
    }
    TCachedFile missing;
    missing.missing = true;
    missing.content = EmptyContent();
    missing.looked = true;
    missing.lookedAt = passBegan;
    missing.changes = changes;
    Cache()[path] = std::move(missing);
    return EmptyContent();
  }
  std::string previousText;
  std::shared_ptr<const TIniContent> previous;
  // What was read before, whatever became of the file since: a rewrite in
  // place caught half-way is measured against it.
  TSeenSettings before;
  {
    std::lock_guard<std::mutex> lock(CacheMutex());
    const auto it = Cache().find(path);
    if (it != Cache().end() && !it->second.missing) {
      before.text = it->second.wholeText;
      before.identity = it->second.wholeIdentity;
    }
    if (it != Cache().end() && !it->second.missing && it->second.identity == TFileStamp::Of(st)) {
      it->second.gone = false;
      if (it->second.quiet) {
        if (inPass) {
          it->second.looked = true;
          it->second.lookedAt = passBegan;
          it->second.changes = changes;
        }
        return it->second.content;
      }
      previousText = it->second.text;
      previous = it->second.content;
    }
  }
  const std::int64_t readAt = RealTimeNanoseconds();
  TCachedFile fresh;
  std::string problem;
  if (!ReadFile(path, fresh.text, fresh.identity, problem)) {
    TellProblem(path, problem);
    std::lock_guard<std::mutex> lock(CacheMutex());
    const auto it = Cache().find(path);
    return it != Cache().end() && !it->second.missing ? it->second.content : EmptyContent();
  }
  fresh.wholeText = fresh.text;
  fresh.wholeIdentity = fresh.identity;
  if (!before.text.empty() && before.text != fresh.text) {
    const std::string seenText = before.text;
    before.text = TIniContent::Parse(seenText).ToText();
    if (!SettingsCutReason(fresh.text, fresh.identity, before).empty()) {
      fresh.wholeText = seenText;
      fresh.wholeIdentity = before.identity;
    }
  }
  ProblemGone(path);
  fresh.content = previous != nullptr && previousText == fresh.text
                      ? previous
                      : std::make_shared<const TIniContent>(TIniContent::Parse(fresh.text));
  fresh.quiet = IsQuiet(fresh.identity, readAt);
  fresh.looked = inPass;
  fresh.lookedAt = passBegan;
  fresh.changes = changes;
  std::shared_ptr<const TIniContent> content = fresh.content;
  std::lock_guard<std::mutex> lock(CacheMutex());
  Cache()[path] = std::move(fresh);
  return content;
}

void StoreIniContent(const std::string& path, const std::string& text) {
  ++fileWrites;
  // Parsed from the text as written, which is not always the object that
  // wrote it (a line break in a value is written as a blank).
  auto content = std::make_shared<const TIniContent>(TIniContent::Parse(text));
  struct stat st {};
  std::lock_guard<std::mutex> lock(CacheMutex());
  if (::stat(path.c_str(), &st) != 0) {
    Cache().erase(path);
    return;
  }
  // Just written: never quiet yet, so the next read still compares the text.
  TCachedFile written;
  written.identity = TFileStamp::Of(st);
  written.text = text;
  written.wholeText = text;
  written.wholeIdentity = written.identity;
  written.content = std::move(content);
  Cache()[path] = std::move(written);
}

std::uint64_t IniFileReads() { return fileReads.load(); }

std::uint64_t IniFileWrites() { return fileWrites.load(); }

}  // namespace quorlen
