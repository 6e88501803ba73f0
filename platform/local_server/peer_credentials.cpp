/*
 * Turns the kernel's record of a socket's peer into a yes or no.
 */
#include "platform/local_server/peer_credentials.h"

#include <unistd.h>

namespace quorlen {

bool PeerAllowed(const ucred& peer, uid_t self) { return peer.uid == self || peer.uid == 0; }

bool ReadPeerCredentials(int fd, ucred& peer) {
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer;
}

bool PeerOfSocketAllowed(int fd) {
  ucred peer{};
  // A zeroed peer would pass as root, so the read must succeed first.
  return ReadPeerCredentials(fd, peer) && PeerAllowed(peer, ::geteuid());
}

}  // namespace quorlen
