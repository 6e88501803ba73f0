#pragma once
// KdrCom's host link against the first processor's host (tests/peers/
// tarnwell_host.py) behind the simulated modem, with the link's windows
// shortened: a settings file, the modem and host started from a script, and
// an engine of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "KDRCom/link/kdrcom_link.h"
#include "linkservers/link/exchange_engine.h"
#include "linkservers/link/link_windows.h"
#include "linkservers/link/msg_agent.h"
#include "platform/clock.h"
#include "platform/system_root.h"
#include "tests/support/link_test_windows.h"
#include "tests/support/simulated_modem.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {

inline constexpr const char* kPrimary = "5550100";
inline constexpr const char* kSecondary = "5550200";
inline constexpr char kFS = 0x1C;
inline constexpr char kEtx = 0x03;

// A traffic-log entry as written under the clock fixed at 12:00 on 13 December 2026.
inline std::string LogEntry(const std::string& tag, const std::string& data) {
  char length[16];
  std::snprintf(length, sizeof length, "(%03zu)", data.size());
  return "\n(029)12/13/2026 12:00:00.000 <" + tag + ">" + length + data;
}

inline bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct THostSettings {
  std::string Primary = kPrimary;
  std::string Secondary = kSecondary;
  std::string CommType = "MODEM";
  int HoldLineTime = 20;
  int DialAttempts = 1;
};

// A connected call served by the host with these options (JSON object text).
inline std::string HostCall(const std::string& options = "{}") {
  return "{\"outcome\": \"connect\", \"host\": \"tarnwell_host\", \"options\": " + options + "}";
}

class HostLinkTest : public TempRootTest {
 protected:
  void SetUp() override {
    ForceDirectories(root_.File("TWL"));
    ::setenv(kLinkWindowsVariable, kTestWindows, 1);
    Settings(THostSettings{});
  }
  void TearDown() override {
    engine_.reset();
    modem_.reset();
    ::unsetenv(kLinkWindowsVariable);
    TempRootTest::TearDown();
  }

  void Settings(const THostSettings& s) {
    root_.Write("TWL/DezOri.INI", "[PHONE NUMBERS]\r\nCCAUTHPRIMARY=" + s.Primary + "\r\nCCAUTHSECONDARY=" +
                                      s.Secondary + "\r\n[COMM TYPE]\r\nCOMMTYPEPRIMARY=" + s.CommType +
                                      "\r\n[MODEM SETTINGS]\r\nLINE=USR Modem\r\nPRIMARYMODEMSPEED=1200\r\n"
                                      "HOLDLINETIME=" + std::to_string(s.HoldLineTime) +
                                      "\r\nDIALATTEMPTS=" + std::to_string(s.DialAttempts) +
                                      "\r\n[LOGFILE]\r\nLOG=YES\r\nLOWLEVELLOG=YES\r\n");
  }

  // The modem with `numbers` ("\"5550100\": [CALL, ...], ..." of the modem's
  // script), and a started engine of the test's own.
  void Start(const std::string& numbers) {
    engine_.reset();
    modem_.reset();
    modem_ = std::make_unique<SimulatedModem>(root_.File("peer-" + std::to_string(++peers_)),
                                              "{\"guard\": 0.05, \"numbers\": {" + numbers + "}}");
    ASSERT_TRUE(modem_->Running());
    modem_->AddLine("USR Modem");
    engine_ = std::make_unique<VskComm>(KdrComLink());
    ASSERT_TRUE(engine_->StartCommThread());
  }
  // The primary number answered by the host with `options`.
  void StartHost(const std::string& options = "{}") {
    Start(std::string("\"") + kPrimary + "\": [" + HostCall(options) + "]");
  }

  struct TResult {
    int Code = 0;
    std::string Response;
    bool Sent = false;
  };
  // `namesAnother`: the caller's test of a frame that answers another request
  // (given the answer the exchange before took on the line); `freshLine`:
  // when the request goes only on a line opened for it.
  TResult Exchange(const std::string& request,
                   std::function<bool(std::string_view, std::string_view)> namesAnother = {},
                   TExchange::TFreshLine freshLine = TExchange::TFreshLine::No) {
    CMsgAgent agent(request.data(), static_cast<std::int32_t>(request.size()), 30000, *engine_);
    agent.SetNamesAnother(std::move(namesAnother));
    agent.SetFreshLine(freshLine);
    // The request shown by its transaction code beside a frame no request took.
    const std::size_t code = request.find("CM1");
    agent.SetUnclaimedReport(code == std::string::npos ? request : request.substr(code + 3, 6),
                             [this](std::string_view frame, std::string_view before) {
                               std::lock_guard lock(unclaimedMutex_);
                               unclaimed_.emplace_back(frame, before);
                             });
    std::array<char, CMsgAgent::kMessageSize> buffer{};
    TResult r;
    r.Code = agent.SendAndWait(buffer);
    r.Response.assign(buffer.data(), static_cast<std::size_t>(agent.GetResponseLength()));
    r.Sent = agent.RequestSent();
    return r;
  }

  // A credit request whose transaction code is `code`, with a card number
  // and expiry after its third field separator.
  static std::string Request(const std::string& code = "000100") {
    return std::string("*02ROUTE12345") + kFS + "000001MERCH00000001" + kFS + "CM1" + code + kFS +
           "4111111111111111" + kFS + "1229" + kFS + "1500";
  }
  // The host's options answering Request() with `answer`.
  static std::string Answering(const std::string& answer, const std::string& more = "") {
    return "{\"answers\": {\"000100\": \"" + answer + "\"}" + more + "}";
  }

  // The frames no request took as the exchanges reported them, each with the
  // request before it on the line (its transaction code).
  std::vector<std::pair<std::string, std::string>> Unclaimed() {
    std::lock_guard lock(unclaimedMutex_);
    return unclaimed_;
  }

  // The host's record of the messages it received, as bytes.
  std::vector<std::string> Messages() const { return Bytes(modem_->Details("message")); }
  std::size_t Count(const std::string& kind) const { return modem_->Details(kind).size(); }
  static std::vector<std::string> Bytes(const std::vector<std::string>& hex) {
    std::vector<std::string> out;
    for (const std::string& h : hex) {
      std::string bytes;
      for (std::size_t i = 0; i + 1 < h.size(); i += 2) bytes += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
      out.push_back(bytes);
    }
    return out;
  }

  static std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
      hex += kDigits[static_cast<unsigned char>(c) >> 4];
      hex += kDigits[static_cast<unsigned char>(c) & 0x0F];
    }
    return hex;
  }
  // The count of the host's records of a kind, once it has reached `n` (or after a while).
  std::size_t CountWhenAt(const std::string& kind, std::size_t n) const {
    const auto end = MonotonicNow() + std::chrono::seconds(5);
    while (Count(kind) < n && MonotonicNow() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Count(kind);
  }

  std::string TrafficLog() const { return root_.Read("TWL/txrx.log"); }
  // Whether the traffic log after its first `from` bytes comes to hold `text` (polled for a while).
  bool LogHolds(const std::string& text, std::size_t from = 0) const {
    const auto end = MonotonicNow() + std::chrono::seconds(5);
    for (;;) {
      const std::string log = TrafficLog();
      if (log.size() > from && log.find(text, from) != std::string::npos) return true;
      if (MonotonicNow() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::unique_ptr<SimulatedModem> modem_;
  std::unique_ptr<VskComm> engine_;
  // Written on the link thread.
  std::mutex unclaimedMutex_;
  std::vector<std::pair<std::string, std::string>> unclaimed_;
  int peers_ = 0;
};

}  // namespace quorlen::testing
