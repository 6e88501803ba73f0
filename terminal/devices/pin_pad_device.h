#pragma once
// The PIN pad, driven through the library libPINPadDevice.so beside the
// program (device_library.h). Each call hands the library buffers of the
// sizes below and copies out only what the terminal reads; the buffers are
// wiped after the call. Nothing that passes through here is traced or logged.
//
// Results: 0 success; 5 from PINDevice_GetConfiguredDeviceCapsEx means give
// up without a message; every other result has a text from
// PINDevice_GetResultMessage. Without the library (or with one that lacks an
// entry) the pad is "No Device Configured": the extended query gives 5 and
// every other call kPinPadNoDevice.
#include <array>
#include <cstdint>
#include <string>

namespace quorlen {

// A window of the program, opaque to the devices; 0 for none.
using TDeviceWindow = std::uintptr_t;

// Flags 1 to N as a device reports them.
template <std::size_t N>
struct TDeviceFlags {
  std::array<bool, N> on{};
  // Flag 1 to N; false for any other number.
  bool Has(int flag) const { return flag >= 1 && flag <= static_cast<int>(N) && on[flag - 1]; }
};

inline constexpr int kPinPadNameSize = 100;
inline constexpr int kPinPadSwipeTrackSize = 200;
inline constexpr int kPinPadCardNumberSize = 28;
inline constexpr int kPinPadKeyDataSize = 52;  // PIN block, key serial number
inline constexpr int kPinPadMessageSize = 256;

inline constexpr int kPinPadSuccess = 0;
inline constexpr int kPinPadGiveUp = 5;
// Results of our own, never handed out by the library's side.
inline constexpr int kPinPadNoDevice = -1;
inline constexpr int kPinPadCardTooLong = -2;

inline constexpr const char* kNoPinPadName = "No Device Configured";
inline constexpr const char* kNoPinPadMessage = "No PIN pad device is configured";
inline constexpr const char* kPinPadCardTooLongMessage = "Card number too long for the PIN pad";

class TPINPadDevice {
 public:
  // The name is always filled, also when the query fails.
  int PINDevice_GetConfiguredDeviceCaps(int& deviceType, std::string& name, TDeviceFlags<4>& flags);
  int PINDevice_GetConfiguredDeviceCapsEx(int& deviceType, std::string& name, TDeviceFlags<10>& flags);
  // On 0 `track` holds the card's track text as a keyboard card reader types it.
  int PINDevice_PromptCardSwipe(TDeviceWindow owner, std::string& track);
  // `amount` with two decimals; `cardNumber` enters with the card box's text
  // and on 0 holds the number the pad read. A card number that does not fit
  // the pad's buffer is not handed over: kPinPadCardTooLong without a call.
  int PINDevice_PromptAll(TDeviceWindow owner, const std::string& amount, bool readCard,
                          std::string& cardNumber, std::string& pinBlock, std::string& keySerialNumber);
  std::string PINDevice_GetResultMessage(int result);
  int PINDevice_DisplayText(TDeviceWindow owner, const std::string& text);
  int PINDevice_ShowLogo(TDeviceWindow owner);
  int PINDevice_EditSetup(TDeviceWindow owner);
  int PINDevice_Close(TDeviceWindow mainWindow);
  // Empty when the library is bound; else its path and why it is not, such
  // as "/usr/lib/quorlen/libPINPadDevice.so was not found".
  std::string MissingComponent();
};

// "Debit PIN Pad Error:", two line breaks and the pad's text for `result`.
std::string PinPadErrorText(TPINPadDevice& pad, int result);

}  // namespace quorlen
