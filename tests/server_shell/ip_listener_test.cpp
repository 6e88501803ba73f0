// The TCP request listener against real client sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "server/shell/ip_listener.h"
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
        const std::string text = request->GetRequestText();
        const std::string answer(text.rbegin(), text.rend());
        request->SendReply(answer + "\r\n\r\n");
      }
    });
  }

  bool WaitFor(const std::function<bool()>& test) {
    for (int i = 0; i < 400; ++i) {
      if (test()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return test();
  }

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

TEST_F(ListenerTest, TheWaitEndsWhenTheServerEndsAndNoReplyIsWrittenAfterwards) {
  ASSERT_TRUE(listener_.Activate("127.0.0.1", 0));
  const int fd = Connect(listener_.Port());
  Send(fd, std::string("C1") + kEOT);
  ASSERT_TRUE(WaitFor([&] { return queue_.Count() == 1; }));
  running_ = false;
  EXPECT_EQ(ReadAll(fd), "");  // closed without an answer
  ::close(fd);

  // The main thread may still take the request; its reply goes nowhere.
  TRequestPtr request;
  ASSERT_TRUE(queue_.Pop(request));
  EXPECT_TRUE(request->SendReply("late"));
  EXPECT_TRUE(request->IsDone());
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
