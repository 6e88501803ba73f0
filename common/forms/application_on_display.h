#pragma once
// The application object of a program with windows, made only where its
// windows can be shown. Qt ends a program whose display it cannot reach
// (SIGABRT, "could not connect to display"); here the platforms the
// environment names are tried with Qt's offscreen platform behind them, and
// landing there means the display did not answer: the program is told why and
// ends with a message instead. A program asked to run without windows
// (QT_QPA_PLATFORM=offscreen or minimal) gets that platform as it asked.
#include <QApplication>
#include <memory>
#include <string>
#include <vector>

namespace quorlen {

// Null, with `problem` set (one line naming the display and Qt's reason),
// when no display is named or the one named does not answer. The program's
// arguments stay its own (QCoreApplication::arguments()); argc and argv must
// outlive the object, as main's do.
std::unique_ptr<QApplication> OpenApplicationOnDisplay(int& argc, char** argv, std::string& problem);

// Qt's own switches, which QApplication takes from the command line (a
// session manager restarts a program with "-session ID"): how many arguments
// from `at` on are one, 0 when none. For SortCommandLine.
std::size_t QtSwitchLength(const std::vector<std::string>& arguments, std::size_t at);

// The start of a tool with windows whose command line holds no switch of its
// own: --help (`usage`) and --version answered, an unknown switch refused,
// other arguments passed over with a word, the system root checked, then its
// application object opened on the display. Null with `status` set when the
// program ends here.
std::unique_ptr<QApplication> StartWindowedTool(const char* program, const std::string& usage, int& argc,
                                                char** argv, int& status);

// Whether the program was asked to run without windows
// (QT_QPA_PLATFORM=offscreen or minimal, first in its list).
bool OffscreenAsked();

// Whether Qt runs without a display: its offscreen or minimal platform.
bool RunsWithoutDisplay();

}  // namespace quorlen
