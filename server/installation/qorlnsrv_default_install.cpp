// QorlnSrvDefaults: prepares the installation of a first run below the system
// root ($QUORLEN_ROOT) when it has none, and points it at the processors its
// switches name (--help lists them).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/system/program_start.h"
#include "platform/access_check.h"
#include "platform/root_modes.h"
#include "platform/system_root.h"
#include "server/installation/default_install_switches.h"
#include "server/installation/default_installation.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Installed as quorlen-setup: the name it was started by is the one its
  // messages give.
  const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "quorlen-setup";
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::printf("%s", quorlen::DefaultInstallUsage(program).c_str());
      return 0;
    }
    if (arg == "--version") {
      std::printf("%s\n", quorlen::VersionLine(program).c_str());
      return 0;
    }
  }
  // The headless server's options are root's, outside the root: written while
  // this run is still root, before it becomes the root's owner.
  bool optionsWritten = false;
  if (quorlen::TDefaultInstallRequest asRoot; ::geteuid() == 0) {
    std::string ignored;
    if (quorlen::ParseDefaultInstallSwitches(args, asRoot, ignored) && asRoot.training) {
      try {
        quorlen::WriteServerOptions(*asRoot.training);
        optionsWritten = true;
      } catch (const std::exception& e) {
        return quorlen::CannotRun(program, e.what());
      }
    }
  }
  // Then the switches' files (the CA bundle) are checked as the user who
  // will read them.
  if (const std::string problem = quorlen::BecomeRootOwner(); !problem.empty()) {
    return quorlen::CannotRun(program, problem);
  }
  quorlen::TDefaultInstallRequest request;
  std::string error;
  if (!quorlen::ParseDefaultInstallSwitches(args, request, error)) return quorlen::UsageError(program, error);
  request.serverOptionsWritten = optionsWritten;
  // The root is what this program makes: one it cannot make or write is
  // named with the system's reason before anything else is tried.
  const std::string root = quorlen::QuorlenRoot();
  if (!quorlen::DirectoryExists(root) && !quorlen::ForceDirectories(root)) {
    std::error_code reason;
    std::filesystem::create_directories(root, reason);
    return quorlen::CannotRun(program, "cannot make the system root " + root + ": " + reason.message() + " (" +
                                           program + " runs as the user " + quorlen::ProcessUserName() + ")");
  }
  if (const std::string problem = quorlen::AccessProblemText("the system root", root, true, program);
      !problem.empty()) {
    return quorlen::CannotRun(program, problem);
  }
  // The group writes the root, but only the owners move what lies in it.
  if (const std::string problem = quorlen::KeepRootEntriesToTheirOwners(root); !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), problem.c_str());
  }
  try {
    quorlen::ApplyDefaultInstallRequest(request, [](const std::string& line) { std::printf("%s\n", line.c_str()); });
  } catch (const std::exception& e) {
    return quorlen::CannotRun(program, e.what());
  }
  return 0;
}
