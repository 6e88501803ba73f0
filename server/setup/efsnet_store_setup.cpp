/*
 * Checks, reads and tries out an EFSNet store's id and key for the setup dialogs. The entry check
 * stops at the first bad field and returns which one it was. The test runs the run-time check,
 * then Initialize, then SystemCheck, and collects one outcome text that is masked and shown after
 * the status window's scope has ended.
 */
#include "server/setup/efsnet_store_setup.h"

#include "common/efsnet/efsnet_concord.h"
#include "common/system/concord_status.h"
#include "common/system/windows_integration.h"
#include "platform/prompt.h"
#include "server/setup/processor_setup_file.h"
#include "server/setup/setup_account_lists.h"
#include "server/setup/twl_merchant_entry.h"

namespace quorlen {

namespace {

constexpr const char* kApplicationID = "Quorlen";
constexpr const char* kInitializeFailed = "Error initializing connection with EFSNET: \n\n";

}  // namespace

TStoreEntryProblem CheckConcordStoreEntry(const std::string& storeId, const std::string& storeKey, std::string& folder,
                                          bool ipOnly) {
  const auto refuse = [](const char* message, TStoreEntryProblem problem) {
    ShowWarning(message, TAccountListSetup::kCaption);
    return problem;
  };
  if (storeId.empty()) return refuse(kInvalidStoreID, TStoreEntryProblem::StoreID);
  if (storeKey.empty()) return refuse(kInvalidStoreKey, TStoreEntryProblem::StoreKey);
  // The folder is passed by reference and may be rewritten here, which happens only once the id
  // and key have passed.
  if (!EntryFolderAccepted(folder, ipOnly)) return refuse(kInvalidTransactionFolder, TStoreEntryProblem::Folder);
  return TStoreEntryProblem::None;
}

std::optional<MerchantConfigValues> ReadConcordSetupFile(const std::string& path) {
  return ReadProcessorSetupFile(path, {"CONCORD"}, kConcordSetupFileRefused);
}

std::string MaskedStoreKey(const std::string& key) {
  std::string masked = key;
  // Written as i + 4 < size because size - 4 would wrap around for a short key. "ABCDEFGH" becomes
  // "XXXXEFGH"; a key of four characters or fewer comes back unchanged.
  for (size_t i = 0; i + 4 < masked.size(); ++i) masked[i] = 'X';
  return masked;
}

void TestConcordStore(const std::string& storeId, const std::string& storeKey, const std::string& serverLocation) {
  std::string missing;
  if (!SoapXmlInstalled(missing)) {
    ShowWarning(kInitializeFailed + missing, kStoreTestCaption);
    return;
  }
  TConcord client;
  std::string outcome;
  bool passed = false;
  {
    // The client's own limits bound every step, so a silent service ends the
    // test instead of holding the setup dialog.
    const TConcordStatusScope status(kTestingStore);
    if (Failed(client.Initialize(storeId, storeKey, kApplicationID, serverLocation))) {
      outcome = kInitializeFailed + OleErrorText();
    } else if (client.SystemCheck()) {
      passed = true;
    } else {
      outcome = "Error testing connection: \n\n" + client.GetResultText();
    }
  }
  // The inner block has closed, so the status scope is gone before a message box waits for the
  // user.
  if (passed) {
    ShowInformation("Success!", kStoreTestCaption);
    return;
  }
  // The service's and the link's texts are shown as they come, but never a
  // key that one of them repeats.
  const std::string masked = MaskedStoreKey(storeKey);
  // An empty key must skip the loop: find would match it at once and a step of 0 would never end.
  // Stepping past the masked text also matters for keys of up to four characters, whose mask
  // equals the key and would be found again forever.
  for (size_t at = 0; !storeKey.empty() && (at = outcome.find(storeKey, at)) != std::string::npos;
       at += masked.size()) {
    outcome.replace(at, storeKey.size(), masked);
  }
  ShowWarning(outcome, kStoreTestCaption);
}

}  // namespace quorlen
