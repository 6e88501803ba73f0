/*
 * Two gates a call passes before it goes to the host: room on the disk, then an entry in the
 * journal. Each returns S_OK to go on, or sets the thread's error text and returns a failure, on
 * which the caller must not send.
 */
#include "linkservers/support/room_check.h"

#include "common/store/database_identity.h"
#include "common/store/outcome_room.h"
#include "common/system/sys_event_log.h"
#include "platform/error_info.h"
#include "platform/test_stop_point.h"

namespace quorlen {

HRESULT RefuseWithoutRoom(const std::string& operation, const std::string& eventSource) {
  if (RoomForOutcomes(operation, eventSource)) return S_OK;
  SetThreadErrorInfo(kDiskFullText);
  return MakeHResult(0x80040011);
}

HRESULT JournalOrRefuse(TCallJournal& journal, std::optional<TCallInFlight>& inFlight,
                        const TQVTransactionValues& request, const std::string& operation) {
  // The row of the call would go to a file that is not the installation's.
  const std::string source = SysEventLog() != nullptr ? SysEventLog()->SourceName() : std::string("Quorlen");
  // Comes before BeginJournalledCall, so a refusal here leaves inFlight untouched and begins no
  // entry.
  if (!DatabaseIsTheRoots(operation, source)) {
    SetThreadErrorInfo(kDatabaseReplacedText);
    return MakeHResult(0x80040011);
  }
  TestStopPoint(kStepBeforeJournal);
  if (BeginJournalledCall(journal, inFlight, request, operation)) return S_OK;
  SetThreadErrorInfo(kNotJournalledText);
  return MakeHResult(0x80040011);
}

}  // namespace quorlen
