/*
 * Checks when held log lines get written. Held notes a writer with the thread's open batch, and a
 * flush or the end of a batch calls its WriteHeld; the names gathered in `written` show which
 * writers ran and in what order.
 */
#include "platform/log_batch.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorlen {
namespace {

// Says in `written` when it writes, and does `also` then.
struct TRecordingWriter final : TLogLineBatch::TWriter {
  TRecordingWriter(std::string name, std::vector<std::string>& written) : name_(std::move(name)), written_(written) {}
  void WriteHeld() override {
    written_.push_back(name_);
    if (also) also();
  }
  std::function<void()> also;

 private:
  std::string name_;
  std::vector<std::string>& written_;
};

TEST(LogLineBatchTest, OnlyTheThreadsOpenBatchHoldsAndAFlushWritesEachWriterOnceInItsOrder) {
  std::vector<std::string> written;
  TRecordingWriter a("a", written), failing("failing", written), again("again", written);
  failing.also = [] { throw std::runtime_error("disk full"); };
  // A writer that traces while it writes holds a line of another.
  again.also = [&] { again.also = nullptr, TLogLineBatch::Held(a); };

  EXPECT_FALSE(TLogLineBatch::Holding());
  TLogLineBatch::Flush();  // nothing open: nothing to write
  {
    TLogLineBatch batch;
    EXPECT_TRUE(TLogLineBatch::Holding());
    // Starts as true, so that only the other thread's answer can make it false.
    bool otherHolds = true;
    std::thread([&] { otherHolds = TLogLineBatch::Holding(); }).join();
    EXPECT_FALSE(otherHolds);
    TLogLineBatch::Held(a);
    TLogLineBatch::Held(failing);
    TLogLineBatch::Held(a);
    TLogLineBatch::Held(again);
    TLogLineBatch::Flush();
    // Held twice, "a" is written once, in its first place. The exception from "failing" does not
    // stop "again", and the line that "again" holds while writing brings "a" round once more in
    // the same flush.
    EXPECT_EQ(written, (std::vector<std::string>{"a", "failing", "again", "a"}));

    written.clear();
    TLogLineBatch::Held(a);
    {
      // Writes what is held at once and suspends holding until its scope ends.
      const TLogLinesAtOnce atOnce;
      EXPECT_EQ(written, std::vector<std::string>{"a"});
      EXPECT_FALSE(TLogLineBatch::Holding());
    }
    EXPECT_TRUE(TLogLineBatch::Holding());
    {
      TLogLineBatch inner;
      TLogLineBatch::Held(failing);
    }
    // The inner batch wrote at its own end, and the outer one still holds.
    EXPECT_EQ(written, (std::vector<std::string>{"a", "failing"}));
    EXPECT_TRUE(TLogLineBatch::Holding());
    TLogLineBatch::Held(a);
    // Without this the batch's end would write "a" again.
    TLogLineBatch::Forget(a);  // going away
  }
  EXPECT_EQ(written, (std::vector<std::string>{"a", "failing"}));
  EXPECT_FALSE(TLogLineBatch::Holding());
}

}  // namespace
}  // namespace quorlen
