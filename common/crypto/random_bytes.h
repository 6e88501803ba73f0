#pragma once
// Random bytes for the cipher's initial blocks, from the system's random
// source. A row of a report or a request encrypts one short value after
// another, and asking the kernel for each eight bytes on its own cost more
// than the encryption itself, so each thread draws from a block of its own,
// refilled from the same source. A forked child starts with an empty block:
// a parent and its child never hand out the same bytes.
#include <cstddef>
#include <cstdint>

namespace quorlen {

// Fills `out` with `length` bytes; false when the system's source fails.
bool DrawRandomBytes(std::uint8_t* out, std::size_t length);

}  // namespace quorlen
