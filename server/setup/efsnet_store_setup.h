#pragma once
// The EFSNet store dialog and the store page's test without their widgets:
// the checks of the dialog's OK, the setup file it reads, how it shows a
// store key, and the test of a store's id and key against the web service.
#include <optional>
#include <string>

#include "common/settings/settings_helpers.h"

namespace quorlen {

inline constexpr const char* kInvalidStoreID =
    "Invalid Store ID.  Select 'Load Setup File...' to load Store ID and Store Key information";
inline constexpr const char* kInvalidStoreKey =
    "Invalid Store Key.  Select 'Load Setup File...' to load Store ID and Store Key information";
inline constexpr const char* kConcordSetupFileRefused =
    "Invalid Quorlen Concord configuration file.  This configuration file was created for ";
inline constexpr const char* kTestingStore = "Testing Store ID and Store Key";
inline constexpr const char* kStoreTestCaption = "Quorlen Server";

enum class TStoreEntryProblem { None, StoreID, StoreKey, Folder };

// The checks of OK in their order; the first that fails shows its warning.
// With IP Only the folder becomes "<IP Only>".
TStoreEntryProblem CheckConcordStoreEntry(const std::string& storeId, const std::string& storeKey, std::string& folder,
                                          bool ipOnly);

// A setup file made for EFSNet ("CONCORD"): ID1 is the store id, ID2 the key.
// For another processor, the warning naming it, and nothing. Reading errors raise.
std::optional<MerchantConfigValues> ReadConcordSetupFile(const std::string& path);

// A store key as a window shows it: every character but the last four as 'X'.
std::string MaskedStoreKey(const std::string& key);

// "Test": the run-time check, then the store's id and key against the service
// at `serverLocation` under the status window; the outcome in a message box.
// Writes nothing.
void TestConcordStore(const std::string& storeId, const std::string& storeKey, const std::string& serverLocation);

}  // namespace quorlen
