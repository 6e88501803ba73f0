#pragma once
// The check scanner (MICR reader and imager), driven through the library
// libCheckImagerDevice.so beside the program (device_library.h). Results are
// truth values. Without the library (or with one that lacks an entry) no
// scanner is configured: CheckImager_GetDeviceCaps is false, every other call
// false, and the result message says so.
#include <string>

#include "terminal/devices/pin_pad_device.h"

namespace quorlen {

inline constexpr int kImagerNameSize = 100;
inline constexpr int kImagerScanInfoSize = 254;
inline constexpr int kImagerMicrSize = 100;
inline constexpr int kImagerMessageSize = 256;

inline constexpr const char* kNoImagerMessage = "No check imager device is configured";

class TCheckImagerDevice {
 public:
  // True with a device type above 0: a scanner is configured.
  bool CheckImager_GetDeviceCaps(int& deviceType, std::string& name, TDeviceFlags<3>& flags);
  bool CheckImager_Open(TDeviceWindow applicationWindow);
  // Starts a scan; the amount text reaches the device as it is.
  bool CheckImager_BeginScanCheck(int first, int second, int third, const std::string& amount);
  // True once the scan is over; `checkRead` then tells whether a check was read.
  bool CheckImager_ScanComplete(bool& checkRead);
  bool CheckImager_LastScanInfo(std::string& info, std::string& micr);
  bool CheckImager_Reset();
  std::string CheckImager_GetResultMessage();
  bool CheckImager_Setup(TDeviceWindow owner);
  bool CheckImager_UploadImages(TDeviceWindow owner);
  bool CheckImager_Close();
  // Empty when the library is bound; else its path and why it is not.
  std::string MissingComponent();
};

// True when the imager reports a configured scanner (a type above 0).
bool CheckImagerConfigured(TCheckImagerDevice& imager);

}  // namespace quorlen
