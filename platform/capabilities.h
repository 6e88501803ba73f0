#pragma once
// The capabilities a program was started with. The headless server's unit
// gives the server two (ping's raw socket, the leases on the group's request
// files) as ambient capabilities, which every program it starts would
// inherit; a program that uses none lets them go at once.
namespace quorlen {

// Drops every capability of this process: the ambient, inheritable,
// permitted and effective sets (the bounding set stays the unit's). False
// when the kernel refused, which leaves nothing more than before.
bool DropAllCapabilities();

}  // namespace quorlen
