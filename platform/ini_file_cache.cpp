#include "platform/ini_file_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "platform/file_stamp.h"
#include "platform/settings_pass.h"

namespace quorlen {

namespace {

struct TCachedFile {
  TFileStamp identity;
  bool quiet = false;  // the identity alone tells whether the file changed
  std::string text;
  std::shared_ptr<const TIniContent> content;
};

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

// The text and the identity of the file that was read, taken from the one
// open descriptor so that they belong together.
bool ReadFile(const std::string& path, std::string& text, TFileStamp& identity) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ++fileReads;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok) {
    text.clear();
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  identity = TFileStamp::Of(st);
  return ok;
}

}  // namespace

std::shared_ptr<const TIniContent> LoadIniContent(const std::string& path) {
  if (path.empty()) return EmptyContent();
  std::string checked;
  if (TSettingsPass::Recall(TSettingsPass::kCheckedFile, path, checked)) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    const auto it = Cache().find(path);
    return it != Cache().end() ? it->second.content : EmptyContent();
  }
  TSettingsPass::Remember(TSettingsPass::kCheckedFile, path, "");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    Cache().erase(path);
    return EmptyContent();
  }
  std::string previousText;
  std::shared_ptr<const TIniContent> previous;
  {
    std::lock_guard<std::mutex> lock(CacheMutex());
    const auto it = Cache().find(path);
    if (it != Cache().end() && it->second.identity == TFileStamp::Of(st)) {
      if (it->second.quiet) return it->second.content;
      previousText = it->second.text;
      previous = it->second.content;
    }
  }
  const std::int64_t readAt = RealTimeNanoseconds();
  TCachedFile fresh;
  if (!ReadFile(path, fresh.text, fresh.identity)) return EmptyContent();
  fresh.content = previous != nullptr && previousText == fresh.text
                      ? previous
                      : std::make_shared<const TIniContent>(TIniContent::Parse(fresh.text));
  fresh.quiet = IsQuiet(fresh.identity, readAt);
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
  Cache()[path] = TCachedFile{TFileStamp::Of(st), false, text, std::move(content)};
}

std::uint64_t IniFileReads() { return fileReads.load(); }

std::uint64_t IniFileWrites() { return fileWrites.load(); }

}  // namespace quorlen
