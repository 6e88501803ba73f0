#pragma once
// The link servers' failures that leave a request unsent: the line could not
// be opened, dialled, connected or brought to ENQ, or the link server itself
// was not there. The gift link may reuse a reference number after them; the
// clerk is told the processor was not reached instead of a decline.
#include <string>

#include "platform/local_server/hresult.h"

namespace quorlen {

// Nothing reached the host: the request may be sent again as it is.
bool NothingSent(HRESULT result);

// An answer's code ("H08", the low half of the failure in decimal) of a
// request that never reached the processor: a failure of NothingSent, or the
// connection's time-out, after which the link hangs up without an answer.
bool ProcessorNotReachedCode(const std::string& code);

}  // namespace quorlen
