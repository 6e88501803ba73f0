#pragma once
// The one way a settings file changes, whoever writes it (a set-up dialog, the
// server's fail-over, a counter, a link program, a tool): under the advisory
// lock of the file's folder, the file is read as it is on disk now, only the
// keys this writer changed are changed in it, and it is written whole to a new
// file and renamed into place. A writer's copy of a file is what it read; what
// it did not change in that copy is never written back, so a change another
// program made since stands.
#include <functional>
#include <string>
#include <vector>

#include "platform/ini_content.h"

namespace quorlen {

class TMemIniFile;

// Holds the lock that every writer of the settings files of one folder takes
// (flock on the folder itself: no lock file beside the settings, and a file
// not made yet is covered too). A thread that holds it already takes it again
// at no cost, so one change may write a second file of the same folder.
class TSettingsFileLock {
 public:
  explicit TSettingsFileLock(const std::string& path);
  ~TSettingsFileLock();
  TSettingsFileLock(const TSettingsFileLock&) = delete;
  TSettingsFileLock& operator=(const TSettingsFileLock&) = delete;

  // Another process held it longer than any write takes: nothing may be written.
  bool TimedOut() const { return timedOut_; }

 private:
  int fd_ = -1;
  bool timedOut_ = false;
  std::string folder_;
};

// A key a writer fills in only because its copy lacked it (the value the
// program reads for a missing key): written where the file lacks it still,
// never over a value another writer put there meanwhile.
struct TSettingsFiller {
  std::string section;
  std::string key;
};

// The changes from `read` (what the writer read) to `mine` (what it holds
// now), made on `now` (the file as it is): a key set to another value or
// added is set, a key gone is deleted, a section new in `mine` is added.
// Comment lines are not changes. Each key changed is looked up in the
// inventory of the writers (settings_writers.h).
void MergeSettingsChanges(const std::string& path, const TIniContent& read, const TIniContent& mine,
                          const std::vector<TSettingsFiller>& fillers, TIniContent& now);

// Writes `mine` as a change of `read` (MergeSettingsChanges) to the file as it
// is now, under the lock. False (errno set, the file as it was) when it
// cannot be written.
[[nodiscard]] bool WriteSettingsChanges(const std::string& path, const TIniContent& read, const TIniContent& mine,
                                        const std::vector<TSettingsFiller>& fillers = {});

// Runs `change` on the file as it is now, under the lock, and writes it when
// `change` answers true. For what is decided on the file's own values (a
// counter advanced, a connection switched only while it is still the one a
// fail-over set). False when nothing was written: `change` declined, or the
// write failed (errno set).
[[nodiscard]] bool ChangeSettingsFile(const std::string& path, const std::function<bool(TMemIniFile&)>& change);

// Why this thread's last write of a settings file failed, naming the file:
// its folder's lock held too long by another program (named), the file found
// cut (settings_cut.h) or unreadable, or the write's own error.
std::string SettingsWriteProblem();

// Tests: called with the file's path under the lock, after the fresh read and
// before the write, so a test can hold a writer there while another writes.
void SetSettingsWriteHoldForTesting(std::function<void(const std::string&)> hold);

}  // namespace quorlen
