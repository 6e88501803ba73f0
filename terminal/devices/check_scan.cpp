/*
 * Runs one check scan as a begin-and-poll sequence: Begin drops the previous result, starts the
 * scanner and sets a deadline, and Poll is then called until the scan completes or that deadline
 * passes. The MICR text stays empty unless a check was read and its info call succeeded.
 */
#include "terminal/devices/check_scan.h"

#include <utility>

namespace quorlen {

TCheckScan::TCheckScan(TCheckImagerDevice& imager, std::string amount, std::chrono::milliseconds limit)
    : imager_(imager), amount_(std::move(amount)), limit_(limit) {}

bool TCheckScan::Begin() {
  micr_.clear();
  timedOut_ = false;
  int deviceType = -1;
  std::string name;
  TDeviceFlags<3> flags;
  if (!imager_.CheckImager_GetDeviceCaps(deviceType, name, flags) || deviceType < 1) return false;
  (void)imager_.CheckImager_BeginScanCheck(0, 0, 0, amount_);
  deadline_ = std::chrono::steady_clock::now() + limit_;
  return true;
}

bool TCheckScan::Poll() {
  bool checkRead = false;
  // Completion is tested before the deadline, so a check that finishes just as time runs out is
  // still taken.
  if (imager_.CheckImager_ScanComplete(checkRead)) {
    std::string info;
    std::string micr;
    if (checkRead && imager_.CheckImager_LastScanInfo(info, micr)) micr_ = micr;
    return true;
  }
  if (std::chrono::steady_clock::now() < deadline_) return false;
  timedOut_ = true;
  (void)imager_.CheckImager_Reset();
  return true;
}

void TCheckScan::Abandon() { (void)imager_.CheckImager_Reset(); }

std::string TCheckScan::ErrorText() { return kScanErrorPrefix + imager_.CheckImager_GetResultMessage(); }

}  // namespace quorlen
