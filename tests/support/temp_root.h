#pragma once
// Every test runs in a system root of its own, removed afterwards, with the
// clock put back to the real one.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"

namespace quorlen::testing {

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::string& Path() const { return path_; }
  // Path of a file below the root (Windows or Linux separators).
  std::string File(const std::string& relative) const;
  // Writes a file below the root, creating its folders.
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;

 private:
  std::string path_;
  std::string previous_;
  bool hadPrevious_ = false;
  // Desktop autostart entries (mirrors of the registry's Run key) stay in the root too.
  std::string previousConfig_;
  bool hadPreviousConfig_ = false;
};

class TempRootTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetClockForTesting(); }
  TempRoot root_;
};

// A local moment.
inline LocalDateTime LocalTime(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
  LocalDateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// Fixes the local clock at the given moment.
inline void FixClock(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
  SetFixedLocalTimeForTesting(LocalTime(year, month, day, hour, minute, second));
}

}  // namespace quorlen::testing
