/*
 * Translates the terminal's string-based PIN pad calls into calls of the bound C library. A call
 * looks up its entry, gives a "no device" answer when there is none, and otherwise hands over
 * texts and buffers. Output lands in TDeviceBuffer objects that wipe themselves on return, and the
 * two prompts copy it to the caller only on success. TPINPadDevice holds no state: all its objects
 * share one library binding, loaded on first use.
 */
#include "terminal/devices/pin_pad_device.h"

#include "terminal/devices/device_abi.h"
#include "terminal/devices/device_buffer.h"
#include "terminal/devices/device_library.h"

namespace quorlen {

namespace {

// The values index the name list in Library(), so both must keep the same order: ePromptAll is 3,
// the fourth name. The compiler cannot notice a mismatch, which would call one function through
// another's type.
enum TPadEntry : std::size_t {
  eCaps,
  eCapsEx,
  ePromptCardSwipe,
  ePromptAll,
  eResultMessage,
  eDisplayText,
  eShowLogo,
  eEditSetup,
  eClose,
};

TDeviceLibrary& Library() {
  // All nine names must be found; a library that lacks one counts as no pad at all, even for calls
  // that do not need that entry.
  static TDeviceLibrary library(
      "libPINPadDevice.so",
      {"PINDevice_GetConfiguredDeviceCaps", "PINDevice_GetConfiguredDeviceCapsEx", "PINDevice_PromptCardSwipe",
       "PINDevice_PromptAll", "PINDevice_GetResultMessage", "PINDevice_DisplayText", "PINDevice_ShowLogo",
       "PINDevice_EditSetup", "PINDevice_Close"});
  return library;
}

// Fills the type, name and flags from one of the two capability queries.
template <std::size_t N, typename Function>
int AskCaps(Function caps, int noDeviceResult, int& deviceType, std::string& name, TDeviceFlags<N>& flags) {
  deviceType = 0;
  flags = TDeviceFlags<N>{};
  // The caller picks the result for a missing library: the plain query passes -1, the extended one
  // 5, which callers treat as a silent give-up.
  if (caps == nullptr) {
    name = kNoPinPadName;
    return noDeviceResult;
  }
  TDeviceBuffer nameBuffer(kPinPadNameSize);
  std::array<int, N> raw{};
  const int result = caps(&deviceType, nameBuffer.Data(), nameBuffer.Capacity(), raw.data(), static_cast<int>(N));
  name = nameBuffer.Text();
  // Flag 7 comes from raw[6], as Has(7) expects. Name and flags are copied whatever the result, so
  // callers must check the result before relying on the flags.
  for (std::size_t i = 0; i < N; ++i) flags.on[i] = raw[i] != 0;
  return result;
}

}  // namespace

int TPINPadDevice::PINDevice_GetConfiguredDeviceCaps(int& deviceType, std::string& name, TDeviceFlags<4>& flags) {
  return AskCaps(Library().Entry<PINDevice_GetConfiguredDeviceCapsFunction>(eCaps), kPinPadNoDevice, deviceType,
                 name, flags);
}

int TPINPadDevice::PINDevice_GetConfiguredDeviceCapsEx(int& deviceType, std::string& name,
                                                       TDeviceFlags<10>& flags) {
  return AskCaps(Library().Entry<PINDevice_GetConfiguredDeviceCapsExFunction>(eCapsEx), kPinPadGiveUp, deviceType,
                 name, flags);
}

int TPINPadDevice::PINDevice_PromptCardSwipe(TDeviceWindow owner, std::string& track) {
  track.clear();
  auto prompt = Library().Entry<PINDevice_PromptCardSwipeFunction>(ePromptCardSwipe);
  if (prompt == nullptr) return kPinPadNoDevice;
  // The function fills eight texts, each with its capacity. Only the first, the track, is read;
  // the other seven just satisfy the signature.
  TDeviceBuffer b1(kPinPadSwipeTrackSize), b2(200), b3(200), b4(200), b5(20), b6(20), b7(20), b8(52);
  const int result = prompt(owner, b1.Data(), b1.Capacity(), b2.Data(), b2.Capacity(), b3.Data(), b3.Capacity(),
                            b4.Data(), b4.Capacity(), b5.Data(), b5.Capacity(), b6.Data(), b6.Capacity(), b7.Data(),
                            b7.Capacity(), b8.Data(), b8.Capacity());
  if (result == kPinPadSuccess) track = b1.Text();
  return result;
}

int TPINPadDevice::PINDevice_PromptAll(TDeviceWindow owner, const std::string& amount, bool readCard,
                                       std::string& cardNumber, std::string& pinBlock,
                                       std::string& keySerialNumber) {
  // Cleared before the first return, so a failed prompt never leaves an earlier PIN block or key
  // serial number with the caller. The card number is also input and stays as it was on failure.
  pinBlock.clear();
  keySerialNumber.clear();
  auto prompt = Library().Entry<PINDevice_PromptAllFunction>(ePromptAll);
  if (prompt == nullptr) return kPinPadNoDevice;
  // One byte goes to the terminating zero, so 27 characters pass and 28 are refused. Without this
  // check TDeviceBuffer would silently cut the number.
  if (cardNumber.size() >= static_cast<std::size_t>(kPinPadCardNumberSize)) return kPinPadCardTooLong;
  TDeviceBuffer t1(256), t2(256), t3(256), t4(256), t5(52), t6(256);
  TDeviceBuffer card(kPinPadCardNumberSize, cardNumber);
  TDeviceBuffer pin(kPinPadKeyDataSize), ksn(kPinPadKeyDataSize);
  // Required by the signature; their values are not used.
  int number1 = 0;
  int number2 = 0;
  const int result = prompt(owner, amount.c_str(), readCard ? 1 : 0, 0, 0, t1.Data(), t1.Capacity(), t2.Data(),
                            t2.Capacity(), t3.Data(), t3.Capacity(), t4.Data(), t4.Capacity(), card.Data(),
                            card.Capacity(), &number1, &number2, t5.Data(), t5.Capacity(), 0, pin.Data(),
                            pin.Capacity(), ksn.Data(), ksn.Capacity(), "", t6.Data(), t6.Capacity(), 0);
  if (result == kPinPadSuccess) {
    cardNumber = card.Text();
    pinBlock = pin.Text();
    keySerialNumber = ksn.Text();
  }
  return result;
}

std::string TPINPadDevice::PINDevice_GetResultMessage(int result) {
  // This code is the terminal's own, so the library is not asked about it. The other one, -1,
  // comes from a missing entry and is answered by the null check below.
  if (result == kPinPadCardTooLong) return kPinPadCardTooLongMessage;
  auto message = Library().Entry<PINDevice_GetResultMessageFunction>(eResultMessage);
  if (message == nullptr) return kNoPinPadMessage;
  TDeviceBuffer buffer(kPinPadMessageSize);
  // The function returns nothing; if it writes no text, the zero-filled buffer yields an empty
  // string.
  message(result, buffer.Data(), buffer.Capacity());
  return buffer.Text();
}

int TPINPadDevice::PINDevice_DisplayText(TDeviceWindow owner, const std::string& text) {
  auto display = Library().Entry<PINDevice_DisplayTextFunction>(eDisplayText);
  return display == nullptr ? kPinPadNoDevice : display(owner, text.c_str());
}

int TPINPadDevice::PINDevice_ShowLogo(TDeviceWindow owner) {
  auto logo = Library().Entry<PINDevice_ShowLogoFunction>(eShowLogo);
  return logo == nullptr ? kPinPadNoDevice : logo(owner);
}

int TPINPadDevice::PINDevice_EditSetup(TDeviceWindow owner) {
  auto setup = Library().Entry<PINDevice_EditSetupFunction>(eEditSetup);
  return setup == nullptr ? kPinPadNoDevice : setup(owner);
}

// Looking up the entry loads the library if nothing has done so yet, so even closing an unused pad
// can bind it.
int TPINPadDevice::PINDevice_Close(TDeviceWindow mainWindow) {
  auto close = Library().Entry<PINDevice_CloseFunction>(eClose);
  return close == nullptr ? kPinPadNoDevice : close(mainWindow);
}

// Asking for the problem also triggers the first load.
std::string TPINPadDevice::MissingComponent() { return MissingDeviceLibrary(Library()); }

std::string PinPadErrorText(TPINPadDevice& pad, int result) {
  return "Debit PIN Pad Error:\n\n" + pad.PINDevice_GetResultMessage(result);
}

}  // namespace quorlen
