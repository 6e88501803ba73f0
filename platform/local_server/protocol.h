#pragma once
// The requests a client sends to a local server. Every request gets one reply:
// the result code and its error text, then what the request gives back (the
// new object's id; a call's out values when it succeeded).
#include <cstdint>

namespace quorlen::local_server_protocol {

enum class TOp : std::uint8_t {
  Create = 1,   // class id                          -> object id
  AddRef = 2,   // object id
  Release = 3,  // object id
  Invoke = 4,   // object id, method index, method name, kinds, values -> out values
};

}  // namespace quorlen::local_server_protocol
