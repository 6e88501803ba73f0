#pragma once
// What each processor link server stores of a row and where it spools the
// rows a busy database keeps out. The link servers add their own cipher (the
// encryption library, which with the empty pass phrase applies the card-data
// key in force); the server reads and inserts their spooled rows with these
// writers as they are, whose cipher is that same key.
#include <cstddef>

#include "common/store/qv_transaction_insert.h"
#include "common/store/call_journal.h"
#include "common/store/row_spool.h"

namespace quorlen {

enum class TLinkServer { KdrCom, FennickCom };

// The link server's place in a pair of per-link values, and its program's name.
inline std::size_t LinkServerIndex(TLinkServer link) { return link == TLinkServer::KdrCom ? 0 : 1; }
inline const char* LinkServerName(TLinkServer link) { return link == TLinkServer::KdrCom ? "KdrCom" : "FennickCom"; }

// The link server's writer without a cipher of its own.
const TQVRowWriter& LinkRowWriter(TLinkServer link);
// The spool of the link server ("Spool" in its data folder) with LinkRowWriter.
TQVRowSpool LinkServerSpool(TLinkServer link);
// The journal of the link server's calls in flight ("Journal" in its data
// folder), audited under `eventSource`.
TCallJournal LinkServerJournal(TLinkServer link, const std::string& eventSource);
// The data folder of the link server ("C:\TWL", "C:\FZ").
const char* LinkServerFolder(TLinkServer link);

}  // namespace quorlen
