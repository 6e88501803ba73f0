#include "linkservers/support/room_check.h"

#include "common/store/outcome_room.h"
#include "platform/error_info.h"

namespace quorlen {

HRESULT RefuseWithoutRoom(const std::string& operation, const std::string& eventSource) {
  if (RoomForOutcomes(operation, eventSource)) return S_OK;
  SetThreadErrorInfo(kDiskFullText);
  return MakeHResult(0x80040011);
}

HRESULT JournalOrRefuse(TCallJournal& journal, std::optional<TCallInFlight>& inFlight,
                        const TQVTransactionValues& request, const std::string& operation) {
  if (BeginJournalledCall(journal, inFlight, request, operation)) return S_OK;
  SetThreadErrorInfo(kNotJournalledText);
  return MakeHResult(0x80040011);
}

}  // namespace quorlen
