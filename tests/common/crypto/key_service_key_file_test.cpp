// The key service's key is the service's: kept in a folder only its user and
// root may write, read only as a regular file, never replaced by a missing
// or other key where card data is stored under one, changed only by the
// administrator, and its port taken over from the service manager.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "common/crypto/encryption_key.h"
#include "common/crypto/qv_encrypt.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "tests/support/free_port.h"
#include "tests/support/key_service_process.h"
#include "tests/support/raw_exchange.h"
#include "tests/support/temp_root.h"
#include "tools/keyservice/key_store.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::DefaultKey;
using testing::KeyServiceFile;
using testing::KeyServiceFolder;
using testing::KeyServiceProcess;
using testing::RawExchange;
using testing::ServiceProgram;

constexpr const char* kStamp = "12/13/26 10:00:00|61027|";

std::string Encrypted(const std::string& key) { return TQVEncrypt(DefaultKey()).EncryptString(key); }
std::string StoreRequest(const std::string& key) { return kStamp + std::string("<SETKEY>|") + Encrypted(key) + "\x04\r\n"; }
std::string KeyRequest() { return kStamp + std::string("<GETKEY>\x04\r\n"); }

class KeyServiceKeyFileTest : public testing::TempRootTest {
 protected:
  std::string PortFile() const { return root_.File("keyservice.port"); }
  std::string Events() const {
    std::string events;
    (void)ReadWholeFile(root_.File("keyservice-events.log"), events);
    return events;
  }
  // The key the service hands out, decrypted ("" for none).
  static std::string HeldKey(int port) {
    std::string reply = RawExchange(port, KeyRequest());
    if (reply.empty() || reply.back() != '\x04') return "<no answer>";
    reply.pop_back();
    return reply.empty() ? "" : TQVEncrypt(DefaultKey()).DecryptString(reply);
  }
  static TCapturedRun StartByHand() {
    return RunCaptured({ServiceProgram(), "--foreground", "--port", "0"}, "", 30s);
  }
};

// A store answers with what it kept: the encrypted key, then EOT.
bool Stores(int port, const std::string& key) {
  const std::string reply = RawExchange(port, StoreRequest(key));
  return reply.size() > 1 && reply.back() == '\x04' &&
         TQVEncrypt(DefaultKey()).DecryptString(reply.substr(0, reply.size() - 1)) == key;
}

TEST_F(KeyServiceKeyFileTest, ARootWhereNoKeyWasSetStartsHoldingNoneInAFolderOfItsOwn) {
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  EXPECT_EQ(HeldKey(service.Port()), "");
  struct stat st {};
  ASSERT_EQ(::lstat(KeyServiceFolder().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_TRUE(Stores(service.Port(), "the store's key"));
  ASSERT_EQ(::stat(KeyServiceFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_NE(Events().find("a new card-data key was stored, asked by user 0"), std::string::npos) << Events();
}

// Once a key was set, whatever takes its place (nothing, another key, a
// FIFO, a link, a file others may read) is held as a lost key: the service
// runs, says why, and answers a request for the key with <KEYLOST>, never
// with no key or another one, under which new rows would be stored; nor does
// it take a new key over the lost one. The key put back, it is handed out.
TEST_F(KeyServiceKeyFileTest, AKeyFileGoneReplacedOrNotAFileIsHeldAsALostKey) {
  const std::string other = JoinPath(root_.Path(), "other.key");
  struct Case {
    const char* name;
    std::function<void()> spoil;
    const char* reason;
  } cases[] = {
      {"deleted", [] { ::unlink(KeyServiceFile().c_str()); }, "is missing, but the card data of"},
      {"emptied", [] { ASSERT_TRUE(WriteFileAtomic(KeyServiceFile(), "", 0600)); }, "is empty"},
      {"another key", [] { ASSERT_TRUE(WriteFileAtomic(KeyServiceFile(), Encrypted("someone's key") + "\n", 0600)); },
       "holds another key than the one the card data"},
      {"a FIFO",
       [] {
         ::unlink(KeyServiceFile().c_str());
         ASSERT_EQ(::mkfifo(KeyServiceFile().c_str(), 0600), 0);
       },
       "is refused: it is not a regular file"},
      {"a link",
       [&other] {
         ASSERT_TRUE(WriteFileAtomic(other, Encrypted("held key") + "\n", 0600));
         ::unlink(KeyServiceFile().c_str());
         ASSERT_EQ(::symlink(other.c_str(), KeyServiceFile().c_str()), 0);
       },
       "is refused: it is a link"},
      {"readable by others", [] { ASSERT_EQ(::chmod(KeyServiceFile().c_str(), 0644), 0); },
       "is refused: others may use it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(KeyServiceFile().c_str());
    ::unlink(JoinPath(KeyServiceFolder(), "keyservice.check").c_str());
    {
      KeyServiceProcess service(PortFile());
      ASSERT_TRUE(service.Running());
      ASSERT_TRUE(Stores(service.Port(), "held key"));
    }
    c.spoil();
    KeyServiceProcess service(PortFile());
    ASSERT_TRUE(service.Running()) << "the service hung on the key file, or ended";
    EXPECT_EQ(RawExchange(service.Port(), KeyRequest()), std::string(KeyLostReply) + "\x04");
    EXPECT_FALSE(Stores(service.Port(), "a new key"));
    service.Stop();
    const std::string events = Events();
    const std::size_t start = events.rfind("listening on");
    ASSERT_NE(start, std::string::npos) << events;
    EXPECT_NE(events.find(std::string("holding no key: The key file ") + KeyServiceFile(), start), std::string::npos)
        << events;
    EXPECT_NE(events.find(c.reason, start), std::string::npos) << events;
    EXPECT_NE(events.find("restore the folder " + KeyServiceFolder(), start), std::string::npos) << events;
    EXPECT_NE(events.find("refused a key store asked by user 0", start), std::string::npos) << events;
  }
  // The key put back, the service starts with it.
  ::unlink(KeyServiceFile().c_str());
  ASSERT_TRUE(WriteFileAtomic(KeyServiceFile(), Encrypted("held key") + "\n", 0600));
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  EXPECT_EQ(HeldKey(service.Port()), "held key");
}

// An older installation kept the key among the group's settings (etc/): the
// service's own file there is taken over once; anyone else's is not.
TEST_F(KeyServiceKeyFileTest, AnOlderInstallationsKeyIsTakenOverOnlyWhenItIsTheServicesOwn) {
  // Where an older installation kept it.
  const std::string legacy = JoinPath(QuorlenRoot(), "etc/keyservice.key");
  ASSERT_TRUE(WriteFileAtomic(legacy, Encrypted("older key") + "\n", 0600));
  {
    KeyServiceProcess service(PortFile());
    ASSERT_TRUE(service.Running());
    EXPECT_EQ(HeldKey(service.Port()), "older key");
  }
  EXPECT_FALSE(FileExists(legacy));
  // Taken over for good: its loss is a lost key now.
  ::unlink(KeyServiceFile().c_str());
  {
    KeyServiceProcess service(PortFile());
    ASSERT_TRUE(service.Running());
    EXPECT_EQ(RawExchange(service.Port(), KeyRequest()), std::string(KeyLostReply) + "\x04");
  }

  // A key file others may write in etc/ of a root where none was set is not the service's.
  ::unlink(JoinPath(KeyServiceFolder(), "keyservice.check").c_str());
  ASSERT_TRUE(WriteFileAtomic(legacy, Encrypted("a member's key") + "\n", 0660));
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  EXPECT_EQ(HeldKey(service.Port()), "");
  EXPECT_NE(Events().find("was not taken over: others may use it"), std::string::npos) << Events();
}

// Members of the service's group get the key; only root and the service's
// user store one (the key change). A member's store is refused, logged with
// who asked, and changes nothing.
TEST_F(KeyServiceKeyFileTest, OnlyTheAdministratorStoresAKey) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a member of the service's group";
  // A made-up user of a range of its own: a user who holds the group in any
  // process counts as a member, so the shared stranger (65534) of the other
  // tests, running beside this one, would count as one too.
  uid_t member = 61700;
  while (::getpwuid(member) != nullptr || ::getgrgid(member) != nullptr) ++member;
  ASSERT_TRUE(testing::HoldKey("held key"));
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  const int port = service.Port();
  const pid_t child = ::fork();
  if (child == 0) {
    // A member: another user with the service's group (root's, 0) in its process.
    const gid_t group = 0;
    if (::setgroups(1, &group) != 0 || ::setgid(member) != 0 || ::setuid(member) != 0) ::_exit(3);
    if (RawExchange(port, KeyRequest()).empty()) ::_exit(4);
    ::_exit(RawExchange(port, StoreRequest("a member's key")).empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the member's store was answered; 4: the member got no key";
  EXPECT_EQ(HeldKey(port), "held key");
  EXPECT_NE(Events().find("refused a key store asked by user " + std::to_string(member)), std::string::npos)
      << Events();
  service.Stop();
  KeyServiceProcess again(PortFile());
  ASSERT_TRUE(again.Running());
  EXPECT_EQ(HeldKey(again.Port()), "held key");
}

// The port a service manager holds from boot (the socket unit), handed over
// at start: the service serves on it; a copy started by hand beside it finds
// the port taken, says what runs and ends with 1, leaving the first serving.
TEST_F(KeyServiceKeyFileTest, ThePortHandedOverIsServedAndAByHandStartSaysWhatRuns) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 16), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);
  const std::string program = ServiceProgram();
  const std::string events = root_.File("keyservice-events.log");
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(listener, 3);
    ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
    ::setenv("LISTEN_FDS", "1", 1);
    ::setenv(kEventLogFileVariable, events.c_str(), 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    // The port option is the manager's to decide: the socket handed over wins.
    ::execl(program.c_str(), program.c_str(), "--foreground", "--port", "1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(listener);
  std::string held = "<no answer>";
  for (const auto deadline = MonotonicNow() + 30s; held == "<no answer>" && MonotonicNow() < deadline;) {
    held = HeldKey(port);
    if (held == "<no answer>") std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(held, "");

  ::setenv(KeyServicePortVariable, std::to_string(port).c_str(), 1);
  const TCapturedRun byHand = RunCaptured({program, "--foreground"}, "", 30s);
  ::unsetenv(KeyServicePortVariable);
  EXPECT_EQ(byHand.exitCode, 1);
  EXPECT_NE(byHand.err.find("Address already in use"), std::string::npos) << byHand.err;
  EXPECT_NE(byHand.err.find("VURazodiru process " + std::to_string(child) + " of the system root " + QuorlenRoot() +
                            " runs already"),
            std::string::npos)
      << byHand.err;
  EXPECT_EQ(HeldKey(port), "");

  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace quorlen
