#pragma once
// The server's timed jobs: the hold-line timer of the first processor, the
// IP fail-back of both processor links, the scheduled reports and the
// automatic gift-card batch close-out. The monitor core runs the four due
// jobs at the start of its tick and calls back after start-up, after each
// processed request and after the setup dialog; the form's hold-line timer
// calls TimerHoldLineTimer. Main thread only (the report runs have a thread
// of their own that shares nothing with it).
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "server/processors/base/link_check.h"

namespace quorlen {

class TMonitorCore;
class TMonitorView;
class TMonitorSetup;
class TVSKKDRini;
class TGiftIni;

// What the fail-back reaches outside the shell: the VPN and the ping of the
// first processor's gateway hosts, and the gift-card web link's test.
struct TFailBackLinks {
  std::function<bool()> vpnIsConnected;
  std::function<bool()> vpnConnect;
  std::function<bool(bool trySecondary)> pingGatewayHosts;
  std::function<bool()> giftTestConnection;
};

// The real ones (the first processor's IP utilities, the gift web client).
TFailBackLinks RealFailBackLinks();

class TServerTimedJobs {
 public:
  TServerTimedJobs(TMonitorCore& core, TMonitorView& view, TFailBackLinks links);
  ~TServerTimedJobs();
  TServerTimedJobs(const TServerTimedJobs&) = delete;
  TServerTimedJobs& operator=(const TServerTimedJobs&) = delete;

  // Adds the four jobs to the tick in their order and the start-up,
  // after-request and after-setup steps to the core.
  void Install();
  // Start-up (and after the setup dialog): the settings read afresh, the
  // four schedules (reset) and the hold-line interval.
  void StartUp();
  // After each processed request: the hold line re-armed, the re-connections
  // scheduled for a link that the request swapped to the modem.
  void AfterRequest();

  // Hold line.
  void SetHoldLineInterval();
  void ArmHoldLineTimer(bool reset);
  void TimerHoldLineTimer();
  int HoldLineInterval() const { return holdLineInterval_; }
  unsigned HoldLineCount() const { return holdLineCount_; }

  // IP fail-back.
  void ScheduleIPReconnect(bool reset);
  void ScheduleGiftIPReconnect(bool reset);
  bool IsIPReconnectDue();
  bool IsGiftIPReconnectDue();
  // Each attempt runs off the request loop (link_check.h): the job stays due
  // and looks for its outcome at the next ticks.
  void ReconnectIP();
  void ReconnectGiftIP();

  // Scheduled reports and the gift-card close-out.
  void ScheduleReport();
  void ScheduleGiftBatchCloseout();
  bool IsScheduledReportDue();
  bool IsGiftBatchCloseoutDue();
  void RunScheduledReports();
  void RunGiftBatchCloseout();
  // Waits until the report runs started last have ended (tests, the end).
  void WaitForReports();

  TimePoint NextIPReconnect() const { return nextIPReconnect_; }
  TimePoint NextGiftIPReconnect() const { return nextGiftIPReconnect_; }
  TimePoint NextReport() const { return nextReport_; }
  TimePoint NextGiftCloseout() const { return nextGiftCloseout_; }
  static bool Scheduled(TimePoint when);

  // A close-out that raised is tried again this long after, at most this often.
  static constexpr std::chrono::minutes kCloseoutRetryDelay{5};
  static constexpr int kCloseoutRetries = 2;

 private:
  void Log(const std::string& text);
  void ReloadSettings();
  bool FirstProcessorSelected() const;
  bool HoldLineEligible() const;
  void TrimAdministrativeFile(long long linesBefore);
  void ScheduleReconnect(bool reset, TimePoint& member, bool swapped, const std::string& text);
  void SwitchBackFirstProcessor(const std::string& text);

  TMonitorCore& core_;
  TMonitorView& view_;
  TFailBackLinks links_;
  std::unique_ptr<TMonitorSetup> serverSetup_;
  std::unique_ptr<TVSKKDRini> merchantSettings_;
  std::unique_ptr<TGiftIni> giftSettings_;
  int holdLineInterval_ = 30000;
  unsigned holdLineCount_ = 0;
  TimePoint nextIPReconnect_;
  TimePoint nextGiftIPReconnect_;
  TLinkCheck ipReconnect_;
  TLinkCheck giftIPReconnect_;
  TimePoint nextReport_;
  TimePoint nextGiftCloseout_;
  int closeoutRetries_ = 0;
  std::thread reports_;
};

}  // namespace quorlen
