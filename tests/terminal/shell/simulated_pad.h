#pragma once
// The simulated PIN pad for one test: the terminal loads it, its script and
// log are files of the test's root ("pinpad.script", "pinpad.log").
#include <cstdlib>
#include <string>

#include "terminal/devices/device_library.h"
#include "tests/terminal/devices/device_fixture.h"

namespace quorlen::testing {

class SimulatedPad {
 public:
  explicit SimulatedPad(const TempRoot& root, const std::string& script = "") {
    ::setenv("QUORLEN_PINPAD_SCRIPT", root.File("pinpad.script").c_str(), 1);
    ::setenv("QUORLEN_PINPAD_LOG", root.File("pinpad.log").c_str(), 1);
    root.Write("pinpad.script", script);
    SetDeviceFolderForTesting(SimulatedDeviceFolder());
  }
  ~SimulatedPad() {
    SetDeviceFolderForTesting("");
    ::unsetenv("QUORLEN_PINPAD_SCRIPT");
    ::unsetenv("QUORLEN_PINPAD_LOG");
  }
  SimulatedPad(const SimulatedPad&) = delete;
  SimulatedPad& operator=(const SimulatedPad&) = delete;
};

}  // namespace quorlen::testing
