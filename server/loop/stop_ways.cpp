/*
 * Keeps a process-wide count of stop asks and the table index of the last one matched; a reader
 * compares counts to notice a new ask, then takes the row for its name.
 */
#include "server/loop/stop_ways.h"

#include <atomic>
#include <iterator>

namespace quorlen {

namespace {

// Lock-free, so a signal handler may write them.
std::atomic<unsigned> g_asks{0};
std::atomic<int> g_lastWay{-1};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

}  // namespace

void NoteStopAsked(TStopRoute route, int signal) noexcept {
  for (std::size_t i = 0; i < std::size(kStopWays); ++i) {
    if (kStopWays[i].route == route && kStopWays[i].signal == signal) {
      g_lastWay.store(static_cast<int>(i));
      break;
    }
  }
  // Counted last, so whoever sees the count change finds the way already stored; an ask matching
  // no row counts too and leaves the earlier way.
  g_asks.fetch_add(1);
}

const TStopWay& NotedAs(const TStopWay& way) noexcept {
  if (way.route != TStopRoute::TrayQuestion && way.route != TStopRoute::LinkServers) return way;
  for (const TStopWay& row : kStopWays) {
    if (row.route == TStopRoute::Signal && row.signal == way.signal) return row;
  }
  return way;
}

unsigned StopsAsked() noexcept { return g_asks.load(); }

const TStopWay* LastStopWay() noexcept {
  const int way = g_lastWay.load();
  return way < 0 ? nullptr : &kStopWays[way];
}

}  // namespace quorlen
