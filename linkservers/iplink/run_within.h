// One asio operation run for a bounded time: the IP link's every connect,
// read and write goes through it.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <system_error>

namespace quorlen::qvtwlip {

using TDone = std::function<void(std::error_code)>;

// How long a cancelled operation is given to end before it is cancelled
// again.
inline constexpr std::chrono::milliseconds kCancelAgain{50};

// Runs on `io` the operation that `start` begins until it ends or `limit`
// passes; one still under way then is cut off by `cancel` and counts as
// timed out. A cancel reaches only a step that waits on the socket or timer
// now: a composed operation (a TLS read taking a record the host sent
// unasked, say) between two steps arms its next one after the cancel and
// would wait for ever, so the cancel is given again until it ends. A name
// look-up under way is not cut by its cancel: it ends by its own bound.
inline std::error_code RunWithin(asio::io_context& io, std::chrono::milliseconds limit,
                                 const std::function<void(TDone)>& start, const std::function<void()>& cancel) {
  std::optional<std::error_code> result;
  io.restart();
  start([&result](std::error_code ec) { result = ec; });
  io.run_for(limit);
  if (result) return *result;
  while (!result) {
    cancel();
    io.restart();
    io.run_for(kCancelAgain);
    // Nothing left that could still end it: no handler is owed any more.
    if (!result && io.stopped()) break;
  }
  return asio::error::timed_out;
}

}  // namespace quorlen::qvtwlip
