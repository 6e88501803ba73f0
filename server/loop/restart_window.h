#pragma once
// What a restart leaves to the points of sale: the longest a point of sale
// waits for its answer, and the mark of when the server last ran. An answer
// the server placed and a request dropped while it was down for a restart
// stand within that wait; what is older went to a point of sale that gave up
// (and may have sent its sale again under another name), and is set aside.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "server/intake/boot_moment.h"

namespace quorlen {

// "ANSWERWAITTIME" of [SETUP] in "QorlnSrv.ini": seconds, 1 to 86400; 600
// when absent or not such a number.
std::chrono::seconds LongestAnswerWait();
inline constexpr std::chrono::seconds kDefaultAnswerWait{600};

// How long the points of sale wait, which is how long a restart keeps what
// they may still wait for. A point of sale that gave up may have sent its
// sale again under another name: what it gave up on is never answered.
struct TPointOfSaleWaits {
  // An answer placed and not yet read stands this long after its placing.
  std::chrono::seconds answer;
  // A request dropped while the server was down is answered within this of
  // its writing.
  std::chrono::seconds sent;
  // A request the last run took and never began goes back within this of
  // its taking.
  std::chrono::seconds held;
};

// "ANSWERWAITTIME", when an administrator set it (to the longest wait of the
// store's points of sale), is all three. Otherwise an answer stands
// kDefaultAnswerWait, and a request is kept as long as the terminal itself
// waits for it: its transaction time-out ([GENERAL] "TRANSACTIONTIMEOUT" of
// "Quorlen.ini", 90 s) for one not yet taken, and that and the longer wait
// it keeps while the server holds its request (600 s more) for one taken.
TPointOfSaleWaits PointOfSaleWaits();

// The server's own files of a restart, below the installation's folder:
// "Restart/LastRun" (the mark) and "Restart/PlacedAnswers" (placed_answers.h).
std::string RunMarkFile();
std::string PlacedAnswersFile();

// The mark: the moment by which every request file then in the folders had
// been taken (its wall time, on the clock files are stamped with), and when
// that was on the boot's own clock, from which the time the server was down
// is measured (boot_moment.h). False when there is none (or it is not one
// this program wrote). A mark of an earlier version, a wall time alone,
// reads as a moment of no known boot.
bool ReadRunMark(const std::string& file, TBootMoment& at);
bool WriteRunMark(const std::string& file, const TBootMoment& at);

// From when a request file found at start is a new request rather than one
// left from the last run: from the mark, when the last run ran until less
// than `wait` before `now` (what the wall clock was set by in between counts
// either way: a request dropped before the clock was set and one dropped
// after are both new); after a longer stop, from `wait` before the program's
// start (a wall time), as a point of sale that wrote its request earlier has
// given up; without a mark, from the program's start. The moment given is
// the next mark: what is older is dealt with, and the last run's time still
// counts for the next start.
TBootMoment NewRequestsSince(const TBootMoment& lastRan, const TBootMoment& now, std::chrono::seconds wait,
                             std::int64_t programStart);

// From when (a wall time) a request found at start was written for its point
// of sale to wait for it still: `wait` before the program's start, and as
// much earlier as the wall clock was set forward since the mark (a request
// written before that is stamped on the clock of then).
std::int64_t RequestsWrittenSince(const TBootMoment& lastRan, const TBootMoment& now, std::chrono::seconds wait,
                                  std::int64_t programStart);

// From when (a wall time of the last run's clock) a request the last run took
// and never began is still waited for by its point of sale: `wait` before
// `now`, counted back from the mark as far as the stop lasted. 0 (none is)
// without a mark, or when the last run ran until longer than `wait` ago.
std::int64_t HeldRequestsSince(const TBootMoment& lastRan, const TBootMoment& now, std::chrono::seconds wait);

// Keeps the mark while the program runs: Passing is called as each pass of
// the request loop begins (at most once a second, with the loop's timed
// jobs), and marks the pass before, which has ended by then; the end marks
// the last pass once more. The file is written over in place, unsynced, a
// few bytes over as many: the system's cache takes them and the loop waits
// for no disk, so the mark is kept within the loop's own second and no
// thread wakes for it. A kill leaves the last mark to the next start all
// the same, and a power cut begins another boot, whose start reads an older
// mark (or none), which only sets more aside, as before.
class TRunMark {
 public:
  explicit TRunMark(std::string file);
  ~TRunMark();
  TRunMark(const TRunMark&) = delete;
  TRunMark& operator=(const TRunMark&) = delete;

  void Passing(const TBootMoment& now);
  // A stop cut the last pass short, leaving what it listed: the end marks the
  // pass before it, the last one that took all it found.
  void CutShort();

 private:
  // Writes `mark` unless it is on disk already; a failing episode is traced once.
  void Keep(const TBootMoment& mark);
  bool Write(const TBootMoment& mark);

  std::string file_;
  // The file as the marks are written into it, and the length of the last
  // written.
  int fd_ = -1;
  std::size_t length_ = 0;
  std::mutex lock_;
  bool cutShort_ = false;
  bool failing_ = false;
  TBootMoment passBegan_;
  // The pass ended last, and the mark on disk.
  TBootMoment ended_;
  TBootMoment written_;
};

}  // namespace quorlen
