#pragma once
// A link program's end as the calling thread's last exchange with a local
// server sees it: its connection lost, the request delivered to the program
// first (it ended in the middle of the call) or not (it had ended before the
// call reached it). A double of a link program's object calls it where the
// real one would have lost its connection, so that the link reads what the
// local-server layer would tell it.
#include <string>

#include "platform/local_server/hresult.h"

namespace quorlen::testing {

// A real exchange over a socket of its own, lost as said; the thread's
// LastRequestDelivered() then gives `delivered`.
void LoseExchange(bool delivered);

// The failure of a call whose link program ended: LoseExchange, the error
// text the layer gives, and its result.
HRESULT LinkProgramEnded(bool delivered);

}  // namespace quorlen::testing
