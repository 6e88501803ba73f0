// The IP link's bounded run of one operation: whatever step the operation is
// at when its time ends, the run comes back.
#include "linkservers/iplink/run_within.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace quorlen::qvtwlip {
namespace {

using namespace std::chrono_literals;

// An operation of two steps, as a TLS read is: the step that waits is armed
// only once the first has run.
struct TTwoSteps {
  asio::io_context io;
  asio::steady_timer first{io};
  asio::steady_timer waits{io};
  std::chrono::hours secondFor{1};

  void Start(TDone done, std::chrono::milliseconds firstFor) {
    first.expires_after(firstFor);
    first.async_wait([this, done](std::error_code ec) {
      if (ec) return done(ec);
      waits.expires_after(secondFor);
      waits.async_wait([done](std::error_code e) { done(e); });
    });
  }
  // Reaches only the step armed now, as a socket's cancel does.
  void Cancel() {
    first.cancel();
    waits.cancel();
  }
};

TEST(RunWithinTest, ComesBackWhateverStepTheOperationIsAtWhenItsTimeEnds) {
  struct TCase {
    const char* Name;
    std::chrono::milliseconds Limit;
    std::chrono::milliseconds FirstStep;
  };
  const TCase cases[] = {
      // The limit ends before the first step ran: its handler arms the
      // second after the first cancel.
      {"between the steps", 0ms, 0ms},
      // Both steps armed in turn, the second waiting when the time ends.
      {"in the second step", 20ms, 0ms},
      // The first step still waiting when the time ends.
      {"in the first step", 0ms, std::chrono::milliseconds(std::chrono::hours(1))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTwoSteps op;
    auto run = std::async(std::launch::async, [&] {
      return RunWithin(op.io, c.Limit, [&](TDone done) { op.Start(std::move(done), c.FirstStep); },
                       [&] { op.Cancel(); });
    });
    const bool returned = run.wait_for(120s) == std::future_status::ready;
    if (!returned) op.io.stop();
    ASSERT_TRUE(returned) << "the run waited for the second step for ever";
    EXPECT_EQ(run.get(), asio::error::timed_out);
  }
}

TEST(RunWithinTest, AnOperationThatEndsInTimeGivesItsOwnResult) {
  TTwoSteps op;
  op.secondFor = std::chrono::hours(0);
  const std::error_code ec =
      RunWithin(op.io, std::chrono::milliseconds(std::chrono::hours(1)),
                [&](TDone done) { op.Start(std::move(done), 0ms); }, [&] { op.Cancel(); });
  EXPECT_FALSE(ec) << ec.message();
}

}  // namespace
}  // namespace quorlen::qvtwlip
