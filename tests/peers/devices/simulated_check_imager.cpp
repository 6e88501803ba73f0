// A simulated check imager library (libCheckImagerDevice.so) for the
// terminal's tests, written from the terminal's description of the scanner
// alone. Script (QUORLEN_CHECK_IMAGER_SCRIPT): name, type, flags, polls (the
// polls that find the scan still running; "never" for a scan that never
// completes), check_read (0/1), micr, info, message, result.<call> (0/1).
// Log (QUORLEN_CHECK_IMAGER_LOG): one line per call. A buffer of another
// capacity than the scanner's own makes the call fail, writing nothing.
//
// A completed scan that read a check leaves an image "CHECKnnnn.tif" in the
// folder that the current user's registry value "Image Folder" of
// "Software\Check Imager Device" names; a successful upload takes them away.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/registry_store.h"
#include "platform/system_root.h"
#include "tests/peers/devices/device_script.h"

namespace {

using device_sim::DeviceScript;

struct ScanState {
  bool scanning = false;
  int polls = 0;
  bool complete = false;
  bool checkRead = false;
  int images = 0;
};

DeviceScript& Script() {
  static DeviceScript script("QUORLEN_CHECK_IMAGER_SCRIPT", "QUORLEN_CHECK_IMAGER_LOG");
  return script;
}

ScanState& State() {
  static ScanState state;
  return state;
}

// Locks the script, reads it when it is new and logs the call.
class Call {
 public:
  Call(const char* name, const std::string& arguments)
      : script_(Script()), lock_(script_.Mutex()), name_(name) {
    script_.Refresh();
    script_.Log(name_ + (arguments.empty() ? "" : " " + arguments));
  }
  DeviceScript& Device() { return script_; }
  int Result() { return script_.NextResult(name_, 1) != 0 ? 1 : 0; }

 private:
  DeviceScript& script_;
  std::lock_guard<std::mutex> lock_;
  std::string name_;
};

std::string ImageFolder() {
  int error = 0;
  auto key = quorlen::TRegistryKey::Open(quorlen::TRegistryRoot::CurrentUser, "Software\\Check Imager Device",
                                         quorlen::reg_access::Read, error);
  std::string folder;
  if (key == nullptr || key->QueryValue("Image Folder", folder) != 0 || folder.empty()) return {};
  return quorlen::MapPath(folder);
}

void StoreImage() {
  const std::string folder = ImageFolder();
  if (folder.empty()) return;
  const std::string name = "CHECK" + std::to_string(++State().images) + ".tif";
  std::ofstream image(quorlen::JoinPath(folder, name), std::ios::binary);
  image.write("II*\0", 4);
}

void RemoveImages() {
  const std::string folder = ImageFolder();
  std::error_code error;
  if (folder.empty()) return;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".tif") std::filesystem::remove(entry.path(), error);
  }
}

}  // namespace

extern "C" {

int CheckImager_GetDeviceCaps(int* deviceType, char* name, int nameSize, int* flags, int flagCount) {
  Call call("CheckImager_GetDeviceCaps",
            "name[" + std::to_string(nameSize) + "] flags[" + std::to_string(flagCount) + "]");
  if (!call.Device().CheckCapacity("CheckImager_GetDeviceCaps", "name", nameSize, 100) || flagCount != 3) return 0;
  *deviceType = call.Device().Number("type", 1);
  device_sim::CopyOut(call.Device().Value("name", "Simulated Check Imager"), name, nameSize);
  device_sim::FillFlags(call.Device().Numbers("flags"), flags, flagCount);
  return call.Result();
}

int CheckImager_Open(std::uintptr_t applicationWindow) {
  Call call("CheckImager_Open", "applicationWindow=" + std::to_string(applicationWindow));
  return call.Result();
}

int CheckImager_BeginScanCheck(int zero1, int zero2, int zero3, const char* amount) {
  Call call("CheckImager_BeginScanCheck", std::to_string(zero1) + "," + std::to_string(zero2) + "," +
                                              std::to_string(zero3) + " amount=" + device_sim::Quoted(amount));
  State().scanning = true;
  State().polls = 0;
  State().complete = false;
  State().checkRead = false;
  return call.Result();
}

int CheckImager_ScanComplete(int* checkRead) {
  Call call("CheckImager_ScanComplete", "");
  ScanState& state = State();
  *checkRead = 0;
  if (!state.scanning) return 0;
  const std::string polls = call.Device().Value("polls", "0");
  if (polls == "never" || state.polls++ < std::atoi(polls.c_str())) return 0;
  state.scanning = false;
  state.complete = true;
  state.checkRead = call.Device().Number("check_read", 1) != 0;
  if (state.checkRead) StoreImage();
  *checkRead = state.checkRead ? 1 : 0;
  return 1;
}

int CheckImager_LastScanInfo(char* info, int infoSize, char* micr, int micrSize) {
  Call call("CheckImager_LastScanInfo",
            "info[" + std::to_string(infoSize) + "] micr[" + std::to_string(micrSize) + "]");
  const bool infoFits = call.Device().CheckCapacity("CheckImager_LastScanInfo", "info", infoSize, 254);
  if (!call.Device().CheckCapacity("CheckImager_LastScanInfo", "micr", micrSize, 100) || !infoFits) return 0;
  if (!State().complete || !State().checkRead || call.Result() == 0) return 0;
  device_sim::CopyOut(call.Device().Value("info"), info, infoSize);
  device_sim::CopyOut(call.Device().Value("micr"), micr, micrSize);
  return 1;
}

int CheckImager_Reset(void) {
  Call call("CheckImager_Reset", "");
  State().scanning = false;
  return call.Result();
}

void CheckImager_GetResultMessage(char* message, int messageSize) {
  Call call("CheckImager_GetResultMessage", "message[" + std::to_string(messageSize) + "]");
  device_sim::CopyOut(call.Device().Value("message", "Simulated imager failure"), message, messageSize);
}

int CheckImager_Setup(std::uintptr_t owner) {
  Call call("CheckImager_Setup", "owner=" + std::to_string(owner));
  return call.Result();
}

int CheckImager_UploadImages(std::uintptr_t owner) {
  Call call("CheckImager_UploadImages", "owner=" + std::to_string(owner));
  const int result = call.Result();
  if (result != 0) RemoveImages();
  return result;
}

int CheckImager_Close(void) {
  Call call("CheckImager_Close", "");
  return call.Result();
}

}  // extern "C"
