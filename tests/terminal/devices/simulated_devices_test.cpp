// The simulated device libraries themselves: a buffer of another size than
// the device's own is refused and logged, so a binding that passes a wrong
// capacity fails its tests instead of passing them by luck.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/terminal/devices/device_fixture.h"

namespace quorlen {
namespace {

using testing::DeviceTest;

class SimulatedDevicesTest : public DeviceTest {
 protected:
  void* Open(const char* name) {
    void* library = ::dlopen((testing::SimulatedDeviceFolder() + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << ::dlerror();
    return library;
  }
};

TEST_F(SimulatedDevicesTest, ABufferOfTheWrongSizeIsRefused) {
  ScriptPad("name=A name far longer than the buffer it is written into\n");
  void* pad = Open("libPINPadDevice.so");
  ASSERT_NE(pad, nullptr);
  using Caps = int (*)(int*, char*, int, int*, int);
  auto caps = reinterpret_cast<Caps>(::dlsym(pad, "PINDevice_GetConfiguredDeviceCapsEx"));
  ASSERT_NE(caps, nullptr);
  char name[10] = "untouched";
  int flags[10] = {};
  int type = 0;
  EXPECT_NE(caps(&type, name, 10, flags, 10), 0);
  EXPECT_STREQ(name, "untouched");
  EXPECT_EQ(PadLog().back(), "PINDevice_GetConfiguredDeviceCapsEx CAPACITY name=10 expected 100");
  ::dlclose(pad);

  void* imager = Open("libCheckImagerDevice.so");
  ASSERT_NE(imager, nullptr);
  using Info = int (*)(char*, int, char*, int);
  auto info = reinterpret_cast<Info>(::dlsym(imager, "CheckImager_LastScanInfo"));
  ASSERT_NE(info, nullptr);
  char first[254] = {};
  char micr[50] = {};
  EXPECT_EQ(info(first, 254, micr, 50), 0);
  EXPECT_EQ(ImagerLog().back(), "CheckImager_LastScanInfo CAPACITY micr=50 expected 100");
  ::dlclose(imager);
}

}  // namespace
}  // namespace quorlen
