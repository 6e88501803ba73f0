#pragma once
// Both link servers' refusal of a call while the card-data key cannot be had
// from the installation's key service: nothing is sent to the host and no
// card data is stored under any other key.
#include <string>

#include "common/store/link_row_writers.h"
#include "platform/local_server/hresult.h"

namespace quorlen {

// S_OK when the encryption library encrypts under the installation's key;
// else the call's error text says why ("The card data key cannot be read: the
// key service is not running" only where nothing listens on its port; a
// service slow to answer or busy is waited for first) and the result is
// 0x80040011 (the record cannot be written). Traced and audited under the
// link program's name once per episode. A wait that lasts is noted for the
// server's trace (key_wait_watch.h).
HRESULT RefuseWithoutKey(const std::string& operation, TLinkServer link);

}  // namespace quorlen
