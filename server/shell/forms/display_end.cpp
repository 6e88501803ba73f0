#include "server/shell/forms/display_end.h"

#include <QCoreApplication>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "common/forms/display_connection.h"
#include "server/loop/stop_ways.h"

namespace quorlen {

namespace {

bool g_ended = false;
std::function<void()> g_release;
std::thread::id g_mainThread;

// Run by exit(): the one Qt's platform calls on a broken display included.
void ReleaseAtExit() {
  if (!g_release || std::this_thread::get_id() != g_mainThread || !DisplayEnded()) return;
  const std::function<void()> release = std::exchange(g_release, nullptr);
  release();
  // The rest of exit's work belongs to an event loop that will not run again.
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace

bool DisplayEnded() {
  if (g_ended) return true;
  if (!DisplayConnectionBroken()) return false;
  g_ended = true;
  NoteStopAsked(TStopRoute::Display);
  return true;
}

void ProcessEventsWhileDisplayLasts() {
  if (!DisplayEnded()) QCoreApplication::processEvents();
}

void SetReleaseAtDisplayEnd(std::function<void()> release) {
  static const bool registered = [] {
    g_mainThread = std::this_thread::get_id();
    return std::atexit(ReleaseAtExit) == 0;
  }();
  (void)registered;
  g_release = std::move(release);
}

}  // namespace quorlen
