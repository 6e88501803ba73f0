#pragma once
// Both link servers' refusal of a call that would move money while the disk
// has no room for its outcome: nothing is sent to the host.
#include <optional>
#include <string>

#include "common/store/call_journal.h"
#include "platform/local_server/hresult.h"

namespace quorlen {

// S_OK when the root's file system keeps its floor free; else the call's
// error text becomes "The system cannot store transactions: the disk is full"
// and the result is 0x80040011 (the record cannot be written). Traced and
// audited under `eventSource` once per episode.
HRESULT RefuseWithoutRoom(const std::string& operation, const std::string& eventSource);

// Writes the journal entry of a call about to be sent (BeginJournalledCall):
// S_OK; when it cannot be written the call does not go, its error text
// becomes "The system cannot store transactions: the call cannot be
// journalled" and the result is 0x80040011, as on a full disk.
HRESULT JournalOrRefuse(TCallJournal& journal, std::optional<TCallInFlight>& inFlight,
                        const TQVTransactionValues& request, const std::string& operation);

}  // namespace quorlen
