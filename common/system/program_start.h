#pragma once
// What every program of the system does before its work: answers --help and
// --version, refuses a switch it does not know, and says in one line why it
// cannot run (a missing system root, no display), as Linux programs do: on
// standard error and in the system log under the program's name, ending with
// the status of the table in docs/administrator-guide.md.
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quorlen {

inline constexpr int kStatusCannotRun = 1;
inline constexpr int kStatusUsage = 2;

// "<program>: <reason>" on standard error and in the system log; gives
// kStatusCannotRun.
int CannotRun(const std::string& program, const std::string& reason);

// "<program>: <reason>" and where the switches are listed, on standard error
// and in the system log; gives kStatusUsage.
int UsageError(const std::string& program, const std::string& reason);

// "<program>: <text>" on standard error only (a word about what was given
// and is not used, the program goes on).
void SayOnStandardError(const std::string& program, const std::string& text);

// One row of a program's --help: the switch as written, and what it does.
struct TSwitchHelp {
  const char* name;
  const char* text;
};

// The rows, two blanks in, the texts in one column.
std::string SwitchHelpLines(std::span<const TSwitchHelp> rows);

// The --help of a program that takes no switch of its own: the synopsis,
// `description` (whole lines), the two common switches and `statuses`.
std::string NoSwitchUsage(const std::string& program, const std::string& description, const std::string& statuses);

// "<program> (Quorlen) <version>".
std::string VersionLine(const std::string& program);

// Why the system root cannot be used by a program that works on an
// installation: it does not exist, is no folder, or cannot be read and
// searched (the system's reason and the user the program runs as). "" when
// it can.
std::string SystemRootProblem(const std::string& program);

// A program's command line, sorted by one walk. The program's own switches
// are recognised by `own` in the form the program gives them: how many
// arguments from `at` on are one of them (a switch and its value), 0 when
// none; "--help" ("-h") and "--version" are everyone's. Another argument that
// begins with "-" is a switch the program does not know; any other argument
// the program's own forms would pass over (`passedOver`).
using TOwnSwitch = std::function<std::size_t(const std::vector<std::string>& arguments, std::size_t at)>;
struct TProgramArguments {
  bool help = false;
  bool version = false;
  std::string unknown;  // the first switch not known, "" when none
  std::vector<std::string> passedOver;
};
TProgramArguments SortCommandLine(const std::vector<std::string>& argumentsAfterProgram, const TOwnSwitch& own);

// The same for a program whose switches are whole arguments, each one alone.
TOwnSwitch OwnSwitchesOf(std::function<bool(const std::string&)> isOwn);

// Both programs' switches: the first of `first` or `second` that takes the argument.
TOwnSwitch EitherSwitch(TOwnSwitch first, TOwnSwitch second);

// The common answers of a sorted command line: prints `usage` (--help) or the
// version line on standard output and gives 0, or the usage error of an
// unknown switch (2); says on standard error that each passed-over argument
// is ignored. -1 when the program goes on.
int AnswerCommandLine(const std::string& program, const TProgramArguments& line, const std::string& usage);

}  // namespace quorlen
