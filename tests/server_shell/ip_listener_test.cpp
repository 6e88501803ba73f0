// The TCP request listener against real client sockets.
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "common/system/sys_event_log.h"
#include "platform/system_root.h"
#include "server/loop/ip_listener.h"
#include "server/loop/loopback_clients.h"
#include "tests/support/audit_capture.h"
#include "tests/support/pos_clients.h"
#include "tests/support/real_server.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::TempRootTest;
using testing::TraceCapture;

constexpr char kEOT = '\x04';

using testing::Connect;

// A connection to the listener from a local address of our choice (any of 127.0.0.0/8).
int ConnectFrom(const char* source, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &address.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void Send(int fd, const std::string& bytes) { ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }

// Everything until the server closes the connection (or 5 s pass).
std::string ReadAll(int fd) { return testing::ReadAll(fd, 5s); }

class ListenerTest : public TempRootTest {
 protected:
  ListenerTest() : listener_(queue_, [this] { return running_.load(); }) {
    TIPListenerLimits limits;
    limits.readTimeout = 300ms;
    limits.pollInterval = 10ms;
    limits.maxPolls = 500;
    listener_.SetLimits(limits);
  }
  ~ListenerTest() override {
    stop_ = true;
    if (mainThread_.joinable()) mainThread_.join();
    listener_.Deactivate();
  }

  // Stands in for the request loop: answers each queued request with its text reversed.
  void AnswerRequests() {
    mainThread_ = std::thread([this] {
      while (!stop_) {
        TRequestPtr request;
        if (!queue_.Pop(request)) {
          std::this_thread::sleep_for(1ms);
          continue;
        }
        // As the loop: one its connection gave up is answered already.
        const TRequestTurn turn(*request);
        if (!turn.Taken()) continue;
        const std::string text = request->GetRequestText();
        const std::string answer(text.rbegin(), text.rend());
        request->SendReply(answer + "\r\n\r\n");
      }
    });
  }

  bool WaitFor(const std::function<bool()>& test) { return testing::Eventually(test, 60s); }

  TIPRequestQueue queue_;
  std::atomic<bool> running_{true};
  std::atomic<bool> stop_{false};
  std::thread mainThread_;
  TIPListener listener_;
};

TEST_F(ListenerTest, ARequestIsQueuedAnsweredWithEOTAndTheConnectionClosed) {
  ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
  AnswerRequests();
  const int fd = Connect(listener_.Port());
  ASSERT_GE(fd, 0);
  Send(fd, "C1,A,B");
  Send(fd, std::string(",C") + kEOT);
  EXPECT_EQ(ReadAll(fd), std::string("C,B,A,1C\r\n\r\n") + kEOT);
  ::close(fd);
}

// The connection does not find out at its next look that it was answered:
// the answer wakes it, and it closes the connection at once.
TEST_F(ListenerTest, TheAnswerWakesItsWaitingConnection) {
  TIPListenerLimits limits;
  limits.pollInterval = 60s;
  limits.maxPolls = 3;
  listener_.SetLimits(limits);
  ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
  AnswerRequests();
  const auto begin = std::chrono::steady_clock::now();
  const int fd = Connect(listener_.Port());
  ASSERT_GE(fd, 0);
  Send(fd, std::string("AB") + kEOT);
  // Until the server closes: long before the connection's next look.
  EXPECT_EQ(testing::ReadAll(fd, 50s), std::string("BA\r\n\r\n") + kEOT);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 30s);
  ::close(fd);
}

TEST_F(ListenerTest, NothingUsableWithinTheReadTimeIsAnInvalidRequest) {
  ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
  for (const std::string& sent : {std::string(), std::string(1, kEOT), std::string("no end mark")}) {
    const int fd = Connect(listener_.Port());
    ASSERT_GE(fd, 0);
    if (!sent.empty()) Send(fd, sent);
    EXPECT_EQ(ReadAll(fd), std::string("NInvalid IP Request") + kEOT) << sent;
    ::close(fd);
  }
  EXPECT_EQ(queue_.Count(), 0u);
}

TEST_F(ListenerTest, TheFiftyFirstConnectionIsRefused) {
  // Ages no machine reaches while the fifty connect, however busy: none of
  // them may be old enough to give its slot up to the fifty-first.
  TIPListenerLimits limits;
  limits.readTimeout = 1h;
  limits.evictAfter = 1h;
  listener_.SetLimits(limits);
  ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
  std::vector<int> open;
  for (int i = 0; i < 50; ++i) open.push_back(Connect(listener_.Port()));
  ASSERT_TRUE(WaitFor([&] { return listener_.OpenConnections() == 50; }));
  const int extra = Connect(listener_.Port());
  EXPECT_EQ(ReadAll(extra), "NConnection Refused - Max IP connections exceeded\r\n\r\n");
  ::close(extra);

  // The fifty are still served.
  AnswerRequests();
  Send(open[0], std::string("XY") + kEOT);
  EXPECT_EQ(ReadAll(open[0]), std::string("YX\r\n\r\n") + kEOT);
  for (int fd : open) ::close(fd);
}

// One client holds every slot with connections that send nothing or half a
// request, and opens a new one as soon as one is closed: a client that talks
// is still served, again and again, long before the held ones time out.
TEST_F(ListenerTest, ConnectionsThatOnlyWaitToSendDoNotKeepATalkingClientOut) {
  // Longer than the server's own read time, so no held connection is closed
  // for its silence while the test runs.
  TIPListenerLimits limits;
  limits.readTimeout = testing::Stretched(4s);
  limits.evictAfter = 200ms;
  listener_.SetLimits(limits);  // the server's own
  ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
  AnswerRequests();
  std::atomic<bool> holding{true};
  std::atomic<int> opened{0};
  std::thread holder([&] {
    std::vector<int> held;
    while (holding) {
      // Closed by the server (or refused): open another in its place.
      for (auto it = held.begin(); it != held.end();) {
        pollfd one{*it, POLLIN, 0};
        if (::poll(&one, 1, 0) > 0) {
          ::close(*it);
          it = held.erase(it);
        } else {
          ++it;
        }
      }
      while (held.size() < 50) {
        const int fd = Connect(listener_.Port());
        if (fd < 0) break;
        if (opened++ % 2 == 0) (void)::send(fd, "C1,HALF", 7, MSG_NOSIGNAL);
        held.push_back(fd);
      }
      std::this_thread::sleep_for(1ms);
    }
    for (int fd : held) ::close(fd);
  });
  ASSERT_TRUE(WaitFor([&] { return listener_.OpenConnections() == 50; }));
  // Served again and again, not only when a held connection happens to be closed.
  const auto begin = std::chrono::steady_clock::now();
  int answered = 0;
  while (answered < 5 && std::chrono::steady_clock::now() - begin < 30s) {
    const int fd = Connect(listener_.Port());
    ASSERT_GE(fd, 0);
    Send(fd, std::string("TK") + kEOT);
    answered += ReadAll(fd) == std::string("KT\r\n\r\n") + kEOT;
    ::close(fd);
  }
  const auto waited = std::chrono::steady_clock::now() - begin;
  holding = false;
  holder.join();
  EXPECT_EQ(answered, 5);
  // Before any held connection is closed for its silence, with room for a busy machine.
  EXPECT_LT(waited, testing::Stretched(3s));
}

// Ids no account or group of the machine has: the root's group and its
// member (`base`), a stranger (`base + 1`). The package tests run processes as
// members of their own made-up groups beside these, and a user with a process
// in the group counts as a member: their ranges (61300, 61400) are not ours.
unsigned MadeUpIds() {
  unsigned base = 61600;
  while (::getgrgid(base) != nullptr || ::getpwuid(base) != nullptr || ::getpwuid(base + 1) != nullptr) base += 2;
  return base;
}

// A member of the root's group opens idle connection after connection from
// fifty local addresses, as fast as it can; a till of another local user that
// sends a while after its connect is answered every time: local clients share
// the slots by user, whatever address they connect from, so the flood can
// close only its own connections.
TEST_F(ListenerTest, AnHonestTillIsAnsweredWhileAnotherUserFloodsFromFiftyAddresses) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the flood as another user";
  const unsigned member = MadeUpIds();
  const gid_t group = member;
  ASSERT_EQ(::chown(QuorlenRoot().c_str(), 0, group), 0);
  // The server's own, but a read time no busy machine outlasts: only the
  // eviction could close the till's connection.
  TIPListenerLimits limits;
  limits.readTimeout = 1h;
  listener_.SetLimits(limits);
  ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
  AnswerRequests();
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  const int port = listener_.Port();
  const pid_t flooder = ::fork();
  if (flooder == 0) {
    ::close(stop[1]);
    if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(member) != 0) ::_exit(3);
    std::vector<int> held;
    for (int next = 0;; ++next) {
      pollfd done{stop[0], POLLIN, 0};
      if (::poll(&done, 1, 0) > 0) ::_exit(0);
      for (auto it = held.begin(); it != held.end();) {
        pollfd one{*it, POLLIN, 0};
        if (::poll(&one, 1, 0) > 0) {
          ::close(*it);
          it = held.erase(it);
        } else {
          ++it;
        }
      }
      const std::string source = "127.0.0." + std::to_string(2 + next % 50);
      const int fd = ConnectFrom(source.c_str(), port);
      if (fd >= 0) held.push_back(fd);
      ::usleep(1000);
    }
  }
  ::close(stop[0]);
  ASSERT_GT(flooder, 0);
  ASSERT_TRUE(WaitFor([&] { return listener_.OpenConnections() == 50; }));
  int answered = 0;
  for (int round = 0; round < 5; ++round) {
    const int fd = ConnectFrom("127.0.0.1", listener_.Port());
    ASSERT_GE(fd, 0);
    // Long after the flood's connections are old enough to give way.
    std::this_thread::sleep_for(700ms);
    Send(fd, std::string("TK") + kEOT);
    answered += ReadAll(fd) == std::string("KT\r\n\r\n") + kEOT;
    ::close(fd);
  }
  ::close(stop[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(flooder, &status, 0), flooder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the flood did not run as the member";
  EXPECT_EQ(answered, 5);
}

TEST_F(ListenerTest, FiftyClientsSendingOneRequestAfterAnotherAreNeverRefused) {
  listener_.SetLimits(TIPListenerLimits{});  // the server's own
  ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
  AnswerRequests();
  // Each client sends its number; the stand-in answers it reversed.
  const testing::TClientTally tally = testing::SendOneAfterAnother(
      listener_.Port(), 50, 40, [](int c) { return "C" + std::to_string(c) + kEOT; },
      [](int c) {
        const std::string text = std::to_string(c);
        return std::string(text.rbegin(), text.rend()) + "C\r\n\r\n" + kEOT;
      });
  EXPECT_EQ(tally.refused, 0);
  EXPECT_EQ(tally.answered, 50 * 40);
}

// A client that gives up (half a request, then its side closed) is closed by
// the server; its slot is free before it sees the close, so fifty such
// clients that connect again at once are never refused.
TEST_F(ListenerTest, ClientsThatGiveUpAndComeBackAtOnceAreNeverRefused) {
  listener_.SetLimits(TIPListenerLimits{});  // the server's own
  ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
  const testing::TClientTally tally = testing::SendOneAfterAnother(
      listener_.Port(), 50, 20, [](int c) { return "C" + std::to_string(c); }, [](int) { return std::string(); });
  EXPECT_EQ(tally.refused, 0);
  EXPECT_EQ(tally.answered, 50 * 20);
}

TEST_F(ListenerTest, AClientThatLeavesWhileWaitingFreesItsSlot) {
  ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
  const int fd = Connect(listener_.Port());
  Send(fd, std::string("C1") + kEOT);
  ASSERT_TRUE(WaitFor([&] { return queue_.Count() == 1; }));
  EXPECT_EQ(listener_.OpenConnections(), 1);
  ::close(fd);
  EXPECT_TRUE(WaitFor([&] { return listener_.OpenConnections() == 0; }));

  // The request loop finds it gone; a reply would go nowhere.
  TRequestPtr request;
  ASSERT_TRUE(queue_.Pop(request));
  EXPECT_FALSE(request->ClientConnected());
  request->SendReply("late");
  EXPECT_FALSE(request->AnswerDelivered());
}

TEST_F(ListenerTest, ClientsOutsideTheAllowListAreRefusedAndTraced) {
  TraceCapture trace;
  listener_.SetAllowList(TClientAllowList("192.0.2.0/24"));
  ASSERT_TRUE(listener_.Activate("", 0));
  const int fd = Connect(listener_.Port());
  EXPECT_EQ(ReadAll(fd), "");
  ::close(fd);
  EXPECT_TRUE(WaitFor([&] { return trace.Contains("IP Request Error - Connection refused for client 127.0.0.1"); }));
  EXPECT_EQ(queue_.Count(), 0u);
}

// What a client of the user gets from the listener on the port (its request
// answered reversed): 0 answered, 1 refused, 2 anything else.
int ClientOf(int port, uid_t user, gid_t userGroup) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(1, &userGroup) != 0 || ::setgid(userGroup) != 0 || ::setuid(user) != 0) ::_exit(3);
    const int fd = Connect(port);
    (void)!::send(fd, "AB\x04", 3, MSG_NOSIGNAL);
    char reply[64] = {};
    std::size_t got = 0;
    for (ssize_t n = 1; n > 0 && got < sizeof reply - 1; got += static_cast<std::size_t>(n)) {
      n = ::recv(fd, reply + got, sizeof reply - 1 - got, 0);
      if (n <= 0) break;
    }
    if (std::strcmp(reply, "BA\r\n\r\n\x04") == 0) ::_exit(0);
    ::_exit(std::strcmp(reply, "NConnection Refused\r\n\r\n") == 0 ? 1 : 2);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Whoever may drop a request file may use the port from this machine: a
// member of the root's group is served; a user outside it is refused, and
// said once however often it tries.
TEST_F(ListenerTest, OnTheLoopbackOnlyTheInstallationsUsersAreServed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run clients as other users";
  const unsigned base = MadeUpIds();
  const gid_t group = base;
  const uid_t member = base, stranger = base + 1;
  ASSERT_EQ(::chown(QuorlenRoot().c_str(), 0, group), 0);
  TraceCapture trace;
  ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
  AnswerRequests();
  const auto clientOf = [&](uid_t user, gid_t userGroup) { return ClientOf(listener_.Port(), user, userGroup); };
  EXPECT_EQ(clientOf(member, group), 0);
  // Its request sent before the refusal came: the text, never a reset, every time.
  for (int attempt = 0; attempt < 20; ++attempt) EXPECT_EQ(clientOf(stranger, stranger), 1) << attempt;
  EXPECT_EQ(clientOf(member, group), 0);
  std::size_t said = 0;
  for (const std::string& line : trace.Lines()) {
    said += line.find("Connection refused for the local user " + std::to_string(stranger)) != std::string::npos;
  }
  EXPECT_EQ(said, 1u);
}

// Whether a user may use the port is not asked again for each of its
// connections, but a user who may no longer drop requests (the root given
// to another group) is refused again within a moment.
TEST_F(ListenerTest, AUserWhoMayNoLongerDropRequestsIsRefusedWithinAMoment) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run clients as other users";
  const unsigned base = MadeUpIds();
  const gid_t group = base;
  const uid_t member = base;
  ASSERT_EQ(::chown(QuorlenRoot().c_str(), 0, group), 0);
  ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
  AnswerRequests();
  ASSERT_EQ(ClientOf(listener_.Port(), member, group), 0);
  ASSERT_EQ(::chown(QuorlenRoot().c_str(), 0, 0), 0);
  EXPECT_TRUE(WaitFor([&] { return ClientOf(listener_.Port(), member, group) == 1; }));
  // And once refused, it stays so.
  EXPECT_EQ(ClientOf(listener_.Port(), member, group), 1);
}

TEST(ClientAllowListTest, AddressesAndNetworks) {
  struct Case {
    const char* list;
    const char* client;
    bool allowed;
  } cases[] = {
      {"", "127.0.0.1", true},           {"", "127.1.2.3", true},
      {"", "10.0.0.5", false},           {"10.0.0.5", "10.0.0.5", true},
      {"10.0.0.5", "10.0.0.6", false},   {"10.0.0.5, 192.168.1.0/24", "192.168.1.77", true},
      {"192.168.1.0/24", "192.168.2.1", false}, {"192.168.1.0/24", "127.0.0.1", false},
      {"not-an-address", "127.0.0.1", false},   {"0.0.0.0/0", "203.0.113.9", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TClientAllowList(c.list).Allows(c.client), c.allowed) << c.list << " / " << c.client;
  }
}

TEST_F(ListenerTest, ARequestAboveTheSizeLimitIsRefused) {
  TraceCapture trace;
  TIPListenerLimits limits;
  limits.maxRequestBytes = 100;
  listener_.SetLimits(limits);
  ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
  const int fd = Connect(listener_.Port());
  Send(fd, std::string(101, 'A') + kEOT);
  EXPECT_EQ(ReadAll(fd), std::string("NInvalid IP Request") + kEOT);
  ::close(fd);
  EXPECT_EQ(queue_.Count(), 0u);
  EXPECT_TRUE(trace.Contains("IP Request Error - Request of more than 100 bytes from 127.0.0.1 refused"));
}

// A sale of the comma-separated form, and its answer when it went to no host.
constexpr char kSale[] = "C1,CLERK1,77,4111111111111111,3012,10.00";
std::string NotSentAnswer(const std::string& why) { return "\"N " + why + " - not sent\"\r\n\r\n" + kEOT; }
std::string NotTakenTrace(const std::string& why) {
  return "IP request from 127.0.0.1 not processed: " + why + "; answered not sent (411111XXXXXX1111 - 10.00)";
}

// A request the server will not answer is answered not sent in its own form
// before its connection closes, whatever ends its wait, and traced as what
// happened: never as a client that closed. The loop, coming to it later,
// finds it answered and leaves it.
TEST_F(ListenerTest, ARequestTheServerWillNotAnswerIsAnsweredNotSentAndTracedAsWhatHappened) {
  struct Case {
    const char* name;
    int maxPolls;
    std::function<void()> end;  // what ends its wait (the wait's own limit: nothing)
    const char* words;
    std::string why;
  };
  const Case cases[] = {
      {"the server ends", 500, [&] { running_ = false; }, "Server stopped before sending",
       "closed by the server's stop"},
      {"the listener stops", 500, [&] { listener_.StopListening(); }, "Server stopped before sending",
       "closed by the server's stop"},
      {"the listener is deactivated", 500, [&] { listener_.Deactivate(); }, "Server stopped before sending",
       "closed by the server's stop"},
      {"its wait runs out untaken", 3, nullptr, "Server busy: not taken in time", "closed after * s, never taken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TraceCapture trace;
    running_ = true;
    TIPListenerLimits limits;
    limits.pollInterval = 10ms;
    limits.maxPolls = c.maxPolls;
    listener_.SetLimits(limits);
    ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
    const int fd = Connect(listener_.Port());
    Send(fd, std::string(kSale) + kEOT);
    ASSERT_TRUE(WaitFor([&] { return queue_.Count() == 1; }));
    if (c.end) c.end();
    EXPECT_EQ(ReadAll(fd), NotSentAnswer(c.words));
    ::close(fd);
    // However long the wait's looks took: the seconds are left out.
    const std::size_t seconds = c.why.find('*');
    const std::string traced = NotTakenTrace(c.why);
    EXPECT_TRUE(WaitFor([&] {
      if (seconds == std::string::npos) return trace.Contains(traced);
      const std::size_t at = traced.find('*');
      return trace.Contains(traced.substr(0, at)) && trace.Contains(traced.substr(at + 1));
    }));
    EXPECT_FALSE(trace.Contains("the client closed the connection"));
    EXPECT_EQ(listener_.OpenConnections(), 0);
    TRequestPtr request;
    ASSERT_TRUE(queue_.Pop(request));
    EXPECT_FALSE(request->TakeTurn());
    listener_.Deactivate();
  }
}

// A request the loop took is answered as the loop answers it, whatever
// comes meanwhile: the listener's stop leaves its connection, and a wait
// past the limit goes on until the answer is written.
TEST_F(ListenerTest, ARequestTheLoopTookKeepsItsConnectionForItsAnswer) {
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
  };
  const Case cases[] = {
      {"the listener stops", [&] { listener_.StopListening(); }},
      // Its limit is no look at all: every look of its wait is past it.
      {"its wait passes the limit", [] { std::this_thread::sleep_for(50ms); }},
  };
  // Taken by the loop as it is queued, before its connection's first look.
  std::mutex lock;
  TRequestPtr taken;
  std::unique_ptr<TRequestTurn> turn;
  queue_.SetAdded([&] {
    std::lock_guard<std::mutex> guard(lock);
    if (!queue_.Pop(taken)) return;
    turn = std::make_unique<TRequestTurn>(*taken);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TraceCapture trace;
    TIPListenerLimits limits;
    limits.pollInterval = 10ms;
    limits.maxPolls = 0;
    listener_.SetLimits(limits);
    ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
    const int fd = Connect(listener_.Port());
    Send(fd, std::string(kSale) + kEOT);
    ASSERT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> guard(lock);
      return turn != nullptr;
    }));
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_TRUE(turn->Taken());
    c.meanwhile();
    EXPECT_TRUE(taken->ClientConnected());
    EXPECT_TRUE(taken->SendReply("\"YTRNING\"\r\n\r\n"));
    turn.reset();
    EXPECT_EQ(ReadAll(fd), std::string("\"YTRNING\"\r\n\r\n") + kEOT);
    ::close(fd);
    EXPECT_TRUE(taken->AnswerDelivered());
    EXPECT_FALSE(trace.Contains("not processed"));
    taken.reset();
    listener_.Deactivate();
  }
}

// A turn the loop ends without an answer (its client gone, an error) ends
// the connection's wait at once, however long its limit.
TEST_F(ListenerTest, ATurnEndedWithoutAnAnswerEndsTheWait) {
  TIPListenerLimits limits;
  limits.pollInterval = 60s;
  limits.maxPolls = 3;
  listener_.SetLimits(limits);
  ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
  const int fd = Connect(listener_.Port());
  Send(fd, std::string(kSale) + kEOT);
  ASSERT_TRUE(WaitFor([&] { return queue_.Count() == 1; }));
  TRequestPtr request;
  ASSERT_TRUE(queue_.Pop(request));
  { const TRequestTurn turn(*request); }
  EXPECT_EQ(testing::ReadAll(fd, 50s), "");
  ::close(fd);
  EXPECT_TRUE(WaitFor([&] { return listener_.OpenConnections() == 0; }));
}

// When the server stops, no client connects any more, and one still sending
// its request is refused in the words of a refusal, traced as closed by the
// stop; a client answered before the stop keeps its answer.
TEST_F(ListenerTest, AtTheStopAClientStillSendingIsRefusedAndNoOneElseConnects) {
  TraceCapture trace;
  TIPListenerLimits limits;
  limits.readTimeout = 1h;
  listener_.SetLimits(limits);
  ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
  const int port = listener_.Port();
  const int sending = Connect(port);
  Send(sending, "C1,HALF");
  ASSERT_TRUE(WaitFor([&] { return listener_.OpenConnections() == 1; }));
  listener_.StopListening();
  EXPECT_FALSE(listener_.Active());
  EXPECT_EQ(ReadAll(sending), "NConnection Refused - Server stopped\r\n\r\n");
  ::close(sending);
  EXPECT_TRUE(WaitFor([&] {
    return trace.Contains("IP Request Error - Connection closed by the server's stop before its request came (");
  }));
  EXPECT_LT(Connect(port), 0);
  EXPECT_EQ(queue_.Count(), 0u);
}

TEST_F(ListenerTest, APortThatIsTakenIsRefusedWithItsReason) {
  ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
  TIPRequestQueue other;
  TIPListener second(other, [] { return true; });
  EXPECT_FALSE(second.Activate("127.0.0.1", listener_.Port()));
  EXPECT_EQ(second.LastError(), "Address already in use");
  // Starting again on the same port leaves the listener as it is.
  const int port = listener_.Port();
  EXPECT_TRUE(listener_.Activate("127.0.0.1", port));
  EXPECT_EQ(listener_.Port(), port);
}

}  // namespace
}  // namespace quorlen

namespace quorlen {
namespace {

class LoopbackClientsTest : public TempRootTest {};

// A client that has gone before its connection is accepted (no process holds
// its socket) has left, whoever it was: its request is read but never
// processed. A client still there is judged by its user.
TEST_F(LoopbackClientsTest, AClientGoneBeforeItsAcceptHasLeftAndOneStillThereIsJudgedByItsUser) {
  using Verdict = TLoopbackClients::TVerdict;
  // Ids no account of the machine has.
  uid_t stranger = 61500;
  while (::getpwuid(stranger) != nullptr || ::getgrgid(stranger) != nullptr) ++stranger;
  const struct Case {
    bool asStranger;
    bool leaves;
    Verdict expected;
  } cases[] = {
      {false, false, Verdict::Served},
      {false, true, Verdict::Left},
      {true, true, Verdict::Left},
      {true, false, Verdict::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.asStranger) + " " + std::to_string(c.leaves));
    if (c.asStranger && ::geteuid() != 0) continue;  // needs root to run a client as another user
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int connected[2];
    ASSERT_EQ(::pipe(connected), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(connected[0]);
      if (c.asStranger && (::setgroups(0, nullptr) != 0 || ::setgid(stranger) != 0 || ::setuid(stranger) != 0)) ::_exit(3);
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
      (void)!::send(fd, "AB\x04", 3, MSG_NOSIGNAL);
      if (c.leaves) ::_exit(0);
      (void)!::write(connected[1], "x", 1);
      char end = 0;
      (void)!::read(fd, &end, 1);  // until the connection is closed
      ::_exit(0);
    }
    ::close(connected[1]);
    ASSERT_GT(child, 0);
    int status = 0;
    if (c.leaves) {
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      char byte = 0;
      ASSERT_EQ(::read(connected[0], &byte, 1), 1);
    }
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(fd, 0);
    TLoopbackClients clients;
    std::string share;
    EXPECT_EQ(clients.Admits(fd, share), c.expected);
    if (c.expected == Verdict::Served) { EXPECT_EQ(share, "user 0"); }
    ::close(fd);
    ::close(listener);
    ::close(connected[0]);
    if (!c.leaves) {
      ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
  }
}

}  // namespace
}  // namespace quorlen

namespace quorlen {
namespace {

// What TLoopbackClients makes of a client that connects from `source` to
// `target` as `user` (or as this process, root, when `user` is 0), with the
// share it takes: 'S' served, 'R' refused, 'L' left, '?' no connection.
std::pair<char, std::string> JudgedFrom(const char* source, const char* target, uid_t user) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener);
    return {'?', ""};
  }
  const int port = ntohs(address.sin_port);
  int connected[2];
  if (::pipe(connected) != 0) return {'?', ""};
  const pid_t client = ::fork();
  if (client == 0) {
    if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)) ::_exit(3);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, target, &to.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ::_exit(4);
    }
    (void)!::write(connected[1], "x", 1);
    char end = 0;
    (void)!::read(fd, &end, 1);  // until the connection is closed
    ::_exit(0);
  }
  ::close(connected[1]);
  char byte = 0;
  std::pair<char, std::string> judged{'?', ""};
  if (::read(connected[0], &byte, 1) == 1) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    TLoopbackClients clients;
    const TLoopbackClients::TVerdict verdict = clients.Admits(fd, judged.second);
    judged.first = verdict == TLoopbackClients::TVerdict::Served  ? 'S'
                   : verdict == TLoopbackClients::TVerdict::Left ? 'L'
                                                                  : 'R';
    ::close(fd);
  }
  ::close(connected[0]);
  ::close(listener);
  int status = 0;
  ::waitpid(client, &status, 0);
  return judged;
}

// A local process may reach the server through the machine's LAN address as
// well as through the loopback: it is judged by its user all the same, and
// takes its user's share whatever address it came from. Run in a network
// namespace of its own, where 192.0.2.1 is a second address of the machine.
TEST_F(LoopbackClientsTest, ALocalClientThroughAnotherOwnAddressIsJudgedByItsUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace and a client of another user";
  const uid_t stranger = MadeUpIds() + 1;
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(77);
    if (std::system("ip link set lo up && ip addr add 192.0.2.1/24 dev lo") != 0) ::_exit(78);
    std::string said;
    for (const auto& [source, target, user] :
         {std::tuple<const char*, const char*, uid_t>{"192.0.2.1", "192.0.2.1", stranger},
          {"192.0.2.1", "192.0.2.1", 0},
          {"127.0.0.7", "192.0.2.1", 0},
          {"127.0.0.1", "127.0.0.1", stranger}}) {
      const auto [verdict, share] = JudgedFrom(source, target, user);
      said += std::string(1, verdict) + " " + share + "\n";
    }
    (void)!::write(report[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 78) {
    GTEST_SKIP() << "no network namespace with a second address here (status " << WEXITSTATUS(status) << ")";
  }
  const std::string refused = "R user " + std::to_string(stranger) + "\n";
  EXPECT_EQ(said, refused + "S user 0\nS user 0\n" + refused);
}

}  // namespace
}  // namespace quorlen

namespace quorlen {
namespace {

// How many connections the traced line of `text` stands for; 0 when it is
// not that text's line.
std::uint64_t ConnectionsOf(const std::string& line, const std::string& text) {
  const std::string prefix = "IP Request Error - ";
  if (line == prefix + text) return 1;
  const bool bracket = !text.empty() && text.back() == ')';
  const std::string head = prefix + (bracket ? text.substr(0, text.size() - 1) + "; " : text + " (");
  const std::string tail = " connections in the last minute)";
  if (line.size() <= head.size() + tail.size() || line.rfind(head, 0) != 0 ||
      line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
    return 0;
  }
  return std::stoull(line.substr(head.size(), line.size() - head.size() - tail.size()));
}

TEST(RequestlessConnectionsTest, TheCountGoesInsideTheTextsClosingBracket) {
  const struct Case {
    const char* text;
    std::uint64_t count;
    const char* traced;
  } cases[] = {
      {"Connection Closed Gracefully. (user 1001)", 1, "Connection Closed Gracefully. (user 1001)"},
      {"Connection Closed Gracefully. (user 1001)", 5,
       "Connection Closed Gracefully. (user 1001; 5 connections in the last minute)"},
      {"Connection refused for the local user 7: not the server's user", 3,
       "Connection refused for the local user 7: not the server's user (3 connections in the last minute)"},
      {"", 2, " (2 connections in the last minute)"},
  };
  for (const Case& c : cases) EXPECT_EQ(TRequestlessConnections::Counted(c.text, c.count), c.traced) << c.text;
}

// A storm of connections of two sources: a line or two for each, then the
// count of the rest once its period is over; every connection counted, and
// the audited one audited with each of its lines.
using RequestlessConnectionsStormTest = TempRootTest;

TEST_F(RequestlessConnectionsStormTest, EachTextIsTracedOnceAPeriodWithItsCount) {
  testing::AuditCapture audit;
  TSysEventLog eventLog("Quorlen Server");
  SetSysEventLog(&eventLog);
  TraceCapture trace;
  TRequestlessConnections requestless(1s);
  const std::string closed = "Connection Closed Gracefully. (user 61601)";
  const std::string refused = "Connection refused for the local user 61601: not the server's user";
  for (int i = 0; i < 300; ++i) requestless.Note(closed);
  for (int i = 0; i < 100; ++i) requestless.Note(refused, true, "stranger");
  const auto counted = [&](const std::string& text) {
    std::uint64_t sum = 0;
    for (const std::string& line : trace.Lines()) sum += ConnectionsOf(line, text);
    return sum;
  };
  EXPECT_TRUE(testing::Eventually([&] {
    requestless.Flush();
    return counted(closed) == 300 && counted(refused) == 100;
  }, 10s)) << counted(closed) << " " << counted(refused);
  SetSysEventLog(nullptr);
  std::size_t closedLines = 0, refusedLines = 0;
  for (const std::string& line : trace.Lines()) {
    closedLines += ConnectionsOf(line, closed) > 0;
    refusedLines += ConnectionsOf(line, refused) > 0;
  }
  EXPECT_EQ(closedLines + refusedLines, trace.Lines().size());
  EXPECT_LE(closedLines, 4u);
  EXPECT_LE(refusedLines, 4u);
  std::size_t audited = 0;
  for (const TEventLogEntry& entry : audit.Entries()) {
    audited += std::any_of(entry.strings.begin(), entry.strings.end(),
                           [&](const std::string& s) { return s.rfind(refused, 0) == 0; });
  }
  EXPECT_EQ(audited, refusedLines);
}

// The listener traces a storm's count once its period is over, with nothing
// after it: its accept loop sleeps while nothing is counted, and a note
// from a connection's thread tells it when the next line is due.
TEST_F(RequestlessConnectionsStormTest, TheListenerTracesAStormsCountWhenItsPeriodIsOver) {
  TraceCapture trace;
  TIPRequestQueue queue;
  TIPListener listener(queue, [] { return true; }, 1s);
  ASSERT_TRUE(listener.Activate("127.0.0.1", 0));
  constexpr std::uint64_t kStorm = 5;
  for (std::uint64_t i = 0; i < kStorm; ++i) {
    const int fd = Connect(listener.Port());
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  const std::string prefix = "IP Request Error - ";
  const auto closed = [&] {
    std::uint64_t sum = 0;
    const std::vector<std::string> lines = trace.Lines();
    const auto first = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind(prefix + "Connection Closed Gracefully.", 0) == 0;
    });
    if (first == lines.end()) return sum;
    for (const std::string& line : lines) sum += ConnectionsOf(line, first->substr(prefix.size()));
    return sum;
  };
  EXPECT_TRUE(testing::Eventually([&] { return closed() == kStorm; }, 60s)) << closed();
  listener.Deactivate();
}

}  // namespace
}  // namespace quorlen
