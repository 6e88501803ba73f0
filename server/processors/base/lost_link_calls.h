#pragma once
// The calls a link server (KdrCom, FennickCom) ended in the middle of, as the
// server saw them end: the connection lost while the host may have had the
// request. The link server's journal entry of such a call becomes its row of
// unknown outcome once the link server's recovery reads it. When the entry
// cannot be read (cut or flipped between the end and the recovery, and set
// aside) or is gone, the server, which knows the request it sent, keeps the
// call from its own copy: the row of unknown outcome, with the reversal due
// where the link takes such a call back, under the entry's identity (so that
// it is stored once, whoever stores it first), traced and audited with the
// card masked and the entry named.
//
// The server's copy is written to disk (whole, encrypted and synced, as a
// spooled row is) as soon as the server sees the call end, and removed only
// once the call's row is in: no stop, kill or restart of the server between
// the two loses it, and the next start settles it.
//
// To know the entry, the server hands the link server the whole identity of
// its next journalled call (call_journal.h) with the request line, before a
// route's calls.
#include <string>

#include "common/store/call_journal.h"
#include "common/store/link_row_writers.h"
#include "common/store/qv_transaction_insert.h"

namespace quorlen {

// A new identity for the link server's next journalled call, serving
// `requestLine`; kept until the server's first call through that link that
// moves money takes it.
std::string HandOverCallIdentity(TLinkServer link, const std::string& requestLine);
// The identity handed over and not taken yet (empty for none); taken.
std::string TakeHandedIdentity(TLinkServer link);
// The server's own journal entry of a call the link server journals too (an
// administrative request, a gift inquiry or close-out: the server keeps its
// entry for the whole request) takes the identity handed over for this
// thread's request line: the link server's row of the call, the host's or
// one of unknown outcome, is then the entry's own, and the entry never
// becomes a second row beside it. Set as this thread's request line, for the
// server's next journalled call.
void ShareHandedIdentity(TLinkServer link);

// A call that moves money ended with the link server gone and no row of it:
// `request` is the row the call's entry holds as the server knows it (with
// the reversal due in REVERSALNO where the link has one), `identity` the
// entry's. Its copy is kept on disk (in memory while no disk takes it) until
// SettleLostLinkCalls finds it resolved. A call without an identity cannot be
// told from others and is traced only.
void NoteLostLinkCall(TLinkServer link, const std::string& identity, const TQVTransactionValues& request,
                      const std::string& operation);
// Whether the link server, found ended during a call, ended before the
// call's request went to the host: its journal entry under `identity` still
// carries the mark of a request not gone (call_journal.h). Such a call is
// "not sent": no copy is kept and nothing is reversed. False when it cannot
// be told (no identity, no entry, one that does not read).
bool LinkCallNeverSent(TLinkServer link, const std::string& identity);
// A reversal due waits for its call's row, which the link server's journal
// keeps until the disk takes it (the link server stores it on its own as
// soon as it can, left_call_retry.h): noted, so that the reversals due go
// once that journal holds no entry any more, a request or not.
void AwaitRowFromJournal(TLinkServer link);
// True, once, when a link noted so holds no journal entry any more.
bool AwaitedRowCameIn();
// Whether copies of the link's calls wait, of this run or an earlier one.
bool HasLostLinkCalls(TLinkServer link);
// The folder of those copies on disk, each with its call's identity.
TQVRowSpool LostLinkCallCopies(TLinkServer link);
// Whether a link server ended during a call since the last ask (it is to be
// started again at once, so that its recovery runs); taken.
bool TakeLinkEndedDuringCall();

// Once the ended link server's spool is in: each noted call whose row is in
// is forgotten, one whose entry still reads whole waits for its resolution,
// and one whose entry was set aside (`journal`'s, named in the audit) or is
// gone becomes the row of unknown outcome from the server's copy. A database
// that stays busy leaves them for the next try. A copy that cannot be read is
// set aside and audited. The number of rows stored.
int SettleLostLinkCalls(TLinkServer link, TCallJournal& journal);

}  // namespace quorlen
