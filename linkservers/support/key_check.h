#pragma once
// Both link servers' refusal of a call while the card-data key cannot be had
// from the installation's key service: nothing is sent to the host and no
// card data is stored under any other key.
#include <string>

#include "platform/local_server/hresult.h"

namespace quorlen {

// S_OK when the encryption library encrypts under the installation's key;
// else the call's error text becomes "The card data key cannot be read: the
// key service is not running" (or "... not trusted") and the result is
// 0x80040011 (the record cannot be written). Traced and audited under
// `eventSource` once per episode.
HRESULT RefuseWithoutKey(const std::string& operation, const std::string& eventSource);

}  // namespace quorlen
