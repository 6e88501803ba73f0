#pragma once
// One key or none. FetchCurrentKey (TQVEncrypt's current key) gives the key
// of the installation's key service, or the built-in default key while that
// service holds none (a new installation's); when the service cannot give it
// (not running, the port held by someone it does not trust, the key the
// card data is stored under lost, or another key held) it raises
// EKeyUnavailable, never falling back to the built-in key, and the next fetch
// asks again, so a program goes on once the service is back. A service slow
// to answer, or one that cannot read the database at the moment, is waited
// for (KeyServiceWaitLimit) before the fetch gives up, as a locked database is.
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
// The service holds a key that does not open the check of the key the card
// data is stored under (its folder put back from before the last key change,
// or the database from before it).
inline constexpr const char* kKeyServiceOtherKeyText =
    "The card data key cannot be read: the key service holds a key other than the card data's - "
    "restore the keyservice folder from the backup taken with the database";
// The service answered, but not with a key, all through the wait: it could
// not read the database to tell which key the card data is under.
inline constexpr const char* kKeyServiceBusyText =
    "The card data key cannot be read: the key service cannot read the database now";
// Connected, but no answer came within the wait.
inline constexpr const char* kKeyServiceSlowText =
    "The card data key cannot be read: the key service did not answer in time";

// Unit tests only (their main calls it): a failed fetch gives the built-in
// key as a service holding no key would. No program calls it.
void AllowBuiltInKeyWithoutServiceForTesting(bool allow);

}  // namespace quorlen
