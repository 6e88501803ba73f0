#pragma once
// A local server's settings dialog, shown modally in the server's own
// process (KdrCom's and FennickCom's). Such a process has no application
// object until its first dialog and may have no display at all: then nothing
// is shown and the caller is told so at once, as a modal window that no one
// can see could never be closed.
#include <functional>

namespace quorlen {

// Runs `show` (which makes the dialog and runs it modally) when the process
// has a display; false, without calling it, when it has none: none named, Qt's
// offscreen platform, or a named display that does not answer.
bool ShowServerDialog(const std::function<void()>& show);

}  // namespace quorlen
