// The owner of the far end of a loopback connection: real sockets, and the
// kernel's tables as a reader of outside bytes.
#include "platform/peer_user.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/group_member.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 and one accepted connection of a client
// (IPv4, or IPv6 through the mapped address).
struct Connection {
  int listener = -1, client = -1, accepted = -1;
  // Both as the accepted socket sees them: `local` is the server's end, `remote` the client's.
  sockaddr_in local{}, remote{};
  // Stops at the first step that fails and leaves the later descriptors at -1, which is what a
  // test checks before it uses the connection.
  explicit Connection(bool ipv6Client) {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is bound as 0, so the kernel picks a free one. getsockname writes it back into
    // `address`, which both kinds of client need to connect.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    if (ipv6Client) {
      client = ::socket(AF_INET6, SOCK_STREAM, 0);
      sockaddr_in6 to{};
      to.sin6_family = AF_INET6;
      to.sin6_port = address.sin_port;
      ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &to.sin6_addr);
      if (client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(client);
        // Marks a machine without usable IPv6, so the test can skip instead of fail.
        client = -1;
      }
    } else {
      client = ::socket(AF_INET, SOCK_STREAM, 0);
      if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    }
    if (client < 0) return;
    // The kernel completes a connection to a listening socket before anyone accepts it, so connect
    // and accept can follow each other in one thread.
    accepted = ::accept(listener, nullptr, nullptr);
    length = sizeof local;
    ::getsockname(accepted, reinterpret_cast<sockaddr*>(&local), &length);
    length = sizeof remote;
    ::getpeername(accepted, reinterpret_cast<sockaddr*>(&remote), &length);
  }
  ~Connection() {
    // A test that closes the client itself sets it to -1, so it is not closed twice.
    for (int fd : {listener, client, accepted}) {
      if (fd >= 0) ::close(fd);
    }
  }
};

TEST(PeerUserTest, TheClientsUserIsFoundUntilItClosesItsSocket) {
  for (const bool ipv6 : {false, true}) {
    SCOPED_TRACE(ipv6 ? "IPv6 client" : "IPv4 client");
    Connection connection(ipv6);
    // The IPv4 round comes first in the list, so it has already run when this ends the test.
    if (ipv6 && connection.client < 0) GTEST_SKIP() << "no IPv6 on this machine";
    ASSERT_GE(connection.accepted, 0);
    // A made-up value, set again before each lookup, so that a uid the call never wrote is not
    // taken for a found one.
    uid_t uid = 12345;
    ASSERT_TRUE(FindPeerUid(connection.local, connection.remote, uid));
    EXPECT_EQ(uid, ::geteuid());
    uid = 12345;
    ASSERT_TRUE(FindPeerUidInTables(connection.local, connection.remote, uid));
    EXPECT_EQ(uid, ::geteuid());
    // From the client's side, the server's end before its accept and after.
    sockaddr_in clientEnd{}, serverEnd{};
    socklen_t length = sizeof clientEnd;
    // Only for IPv4: the name of an IPv6 client's socket would not fit a sockaddr_in.
    if (!ipv6) {
      ::getsockname(connection.client, reinterpret_cast<sockaddr*>(&clientEnd), &length);
      length = sizeof serverEnd;
      ::getpeername(connection.client, reinterpret_cast<sockaddr*>(&serverEnd), &length);
      uid = 12345;
      EXPECT_TRUE(FindPeerUid(clientEnd, serverEnd, uid, TPeerEnd::Server));
      EXPECT_EQ(uid, ::geteuid());
      // Connected but never accepted: the server's end has no descriptor in any process yet, and
      // the listening socket's owner has to answer for it.
      const int waiting = ::socket(AF_INET, SOCK_STREAM, 0);
      ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&serverEnd), sizeof serverEnd), 0);
      length = sizeof clientEnd;
      ::getsockname(waiting, reinterpret_cast<sockaddr*>(&clientEnd), &length);
      uid = 12345;
      EXPECT_TRUE(FindPeerUid(clientEnd, serverEnd, uid, TPeerEnd::Server));
      EXPECT_EQ(uid, ::geteuid());
      ::close(waiting);
    }

    // Closed, its socket lingers as the kernel's (listed as root's): no user.
    ::close(connection.client);
    connection.client = -1;
    bool gone = false;
    // The kernel may take a moment to let go of the socket, so this tries up to 500 times, 10 ms
    // apart, about five seconds. Both ways of looking must find nothing in the same round.
    for (int i = 0; i < 500 && !gone; ++i) {
      gone = !FindPeerUid(connection.local, connection.remote, uid) &&
             !FindPeerUidInTables(connection.local, connection.remote, uid);
      if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone);
  }
}

// Puts made-up tables under the temporary root and has them read in place of the kernel's, so a
// line can be malformed in ways a real socket never shows.
class PeerTableTest : public testing::TempRootTest {
 protected:
  // The peer's socket is 127.0.0.1:54321 -> 127.0.0.1:8080 (0x1F90, 0xD431).
  static sockaddr_in End(unsigned port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  // Asks as the server does, with its own end first. The line to be found is the peer's socket,
  // which lists the same two ends the other way round: D431 (54321) as local, 1F90 (8080) as
  // remote.
  bool Find(const std::string& tcp, const std::string& tcp6, uid_t& uid) {
    const std::string heading = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    root_.Write("net/tcp", heading + tcp);
    root_.Write("net/tcp6", heading + tcp6);
    return FindPeerUidInTables(End(8080), End(54321), uid, TPeerEnd::Client, root_.File("net"));
  }
  // From the client's side: the server's socket 127.0.0.1:8080 -> 127.0.0.1:54321.
  bool FindServer(const std::string& tcp, uid_t& uid) {
    root_.Write("net/tcp", "  sl  local_address rem_address   st\n" + tcp);
    root_.Write("net/tcp6", "");
    return FindPeerUidInTables(End(54321), End(8080), uid, TPeerEnd::Server, root_.File("net"));
  }
};

TEST_F(PeerTableTest, ValidLinesGiveTheirOwner) {
  // What follows the state in a line: the owner is the 1000, the inode the 4711 after the timeout.
  const std::string tail = " 00000000:00000000 00:00000000 00000000  1000        0 4711 1 0000000000000000 20 4 30 10 -1\n";
  const std::string mapped = "0000000000000000FFFF00000100007F";
  struct Case {
    const char* name;
    std::string tcp, tcp6;
  } cases[] = {
      {"IPv4", "   0: 0100007F:D431 0100007F:1F90 01" + tail, ""},
      {"lower-case hex", "   0: 0100007f:d431 0100007f:1f90 01" + tail, ""},
      {"after other sockets", "   0: 0100007F:1F90 0100007F:D431 01" + tail + "   1: 0100007F:D431 0100007F:1F90 01" + tail, ""},
      {"IPv6 socket of a mapped address", "", "   0: " + mapped + ":D431 " + mapped + ":1F90 01" + tail},
  };
  for (const Case& c : cases) {
    uid_t uid = 0;
    EXPECT_TRUE(Find(c.tcp, c.tcp6, uid)) << c.name;
    EXPECT_EQ(uid, 1000u) << c.name;
  }
}

TEST_F(PeerTableTest, HostileLinesGiveNoOwner) {
  const std::string ends = "   0: 0100007F:D431 0100007F:1F90 06";
  // In the rows with wrong addresses the rest of the line is in order, owner and inode included,
  // so the address alone must rule it out. The oversize one ends in the right digits and would
  // match a reader that kept only the tail. The NUL is added as a char because a literal would end
  // there.
  struct Case {
    const char* name;
    std::string tcp, tcp6;
  } cases[] = {
      {"no lines", "", ""},
      {"closed: the kernel's (uid 0, no inode)", ends + " 00000000:00000000 03:00000000 00000000     0        0 0 3\n", ""},
      {"cut before the inode", ends + " 00000000:00000000 00:00000000 00000000  1000        0\n", ""},
      {"cut after the addresses", "   0: 0100007F:D431 0100007F:1F90\n", ""},
      {"a NUL in the address", std::string("   0: 0100007F:D4") + '\0' + "31 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000 0 4711\n", ""},
      {"the ends the other way round", "   0: 0100007F:1F90 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000 0 4711\n", ""},
      {"an IPv6 address that is not the mapped one",
       "", "   0: 000000000000000000000000" "0100007F:D431 0000000000000000FFFF00000100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000 0 4711\n"},
      {"an oversize address", "   0: " + std::string(5000, 'F') + "0100007F:D431 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000 0 4711\n", ""},
  };
  for (const Case& c : cases) {
    uid_t uid = 0;
    EXPECT_FALSE(Find(c.tcp, c.tcp6, uid)) << c.name;
  }
}

// A server's connection not yet accepted is held by no process: it is the
// listening socket's holder's. A client's never is.
TEST_F(PeerTableTest, AServersConnectionWaitingForItsAcceptIsTheListenersHolders) {
  // Ends just before the inode, which each line adds for itself: 0 for a socket no process holds,
  // 4711 for one that is held.
  const std::string tail = " 00000000:00000000 00:00000000 00000000  1000        0 ";
  // The server's end of an established connection with inode 0. It names uid 1000 as well, yet
  // that is not enough: without a matching listener the row "no listener" expects no owner.
  const std::string waiting = "   0: 0100007F:1F90 0100007F:D431 01" + tail + "0 1\n";
  struct Case {
    const char* name;
    std::string listener;
    bool found;
  } cases[] = {
      {"listening on the address", "   1: 0100007F:1F90 00000000:0000 0A" + tail + "4711 1\n", true},
      {"listening on every address", "   1: 00000000:1F90 00000000:0000 0A" + tail + "4711 1\n", true},
      {"no listener", "", false},
      {"a listener of another port", "   1: 0100007F:1F91 00000000:0000 0A" + tail + "4711 1\n", false},
      {"a listener of another address", "   1: 0200007F:1F90 00000000:0000 0A" + tail + "4711 1\n", false},
      {"a socket of the port that does not listen", "   1: 00000000:1F90 00000000:0000 07" + tail + "4711 1\n", false},
  };
  for (const Case& c : cases) {
    uid_t uid = 0;
    // The listener's line comes after the waiting one, so the answer cannot be settled at the
    // first line that matches.
    EXPECT_EQ(FindServer(waiting + c.listener, uid), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(uid, 1000u) << c.name;
    }
  }
  // A client's socket held by no process is closed, whatever listens.
  uid_t uid = 0;
  // Find asks for the client's end, where inode 0 is final, although a socket listening on that
  // very address and port follows.
  EXPECT_FALSE(Find("   0: 0100007F:D431 0100007F:1F90 01" + tail + "0 1\n   1: 0100007F:D431 00000000:0000 0A" + tail +
                        "4711 1\n",
                    "", uid));
}

TEST(GroupMemberTest, AProcessStatusShowsItsGroups) {
  // Membership takes both facts from one status: the process runs as the user, and the group is
  // its Gid or among its Groups. The numbers are compared whole, so 613000 does not count as
  // 61300. A status lacking the Uid or the Gid line shows no member.
  struct Case {
    const char* status;
    bool member;
  } cases[] = {
      {"Name:\tpos\nUid:\t61301\t61301\t61301\t61301\nGid:\t61300\t61300\t61300\t61300\nGroups:\t\n", true},
      {"Uid:\t61301\t61301\t61301\t61301\nGid:\t100\t100\t100\t100\nGroups:\t27 61300 \n", true},
      {"Uid:\t61301\t61301\t61301\t61301\nGid:\t100\t100\t100\t100\nGroups:\t27 613000\n", false},
      {"Uid:\t61302\t61302\t61302\t61302\nGid:\t61300\t61300\t61300\t61300\n", false},
      // Only the saved user is the member's: it runs as someone else now.
      {"Uid:\t0\t0\t61301\t0\nGid:\t61300\t61300\t61300\t61300\n", false},
      {"Uid:\t61301\t61301\t61301\t61301\n", false},
      {"Gid:\t61300\t61300\t61300\t61300\n", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusShowsMember(c.status, 61301, 61300), c.member) << c.status;
}

}  // namespace
}  // namespace quorlen
