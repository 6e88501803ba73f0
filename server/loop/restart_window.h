#pragma once
// What a restart leaves to the points of sale: the longest a point of sale
// waits for its answer, and the mark of when the server last ran. An answer
// the server placed and a request dropped while it was down for a restart
// stand within that wait; what is older went to a point of sale that gave up
// (and may have sent its sale again under another name), and is set aside.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace quorlen {

// "ANSWERWAITTIME" of [SETUP] in "QorlnSrv.ini": seconds, 1 to 86400; 600
// when absent or not such a number.
std::chrono::seconds LongestAnswerWait();
inline constexpr std::chrono::seconds kDefaultAnswerWait{600};

// The server's own files of a restart, below the installation's folder:
// "Restart/LastRun" (the mark) and "Restart/PlacedAnswers" (placed_answers.h).
std::string RunMarkFile();
std::string PlacedAnswersFile();

// The mark: a moment on the clock files are stamped with, by which every
// request file then in the folders had been taken. False when there is none
// (or it is not one this program wrote).
bool ReadRunMark(const std::string& file, std::int64_t& at);
bool WriteRunMark(const std::string& file, std::int64_t at);

// From when a request file found at start is a new request rather than one
// left from the last run (on the clock files are stamped with): from the
// mark, when the last run ran until less than `wait` before `now`; else
// from the program's start.
std::int64_t NewRequestsSince(std::int64_t lastRan, std::int64_t now, std::chrono::seconds wait,
                              std::int64_t programStart);

// Keeps the mark while the program runs: Passing is called as each pass of
// the request loop begins, and writes (at most once a second) when the last
// pass began, which has ended by then; the end writes it once more.
class TRunMark {
 public:
  explicit TRunMark(std::string file) : file_(std::move(file)) {}
  ~TRunMark();
  TRunMark(const TRunMark&) = delete;
  TRunMark& operator=(const TRunMark&) = delete;

  void Passing(std::int64_t now);

 private:
  std::string file_;
  std::int64_t passBegan_ = 0;
  std::int64_t written_ = 0;
  std::int64_t writtenAt_ = 0;
  bool failing_ = false;
};

}  // namespace quorlen
