// QorlnSrvDefaults: prepares the installation of a first run below the system
// root ($QUORLEN_ROOT) when it has none, and points it at the processors its
// switches name (--help lists them).
#include <cstdio>
#include <string>
#include <vector>

#include "server/installation/default_install_switches.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // First of all: the switches' files (the CA bundle) are checked as the
  // user who will read them.
  if (const std::string problem = quorlen::BecomeRootOwner(); !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", argv[0], problem.c_str());
    return 1;
  }
  quorlen::TDefaultInstallRequest request;
  std::string error;
  if (!quorlen::ParseDefaultInstallSwitches(args, request, error)) {
    std::fprintf(stderr, "%s: %s\n%s", argv[0], error.c_str(), quorlen::DefaultInstallUsage(argv[0]).c_str());
    return 2;
  }
  if (request.help) {
    std::printf("%s", quorlen::DefaultInstallUsage(argv[0]).c_str());
    return 0;
  }
  try {
    quorlen::ApplyDefaultInstallRequest(request, [](const std::string& line) { std::printf("%s\n", line.c_str()); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "QorlnSrvDefaults: %s\n", e.what());
    return 1;
  }
  return 0;
}
