#pragma once
// One scan of a check's MICR line at the check scanner, as the scan window
// drives it: begin, poll until the scanner reports the scan complete, then
// read the MICR line when a check was read. A scan that has not completed
// after the time limit is abandoned (the scanner is reset) and ends like a
// scan that read nothing, so a stuck scanner cannot hold the terminal.
#include <chrono>
#include <string>

#include "terminal/devices/check_imager_device.h"

namespace quorlen {

inline constexpr std::chrono::milliseconds kCheckScanPollInterval{50};
inline constexpr std::chrono::milliseconds kCheckScanLimit{120000};

inline constexpr const char* kScanErrorPrefix = "Scan Error:  ";

class TCheckScan {
 public:
  TCheckScan(TCheckImagerDevice& imager, std::string amount,
             std::chrono::milliseconds limit = kCheckScanLimit);

  // Starts the scan with the amount text as it is; false (nothing started)
  // when no scanner is configured. The time limit runs from here.
  bool Begin();
  // One poll of a begun scan; true once the scan is over: complete, or out of
  // time (then the scanner has been reset).
  bool Poll();
  // The clerk gave up: the scanner is reset.
  void Abandon();

  // The MICR line read, as the scanner gave it; empty when nothing was read.
  const std::string& Micr() const { return micr_; }
  bool TimedOut() const { return timedOut_; }
  // "Scan Error:  " and the scanner's text for the last failure.
  std::string ErrorText();

 private:
  TCheckImagerDevice& imager_;
  std::string amount_;
  std::chrono::milliseconds limit_;
  std::chrono::steady_clock::time_point deadline_{};
  std::string micr_;
  bool timedOut_ = false;
};

}  // namespace quorlen
