/*
 * Answers the store dialog and the store test with a message box and leaves the store as it is.
 */
#include "server/shell/efsnet_store_setup.h"

#include "common/system/windows_integration.h"
#include "platform/prompt.h"

namespace quorlen {

bool EditConcordMerchant(TAccountEntry&) {
  ShowInformation(kEFSNetStoreSetupMissing, TAccountListSetup::kCaption);
  // The same answer as a dialog closed without OK.
  return false;
}

void TestConcordStore(const TAccountEntry&, const std::string&) {
  std::string missing;
  // On failure, missing completes the warning text.
  if (!SoapXmlInstalled(missing)) {
    ShowWarning("Error initializing connection with EFSNET: \n\n" + missing, "Quorlen Server");
    return;
  }
  ShowInformation(kEFSNetStoreSetupMissing, TAccountListSetup::kCaption);
}

}  // namespace quorlen
