// Prepares the default installation of a first run below the system root
// ($QUORLEN_ROOT) when it has none, and says where it is. With --efsnet,
// EFSNet becomes its credit-card processor at the service whose description
// is at URL, trusting the certificate authority in CA_FILE. With --modem, the
// first processor becomes it instead, dialled over a modem line on DEVICE, and
// FennickCom the gift-card processor over the same line; with --gift-web as
// well, the gift-card processor's query interface at URL comes first (the
// modem its back-up), trusting the certificate authority in CA_FILE.
//
//   QorlnSrvDefaults [--port N] [--force]
//                    [--efsnet URL --ca-bundle CA_FILE | --modem DEVICE [--gift-web URL --ca-bundle CA_FILE]]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/system/system_helpers.h"
#include "platform/system_root.h"
#include "server/shell/default_installation.h"

int main(int argc, char** argv) {
  quorlen::TDefaultInstallation installation;
  quorlen::TDefaultEFSNet efsnet;
  quorlen::TDefaultFirstProcessor firstProcessor;
  std::string giftWebUrl;
  bool force = false;
  bool understood = true;
  for (int i = 1; i < argc && understood; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
      installation.ipPort = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--force") == 0) {
      force = true;
    } else if (std::strcmp(argv[i], "--efsnet") == 0 && hasValue) {
      efsnet.serverLocation = argv[++i];
    } else if (std::strcmp(argv[i], "--ca-bundle") == 0 && hasValue) {
      efsnet.caBundle = argv[++i];
    } else if (std::strcmp(argv[i], "--modem") == 0 && hasValue) {
      firstProcessor.device = argv[++i];
    } else if (std::strcmp(argv[i], "--gift-web") == 0 && hasValue) {
      giftWebUrl = argv[++i];
    } else {
      understood = false;
    }
  }
  const bool needsCa = !efsnet.serverLocation.empty() || !giftWebUrl.empty();
  if (!understood || needsCa == efsnet.caBundle.empty() ||
      (!efsnet.serverLocation.empty() && !firstProcessor.device.empty()) ||
      (!giftWebUrl.empty() && firstProcessor.device.empty())) {
    std::fprintf(stderr,
                 "usage: %s [--port N] [--force] [--efsnet URL --ca-bundle CA_FILE | --modem DEVICE "
                 "[--gift-web URL --ca-bundle CA_FILE]]\n",
                 argv[0]);
    return 2;
  }
  try {
    const bool written = quorlen::PrepareDefaultInstallation(installation, force);
    std::printf("%s installation in %s\n", written ? "Prepared the default" : "Using the existing",
                quorlen::InstallDir().c_str());
    if (!efsnet.serverLocation.empty()) {
      quorlen::PrepareDefaultEFSNet(installation, efsnet);
      std::printf("EFSNet is the credit-card processor, at %s\n", efsnet.serverLocation.c_str());
    }
    if (!firstProcessor.device.empty()) {
      quorlen::PrepareDefaultFirstProcessor(firstProcessor);
      std::printf("The first processor is the credit-card processor, dialled on %s\n", firstProcessor.device.c_str());
      // The gift-card processor shares the line, on a number of its own.
      quorlen::TDefaultGiftProcessor giftProcessor;
      giftProcessor.device = firstProcessor.device;
      giftProcessor.lineName = firstProcessor.lineName;
      giftProcessor.webUrl = giftWebUrl;
      giftProcessor.caBundle = giftWebUrl.empty() ? "" : efsnet.caBundle;
      quorlen::PrepareDefaultGiftProcessor(giftProcessor);
      if (!giftWebUrl.empty()) std::printf("The gift-card processor is reached over HTTPS at %s\n", giftWebUrl.c_str());
      std::printf("FennickCom is the gift-card processor%s, dialling %s on the same line\n",
                  giftWebUrl.empty() ? "" : "'s back-up", giftProcessor.phoneNumber.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "QorlnSrvDefaults: %s\n", e.what());
    return 1;
  }
  return 0;
}
