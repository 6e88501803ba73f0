#include "common/crypto/encryption_key.h"
#include "common/crypto/key_unavailable.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/crypto/key_material.h"
#include "common/crypto/qv_encrypt.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/named_lock.h"
#include "platform/system_root.h"
#include "tests/support/fixed_reply_peer.h"
#include "tests/support/free_port.h"
#include "tests/support/key_service_process.h"
#include "tests/support/raw_exchange.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::DefaultKey;
using testing::KeyServiceProcess;
using testing::ServiceProgram;

using namespace std::chrono_literals;

using testing::ConnectTo;
using testing::RawExchange;
using testing::ReadToClose;

// A stand-in that answers every request with one fixed reply and counts
// connections; for the replies the real service never gives.
using testing::FixedReplyPeer;

class EncryptionKeyTest : public testing::TempRootTest {
 protected:
  void SetUp() override { RearmKeyFetch(); }
  void TearDown() override {
    ::unsetenv(KeyServicePortVariable);
    RearmKeyFetch();
    testing::TempRootTest::TearDown();
  }
  static void UsePort(int port) { ::setenv(KeyServicePortVariable, std::to_string(port).c_str(), 1); }
  std::string PortFile() const { return root_.File("keyservice.port"); }
  std::string KeyFile() const { return testing::KeyServiceFile(); }
  static void HoldKey(const std::string& key) { ASSERT_TRUE(testing::HoldKey(key)); }
  // A port nobody listens on.
  int Nobody() const { return nobody_.Port(); }

 private:
  const testing::ClosedPort nobody_;
};

TEST_F(EncryptionKeyTest, FirstObjectFetchesTheKeyAndLaterOnesMakeNoConnection) {
  HoldKey("installation key 1");
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  UsePort(service.Port());

  TQVEncrypt first;
  EXPECT_EQ(first.GetCurrentKey(), "installation key 1");
  const std::string encrypted = first.EncryptString("4111111111111111");
  EXPECT_EQ(TQVEncrypt("installation key 1").DecryptString(encrypted), "4111111111111111");

  // With the service gone, a connection attempt would give no key at all.
  service.Stop();
  TQVEncrypt second;
  EXPECT_EQ(second.GetCurrentKey(), "installation key 1");
  EXPECT_EQ(second.DecryptString(encrypted), "4111111111111111");
}

TEST_F(EncryptionKeyTest, ObjectsBuiltOnManyThreadsAtOnceAskOnceAndAgree) {
  FixedReplyPeer peer(TQVEncrypt(DefaultKey()).EncryptString("threaded key"));
  UsePort(peer.Port());
  std::vector<std::thread> threads;
  std::vector<std::string> keys(8);
  for (size_t i = 0; i < keys.size(); ++i) {
    threads.emplace_back([&keys, i] { keys[i] = TQVEncrypt().GetCurrentKey(); });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& key : keys) EXPECT_EQ(key, "threaded key");
  EXPECT_EQ(peer.Connections(), 1);
  // Time stamp, client code and command, then EOT and CR LF.
  EXPECT_TRUE(std::regex_match(peer.LastRequest(),
                               std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\|\d{5}\|<GETKEY>\x04\r\n)")))
      << peer.LastRequest();
}

TEST_F(EncryptionKeyTest, StoredKeyIsKeptSafelyAndFetchedAgainAfterTheStore) {
  const std::string eventLog = root_.File("events.log");
  ::setenv(kEventLogFileVariable, eventLog.c_str(), 1);
  KeyServiceProcess service(PortFile());
  ::unsetenv(kEventLogFileVariable);
  ASSERT_TRUE(service.Running());
  UsePort(service.Port());
  // The service holds no key yet: its empty reply means the default key.
  EXPECT_EQ(TQVEncrypt().GetCurrentKey(), DefaultKey());

  TEncryptionKey changer;
  ASSERT_TRUE(changer.StoreKey("brand new key"));
  EXPECT_EQ(TQVEncrypt().GetCurrentKey(), "brand new key");

  struct stat st;
  ASSERT_EQ(::stat(KeyFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(root_.Read("keyservice/keyservice.key").find("brand new key"), std::string::npos);

  // The service logs the store, but neither the key nor its encrypted form.
  service.Stop();
  const std::string encrypted = root_.Read("keyservice/keyservice.key");
  bool logged = false;
  for (const TEventLogEntry& entry : ReadEventLogFile(eventLog)) {
    EXPECT_EQ(entry.source, KeyServiceProgramName);
    for (const std::string& text : entry.strings) {
      EXPECT_EQ(text.find("brand new key"), std::string::npos) << text;
      EXPECT_EQ(text.find(encrypted.substr(0, 12)), std::string::npos) << text;
      logged = logged || text.find("key was stored") != std::string::npos;
    }
  }
  EXPECT_TRUE(logged);

  // The key outlives the service.
  KeyServiceProcess again(PortFile());
  ASSERT_TRUE(again.Running());
  UsePort(again.Port());
  RearmKeyFetch();
  EXPECT_EQ(TQVEncrypt().GetCurrentKey(), "brand new key");
}

// A program left running through a key change that another program made
// (a terminal while the server changes the key): it asks again once the
// service's key file is replaced, and only then; while the file stays, the
// service is not asked, and once it is stopped the key held goes on.
TEST_F(EncryptionKeyTest, AKeyStoredByAnotherProgramIsFetchedAgainOnceTheKeyFileIsReplaced) {
  HoldKey("key before");
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  UsePort(service.Port());
  EXPECT_EQ(TQVEncrypt().GetCurrentKey(), "key before");

  // The store as another program sends it: this process's fetch is not re-armed.
  const std::string encrypted = TQVEncrypt(DefaultKey()).EncryptString("key after");
  std::string reply;
  ASSERT_TRUE(KeyServiceExchange(KeyServiceRequest(SetKeyCommand, &encrypted), reply));
  ASSERT_EQ(reply, encrypted);
  std::string held = TQVEncrypt().GetCurrentKey();
  for (int step = 0; step < 200 && held != "key after"; ++step) {
    std::this_thread::sleep_for(50ms);
    held = TQVEncrypt().GetCurrentKey();
  }
  EXPECT_EQ(held, "key after");

  // The file as it was: the key held is kept, with or without the service.
  service.Stop();
  std::this_thread::sleep_for(KeyFileLookInterval * 2);
  EXPECT_EQ(TQVEncrypt().GetCurrentKey(), "key after");
}

// One key or none: without a trusted service that answers, no key is given
// (never the built-in one), and the next fetch asks again, so a program goes
// on with the installation's key once the service is back.
TEST_F(EncryptionKeyTest, WithoutAnAnsweringServiceThereIsNoKeyUntilItIsBack) {
  AllowBuiltInKeyWithoutServiceForTesting(false);
  const struct {
    const char* what;
    std::function<std::unique_ptr<FixedReplyPeer>()> peer;
    const char* text;
  } episodes[] = {
      {"nobody listens", [] { return std::unique_ptr<FixedReplyPeer>(); }, kKeyServiceNotRunningText},
      // A listener that closes before its EOT, as a service that ends mid-reply.
      {"no complete reply", [] { return std::make_unique<FixedReplyPeer>("key without its end", false); },
       kKeyServiceNotRunningText},
      // A service whose key, under which the card data is stored, is lost:
      // neither its empty reply nor the built-in key is taken.
      {"a lost key", [] { return std::make_unique<FixedReplyPeer>(KeyLostReply, true); }, kKeyServiceKeyLostText},
      // A service whose key is not the card data's (its folder from before a
      // key change): neither that key nor the built-in one is taken.
      {"another key", [] { return std::make_unique<FixedReplyPeer>(KeyOtherReply, true); }, kKeyServiceOtherKeyText},
  };
  for (const auto& episode : episodes) {
    SCOPED_TRACE(episode.what);
    RearmKeyFetch();
    const auto peer = episode.peer();
    UsePort(peer ? peer->Port() : Nobody());
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        (void)TQVEncrypt().GetCurrentKey();
        ADD_FAILURE() << "a key was given";
      } catch (const EKeyUnavailable& e) {
        EXPECT_STREQ(e.what(), episode.text);
      }
    }
  }
  // The service is back: its key, at the next fetch, without a re-arm.
  HoldKey("later key");
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  UsePort(service.Port());
  EXPECT_EQ(TQVEncrypt().GetCurrentKey(), "later key");
  // A key store needs no key of this process.
  UsePort(Nobody());
  RearmKeyFetch();
  EXPECT_FALSE(TEncryptionKey().StoreKey("unreachable"));
  AllowBuiltInKeyWithoutServiceForTesting(true);
}

// A stand-in service that meets each connection in turn with one step of
// its script (the last step repeats): a reply, or the connection closed
// before a byte of one, as a service does with more of a user's connections
// than it serves at once.
class ScriptedService {
 public:
  struct TStep {
    std::string reply;
    bool turnAway = false;
  };
  explicit ScriptedService(std::vector<TStep> script) : script_(std::move(script)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
      ADD_FAILURE() << "the stand-in cannot listen";
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Loop(); });
  }
  ~ScriptedService() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  int Port() const { return port_; }
  int Connections() const { return connections_; }

 private:
  void Loop() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      const TStep& step = script_[std::min<std::size_t>(connections_++, script_.size() - 1)];
      if (!step.turnAway) {
        std::string request;
        char buffer[512];
        while (request.find("\r\n") == std::string::npos) {
          const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          request.append(buffer, static_cast<size_t>(n));
        }
        const std::string reply = step.reply + "\x04";
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
      ::close(fd);
    }
  }

  std::vector<TStep> script_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// Busy is not lost: a service that cannot tell now (<KEYBUSY>), or turns a
// connection away at its door, is asked again within the wait, and its key
// taken once it gives it; nothing in between is taken for a missing service.
TEST_F(EncryptionKeyTest, ABusyServiceIsAskedAgainUntilItGivesTheKey) {
  AllowBuiltInKeyWithoutServiceForTesting(false);
  const std::string key = TQVEncrypt(DefaultKey()).EncryptString("patient key");
  const struct {
    const char* what;
    std::vector<ScriptedService::TStep> script;
  } cases[] = {
      {"busy three times", {{KeyBusyReply}, {KeyBusyReply}, {KeyBusyReply}, {key}}},
      {"turned away twice", {{"", true}, {"", true}, {key}}},
      {"busy, then turned away", {{KeyBusyReply}, {"", true}, {key}}},
      // A new installation's service, busy first: the built-in key after it.
      {"busy, then no key held", {{KeyBusyReply}, {""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RearmKeyFetch();
    ScriptedService service(c.script);
    UsePort(service.Port());
    const std::string expected = c.script.back().reply.empty() ? DefaultKey() : "patient key";
    try {
      EXPECT_EQ(TQVEncrypt().GetCurrentKey(), expected);
    } catch (const EKeyUnavailable& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(service.Connections(), static_cast<int>(c.script.size()));
  }
  AllowBuiltInKeyWithoutServiceForTesting(true);
}

TEST_F(EncryptionKeyTest, FailedStoresReportFalse) {
  HoldKey("held key");
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  UsePort(service.Port());
  EXPECT_EQ(TQVEncrypt().GetCurrentKey(), "held key");
  // Nobody listening: false, and the key in force stays without a new fetch.
  UsePort(Nobody());
  EXPECT_FALSE(TEncryptionKey().StoreKey("unreachable"));
  EXPECT_EQ(TQVEncrypt().GetCurrentKey(), "held key");
  UsePort(service.Port());

  // A blank key is never sent: the service could not hand it out again.
  EXPECT_FALSE(TEncryptionKey().StoreKey(" \t "));
  EXPECT_EQ(TQVEncrypt().GetCurrentKey(), "held key");
  RearmKeyFetch();
  EXPECT_EQ(TQVEncrypt().GetCurrentKey(), "held key");
}

TEST_F(EncryptionKeyTest, AStoreWhoseEchoDiffersFailsButReArmsTheFetch) {
  FixedReplyPeer peer("not the key that was sent");
  UsePort(peer.Port());
  EXPECT_FALSE(TEncryptionKey().StoreKey("some key"));  // a store fetches no key
  const int afterStore = peer.Connections();
  EXPECT_EQ(afterStore, 1);
  EXPECT_TRUE(peer.LastRequest().find("|<SETKEY>|") != std::string::npos);
  // The reply does not decrypt, so it is taken as the key itself.
  EXPECT_EQ(TQVEncrypt().GetCurrentKey(), "not the key that was sent");
  EXPECT_EQ(peer.Connections(), afterStore + 1);
}

TEST_F(EncryptionKeyTest, ServiceRefusesBadRequestsWithoutAReply) {
  HoldKey("held key");
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  const int port = service.Port();
  const std::string held = root_.Read("keyservice/keyservice.key");

  const std::string stamp = "12/13/26 10:00:00|61027|";
  // Under a random IV a wrong key's text decrypts by chance about once in
  // three hundred tries: take one that surely does not.
  std::string garbage;
  for (std::string plain; garbage.empty() || TQVEncrypt(DefaultKey()).TryDecryptString(garbage, plain);) {
    garbage = TQVEncrypt("another key").EncryptString("xyz");
  }
  for (const std::string& request :
       {stamp + "<SETKEY>|" + garbage + "\x04\r\n", stamp + "<SETKEY>|\x04\r\n",
        stamp + "<DELKEY>\x04\r\n", stamp + "<GETKEY>|extra\x04\r\n", std::string("<GETKEY>\x04\r\n")}) {
    EXPECT_EQ(RawExchange(port, request), "") << request;
  }
  EXPECT_EQ(root_.Read("keyservice/keyservice.key"), held);

  // The reply to a key request is the held key under the default key, then EOT.
  const std::string reply = RawExchange(port, stamp + "<GETKEY>\x04\r\n");
  ASSERT_FALSE(reply.empty());
  EXPECT_EQ(reply.back(), '\x04');
  EXPECT_EQ(TQVEncrypt(DefaultKey()).DecryptString(reply.substr(0, reply.size() - 1)), "held key");
}

TEST_F(EncryptionKeyTest, OnlyTheServiceUserRootOrItsGroupGetAnAnswer) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user (uid 65534 here)";
  HoldKey("held key");
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  const std::string encrypted = TQVEncrypt(DefaultKey()).EncryptString("intruder key");
  const std::string stamp = "12/13/26 10:00:00|61027|";
  const std::string store = stamp + "<SETKEY>|" + encrypted + "\x04\r\n";
  // A user who is neither the service's, root nor in its group: no key, no
  // store, not even the service's own description, however often asked.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    for (const std::string& request : {stamp + "<GETKEY>\x04\r\n", stamp + "<SERVICEINFO>\x04\r\n", store,
                                       stamp + "<GETKEY>\x04\r\n"}) {
      if (!RawExchange(service.Port(), request).empty()) ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "another user's request was answered";
  EXPECT_EQ(TQVEncrypt(DefaultKey()).DecryptString(root_.Read("keyservice/keyservice.key")), "held key");
  std::string events;
  ASSERT_TRUE(ReadWholeFile(root_.File("keyservice-events.log"), events));
  std::size_t refusals = 0;
  for (std::size_t at = events.find("refused the requests of user 65534"); at != std::string::npos;
       at = events.find("refused the requests of user 65534", at + 1)) {
    ++refusals;
  }
  EXPECT_EQ(refusals, 1u) << events;

  // The service's own user is answered: the key, the description, a store.
  EXPECT_NE(RawExchange(service.Port(), stamp + "<GETKEY>\x04\r\n"), "");
  EXPECT_NE(RawExchange(service.Port(), stamp + "<SERVICEINFO>\x04\r\n").find(QuorlenRoot()), std::string::npos);
  EXPECT_EQ(RawExchange(service.Port(), store), encrypted + "\x04");
}

TEST_F(EncryptionKeyTest, ServiceHoldsTheSecurityLockAndRunsOnce) {
  EXPECT_FALSE(TNamedLock::IsHeld(KeyServiceLockName));
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  // The port is told once the lock is held; waited for all the same, as a
  // busy machine may show either a moment late.
  const auto held = [](bool wanted) {
    const auto deadline = MonotonicNow() + 30s;
    while (TNamedLock::IsHeld(KeyServiceLockName) != wanted && MonotonicNow() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    return TNamedLock::IsHeld(KeyServiceLockName) == wanted;
  };
  EXPECT_TRUE(held(true));
  KeyServiceProcess second(root_.File("second.port"));
  EXPECT_FALSE(second.Running());
  service.Stop();
  EXPECT_TRUE(held(false));
}

TEST_F(EncryptionKeyTest, DaemonModeReturnsOnceTheServiceListens) {
  const std::string command = std::string(kEventLogFileVariable) + "='" + root_.File("events.log") + "' " +
                              ServiceProgram() + " --daemon --port 0 --port-file '" + PortFile() + "'";
  FILE* out = ::popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
  EXPECT_EQ(::pclose(out), 0);
  std::cmatch match;
  ASSERT_TRUE(std::regex_search(line, match, std::regex(R"(port (\d+), process (\d+))"))) << line;
  const int port = std::stoi(match[1]);
  const pid_t pid = std::stoi(match[2]);
  // The daemon is not our child: make sure it ends whatever happens below.
  struct Stopper {
    pid_t pid;
    ~Stopper() { ::kill(pid, SIGTERM); }
  } stopper{pid};
  EXPECT_TRUE(TNamedLock::IsHeld(KeyServiceLockName));
  UsePort(port);
  EXPECT_EQ(TQVEncrypt().GetCurrentKey(), DefaultKey());
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  const auto deadline = MonotonicNow() + 10s;
  while (TNamedLock::IsHeld(KeyServiceLockName) && MonotonicNow() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(TNamedLock::IsHeld(KeyServiceLockName));
}

}  // namespace
}  // namespace quorlen
