#pragma once
// The stored EFSNet transactions as the data packet that answers a report
// query of an EFSNet installation: the 39 fields of the list, written and
// read by the one packet writer and reader. The card number and the check's
// MICR travel encrypted, as every packet's card data does.
#include <span>
#include <string>

#include "common/reports/data_packet.h"
#include "common/store/concord_local_transactions.h"

namespace quorlen {

// Writes the loaded rows to folder + name + "." + extension, placed as every
// answer is; RESULT/SUCCESS says "F" when `loadError` tells that the rows
// could not be loaded (it is traced). True once the answer is in place.
bool SaveAsDataPacket(TConcordLocalTransactions& items, const std::string& folder, const std::string& name,
                      const std::string& extension, const std::string& loadError = {});

}  // namespace quorlen
