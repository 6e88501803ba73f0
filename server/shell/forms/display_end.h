#pragma once
// The end of the display as a way of stopping the server (stop_ways.h): the
// X server that shows the windows ends with the desktop session or is killed.
// Qt's X11 platform then ends the program with status 1 the first time its
// event processing meets the broken connection, under whatever the program
// has in hand. So the server lets Qt process events only while the display
// lasts: a request in hand goes on to its answer, the loop sees the stop
// between two requests, and the release runs before the program ends. When
// Qt meets the broken connection first (the server idle in its event loop,
// nothing in hand), the warning Qt gives just before it ends the program
// runs the server's stop and release first.
#include <functional>

namespace quorlen {

// Whether the display has ended; the first time it is seen, the stop is
// noted ("the end of the display"). Main thread.
bool DisplayEnded();
// The window's events, unless the display has ended.
void ProcessEventsWhileDisplayLasts();

// Main thread: when Qt is about to end the program because the display
// ended, `release` runs first (it ends the program itself; if it returns,
// the program ends with status 0). Given once the server runs; cleared (an
// empty function) before the server's own release.
void SetReleaseAtDisplayEnd(std::function<void()> release);

}  // namespace quorlen
