/*
 * Turns the loaded transactions into a report answer, handing PlaceDataPacket a callback that adds
 * one packet row for each stored item.
 */
#include "server/processors/efsnet/concord_data_packet.h"

#include "common/store/concord_local_transactions.h"
#include "common/system/transact_log.h"

namespace quorlen {

bool SaveAsDataPacket(TConcordLocalTransactions& items, const std::string& folder, const std::string& name,
                      const std::string& extension, const std::string& loadError) {
  return PlaceDataPacket(folder, name, extension, ConcordPacketFields(), [&](TDataPacketWriter& packet) {
    if (!loadError.empty()) {
      packet.MarkFailed();
      TransactLog(true, 0, "ERROR: SaveAsDataPacket- " + loadError);
    }
    // A load error does not end the callback: rows that items still holds are added to the packet
    // marked failed.
    for (int i = 0; i < items.Count; ++i) packet.AddRow(items.GetItem(i).Texts);
  });
}

}  // namespace quorlen
