/*
 * Settles whether a link server program ends at once or goes on: it sorts the arguments, answers
 * the command line and then checks the system root. A result of 0 or more is the status to end
 * with; -1 means nothing here ended the start.
 */
#include "linkservers/support/link_server_main.h"

#include "common/system/program_start.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

// Upper-casing the argument makes "/RegServer" and "-regserver" both match; "--regserver" does
// not, as one leading character is compared.
bool RegistrationSwitch(const std::string& argument) {
  const std::string upper = UpperCase(argument);
  for (const char* name : {"REGSERVER", "UNREGSERVER"}) {
    if (upper == std::string("/") + name || upper == std::string("-") + name) return true;
  }
  return false;
}

}  // namespace

int StartLinkServerProgram(const char* program, const char* description,
                           const std::vector<std::string>& argumentsAfterProgram) {
  static constexpr TSwitchHelp kSwitches[] = {
      {"/RegServer", "register the program's classes with the local-server layer of the system root, then end"},
      {"/UnregServer", "remove the registration, then end"},
      {"--help, -h", "print this text and end"},
      {"--version", "print the version and end"},
  };
  const std::string usage =
      std::string("Usage: ") + program + " [/RegServer | /UnregServer]\n" + description +
      "\nWithout a switch it serves its classes until 5 seconds after the last client let go; the processing\n"
      "server starts it so. The switches may begin with / or - and be written in any case.\n\n" +
      SwitchHelpLines(kSwitches) +
      "\nAn unknown switch that begins with - ends it (status 2); another argument is ignored with a word on\n"
      "standard error. Status 1: a registration failed, or it cannot serve (the system root out of reach).\n";
  const TProgramArguments line = SortCommandLine(argumentsAfterProgram, OwnSwitchesOf(RegistrationSwitch));
  if (const int status = AnswerCommandLine(program, line, usage); status >= 0) return status;
  // Checked after the command line, so that --help and --version are still answered when the
  // system root is out of reach.
  if (const std::string problem = SystemRootProblem(program); !problem.empty()) return CannotRun(program, problem);
  return -1;
}

}  // namespace quorlen
