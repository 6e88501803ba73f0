#pragma once
// What the EFSNet store page asks of the EFSNet link: the store dialog and the
// test of a store's id and key against the web service. The link's store
// dialog and status window are not in this build yet, so both answer that
// and change nothing; the store list's other rules work without them.
#include <string>

#include "server/shell/setup_account_lists.h"

namespace quorlen {

inline constexpr const char* kEFSNetStoreSetupMissing = "The EFSNet store set-up is not in this build.";

// The store dialog on a store's id, key and folder: true with the edited
// values on OK.
bool EditConcordMerchant(TAccountEntry& store);

// "Test": the run-time check, then the store's id and key (the key as the
// model holds it) against the service at `serverLocation`; the outcome in a
// message box. Writes nothing.
void TestConcordStore(const TAccountEntry& store, const std::string& serverLocation);

}  // namespace quorlen
