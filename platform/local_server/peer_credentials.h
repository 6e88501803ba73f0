#pragma once
// Who is at the other end of a local socket. Both ends of the layer accept only
// a peer that runs as the same user, or as root.
#include <sys/socket.h>
#include <sys/types.h>

namespace quorlen {

bool PeerAllowed(const ucred& peer, uid_t self);
// The peer's credentials as the kernel recorded them; false when unknown.
bool ReadPeerCredentials(int fd, ucred& peer);
// ReadPeerCredentials and PeerAllowed against this process's effective user.
bool PeerOfSocketAllowed(int fd);

}  // namespace quorlen
