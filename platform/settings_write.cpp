#include "platform/settings_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ini_file.h"
#include "platform/ini_file_cache.h"
#include "platform/lock_holder.h"
#include "platform/safe_file.h"
#include "platform/settings_cut.h"
#include "platform/settings_writers.h"
#include "platform/test_stop_point.h"

namespace quorlen {

namespace {

// A writer holds the lock for one read and one write of a small file; one
// that is still held after this long is held by a process that hangs, and
// the write fails rather than wait for ever or go round the lock.
constexpr std::chrono::seconds kLockWait{10};
constexpr std::chrono::milliseconds kLockStep{5};
// A program that rewrites a settings file in place is given this long to
// finish before the file, still found cut, is refused.
constexpr std::chrono::milliseconds kCutSettle{1000};
constexpr std::chrono::milliseconds kCutStep{50};

// Why this thread's last write of a settings file failed.
thread_local std::string lastProblem;

struct THeldFolder {
  dev_t device;
  ino_t inode;
};

// The folders this thread holds the lock of.
thread_local std::vector<THeldFolder> heldFolders;

std::mutex& HoldMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(const std::string&)>& Hold() {
  static std::function<void(const std::string&)> hold;
  return hold;
}

void HoldForTesting(const std::string& path) {
  std::function<void(const std::string&)> hold;
  {
    std::lock_guard<std::mutex> lock(HoldMutex());
    hold = Hold();
  }
  if (hold) hold(path);
  TestStopPoint(kStepSettingsRead);
}

std::string LockFolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool Refuse(const std::string& path, int error, const std::string& why) {
  lastProblem = "the settings file \"" + path + "\" was not written: " + why;
  errno = error;
  return false;
}

bool LockRefused(const std::string& path) {
  const std::string folder = LockFolderOf(path);
  return Refuse(path, EWOULDBLOCK,
                "the lock of its folder " + folder + " was held by " + LockHolderText(folder) + " longer than " +
                    std::to_string(kLockWait.count()) + " s");
}

// The file as it is now, under the lock, when it is whole next to what was
// seen of it (`copyText`: the writer's own copy, null for none); false, with
// the problem told, when it cannot be read or stays cut past a short wait.
bool ReadWhole(const std::string& path, const std::string* copyText, std::string& text) {
  const TSeenSettings seen = SeenSettings(path, copyText);
  const auto until = std::chrono::steady_clock::now() + kCutSettle;
  for (;;) {
    std::string problem;
    TFileStamp identity;
    if (!ReadIniTextNow(path, text, problem, identity)) return Refuse(path, EIO, "it cannot be read: " + problem);
    const std::string cut = SettingsCutReason(text, identity, seen);
    if (cut.empty()) return true;
    if (std::chrono::steady_clock::now() >= until) {
      Refuse(path, EIO,
             "it was found cut: " + cut +
                 "; another program may be rewriting it without the lock, and the file is left as it is");
      TellSettingsCut("ERROR: " + lastProblem);
      errno = EIO;
      return false;
    }
    std::this_thread::sleep_for(kCutStep);
  }
}

bool WriteWhole(const std::string& path, const std::string& text) {
  if (!WriteFileAtomic(path, text, SettingsFileMode())) {
    const int error = errno;
    return Refuse(path, error, std::strerror(error));
  }
  StoreIniContent(path, text);
  return true;
}

}  // namespace

std::string SettingsWriteProblem() { return lastProblem; }

TSettingsFileLock::TSettingsFileLock(const std::string& path) : folder_(LockFolderOf(path)) {
  // A folder not made yet holds no file to change; the first writer makes it.
  const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return;
  }
  for (const THeldFolder& held : heldFolders) {
    if (held.device == st.st_dev && held.inode == st.st_ino) {
      ::close(fd);
      return;
    }
  }
  const auto until = std::chrono::steady_clock::now() + kLockWait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) {
      ::close(fd);
      timedOut_ = true;
      return;
    }
    std::this_thread::sleep_for(kLockStep);
  }
  fd_ = fd;
  heldFolders.push_back({st.st_dev, st.st_ino});
}

TSettingsFileLock::~TSettingsFileLock() {
  if (fd_ < 0) return;
  heldFolders.pop_back();
  ::close(fd_);
}

void MergeSettingsChanges(const std::string& path, const TIniContent& read, const TIniContent& mine,
                          const std::vector<TSettingsFiller>& fillers, TIniContent& now) {
  const auto changed = [&](const std::string& section, const std::string& key) {
    if (!SettingsKeyListed(path, section, key)) CountUnlistedSettingsChange();
  };
  const auto filler = [&](const std::string& section, const std::string& key) {
    for (const TSettingsFiller& f : fillers) {
      if (FoldName(f.section) == FoldName(section) && FoldName(f.key) == FoldName(key)) return true;
    }
    return false;
  };
  for (const TIniContent::Section& section : mine.sections) {
    const TIniContent::Section* before = read.FindSection(section.name);
    if (before == nullptr) (void)now.SectionFor(section.name);
    for (const TIniContent::Entry& entry : section.entries) {
      if (entry.key.empty()) continue;
      const TIniContent::Entry* was = before == nullptr ? nullptr : TIniContent::FindEntry(*before, entry.key);
      if (was != nullptr && was->value == entry.value) continue;
      TIniContent::Section& target = now.SectionFor(section.name);
      if (was == nullptr && filler(section.name, entry.key) && TIniContent::FindEntry(target, entry.key) != nullptr) {
        continue;
      }
      changed(section.name, entry.key);
      TIniContent::SetValue(target, entry.key, entry.value);
    }
  }
  for (const TIniContent::Section& section : read.sections) {
    const TIniContent::Section* kept = mine.FindSection(section.name);
    TIniContent::Section* target = now.FindSection(section.name);
    if (target == nullptr) continue;
    for (const TIniContent::Entry& entry : section.entries) {
      if (entry.key.empty()) continue;
      if (kept == nullptr || TIniContent::FindEntry(*kept, entry.key) == nullptr) {
        changed(section.name, entry.key);
        TIniContent::DeleteKey(*target, entry.key);
      }
    }
    // A section the writer took away goes, unless another writer put keys in it meanwhile.
    if (kept == nullptr && target->keys.empty()) now.EraseSection(section.name);
  }
}

bool WriteSettingsChanges(const std::string& path, const TIniContent& read, const TIniContent& mine,
                          const std::vector<TSettingsFiller>& fillers) {
  const TSettingsFileLock lock(path);
  if (lock.TimedOut()) return LockRefused(path);
  std::string onDisk;
  std::string problem;
  std::string text;
  const std::string readText = read.ToText();
  if (!ReadIniTextNow(path, onDisk, problem)) {
    // Not a settings file that can be read (a link, too large): it is
    // replaced by the writer's whole copy, as it always was.
    text = mine.ToText();
  } else {
    if (!ReadWhole(path, &readText, onDisk)) return false;
    TIniContent now = TIniContent::Parse(onDisk);
    // A file just as the writer read it takes the writer's copy as it stands,
    // its order and comment lines included.
    const bool unchanged = now.ToText() == readText;
    MergeSettingsChanges(path, read, mine, fillers, now);
    text = unchanged ? mine.ToText() : now.ToText();
  }
  HoldForTesting(path);
  return WriteWhole(path, text);
}

bool ChangeSettingsFile(const std::string& path, const std::function<bool(TMemIniFile&)>& change) {
  const TSettingsFileLock lock(path);
  if (lock.TimedOut()) return LockRefused(path);
  std::string onDisk;
  if (!ReadWhole(path, nullptr, onDisk)) return false;
  TMemIniFile file(path, TIniContent::Parse(onDisk));
  if (!change(file)) {
    lastProblem.clear();
    errno = 0;
    return false;
  }
  return file.UpdateFile();
}

void SetSettingsWriteHoldForTesting(std::function<void(const std::string&)> hold) {
  std::lock_guard<std::mutex> lock(HoldMutex());
  Hold() = std::move(hold);
}

}  // namespace quorlen
