#pragma once
// One key or none. FetchCurrentKey (TQVEncrypt's current key) gives the key
// of the installation's key service, or the built-in default key while that
// service holds none (a new installation's); when the service cannot give it
// (not running, the port held by someone it does not trust, or the key the
// card data is stored under lost) it raises
// EKeyUnavailable, never falling back to the built-in key, and the next fetch
// asks again, so a program goes on once the service is back.
#include "common/base/qv_exception.h"

namespace quorlen {

class EKeyUnavailable : public EQuorlenError {
 public:
  using EQuorlenError::EQuorlenError;
};

inline constexpr const char* kKeyServiceNotRunningText =
    "The card data key cannot be read: the key service is not running";
// Said where a point of sale reads it: no comma, quote or line break.
inline constexpr const char* kKeyServiceKeyLostText =
    "The card data key cannot be read: the key service holds no key but the card data is stored under one - "
    "restore the keyservice folder from the backup";
inline constexpr const char* kKeyServiceNotTrustedText =
    "The card data key cannot be read: the key service is not trusted";

// Unit tests only (their main calls it): a failed fetch gives the built-in
// key as a service holding no key would. No program calls it.
void AllowBuiltInKeyWithoutServiceForTesting(bool allow);

}  // namespace quorlen
