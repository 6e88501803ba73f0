/*
 * Connects a test to the simulated devices: environment variables tell them where their script and
 * log are, and the device folder decides whether the terminal finds them at all. A test writes a
 * script, makes its calls and reads the log back as lines. Both the variables and the folder
 * belong to the whole process, so TearDown undoes them for the next test.
 */
#pragma once
// A test with the simulated PIN pad and check imager where the terminal looks
// for its device libraries (or an empty folder, for "no device"), their
// scripts and logs in the test's own system root.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system_root.h"
#include "terminal/devices/device_library.h"
#include "tests/support/build_dir.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {

inline std::string SimulatedDeviceFolder() { return BuildDir() + "/tests/peers/devices"; }

class DeviceTest : public TempRootTest {
 protected:
  // A derived fixture that overrides this must call it, or the devices have neither script nor
  // log.
  void SetUp() override {
    ::setenv("QUORLEN_PINPAD_SCRIPT", root_.File("pinpad.script").c_str(), 1);
    ::setenv("QUORLEN_PINPAD_LOG", root_.File("pinpad.log").c_str(), 1);
    ::setenv("QUORLEN_CHECK_IMAGER_SCRIPT", root_.File("imager.script").c_str(), 1);
    ::setenv("QUORLEN_CHECK_IMAGER_LOG", root_.File("imager.log").c_str(), 1);
    UseSimulatedDevices();
  }
  void TearDown() override {
    SetDeviceFolderForTesting("");
    for (const char* name : {"QUORLEN_PINPAD_SCRIPT", "QUORLEN_PINPAD_LOG", "QUORLEN_CHECK_IMAGER_SCRIPT",
                             "QUORLEN_CHECK_IMAGER_LOG"}) {
      ::unsetenv(name);
    }
    // Last, because the paths undone above lie in the root that the base class looks after.
    TempRootTest::TearDown();
  }

  void UseSimulatedDevices() { SetDeviceFolderForTesting(SimulatedDeviceFolder()); }
  void UseNoDevices() {
    // A failed assertion leaves only this helper; the calling test runs on.
    ASSERT_TRUE(ForceDirectories(root_.File("no-devices")));
    SetDeviceFolderForTesting(root_.File("no-devices"));
  }

  void ScriptPad(const std::string& script) { root_.Write("pinpad.script", script); }
  void ScriptImager(const std::string& script) { root_.Write("imager.script", script); }
  std::vector<std::string> PadLog() const { return Lines("pinpad.log"); }
  std::vector<std::string> ImagerLog() const { return Lines("imager.log"); }
  // The log lines of one call.
  static std::vector<std::string> CallsOf(const std::vector<std::string>& log, const std::string& call) {
    std::vector<std::string> calls;
    for (const std::string& line : log) {
      // Matches the bare name or the name followed by a space, so "CheckImager_Open" finds
      // "CheckImager_Open applicationWindow=119" but no call whose longer name merely begins the
      // same way.
      if (line == call || line.rfind(call + " ", 0) == 0) calls.push_back(line);
    }
    return calls;
  }

 private:
  std::vector<std::string> Lines(const std::string& name) const {
    std::vector<std::string> lines;
    // A log not yet written counts as one without calls.
    if (!FileExists(root_.File(name))) return lines;
    std::istringstream in(root_.Read(name));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }
};

}  // namespace quorlen::testing
