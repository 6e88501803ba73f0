#pragma once
// A log file kept open between lines, and followed when its name is given to
// another file (the owner moved it aside, removed it, or put another in its
// place). Looking at the name for every line cost a request one system call
// per line, so the name is looked at once a second at most. What a line
// written in between can meet, and why nothing is lost:
// - the file was moved aside: the line is in that file under its new name,
//   and the lines after the next look go to the file under the log's name;
// - the file was removed, or another was renamed over it: the open file has
//   no name left (its link count is 0), so no one can read what went into it
//   since the last look. This process keeps its own copy of what it wrote
//   since the last look, and at the look writes that again into the file
//   under the log's name, in its order, ahead of the next line. Other
//   processes append to the same file (the audit's fallback file): each
//   writes again its own lines only, never another's, so none is doubled. A
//   line the owner's removal took with it after it had been written is
//   written again too: the new file may begin with up to a second of lines
//   from before the removal, never without one.
// Only a process that dies within that second after its file was removed
// loses the lines written to the removed file since the last look.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quorlen {

// The monotonic clock to the last tick of the system (a few milliseconds):
// enough for looks once a second, and cheaper to read for every line.
std::chrono::steady_clock::time_point CoarseMonotonicNow();

class TLogFollow {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kLookInterval{1000};
  // Written since the last look beyond this makes the look come early, so
  // that what may have to be written again stays small.
  static constexpr std::uintmax_t kMaxUnlookedBytes = 1u << 20;

  // CoarseMonotonicNow unless a test gives its own clock.
  explicit TLogFollow(Clock clock = {});

  enum class TLook {
    Same,      // the name still gives the open file
    MovedOff,  // the open file has another name now; what was written is there
    Removed    // the open file has no name: what was written since the last look must be written again
  };

  // `fd` (open for appending) has just been opened under the log's name.
  void Opened(int fd);
  // Whether the name must be looked at before the next line.
  bool LookDue() const;
  // Compares the open file `fd` with what `path` names now. With Removed,
  // `again` receives the bytes this process wrote to it since the last look;
  // `size` gets the open file's size with Same.
  TLook Look(int fd, const std::string& path, std::string& again, std::uintmax_t& size);
  // These bytes went into the open file.
  void Wrote(const char* bytes, std::size_t count) { unlooked_.append(bytes, count); }
  // Whether something was written since the last look.
  bool Unlooked() const { return !unlooked_.empty(); }

 private:
  std::chrono::steady_clock::time_point Now() const;

  Clock clock_;
  std::chrono::steady_clock::time_point lookedAt_{};
  std::uintmax_t device_ = 0;
  std::uintmax_t inode_ = 0;
  std::string unlooked_;  // written since the last look, by this process
};

}  // namespace quorlen
