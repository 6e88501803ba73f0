#pragma once
// A request the last run took but never began goes back under its request's
// name (unbegun_requests.h says which). The request is written whole under a
// hidden name of the server's alone first (".<name>.<n>.back", 0600, synced)
// and only then takes the request's name, the hold going last: a stop between
// the steps leaves that hidden file, the request in clear, which the next
// start writes over and removes (stop_leftovers.h) before it puts the hold
// back again; a stop after the request took its name and before the hold
// went leaves both, and the next start lets the hold go, the request being
// back already.
#include <string>

#include "server/intake/request_file.h"

namespace quorlen {

// Puts the request of a hold the stop left never begun back under its
// request's name, as its client wrote it (the hold's encryption is the
// server's own, which not every format reads back), in a file made whole
// before it takes the name; the hold goes. It keeps the time its client
// wrote it (THeldRequest::writtenAt) as its modification time, so that the
// restart window counts from its writing and the queue takes it before the
// requests written after it, as though it had never been taken. Never in
// place of a request of the name its client wrote meanwhile, nor for a hold
// that holds no request: false (traced when something failed), the hold as
// it was. A request of the
// name that holds just what the hold holds is this one, put back by a run
// that stopped before its hold went: the hold goes, and it counts as put back.
bool PutBackAsRequest(const THeldRequest& held);

// The end of the hidden name a request is written under before it goes back.
inline constexpr const char* kPutBackSuffix = ".back";

// The steps of putting a request back, in their order, where a test may stop
// the program (test_stop_point.h): the hidden file made, written whole, and
// renamed to the request's name.
inline constexpr const char* kPutBackMade = "put-back-made";
inline constexpr const char* kPutBackWritten = "put-back-written";
inline constexpr const char* kPutBackRenamed = "put-back-renamed";

}  // namespace quorlen
