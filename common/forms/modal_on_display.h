#pragma once
// A modal dialog of a program without windows of its own (a local server):
// shown only when the process has a display. `run` builds the dialog over the
// active window and runs it; it is not called, and the result is false, when
// the program was asked to run without windows (QT_QPA_PLATFORM=offscreen),
// when no display is named, or on a named display that does not answer (Qt
// then falls back to offscreen instead of ending the program); the latter two
// are told once on standard error and in the log. The program's application
// object is made for the dialog when there is none.
#include <functional>

namespace quorlen {

bool RunModalOnDisplay(const char* programName, const std::function<void()>& run);

}  // namespace quorlen
