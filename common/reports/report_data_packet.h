#pragma once
// The two data packets of the server's reports: the card transaction detail
// (TReportDetailItems::SaveAsDataPacket, report_data_packet.cpp) and the gift
// detail, whose list lives with the transaction database.
#include <string>

namespace quorlen {

class TReportGCDetailItems;

// Writes the gift detail rows (20 fields) as a data packet to folder + name +
// "." + extension, placed as every answer is; RESULT/SUCCESS says "F" when
// `loadError` tells that the rows could not be loaded (it is traced). True
// once the answer file is in place.
bool SaveAsDataPacket(TReportGCDetailItems& items, const std::string& folder, const std::string& name,
                      const std::string& extension, const std::string& loadError = {});

}  // namespace quorlen
