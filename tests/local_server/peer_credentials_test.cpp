// Only a peer of the same user, or root, may talk to a local server.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/local_server/peer_credentials.h"

namespace quorlen::testing {
namespace {

TEST(PeerCredentialsTest, SameUserOrRootOnly) {
  struct Case {
    uid_t peer;
    uid_t self;
    bool allowed;
  };
  const Case cases[] = {
      {1000, 1000, true},   // same user
      {0, 1000, true},      // root may reach any user's server
      {1001, 1000, false},  // another user
      {1000, 0, false},     // a root server refuses an ordinary user
      {0, 0, true},
  };
  for (const Case& c : cases) {
    ucred peer{};
    peer.pid = 1;
    peer.uid = c.peer;
    peer.gid = c.peer;
    EXPECT_EQ(PeerAllowed(peer, c.self), c.allowed) << c.peer << " to " << c.self;
  }
}

TEST(PeerCredentialsTest, ReadsTheKernelsRecordOfAConnectedPeer) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ucred peer{};
  ASSERT_TRUE(ReadPeerCredentials(pair[0], peer));
  EXPECT_EQ(peer.uid, ::geteuid());
  EXPECT_EQ(peer.pid, ::getpid());
  EXPECT_TRUE(PeerOfSocketAllowed(pair[0]));
  ::close(pair[0]);
  ::close(pair[1]);
}

}  // namespace
}  // namespace quorlen::testing
