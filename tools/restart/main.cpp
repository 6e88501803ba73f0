// RivuvirUR: the restart program; see restart_plan.h. --help lists its switches.
#include <cstdio>
#include <string>
#include <vector>

#include "common/system/long_options.h"
#include "common/system/program_start.h"
#include "tools/restart/restart_plan.h"

namespace {

using namespace quorlen;

const std::vector<TLongOption>& OptionTable() {
  static const std::vector<TLongOption> table = {
      {"--limit-ms", "N", "how long the old server and local servers may take to end (default 60000)"},
      {"--help", nullptr, "print this text and end (also -h)"},
      {"--version", nullptr, "print the version and end"},
  };
  return table;
}

std::string Usage() {
  return std::string("usage: ") + RestartEventSource + " [--limit-ms=N] [server switch ...]\n"
         "Starts the Quorlen Server of the system root ($QUORLEN_ROOT) again once the running one and its\n"
         "local servers have ended, with the server switches given (/T keeps training mode).\n\n" +
         LongOptionsHelp(OptionTable()) +
         "\nStatus 0: the server was started; 1: the old one did not end in time, or the server could not be\n"
         "started, or the system root is out of reach; 2: a switch unknown or without its value.\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = RestartEventSource;
  // With argc 0 there is no program name to skip, so the range stays empty instead of starting
  // past its end.
  std::vector<std::string> given(argv + (argc > 0 ? 1 : 0), argv + argc);
  // ParseRestartArguments starts reading at index 1, so the first place must be filled even when
  // argv is empty.
  std::vector<std::string> rebuilt{argc > 0 ? argv[0] : program};
  bool answered = false;
  const auto take = [&](const TLongOption& option, const std::string& value, std::string&) {
    const std::string name = option.name;
    if (name == "--limit-ms") {
      // Name and value are joined again because ParseRestartArguments knows the limit only as one
      // word: a value of 5000 goes on as "--limit-ms=5000".
      rebuilt.push_back(name + "=" + value);
    } else if (!answered) {
      // Only the first of --help and --version prints; the flag silences later ones and ends the
      // run after the walk.
      answered = true;
      std::fputs(name == "--help" ? Usage().c_str() : (VersionLine(program) + "\n").c_str(), stdout);
    }
    return true;
  };
  // The server's own switches ("/T", and Qt's such as "-session ID" that a
  // session manager gave it) are handed on as they are.
  const auto other = [&](const std::string& argument, std::string&) {
    rebuilt.push_back(argument);
    return true;
  };
  // The table holds long names only, so -h must be rewritten before the walk or it would be passed
  // to the other handler.
  for (std::string& argument : given) {
    if (argument == "-h") argument = "--help";
  }
  std::string error;
  if (!WalkLongOptions(OptionTable(), given, take, other, error)) return UsageError(program, error);
  // Leaving here keeps --help and --version working when the system root is out of reach, and
  // before the limit's number is checked.
  if (answered) return 0;
  TRestartPlan plan;
  if (!ParseRestartArguments(rebuilt, plan, error)) return UsageError(program, error);
  if (const std::string problem = SystemRootProblem(program); !problem.empty()) return CannotRun(program, problem);
  return RunRestart(plan);
}
