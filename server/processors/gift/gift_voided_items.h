#pragma once
// Whether the gift host's transaction a void names was taken back already:
// a void of it is then refused before anything is sent (the host may take
// it again and answer approved).
#include <string>

namespace quorlen {

// True when an approved gift void stored by either link (modem or web) names
// the host transaction `hostTransId`; false for an empty id.
bool GiftTransactionVoided(const std::string& hostTransId);

}  // namespace quorlen
