/*
 * Sorts a program's command line, answers the common switches and words the messages of a program
 * that cannot go on. SortCommandLine only classifies the arguments; AnswerCommandLine then acts on
 * the result and gives an exit status, or -1 to go on. The error functions share Say, which writes
 * to standard error and, when asked, to the system log. SystemRootProblem prints nothing and
 * returns its text, so the caller decides how to report it.
 */
#include "common/system/program_start.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/base/qv_constants.h"
#include "platform/access_check.h"
#include "platform/event_log.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

void Say(const std::string& program, const std::string& reason, bool logged) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), reason.c_str());
  std::fflush(stderr);
  // The system log keeps the line where no terminal saw it (a menu entry, a
  // unit). Its fallback file in the root is for the audit: a program that
  // cannot run makes no root and writes no file there for it.
  if (!logged || !EventLogReachable()) return;
  if (const auto log = RegisterEventSource(program)) (void)log->Report(TEventType::Error, 0, 0, {reason});
}

std::string GroupName(gid_t gid) {
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  // The name found points into buffer, so it is copied into the returned string before buffer
  // goes. A group without an entry is shown by its number.
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->gr_name;
  return std::to_string(gid);
}

bool InGroup(gid_t gid) {
  // The supplementary list need not contain the effective group, so that one is compared first.
  if (::getegid() == gid) return true;
  // A size of 0 asks only for the count; the second call fills the list. A count of 0 or an error
  // leaves the list empty and the answer false.
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
  if (count > 0 && ::getgroups(count, groups.data()) < 0) return false;
  for (gid_t held : groups) {
    if (held == gid) return true;
  }
  return false;
}

}  // namespace

int CannotRun(const std::string& program, const std::string& reason) {
  Say(program, reason, true);
  return kStatusCannotRun;
}

int UsageError(const std::string& program, const std::string& reason) {
  Say(program, reason + " (" + program + " --help lists the switches)", true);
  return kStatusUsage;
}

void SayOnStandardError(const std::string& program, const std::string& text) { Say(program, text, false); }

std::string SwitchHelpLines(std::span<const TSwitchHelp> rows) {
  std::size_t width = 0;
  for (const TSwitchHelp& row : rows) width = std::max(width, std::string(row.name).size());
  std::string text;
  for (const TSwitchHelp& row : rows) {
    const std::string name = row.name;
    // Worked on the common rows: "--help, -h" has 10 characters and "--version" 9, so width is 10,
    // the gaps are 2 and 3 blanks, and both texts start after 14 characters.
    text += "  " + name + std::string(width - name.size() + 2, ' ') + row.text + "\n";
  }
  return text;
}

std::string NoSwitchUsage(const std::string& program, const std::string& description, const std::string& statuses) {
  static constexpr TSwitchHelp kCommon[] = {
      {"--help, -h", "print this text and end"},
      {"--version", "print the version and end"},
  };
  return "Usage: " + program + " [--help | --version]\n" + description + "\n" + SwitchHelpLines(kCommon) +
         "\nIt reads no other switch: an unknown switch that begins with - ends it (status 2), another argument\n"
         "is ignored with a word on standard error.\n" + statuses;
}

std::string VersionLine(const std::string& program) { return program + " (Quorlen) " + VersionFull; }

std::string SystemRootProblem(const std::string& program) {
  const std::string root = QuorlenRoot();
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) {
    // Saved at once, because the calls that build the message may change errno.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      return "The system root " + root +
             " does not exist (QUORLEN_ROOT names the root; quorlen-setup, or make run, prepares one).";
    }
    return "The system root " + root + " cannot be reached: " + std::strerror(error) + " (" + program +
           " runs as the user " + ProcessUserName() + ").";
  }
  if (!S_ISDIR(st.st_mode)) return "The system root " + root + " is not a folder.";
  std::string problem = AccessProblemText("The system root", root, true, program);
  // The group hint is added only where membership could matter: an owner is judged by the owner's
  // permission bits, and a member already has the group.
  if (problem.empty() || ::geteuid() == st.st_uid || InGroup(st.st_gid)) return problem;
  return problem + " The user is not in the root's group " + GroupName(st.st_gid) + " (adduser, then log on again).";
}

TProgramArguments SortCommandLine(const std::vector<std::string>& argumentsAfterProgram, const TOwnSwitch& own) {
  TProgramArguments line;
  for (std::size_t at = 0; at < argumentsAfterProgram.size(); ++at) {
    const std::string& argument = argumentsAfterProgram[at];
    // Tested before own, so a program cannot give these switches another meaning. An argument that
    // own has already taken as a value is skipped and not seen here.
    if (argument == "--help" || argument == "-h") {
      line.help = true;
    } else if (argument == "--version") {
      line.version = true;
    } else if (const std::size_t taken = own ? own(argumentsAfterProgram, at) : 0; taken > 0) {
      // The loop adds the last step itself: a switch with its value gives 2, so at moves by 1 here
      // and by 1 in the loop.
      at += taken - 1;
    } else if (!argument.empty() && argument[0] == '-') {
      // A lone "-" counts as unknown too, while an empty argument lands in passedOver.
      if (line.unknown.empty()) line.unknown = argument;
    } else {
      line.passedOver.push_back(argument);
    }
  }
  return line;
}

TOwnSwitch OwnSwitchesOf(std::function<bool(const std::string&)> isOwn) {
  return [isOwn = std::move(isOwn)](const std::vector<std::string>& arguments, std::size_t at) -> std::size_t {
    return isOwn(arguments[at]) ? 1 : 0;
  };
}

TOwnSwitch EitherSwitch(TOwnSwitch first, TOwnSwitch second) {
  return [first = std::move(first), second = std::move(second)](const std::vector<std::string>& arguments,
                                                                std::size_t at) -> std::size_t {
    const std::size_t taken = first ? first(arguments, at) : 0;
    // The second is asked only when the first takes nothing, so the first wins a switch both know.
    // An empty function counts as taking nothing.
    return taken > 0 ? taken : (second ? second(arguments, at) : 0);
  };
}

int AnswerCommandLine(const std::string& program, const TProgramArguments& line, const std::string& usage) {
  // Help comes before version, and both before an unknown switch: "--bogus --help" prints the
  // usage and gives 0.
  if (line.help) {
    std::fputs(usage.c_str(), stdout);
    return 0;
  }
  if (line.version) {
    std::printf("%s\n", VersionLine(program).c_str());
    return 0;
  }
  if (!line.unknown.empty()) return UsageError(program, "unknown switch " + line.unknown);
  for (const std::string& argument : line.passedOver) {
    SayOnStandardError(program, "\"" + argument + "\" is not a switch of " + program + ": ignored");
  }
  // Distinct from the statuses 0 and 2 given above, so a caller can tell "go on" from "end".
  return -1;
}

}  // namespace quorlen
