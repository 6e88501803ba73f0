#pragma once
// One look at the settings per pass of the request loop. While a pass is open
// on a thread, what that thread found out about a settings file, a path or a
// registry value is taken as it stands for the rest of the pass: each
// settings file is checked against its parsed copy once (one stat), a path is
// resolved once, a folder found missing is not looked for again. Other
// threads, and a thread with no pass open, look afresh every time.
//
// Across passes a look stays good for a short while (kSettingsLookLasts): a
// pass that begins within that time of a look at a settings file or a path,
// taken by a pass of any thread, takes what it found without asking the
// system again. A drain of thousands of requests then costs no system call
// per request for its settings. An edit of a settings file by another program
// (the settings program) is seen by the first pass that begins after the
// change notifications told of it (settings_changes.h), and where they cannot
// tell, by the first pass a look's time after it; this process's own saves
// at once (ini_file_cache.h).
#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace quorlen {

// How long a look at a settings file or a path serves the passes that follow.
inline constexpr std::chrono::milliseconds kSettingsLookLasts{1000};

class TSettingsPass {
 public:
  // Opens a pass on the calling thread; the pass open before (if any) is
  // open again once this one ends. Reads the monotonic clock once: every look
  // of the pass is timed by that one reading.
  TSettingsPass();
  ~TSettingsPass();
  TSettingsPass(const TSettingsPass&) = delete;
  TSettingsPass& operator=(const TSettingsPass&) = delete;

  static bool Open();

  // A value remembered in the open pass under `kind` and `key`; false when
  // no pass is open or none is remembered.
  static bool Recall(int kind, const std::string& key, std::string& value);
  // Remembers it for the rest of the open pass (nothing when none is open).
  static void Remember(int kind, const std::string& key, const std::string& value);
  // Forgets what the open pass remembered of the kind.
  static void Forget(int kind);

  // When the open pass began, in nanoseconds of the monotonic clock (moved on
  // by AgeLooksForTesting); false when no pass is open.
  static bool BeganAt(std::int64_t& at);
  // Whether a look taken at `lookedAt` (a BeganAt time) still serves the open
  // pass; never outside a pass.
  static bool StillFresh(std::int64_t lookedAt);

  // True the first time it is asked in the open pass, false after that and
  // outside a pass: for what is to be done once per pass (reading the change
  // notifications).
  static bool FirstAskInPass();

  // Tests: every pass from now on begins `by` later than the clock says, as
  // if that time had gone by.
  static void AgeLooksForTesting(std::chrono::nanoseconds by);

  // What is remembered.
  enum TKind : int {
    kCheckedFile = 0,  // a settings file compared with its copy (value unused)
    kMappedPath = 1,   // a path as MapPath gives it
  };

 private:
  std::unordered_map<std::string, std::string> remembered_[2];
  TSettingsPass* previous_ = nullptr;
  std::int64_t began_ = 0;
  bool asked_ = false;
};

}  // namespace quorlen
