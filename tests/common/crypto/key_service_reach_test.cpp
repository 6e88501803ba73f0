// What other local users can do to the key service: a member of the group
// cannot move its folder aside, a user taken out of the group is refused
// whatever old session still holds the group, and a stranger's idle
// connections never keep a member's request waiting.
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/crypto/qv_encrypt.h"
#include "platform/clock.h"
#include "platform/root_modes.h"
#include "platform/system_root.h"
#include "tests/support/as_user.h"
#include "tests/support/key_service_process.h"
#include "tests/support/raw_exchange.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::DefaultKey;
using testing::KeyServiceProcess;
using testing::RawExchange;

std::string KeyRequest() { return KeyServiceRequest(GetKeyCommand) + "\x04\r\n"; }

using testing::AsUser;
using testing::MadeUpId;

class KeyServiceReachTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    ASSERT_TRUE(testing::HoldKey("installation key"));
  }
  std::string PortFile() const { return root_.File("keyservice.port"); }
  std::string Events() const {
    std::string events;
    (void)ReadWholeFile(root_.File("keyservice-events.log"), events);
    return events;
  }
};

// The root's group may write the root, so without the sticky bit a member
// could rename the key's folder and, at the next start, the service would
// find no key. The service keeps what lies in the root to its owners; the
// group still makes, renames and removes its own there.
TEST_F(KeyServiceReachTest, AMemberCannotMoveTheKeyFolderAsideButKeepsItsOwnWork) {
  const gid_t group = MadeUpId(61900);
  ASSERT_EQ(::chown(QuorlenRoot().c_str(), 0, group), 0);
  ASSERT_EQ(::chmod(QuorlenRoot().c_str(), 02770), 0);
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  struct stat root {};
  ASSERT_EQ(::stat(QuorlenRoot().c_str(), &root), 0);
  EXPECT_EQ(root.st_mode & 07777, kRootTopFolderMode);

  const std::string folder = root_.File("keyservice");
  const std::string aside = root_.File(".moved");
  const std::string own = root_.File("own-folder");
  // 0: as the layout wants; 1: the key folder moved; 2: the member's own work refused.
  const int status = AsUser(MadeUpId(group + 1), {group}, [&] {
    if (::rename(folder.c_str(), aside.c_str()) == 0) return 1;
    if (::rename(root_.File("run").c_str(), root_.File("run.moved").c_str()) == 0) return 1;
    if (::mkdir(own.c_str(), 0770) != 0 || ::rename(own.c_str(), (own + ".renamed").c_str()) != 0 ||
        ::rmdir((own + ".renamed").c_str()) != 0) {
      return 2;
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(DirectoryExists(folder));
  // Started again, the service still holds the installation's key.
  service.Stop();
  KeyServiceProcess again(PortFile());
  ASSERT_TRUE(again.Running());
  std::string reply = RawExchange(again.Port(), KeyRequest());
  ASSERT_FALSE(reply.empty());
  reply.pop_back();
  EXPECT_EQ(TQVEncrypt(DefaultKey()).DecryptString(reply), "installation key");
}

TEST_F(KeyServiceReachTest, TheRootsStickyBitIsSetOnlyWhereOthersMayWriteIt) {
  struct Case {
    unsigned mode;
    unsigned expected;
  } cases[] = {{02770, 03770}, {0770, 01770}, {0700, 0700}, {0755, 0755}, {03770, 03770}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode));
    const std::string folder = root_.File("root-" + std::to_string(c.mode));
    ASSERT_TRUE(ForceDirectories(folder));
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    EXPECT_EQ(KeepRootEntriesToTheirOwners(folder), "");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
  }
  // A root that is not there is named, not made.
  const std::string missing = root_.File("not-there");
  EXPECT_NE(KeepRootEntriesToTheirOwners(missing).find(missing), std::string::npos);
  EXPECT_FALSE(DirectoryExists(missing));
}

// A user with an account that the group database does not list is not a
// member, even from a process that still holds the group (an old session of
// a user taken out of it). A user no account names is judged by the groups
// of its processes, which is all anyone can know of it.
TEST_F(KeyServiceReachTest, AUserTakenOutOfTheGroupIsRefusedWhateverOldSessionHoldsIt) {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no account \"nobody\" on this machine";
  const uid_t former = nobody->pw_uid;
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  const int port = service.Port();
  const auto asks = [&] { return RawExchange(port, KeyRequest()).empty() ? 0 : 1; };
  // The service's group is root's (0), which the accounts do not give "nobody".
  EXPECT_EQ(AsUser(former, {nobody->pw_gid, 0}, asks), 0) << "the former member got the key";
  EXPECT_NE(Events().find("refused the requests of user " + std::to_string(former)), std::string::npos) << Events();
  EXPECT_EQ(AsUser(MadeUpId(61920), {0}, asks), 1) << "a member no account names got no key";
}

// A stranger opens fifty connections and opens each again as soon as the
// service closes it. Each is closed as it is accepted, so the requests of the
// service's own users are answered at once all the while.
TEST_F(KeyServiceReachTest, AStrangersIdleConnectionsNeverKeepAMembersRequestWaiting) {
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  const int port = service.Port();
  int stop[2];
  int ready[2];
  ASSERT_EQ(::pipe(stop), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const uid_t stranger = MadeUpId(61940);
  const pid_t flooder = ::fork();
  if (flooder == 0) {
    ::close(stop[1]);
    ::close(ready[0]);
    if (::setgroups(1, &stranger) != 0 || ::setgid(stranger) != 0 || ::setuid(stranger) != 0) ::_exit(3);
    std::vector<int> held(50, -1);
    bool told = false;
    for (;;) {
      pollfd done{stop[0], POLLIN, 0};
      if (::poll(&done, 1, 0) > 0) ::_exit(0);
      for (int& fd : held) {
        pollfd closed{fd, POLLIN, 0};
        if (fd >= 0 && ::poll(&closed, 1, 0) == 0) continue;
        if (fd >= 0) ::close(fd);
        fd = testing::ConnectTo(port);
      }
      if (!told) {
        told = true;
        (void)!::write(ready[1], "x", 1);
      }
      ::usleep(1000);
    }
  }
  ::close(stop[0]);
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  // Well under the ten seconds a connection of the stranger's could hold a
  // place for before; a busy machine's scheduling stays far below it.
  constexpr auto kLimit = 3s;
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const auto start = MonotonicNow();
    EXPECT_FALSE(RawExchange(port, KeyRequest()).empty());
    EXPECT_LT(MonotonicNow() - start, kLimit);
  }
  const gid_t member = 0;
  EXPECT_EQ(AsUser(MadeUpId(stranger + 1), {member}, [&] { return RawExchange(port, KeyRequest()).empty() ? 1 : 0; }), 0)
      << "a member got no key";
  ::close(stop[1]);
  int status = 0;
  ::waitpid(flooder, &status, 0);
  ::close(ready[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The stranger is named once, however often it came back.
  const std::string events = Events();
  const std::string named = "refused the requests of user " + std::to_string(stranger);
  EXPECT_NE(events.find(named), std::string::npos) << events;
  EXPECT_EQ(events.find(named, events.find(named) + 1), std::string::npos) << events;
}

// Eight processes of a stranger connect and close at once, again and
// again: the service's log gets a line for the stranger's first connection and
// one with the count of the rest (here at the stop, else once a minute), and
// its own messages of that time are all there among a few lines.
TEST_F(KeyServiceReachTest, AStrangersConnectionStormIsCountedNotLoggedLineByLine) {
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  const int port = service.Port();
  const uid_t stranger = MadeUpId(61960);
  std::vector<pid_t> stormers;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  constexpr auto stormFor = 3s;
  for (int i = 0; i < 8; ++i) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      if (::setgroups(1, &stranger) != 0 || ::setgid(stranger) != 0 || ::setuid(stranger) != 0) ::_exit(3);
      // At least the storm's time, and on a busy machine on until ten went
      // through: what is counted is the service's, not this machine's speed.
      const auto end = MonotonicNow() + stormFor;
      const auto bound = MonotonicNow() + 20 * stormFor;
      int made = 0;
      while (MonotonicNow() < end || (made < 10 && MonotonicNow() < bound)) {
        const int fd = testing::ConnectTo(port);
        if (fd >= 0) {
          ::close(fd);
          if (++made == 10) (void)!::write(ready[1], "x", 1);
        }
        // About 1,600 connections a second in all: more than the storm
        // seen, and not so many that this machine's ports run out for the
        // tests beside it.
        ::usleep(5000);
      }
      ::_exit(made >= 10 ? 0 : 4);
    }
    stormers.push_back(child);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  // The service's own work meanwhile: a key stored by root.
  const std::string stored = TQVEncrypt(DefaultKey()).EncryptString("storm key");
  EXPECT_EQ(RawExchange(port, KeyServiceRequest(SetKeyCommand, &stored) + "\x04\r\n"), stored + "\x04");
  for (const pid_t child : stormers) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a stormer made fewer than ten connections";
  }
  ::close(ready[0]);
  service.Stop();

  const std::string events = Events();
  std::size_t lines = 0;
  for (const char c : events) lines += c == '\n' ? 1 : 0;
  EXPECT_LE(lines, 36u) << events;
  EXPECT_NE(events.find("a new card-data key was stored, asked by user 0"), std::string::npos) << events;
  EXPECT_NE(events.find("stopped"), std::string::npos) << events;
  // The stranger named once, then the count of the rest.
  const std::string named = "refused the requests of user " + std::to_string(stranger);
  EXPECT_NE(events.find(named), std::string::npos) << events;
  EXPECT_EQ(events.find(named, events.find(named) + 1), std::string::npos) << events;
  // How many of the stranger's connections were told apart from those of a
  // user unknown depends on how busy the machine was: one or more.
  EXPECT_NE(events.find(" of user " + std::to_string(stranger) + " in the last minute"),
            std::string::npos)
      << events;
}

}  // namespace
}  // namespace quorlen
