// The real QorlnSrv (training mode) and a point of sale that drops many
// request files at once: the server writes each request's trace lines
// together, yet every answer's lines and audit entries are in the log and the
// audit by the time the answer is there, whole, also when the log is moved
// aside while the drop is answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_log.h"
#include "platform/fd_io.h"
#include "platform/system_root.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

const std::string kMerchant = "Quorlen/Transactions/Merchant1/";

std::string NameOf(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "DROP%02d", i);
  return name;
}

// The lines of a log file; false when one is not whole (not "mm/dd
// hh:nn:ss:  " before its text). What follows the last CR LF is a later
// request's line the server is writing while the file is read, not a line
// yet: it is left out.
bool LogLines(const std::string& text, std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = text.substr(at, end - at);
    if (line.size() < 17 || line.compare(14, 3, ":  ") != 0) return false;
    lines.push_back(line.substr(17));
  }
  return true;
}

class DropLogLinesTest : public testing::RealServerTest {
 protected:
  // The requests' trace lines as the log files hold them, the one moved
  // aside first.
  std::vector<std::string> Traced() {
    std::vector<std::string> lines;
    for (const std::string& file : {kMovedLog, std::string("Quorlen/QorlnSrv.log")}) {
      std::string text;
      (void)ReadWholeFile(root_.File(file), text);
      EXPECT_TRUE(LogLines(text, lines)) << file << ":\n" << text;
    }
    return lines;
  }

  const std::string kMovedLog = "Quorlen/QorlnSrv moved.log";
};

// Every fourth request is long (its lines keep the loop busy for a while
// after the answer before it was handed over).
TEST_F(DropLogLinesTest, EachAnswersLinesAreInTheLogAndTheAuditByTheTimeItIsThere) {
  StartServer();
  constexpr int kFiles = 24;
  constexpr int kLongLines = 900;
  constexpr int kMoveAfter = 6;  // answers seen when the log is moved aside
  const auto linesOf = [](int i) { return i % 4 == 1 ? kLongLines : 1; };
  // The trace lines of a request's transactions (one each).
  const auto tracedFor = [](const std::vector<std::string>& lines, int i) {
    const std::string ending = "(Training Mode) " + NameOf(i);
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.size() >= ending.size() && l.compare(l.size() - ending.size(), ending.size(), ending) == 0;
    });
  };
  ASSERT_TRUE(ForceDirectories(root_.File("drop")));
  for (int i = 0; i < kFiles; ++i) {
    std::string request;
    // Amounts ending in an even digit are approved, odd ones declined.
    for (int line = 0; line < linesOf(i); ++line) {
      request += "C1,CLERK1," + std::to_string(line) + ",4111111111111111,3012,10.5" + std::to_string((i + line) % 2) +
                 ",55555,ADDR,123\r\n";
    }
    root_.Write("drop/" + NameOf(i) + ".req", request);
    pointOfSaleRequests_.push_back(NameOf(i) + ".req");
  }
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_EQ(std::rename(root_.File("drop/" + NameOf(i) + ".req").c_str(),
                          root_.File(kMerchant + NameOf(i) + ".req").c_str()),
              0);
  }

  std::vector<bool> seen(kFiles, false);
  int answered = 0;
  const auto begin = std::chrono::steady_clock::now();
  while (answered < kFiles && std::chrono::steady_clock::now() - begin < testing::Stretched(60s)) {
    std::vector<int> now;
    for (int i = 0; i < kFiles; ++i) {
      if (!seen[i] && FileExists(root_.File(kMerchant + NameOf(i) + ".ans"))) now.push_back(i);
    }
    if (now.empty()) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    // Read after the answers were seen: what they go with is there already.
    const std::vector<std::string> lines = Traced();
    const std::string audit = root_.Read("events.log");
    for (const int i : now) {
      seen[i] = true;
      ++answered;
      ASSERT_EQ(tracedFor(lines, i), linesOf(i)) << NameOf(i);
      // The separator that ends the request's lines comes with them.
      const std::string last = ((i + linesOf(i) - 1) % 2 == 0 ? "Approved" : "Declined") +
                               std::string(" request (Training Mode) ") + NameOf(i);
      const auto line = std::find(lines.rbegin(), lines.rend(), last);
      ASSERT_NE(line, lines.rend()) << NameOf(i);
      ASSERT_NE(std::find(lines.rbegin(), line, std::string(150, '-')), line) << NameOf(i);
      EXPECT_NE(audit.find(NameOf(i)), std::string::npos) << NameOf(i) << "\n" << audit;
    }
    if (answered >= kMoveAfter && !FileExists(root_.File(kMovedLog))) {
      ASSERT_EQ(std::rename(root_.File("Quorlen/QorlnSrv.log").c_str(), root_.File(kMovedLog).c_str()), 0);
    }
  }
  ASSERT_EQ(answered, kFiles) << Log();

  // Each request's lines once, and its audit entries, whole.
  const std::vector<std::string> lines = Traced();
  std::vector<int> entries(kFiles, 0);
  for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
    for (int i = 0; i < kFiles; ++i) {
      if (entry.strings.size() == 5 && entry.strings[4].find(NameOf(i)) != std::string::npos) ++entries[i];
    }
  }
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(tracedFor(lines, i), linesOf(i)) << NameOf(i);
    EXPECT_EQ(entries[i], linesOf(i)) << NameOf(i);
  }
}

}  // namespace
}  // namespace quorlen
