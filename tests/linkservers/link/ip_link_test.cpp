// KdrCom's IP line through the real libQVTWLIP.so, which the build puts
// beside this test program as it does beside KdrCom, against the host's IP side.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "linkservers/link/comm_state.h"
#include "linkservers/link/winsock_qv.h"
#include "platform/process.h"
#include "tests/linkservers/link/ip_link_fixture.h"
#include "tests/support/busy_port.h"
#include "tests/support/free_port.h"

namespace quorlen {
namespace {

using testing::Holds;
using testing::VpnLine;

class IpLinkTest : public testing::IpLinkTest {
 protected:
  void SetUp() override {
    testing::IpLinkTest::SetUp();
    testing::FixClock(2026, 12, 13);
  }
};

TEST_F(IpLinkTest, AnExchangeOverTlsComesBackWholeAndTheHeldConnectionServesTheNext) {
  EXPECT_EQ(IpLinkLibraryPath(), OwnExecutableFolder() + "/libQVTWLIP.so");
  const std::string long_answer(120, 'L');
  StartIpHost(R"({"answers": {"000100": "APPROVED 123456", "000200": ")" + long_answer + R"("}})");
  const std::string request = Request();

  const TResult first = Exchange(request);
  EXPECT_EQ(first.Code, 0);
  EXPECT_EQ(first.Response, std::string("APPROVED 123456") + testing::kEtx);
  EXPECT_TRUE(first.Sent);
  const TResult second = Exchange(Request("000200"));
  EXPECT_EQ(second.Code, 0);
  EXPECT_EQ(second.Response, long_answer + testing::kEtx);
  EXPECT_EQ(IpMessages(), (std::vector<std::string>{request, Request("000200")}));
  // The hold time of an IP line is an hour: both went over one connection.
  EXPECT_EQ(host_->Details("connect").size(), 1u);

  const std::string sent = std::string("*02ROUTE12345\x1c") + "000001MERCH00000001\x1c" + "CM1000100\x1c...";
  const std::string firstEntries = testing::LogEntry("XMT", sent) + testing::LogEntry("RCV", "APPROVED 123456");
  EXPECT_EQ(TrafficLog().substr(0, firstEntries.size()), firstEntries);
  EXPECT_FALSE(Holds(TrafficLog(), "4111111111111111"));

  // DropLine closes the connection; the next exchange connects again.
  EXPECT_TRUE(engine_->DropLine());
  EXPECT_EQ(host_->CountWhenAt("closed", 1), 1u);
  EXPECT_TRUE(LogHolds(testing::LogEntry("   ", "DROPPED CONNECTION...")));
  EXPECT_EQ(Exchange(request).Code, 0);
  EXPECT_EQ(host_->Details("connect").size(), 2u);
}

TEST_F(IpLinkTest, AConnectionDroppedDuringTheReceiveFailsTheExchangeAndTheNextConnectsAgain) {
  StartIpHost(Answering("APPROVED 123456", R"(, "drop": 1)"));
  const TResult dropped = Exchange(Request());
  EXPECT_EQ(dropped.Code, -1020);
  EXPECT_TRUE(dropped.Sent);
  EXPECT_EQ(dropped.Response, "");
  EXPECT_EQ(host_->Details("dropped").size(), 1u);

  const TResult next = Exchange(Request());
  EXPECT_EQ(next.Code, 0);
  EXPECT_EQ(next.Response, std::string("APPROVED 123456") + testing::kEtx);
  EXPECT_EQ(host_->Details("connect").size(), 2u);
}

// Either way the request got no answer it can use, and the connection is
// given up before the next request: whatever the host sends on it later can
// never be taken for the answer to the next request.
TEST_F(IpLinkTest, AnAnswerTooLateOrTooLongFailsTheExchangeAndCostsTheConnection) {
  struct TCase {
    const char* Name;
    std::string Script;
    std::size_t Connects;  // after a second exchange
  };
  const TCase cases[] = {
      {"silent host", R"({"silent": true})", 2},
      {"answer over 500 bytes", R"({"default": ")" + std::string(600, 'X') + R"("})", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    engine_.reset();
    host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("host-" + std::to_string(++peers_)), c.Script);
    testing::TIpLine line = VpnLine(host_->Port());
    line.Link = "RECEIVETIMEOUT=300\r\nCABUNDLE=" + testing::TestCaBundle() + "\r\n";
    IpSettings(line);
    StartEngine();
    EXPECT_EQ(Exchange(Request()).Code, -1020);
    EXPECT_EQ(Exchange(Request()).Code, -1020);
    EXPECT_EQ(host_->Details("message").size(), 2u);
    EXPECT_EQ(host_->Details("connect").size(), c.Connects);
  }
}

// An empty message answers nothing: the answer after it is taken; a host
// that sends nothing but empty messages fails the exchange after a few, and
// the request counts as sent.
TEST_F(IpLinkTest, EmptyMessagesBeforeTheAnswerArePassedOverAFewTimesOnly) {
  struct TCase {
    const char* Name;
    const char* Options;
    bool Answered;
    std::string Response;
  };
  const TCase cases[] = {
      {"one empty message first", R"(, "empty_first": true)", true, std::string("APPROVED 123456") + testing::kEtx},
      {"three empty messages first", R"(, "empty_frames": 3)", true, std::string("APPROVED 123456") + testing::kEtx},
      {"empty messages only", R"(, "empty_frames": 50)", false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    engine_.reset();
    host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("host-" + std::to_string(++peers_)),
                                                      Answering("APPROVED 123456", c.Options));
    testing::TIpLine line = VpnLine(host_->Port());
    line.Link = "RECEIVETIMEOUT=3000\r\nCABUNDLE=" + testing::TestCaBundle() + "\r\n";
    IpSettings(line);
    StartEngine();
    const TResult result = Exchange(Request());
    EXPECT_EQ(result.Code == 0, c.Answered) << result.Code;
    EXPECT_TRUE(result.Sent);
    EXPECT_EQ(result.Response, c.Response);
  }
}

TEST_F(IpLinkTest, TheGatewayIsTriedAtItsPrimaryAddressThenItsSecondaryByName) {
  StartIpHost(Answering("APPROVED 123456"));
  const std::string port = std::to_string(host_->Port());
  // 127.0.0.2 is on the loopback network, where nothing listens.
  IpSettings({"IPTYPE=IPSSL\r\nIPSSLADDRESS_PRIMARY=127.0.0.2\r\nIPSSLADDRESS_SECONDARY=localhost\r\nIPPort=" +
              port + "\r\n"});
  EXPECT_EQ(Exchange(Request()).Code, 0);
  EXPECT_EQ(host_->Details("connect").size(), 1u);
}

// What an open that fails gives, by the library's connect result.
struct TFailure {
  const char* Name;
  const char* HostScript;  // null: no host
  bool Refused;            // without a host: nothing listens, else a listener that never answers
  const char* Details;     // [IP DETAILS], "{port}" standing for the port
  const char* Link;        // keys of [IP LINK] besides the CA bundle
  int Code;
};

constexpr const char* kVpn = "IPTYPE=IPVPN\r\nIPADDRESS=127.0.0.1\r\nIPPort={port}\r\n";
constexpr const char* kTimes = "CONNECTTIMEOUT=3000\r\nRECEIVETIMEOUT=3000\r\n";

std::string WithPort(std::string text, int port) {
  const std::size_t at = text.find("{port}");
  if (at != std::string::npos) text.replace(at, 6, std::to_string(port));
  return text;
}

TEST_F(IpLinkTest, EachFailureOfTheConnectGivesItsCodeAndSendsNothing) {
  const TFailure failures[] = {
      {"host certified by an unknown CA", R"({"tls": "unknown-host"})", false, kVpn, kTimes, -4012},
      {"refused", nullptr, true, kVpn, kTimes, -4008},
      {"no answer in time", nullptr, false, kVpn, "CONNECTTIMEOUT=300\r\n", -4008},
      {"port missing", "{}", false, "IPTYPE=IPVPN\r\nIPADDRESS=127.0.0.1\r\nIPPort=\r\n", kTimes, -4015},
      {"port not a number", "{}", false, "IPTYPE=IPVPN\r\nIPADDRESS=127.0.0.1\r\nIPPort=abc\r\n", kTimes, -4015},
      {"no address", "{}", false, "IPTYPE=IPVPN\r\nIPADDRESS=\r\nIPPort={port}\r\n", kTimes, -4015},
      {"time limit not a number", "{}", false, kVpn, "CONNECTTIMEOUT=soon\r\n", -4015},
      {"plain TCP to another machine", R"({"tls": "none"})", false,
       "IPTYPE=IPVPN\r\nIPADDRESS=192.0.2.10\r\nIPPort={port}\r\n", "PLAINTCP=1\r\n", -4015},
      {"plain TCP to this machine", R"({"tls": "none", "default": "OK"})", false, kVpn, "PLAINTCP=1\r\n", 0},
  };
  for (const TFailure& f : failures) {
    SCOPED_TRACE(f.Name);
    engine_.reset();
    host_.reset();
    testing::BusyPort busy;
    const testing::ClosedPort closed;
    int port = f.Refused ? closed.Port() : busy.Port();
    if (f.HostScript != nullptr) {
      host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("host-" + std::to_string(++peers_)),
                                                        f.HostScript);
      port = host_->Port();
    }
    IpSettings({WithPort(f.Details, port), std::string(f.Link) + "CABUNDLE=" + testing::TestCaBundle() + "\r\n"});
    const std::size_t logged = TrafficLog().size();
    StartEngine();

    const TResult r = Exchange(Request());
    EXPECT_EQ(r.Code, f.Code);
    if (f.Code != 0) {
      EXPECT_FALSE(r.Sent);
      EXPECT_TRUE(LogHolds(testing::LogEntry("   ", "Connection FAILED..."), logged));
      if (host_ != nullptr) {
        EXPECT_TRUE(host_->Details("message").empty());
      }
    }
    if (f.HostScript != nullptr && Holds(f.HostScript, "unknown-host")) {
      EXPECT_EQ(host_->CountWhenAt("handshake-failed", 1), 1u);
    }
  }
}

// A FIFO, a device or a folder named as the CA bundle would hold the link in
// open(), and every sale behind it: refused as bad settings at once.
TEST_F(IpLinkTest, ACaBundleThatIsNotARegularFileIsRefusedAtOnce) {
  const std::string fifo = root_.File("ca.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& bundle : {fifo, std::string("/dev/zero"), root_.Path()}) {
    SCOPED_TRACE(bundle);
    engine_.reset();
    testing::BusyPort busy;
    IpSettings({WithPort(kVpn, busy.Port()), std::string(kTimes) + "CABUNDLE=" + bundle + "\r\n"});
    StartEngine();
    EXPECT_EQ(Exchange(Request()).Code, -4015);
  }
}

// A loopback peer in clear that accepts one connection and writes `bytes`
// into it, then holds it open; it listens on a port of its own choosing.
class WaitingBytesPeer {
 public:
  explicit WaitingBytesPeer(std::string bytes) : bytes_(std::move(bytes)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      connection_ = ::accept(listener_, nullptr, nullptr);
      if (connection_ >= 0) (void)::send(connection_, bytes_.data(), bytes_.size(), MSG_NOSIGNAL);
      written_ = true;
    });
  }
  ~WaitingBytesPeer() {
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (connection_ >= 0) ::close(connection_);
    ::close(listener_);
  }
  int Port() const { return port_; }
  // Once the bytes are written, and a moment for them to cross the loopback.
  bool Written() const {
    const auto end = MonotonicNow() + std::chrono::seconds(10);
    while (!written_ && MonotonicNow() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return written_;
  }

 private:
  std::string bytes_;
  int listener_ = -1;
  int connection_ = -1;
  int port_ = 0;
  std::atomic<bool> written_{false};
  std::thread thread_;
};

// A message as the link frames it: a 2-byte big-endian length and the bytes.
std::string Framed(const std::string& message) {
  return std::string(1, static_cast<char>(message.size() >> 8)) + static_cast<char>(message.size() & 0xFF) + message;
}

// What waits on a held connection before a request, as the library hands it
// over to be logged and set aside: each whole message in its order (one
// longer than the receive cut to it), then "nothing waits" with the
// connection kept; bytes that make no whole message give the connection up.
TEST_F(IpLinkTest, WhatWaitsBeforeARequestIsHandedOverMessageByMessage) {
  const std::string kLong(600, 'L');
  // Past a few of the longest messages the host is given up, not read on.
  const std::string kLongest(0xFFFF, 'S');
  std::string streamed;
  for (int i = 0; i < 6; ++i) streamed += Framed(kLongest);
  const std::string kLongestCut = kLongest.substr(0, kReceiveCapacity);
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> messages;
    bool kept;  // the connection after them
  } cases[] = {
      {"one answer", Framed("AP 000001"), {"AP 000001"}, true},
      {"two answers", Framed("AP 1") + Framed("DECLINED"), {"AP 1", "DECLINED"}, true},
      {"an empty message", Framed(""), {""}, true},
      {"a NUL inside", Framed(std::string("AP\0 1", 5)), {std::string("AP\0 1", 5)}, true},
      {"longer than the receive", Framed(kLong), {kLong.substr(0, kReceiveCapacity)}, true},
      {"a length byte alone", std::string(1, '\0'), {}, false},
      {"cut inside the message", Framed("AP 000001").substr(0, 6), {}, false},
      {"a whole answer, then a cut one", Framed("AP 1") + Framed("AP 2").substr(0, 3), {"AP 1"}, false},
      {"more than a few of the longest", streamed, {kLongestCut, kLongestCut, kLongestCut, kLongestCut}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WaitingBytesPeer peer(c.bytes);
    ASSERT_NE(peer.Port(), 0);
    IpSettings({"IPTYPE=IPVPN\r\nIPADDRESS=127.0.0.1\r\nIPPort=" + std::to_string(peer.Port()) + "\r\n",
                "CONNECTTIMEOUT=3000\r\nRECEIVETIMEOUT=3000\r\nPLAINTCP=1\r\n"});
    CWinsock_QV link;
    ASSERT_EQ(link.Connect(), 0);
    ASSERT_TRUE(peer.Written());
    std::vector<std::string> taken;
    std::array<char, kReceiveCapacity> buffer{};
    std::int32_t result = 0;
    while ((result = link.RcvWaiting(buffer.data(), kReceiveCapacity)) == 0 && taken.size() < 5) {
      taken.emplace_back(buffer.data(), static_cast<std::size_t>(link.ReceivedCount()));
    }
    EXPECT_EQ(taken, c.messages);
    EXPECT_EQ(result, c.kept ? -29 : -30);
    EXPECT_EQ(link.IsConnected(), c.kept);
    (void)link.Disconnect();
  }
}

// A host that answers after the call has ended (its receive wait longer
// than the call): the wait ends with the call and the line is dropped at
// once, so the next request goes on a new line and is answered without
// waiting behind the late answer. Over IP the connection given up is read on
// until its receive wait ends, and the late answer is reported as the answer
// of the request it answers, never only logged; on a modem line nothing comes
// after the hang-up.
TEST_F(IpLinkTest, AnAnswerAfterTheCallEndedHoldsNoLaterCallAndIsReported) {
  // The call ends within the deadline and a dial's budget (14 s), long
  // before the host's first answer comes; the receive waits longer still.
  // The dial's windows are wide enough for a loaded machine.
  ::setenv(kLinkWindowsVariable, "carrier=4000,enq=2000,frame=3000,deadline=1000,overhead=500", 1);
  const std::string script =
      R"({"answers": {"000100": "APPROVED 123456", "000200": "APPROVED 654321"}, "slow": 30, "slow_first": 1})";
  const struct {
    const char* name;
    bool ip;
  } cases[] = {{"modem line", false}, {"IP link", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.reset();
    {
      std::lock_guard lock(unclaimedMutex_);
      unclaimed_.clear();
    }
    if (c.ip) {
      host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("host-" + std::to_string(++peers_)), script);
      testing::TIpLine line = VpnLine(host_->Port());
      line.Link = "RECEIVETIMEOUT=60000\r\nCABUNDLE=" + testing::TestCaBundle() + "\r\n";
      IpSettings(line);
      StartEngine();
    } else {
      Settings(testing::THostSettings{});
      StartHost(script);
    }
    const TResult first = Exchange(Request());
    EXPECT_EQ(first.Code, -1020);
    EXPECT_TRUE(first.Sent);
    const TResult second = Exchange(Request("000200"));
    EXPECT_EQ(second.Code, 0);
    EXPECT_EQ(second.Response, std::string("APPROVED 654321") + testing::kEtx);
    if (!c.ip) {
      // The call was hung up and dialled again for the second request.
      EXPECT_EQ(modem_->Dials().size(), 2u);
      EXPECT_EQ(Messages(), (std::vector<std::string>{Request(), Request("000200")}));
      EXPECT_TRUE(Unclaimed().empty());
      continue;
    }
    // The second went over a connection of its own while the first still
    // waited for its answer; the first's answer came after it.
    EXPECT_EQ(host_->Details("connect").size(), 2u);
    EXPECT_EQ(IpMessages(), (std::vector<std::string>{Request(), Request("000200")}));
    const std::vector<std::string> replies = host_->Details("reply");
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(Bytes({replies.front()}).front(), "APPROVED 654321");
    const auto until = MonotonicNow() + std::chrono::seconds(60);
    while (Unclaimed().empty() && MonotonicNow() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Unclaimed(), (std::vector<std::pair<std::string, std::string>>{{"APPROVED 123456", "000100"}}));
    EXPECT_TRUE(LogHolds("AN ANSWER CAME AFTER ITS CALL HAD ENDED, ON THE CONNECTION GIVEN UP..."));
    EXPECT_TRUE(LogHolds("APPROVED 123456"));
  }
}

}  // namespace
}  // namespace quorlen
