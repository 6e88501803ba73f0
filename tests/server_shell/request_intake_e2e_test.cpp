// The real QorlnSrv, KdrCom and the first processor's simulated host over
// its IP link (tests/peers/tarnwell_host.py), with point-of-sale programs
// that write request files and talk to the listener at once: only whole
// requests are taken, every request in its turn, each answer as soon as its
// own outcome is stored, and a port held by another program taken once free.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_log.h"
#include "platform/fd_io.h"
#include "platform/system_root.h"
#include "tests/support/busy_port.h"
#include "tests/support/real_server.h"
#include "tests/support/tarnwell_ip_host.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kEOT = '\x04';
constexpr char kFS = 0x1C;
const std::string kMerchant = "Quorlen/Transactions/Merchant1/";

std::string SaleLine(int clerk, const std::string& amount) {
  return "C1,CLERK1," + std::to_string(clerk) + ",4111111111111111,3012," + amount + ",55555,ADDR,123";
}

std::string FromHex(const std::string& hex) {
  std::string text;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return text;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class RequestIntakeTest : public testing::RealServerTest {
 protected:
  // The server selling through KdrCom over TLS to the simulated host with
  // these options (it approves every sale as a host does).
  void StartWithHost(const std::string& options) {
    host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("ip-host"), options);
    ASSERT_NE(host_->Port(), 0);
    ASSERT_NO_FATAL_FAILURE(StartSellingToIpHost(host_->Port(), QUORLEN_KDRCOM_PATH));
  }

  // The amounts the host was asked for, in cents, in the order asked.
  std::vector<std::string> HostAmounts() const {
    std::vector<std::string> amounts;
    for (const std::string& hex : host_->Details("message")) {
      const std::string message = FromHex(hex);
      for (const char* amount : {"10006", "750", "1000", "1200", "100"}) {
        if (message.find(std::string(1, kFS) + amount + kFS) != std::string::npos) amounts.push_back(amount);
      }
    }
    return amounts;
  }

  // A request file opened under its final name as a point of sale opens it.
  int OpenRequest(const std::string& name) {
    pointOfSaleRequests_.push_back(name);
    return ::open(root_.File(kMerchant + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }

  std::unique_ptr<testing::TarnwellIpHost> host_;
};

// A sale written in two parts two seconds apart, and a file created empty
// and written 1.5 s later: each is charged once, its whole amount.
TEST_F(RequestIntakeTest, ARequestStillBeingWrittenIsTakenWholeOnceItsWriterClosesIt) {
  StartWithHost(R"({"tls": "host"})");
  const std::string sale = SaleLine(77, "100.06") + "\r\n";
  const std::size_t cut = sale.find(",100.06") + 2;  // "...,3012,1"
  const int parts = OpenRequest("PARTS.req");
  const int late = OpenRequest("LATE.req");
  ASSERT_GE(parts, 0);
  ASSERT_GE(late, 0);
  ASSERT_TRUE(WriteAll(parts, sale.substr(0, cut)));
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(WriteAll(late, SaleLine(77, "7.50") + "\r\n"));
  ::close(late);
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(WriteAll(parts, sale.substr(cut)));
  ::close(parts);

  const std::string partsAnswer = Answer(kMerchant + "PARTS.ans");
  const std::string lateAnswer = Answer(kMerchant + "LATE.ans");
  EXPECT_EQ(partsAnswer.rfind("\"Y", 0), 0u) << partsAnswer << Log();
  EXPECT_EQ(lateAnswer.rfind("\"Y", 0), 0u) << lateAnswer << Log();
  std::vector<std::string> amounts = HostAmounts();
  std::sort(amounts.begin(), amounts.end());
  EXPECT_EQ(amounts, (std::vector<std::string>{"10006", "750"}));
  EXPECT_EQ(Log().find("Unrecognized"), std::string::npos) << Log();
}

// A till whose wait ran out as its answer was placed writes its request
// again and then reads the answer, while the server is busy with another
// till's sale at a slow host: the server meets the second file only after
// the answer was read, and still knows it was made while the answer stood
// unread. It is set aside, never charged again. A till that reads its answer
// first and then writes under the name is served, busy server or not.
TEST_F(RequestIntakeTest, ARequestWrittenAgainBeforeItsAnswerWasReadIsNeverChargedAgain) {
  StartWithHost(R"({"tls": "host", "slow": 2.0})");
  struct Case {
    const char* name;
    bool readFirst;
  };
  const Case cases[] = {{"AGAIN", false}, {"READ-THEN-AGAIN", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    const std::string request = kMerchant + name + ".req";
    const std::string answerPath = root_.File(kMerchant + name + ".ans");
    WriteRequest(request, SaleLine(81, "12.00") + "\r\n");
    const std::string answer = Answer(kMerchant + name + ".ans");
    ASSERT_EQ(answer.rfind("\"Y", 0), 0u) << answer << Log();
    // Another till's sale takes the server for the host's two seconds.
    WriteRequest(kMerchant + "OTHER.req", SaleLine(82, "7.50") + "\r\n");
    ASSERT_TRUE(Eventually([&] { return ::access(root_.File(kMerchant + "OTHER.req").c_str(), F_OK) != 0; })) << Log();
    std::this_thread::sleep_for(500ms);
    if (c.readFirst) {
      ASSERT_EQ(::unlink(answerPath.c_str()), 0);
      WriteRequest(request, SaleLine(81, "12.00") + "\r\n");
    } else {
      WriteRequest(request, SaleLine(81, "12.00") + "\r\n");
      std::this_thread::sleep_for(100ms);
      ASSERT_EQ(::unlink(answerPath.c_str()), 0);
    }
    const std::string other = Answer(kMerchant + "OTHER.ans");
    ASSERT_EQ(other.rfind("\"Y", 0), 0u) << other << Log();
    ASSERT_EQ(::unlink(root_.File(kMerchant + "OTHER.ans").c_str()), 0);
    if (c.readFirst) {
      const std::string again = Answer(kMerchant + name + ".ans");
      EXPECT_EQ(again.rfind("\"Y", 0), 0u) << again << Log();
      ASSERT_EQ(::unlink(answerPath.c_str()), 0);
    } else {
      ASSERT_TRUE(Eventually([&] { return Log().find(name + ".req was made while") != std::string::npos; })) << Log();
      EXPECT_NE(::access(root_.File(request).c_str(), F_OK), 0);
      EXPECT_NE(::access(answerPath.c_str(), F_OK), 0) << "nothing answered in the read answer's place";
    }
  }
  std::vector<std::string> amounts = HostAmounts();
  std::sort(amounts.begin(), amounts.end());
  EXPECT_EQ(amounts, (std::vector<std::string>{"1200", "1200", "1200", "750", "750"})) << Log();
}

// A writer that closes its request, opens it again and appends the rest
// while the server answers the first part (a host that takes a second), or
// once the first part's answer is in place: either way the first part's
// approval stays in its answer as the host charged it, and the rest is moved
// aside unanswered, named with that answer in the log and the audit. Once
// the point of sale has read and removed its answer, a request made under
// the name is a new one, answered in its place.
TEST_F(RequestIntakeTest, WhatIsAppendedToATakenRequestNeverOverwritesItsApproval) {
  StartWithHost(R"({"tls": "host", "slow": 1.0})");
  const std::string sale = SaleLine(77, "100.06") + "\r\n";
  const std::size_t cut = sale.find(",100.06") + 2;  // "...,3012,1"
  struct Case {
    const char* name;
    bool afterTheAnswer;
  };
  const Case cases[] = {{"APPEND-WHILE", false}, {"APPEND-AFTER", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    const std::string path = root_.File(kMerchant + name + ".req");
    const std::string answerPath = root_.File(kMerchant + name + ".ans");
    const int first = OpenRequest(name + ".req");
    ASSERT_GE(first, 0);
    ASSERT_TRUE(WriteAll(first, sale.substr(0, cut)));
    ::close(first);
    if (c.afterTheAnswer) {
      ASSERT_TRUE(Eventually([&] { return ::access(answerPath.c_str(), F_OK) == 0; })) << Log();
    } else {
      ASSERT_TRUE(Eventually([&] { return ::access(path.c_str(), F_OK) != 0; })) << Log();
    }
    const int again = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(again, 0);
    ASSERT_TRUE(WriteAll(again, sale.substr(cut)));
    ::close(again);

    const std::string answer = Answer(kMerchant + name + ".ans");
    ASSERT_EQ(answer.rfind("\"Y", 0), 0u) << answer << Log();
    ASSERT_TRUE(Eventually([&] { return Log().find(name + ".req was made while") != std::string::npos; })) << Log();
    EXPECT_NE(Log().find(name + ".ans), as more written into a request already taken; it is not processed"),
              std::string::npos)
        << Log();
    EXPECT_EQ(root_.Read(kMerchant + name + ".ans"), answer);
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
    EXPECT_NE(root_.Read("events.log").find(name + ".ans), as more written"), std::string::npos)
        << root_.Read("events.log");
  }
  EXPECT_EQ(HostAmounts(), (std::vector<std::string>{"100", "100"}));
  EXPECT_EQ(Log().find("Unrecognized"), std::string::npos) << Log();

  // Read and removed, as a point of sale does before it sends again under
  // the name: the next request of the name is answered.
  ASSERT_EQ(::unlink(root_.File(kMerchant + "APPEND-AFTER.ans").c_str()), 0);
  WriteRequest(kMerchant + "APPEND-AFTER.req", SaleLine(78, "7.50") + "\r\n");
  const std::string next = Answer(kMerchant + "APPEND-AFTER.ans");
  EXPECT_EQ(next.rfind("\"Y", 0), 0u) << next << Log();
  EXPECT_EQ(HostAmounts(), (std::vector<std::string>{"100", "100", "750"}));
}

// A host that takes a second per call and ten files at once: each answer is
// in place about one call after the one before, not once all ten were sent.
TEST_F(RequestIntakeTest, EachAnswerIsInPlaceAsSoonAsItsOwnOutcomeIsStored) {
  StartWithHost(R"({"tls": "host", "slow": 1.0})");
  constexpr int kFiles = 10;
  constexpr auto kCall = 1s;
  const auto begin = Clock::now();
  for (int i = 0; i < kFiles; ++i) WriteRequest(kMerchant + "F" + std::to_string(i) + ".req", SaleLine(77, "10.00") + "\r\n");
  std::vector<Clock::duration> at(kFiles, Clock::duration::zero());
  int found = 0;
  while (found < kFiles && Clock::now() - begin < 120s) {
    for (int i = 0; i < kFiles; ++i) {
      if (at[i] == Clock::duration::zero() && FileExists(root_.File(kMerchant + "F" + std::to_string(i) + ".ans"))) {
        at[i] = Clock::now() - begin;
        ++found;
      }
    }
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(found, kFiles) << Log();
  std::sort(at.begin(), at.end());
  // Bounds from above only, with room for the link's start and a busy machine.
  EXPECT_LT(at[0], testing::Stretched(3 * kCall)) << Seconds(at[0]);
  for (int i = 1; i < kFiles; ++i) {
    EXPECT_LT(at[i] - at[i - 1], testing::Stretched(2 * kCall + 500ms)) << i << ": " << Seconds(at[i] - at[i - 1]);
  }
}

// The lines traced before a host call are in the log while the host takes
// its time, not held with the rest of the request's lines until its answer.
TEST_F(RequestIntakeTest, TheLinesBeforeAHostCallAreInTheLogWhileTheCallIsInProgress) {
  StartWithHost(R"({"tls": "host", "slow": 3.0})");
  WriteRequest(kMerchant + "SLOW.req", SaleLine(77, "10.00") + "\r\n");
  ASSERT_TRUE(Eventually([&] { return !host_->Details("message").empty(); })) << Log();
  const std::string during = Log();
  // Read while the host held its answer, unless the machine was too busy for that.
  const bool duringTheCall = !FileExists(root_.File(kMerchant + "SLOW.ans"));
  const std::string answer = Answer(kMerchant + "SLOW.ans");
  EXPECT_EQ(answer.rfind("\"Y", 0), 0u) << answer << Log();
  if (!duringTheCall) GTEST_SKIP() << "the answer came before the log was read";
  EXPECT_NE(during.find("Contacting Processor"), std::string::npos) << during;
}

// TCP clients that send again as soon as they have their answer keep the
// server busy; files that arrive among them are answered in their turn.
TEST_F(RequestIntakeTest, FilesAreAnsweredInTheirTurnAmongTCPClientsAtCapacity) {
  constexpr double kCallSeconds = 0.1;
  StartWithHost(R"({"tls": "host", "slow": 0.1})");
  constexpr int kClients = 5;
  std::atomic<bool> sending{true};
  std::atomic<int> exchanges{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      while (sending) {
        if (testing::Exchange(Port(), SaleLine(77, "12.00") + kEOT).rfind("\"Y", 0) == 0) ++exchanges;
      }
    });
  }
  ASSERT_TRUE(Eventually([&] { return exchanges >= 2 * kClients; }, 60s)) << Log();
  // A file waits for the requests waiting when it came (one per client),
  // those of its own second that come before it, and its own call.
  const auto bound = std::chrono::duration_cast<Clock::duration>(testing::Stretched(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::duration<double>((kClients + 1 / kCallSeconds + 1) * kCallSeconds) + 3s)));
  std::vector<Clock::duration> waited;
  for (int i = 0; i < 3; ++i) {
    const std::string name = kMerchant + "AMONG" + std::to_string(i);
    const auto written = Clock::now();
    WriteRequest(name + ".req", SaleLine(77, "10.00") + "\r\n");
    while (!FileExists(root_.File(name + ".ans")) && Clock::now() - written < 60s) std::this_thread::sleep_for(10ms);
    waited.push_back(Clock::now() - written);
  }
  const int during = exchanges;
  sending = false;
  for (std::thread& client : clients) client.join();
  for (const Clock::duration& w : waited) EXPECT_LT(w, bound) << Seconds(w) << " s, bound " << Seconds(bound);
  EXPECT_GT(during, 2 * kClients);
}

// The port is held by another program when the server starts: said in the
// trace, the audit and on standard error, never told as listened on, and
// taken as soon as it is free, which standard output is told.
TEST_F(RequestIntakeTest, APortHeldByAnotherProgramIsTakenOnceItIsFree) {
  auto busy = std::make_unique<testing::BusyPort>();
  installation_.ipPort = busy->Port();
  serverErrors_ = "server.err";
  StartServer();
  const std::string port = std::to_string(Port());
  const std::string problem = "cannot listen on port " + port + ": Address already in use";
  ASSERT_TRUE(Eventually([&] { return Log().find("IP Request Error - " + problem) != std::string::npos; })) << Log();
  // Said at the start, before the start counts as done for whoever waits on it.
  const std::string said = "QorlnSrv: TCP requests are not taken: " + problem + " (tried again every 5 seconds)\n";
  EXPECT_TRUE(Eventually([&] { return root_.Read("server.err").find(said) != std::string::npos; }))
      << root_.Read("server.err");
  EXPECT_EQ(root_.Read("server.out").find("listening"), std::string::npos) << root_.Read("server.out");
  EXPECT_FALSE(FileExists(root_.File("server.port")));
  // The audit entry follows the log line: it is waited for too.
  EXPECT_TRUE(Eventually([&] {
    bool audited = false;
    for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
      for (const std::string& text : entry.strings) audited = audited || text == problem;
    }
    return audited;
  }));

  busy.reset();
  EXPECT_TRUE(Eventually(
      [&] { return testing::Exchange(Port(), SaleLine(77, "10.00") + kEOT) == std::string("\"YTRNING\"\r\n\r\n") + kEOT; },
      30s))
      << Log();
  EXPECT_NE(Log().find("IP Request listener on port " + port + " listening again"), std::string::npos);
  EXPECT_NE(root_.Read("server.out").find("QorlnSrv listening on port " + port + ", process " +
                                          std::to_string(server_) + "\n"),
            std::string::npos)
      << root_.Read("server.out");
  // Said once, however often the port was tried meanwhile.
  const std::string errors = root_.Read("server.err");
  EXPECT_EQ(errors.find(said), errors.rfind(said)) << errors;
}

}  // namespace
}  // namespace quorlen
