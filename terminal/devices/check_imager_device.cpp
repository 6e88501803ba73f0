/*
 * Passes each scanner call to a C function of the shared library and converts between its integers
 * and character buffers and C++ types. Every method fetches its entry from the one library object
 * by a TImagerEntry index; a missing entry gives false or a fixed message instead of a call. The
 * class keeps no state of its own, so all its objects drive the same library.
 */
#include "terminal/devices/check_imager_device.h"

#include <array>

#include "terminal/devices/device_abi.h"
#include "terminal/devices/device_buffer.h"
#include "terminal/devices/device_library.h"

namespace quorlen {

namespace {

// The values index the name list in Library(), so both have to keep the same order: eReset is 5
// and CheckImager_Reset the sixth name. A mismatch would call a function through the wrong
// signature.
enum TImagerEntry : std::size_t {
  eCaps,
  eOpen,
  eBeginScanCheck,
  eScanComplete,
  eLastScanInfo,
  eReset,
  eResultMessage,
  eSetup,
  eUploadImages,
  eClose,
};

// Built on first use and then shared by the whole process.
TDeviceLibrary& Library() {
  static TDeviceLibrary library(
      "libCheckImagerDevice.so",
      {"CheckImager_GetDeviceCaps", "CheckImager_Open", "CheckImager_BeginScanCheck", "CheckImager_ScanComplete",
       "CheckImager_LastScanInfo", "CheckImager_Reset", "CheckImager_GetResultMessage", "CheckImager_Setup",
       "CheckImager_UploadImages", "CheckImager_Close"});
  return library;
}

// `Function` has to be the signature belonging to `entry`; nothing checks the pair. A missing
// entry and a zero result both give false, and MissingComponent tells them apart.
template <typename Function, typename... Arguments>
bool Call(TImagerEntry entry, Arguments... arguments) {
  auto function = Library().Entry<Function>(entry);
  return function != nullptr && function(arguments...) != 0;
}

}  // namespace

bool TCheckImagerDevice::CheckImager_GetDeviceCaps(int& deviceType, std::string& name, TDeviceFlags<3>& flags) {
  // Outputs are reset first, so the caller sees no values of an earlier call when the library is
  // missing.
  flags = TDeviceFlags<3>{};
  name.clear();
  auto caps = Library().Entry<CheckImager_GetDeviceCapsFunction>(eCaps);
  if (caps == nullptr) {
    deviceType = 0;
    return false;
  }
  TDeviceBuffer nameBuffer(kImagerNameSize);
  std::array<int, 3> raw{};
  // The 3 is the length of `raw` and has to change with it. Name and flags are taken over even
  // when the library reports failure.
  const bool result = caps(&deviceType, nameBuffer.Data(), nameBuffer.Capacity(), raw.data(), 3) != 0;
  name = nameBuffer.Text();
  for (std::size_t i = 0; i < raw.size(); ++i) flags.on[i] = raw[i] != 0;
  return result;
}

bool TCheckImagerDevice::CheckImager_Open(TDeviceWindow applicationWindow) {
  return Call<CheckImager_OpenFunction>(eOpen, applicationWindow);
}

bool TCheckImagerDevice::CheckImager_BeginScanCheck(int first, int second, int third, const std::string& amount) {
  // The amount pointer is good only during the call.
  return Call<CheckImager_BeginScanCheckFunction>(eBeginScanCheck, first, second, third, amount.c_str());
}

bool TCheckImagerDevice::CheckImager_ScanComplete(bool& checkRead) {
  // Starts at zero so that `checkRead` is false when the entry is missing and nothing fills it.
  int read = 0;
  const bool complete = Call<CheckImager_ScanCompleteFunction>(eScanComplete, &read);
  checkRead = read != 0;
  return complete;
}

bool TCheckImagerDevice::CheckImager_LastScanInfo(std::string& info, std::string& micr) {
  info.clear();
  micr.clear();
  TDeviceBuffer infoBuffer(kImagerScanInfoSize), micrBuffer(kImagerMicrSize);
  const bool result = Call<CheckImager_LastScanInfoFunction>(eLastScanInfo, infoBuffer.Data(),
                                                             infoBuffer.Capacity(), micrBuffer.Data(),
                                                             micrBuffer.Capacity());
  // After a failure both texts stay empty, whatever the library left in the buffers.
  if (result) {
    info = infoBuffer.Text();
    micr = micrBuffer.Text();
  }
  return result;
}

bool TCheckImagerDevice::CheckImager_Reset() { return Call<CheckImager_ResetFunction>(eReset); }

std::string TCheckImagerDevice::CheckImager_GetResultMessage() {
  // Bypasses Call because a missing entry needs a text here, not false. The function's own result
  // is ignored and the buffer's text returned.
  auto message = Library().Entry<CheckImager_GetResultMessageFunction>(eResultMessage);
  if (message == nullptr) return kNoImagerMessage;
  TDeviceBuffer buffer(kImagerMessageSize);
  message(buffer.Data(), buffer.Capacity());
  return buffer.Text();
}

bool TCheckImagerDevice::CheckImager_Setup(TDeviceWindow owner) {
  return Call<CheckImager_SetupFunction>(eSetup, owner);
}

bool TCheckImagerDevice::CheckImager_UploadImages(TDeviceWindow owner) {
  return Call<CheckImager_UploadImagesFunction>(eUploadImages, owner);
}

bool TCheckImagerDevice::CheckImager_Close() { return Call<CheckImager_CloseFunction>(eClose); }

std::string TCheckImagerDevice::MissingComponent() { return MissingDeviceLibrary(Library()); }

bool CheckImagerConfigured(TCheckImagerDevice& imager) {
  // Starting at -1 means that a library which reports success without setting a type still counts
  // as having no scanner.
  int deviceType = -1;
  std::string name;
  TDeviceFlags<3> flags;
  return imager.CheckImager_GetDeviceCaps(deviceType, name, flags) && deviceType > 0;
}

}  // namespace quorlen
