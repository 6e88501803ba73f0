#pragma once
// What the server's trace says of a wait that holds a request with no word
// from any host: the server's own wait for the card-data key (the key
// client's notice), and the wait of the link program its call is out to
// (that program's wait note, link_wait_note.h). Each is said when it has
// lasted a moment, with what is waited for, and again when it ends, so that
// a trace never stops at "Contacting Processor..." without saying why.
#include <string>

namespace quorlen {

// The server's own waits for the key go to its trace from now on.
void TraceKeyWaits();
// Between the short waits of a call to a link program: a note that came up
// or went since the last look is traced (looked at no more often than
// twice a second).
void TraceLinkWaitNotes();
// Between the short waits of a call to a link program: once the call has
// been out a few seconds, and again every few seconds while it lasts, the
// trace says how long ("waiting for KdrCom: 15 s"), so that a program that
// hangs in a call never holds a request without a word.
void TraceLinkCallWait();
// The line of that trace after `seconds` (the program named as it names itself).
std::string LinkCallWaitText(const std::string& server, long long seconds);

}  // namespace quorlen
