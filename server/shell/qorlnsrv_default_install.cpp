// Prepares the default installation of a first run below the system root
// ($QUORLEN_ROOT) when it has none, and says where it is.
//
//   QorlnSrvDefaults [--port N] [--force]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/system/system_helpers.h"
#include "platform/system_root.h"
#include "server/shell/default_installation.h"

int main(int argc, char** argv) {
  quorlen::TDefaultInstallation installation;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      installation.ipPort = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--force") == 0) {
      force = true;
    } else {
      std::fprintf(stderr, "usage: %s [--port N] [--force]\n", argv[0]);
      return 2;
    }
  }
  try {
    const bool written = quorlen::PrepareDefaultInstallation(installation, force);
    std::printf("%s installation in %s\n", written ? "Prepared the default" : "Using the existing",
                quorlen::InstallDir().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "QorlnSrvDefaults: %s\n", e.what());
    return 1;
  }
  return 0;
}
