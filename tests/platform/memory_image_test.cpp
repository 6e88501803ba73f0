// The core limit at nothing, soft and hard, and the mark only where asked:
// looked at in a child of its own, which the call changes for good. The
// mark keeps the process's memory from another process of its own user,
// and leaves what the system's programs learn of a peer open to every user.
#include "platform/memory_image.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/group_member.h"
#include "platform/peer_user.h"
#include "tests/support/as_user.h"

namespace quorlen {
namespace {

TEST(MemoryImageTest, TheCoreLimitIsNothingAndTheProcessUndumpableOnlyWhenAsked) {
  const struct {
    bool undumpable;
    int dumpable;  // PR_GET_DUMPABLE afterwards
  } cases[] = {{false, 1}, {true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.undumpable);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // As high as it may go first, as a shell's `ulimit -c unlimited` leaves it.
      rlimit limit{};
      ::getrlimit(RLIMIT_CORE, &limit);
      limit.rlim_cur = limit.rlim_max;
      ::setrlimit(RLIMIT_CORE, &limit);
      if (!KeepNoMemoryImage(c.undumpable).empty()) ::_exit(10);
      if (::getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_cur != 0 || limit.rlim_max != 0) ::_exit(11);
      ::_exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == c.dumpable ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // 10: a problem said; 11: the limit not 0 0; 12: the mark not as asked.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// A process of a user of no privilege, marked or not, beside other processes
// of its own user and of another: what each can see of it and of its
// connections. The unmarked one
// is the machine's own proof that a process of the same user could read it.
TEST(MemoryImageTest, TheMarkKeepsTheMemoryFromTheUsersOwnProcessesAndItsGroupsOpenToAll) {
  using namespace testing;
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  const uid_t user = MadeUpId(61960);
  const gid_t group = MadeUpId(user + 1);
  const uid_t other = MadeUpId(group + 1);
  const struct {
    bool undumpable;
    int sameUserReaches;  // 1: each of kMemoryReaches works
  } cases[] = {{false, 1}, {true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.undumpable);
    // A loopback listener the process connects to, as a client of the key
    // service or of the server's TCP port does.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t held = ::fork();
    ASSERT_GE(held, 0);
    if (held == 0) {
      ::close(ready[0]);
      if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) ::_exit(100);
      // Dumpable as a program its user started is (a change of user without
      // a new program leaves a process undumpable by itself).
      (void)::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
      (void)KeepNoMemoryImage(c.undumpable);
      const int client = ::socket(AF_INET, SOCK_STREAM, 0);
      if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(101);
      (void)!::write(ready[1], "r", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    sockaddr_in local{}, remote{};
    length = sizeof local;
    ASSERT_EQ(::getsockname(accepted, reinterpret_cast<sockaddr*>(&local), &length), 0);
    length = sizeof remote;
    ASSERT_EQ(::getpeername(accepted, reinterpret_cast<sockaddr*>(&remote), &length), 0);
    if (!c.undumpable && ReachesAs(user, {group}, held, TMemoryReach::Read) != 1) {
      ::kill(held, SIGKILL);
      ::waitpid(held, nullptr, 0);
      ::close(accepted);
      ::close(listener);
      GTEST_SKIP() << "a process here cannot read another of its own user at all (a ptrace restriction of the "
                      "machine): the mark cannot be told apart";
    }
    for (const TMemoryReach reach : kMemoryReaches) {
      EXPECT_EQ(ReachesAs(user, {group}, held, reach), c.sameUserReaches) << ReachName(reach);
    }
    // A user no account names is judged by the groups of its processes, which
    // another user (a service's) reads from their status, marked or not.
    EXPECT_EQ(AsUser(other, {other}, [&] { return IsGroupMember(user, group) ? 1 : 0; }), 1);
    // Its connections are told as its user's by the kernel (sock_diag, the
    // TCP tables), to a process of any user.
    EXPECT_EQ(AsUser(other, {other},
                     [&] {
                       uid_t peer = 0;
                       return FindPeerUid(local, remote, peer) && peer == user ? 1 : 0;
                     }),
              1);
    ::close(accepted);
    ::close(listener);
    ::kill(held, SIGKILL);
    ASSERT_EQ(::waitpid(held, nullptr, 0), held);
  }
}

}  // namespace
}  // namespace quorlen
