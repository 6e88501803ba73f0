#pragma once
// A system root with an installation folder of its own, for the tests of the
// settings files. The running program is the terminal unless a test says it
// is the server.
#include <cstdlib>
#include <optional>
#include <string>

#include "common/settings/settings_helpers.h"
#include "platform/registry_store.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {

class SettingsTest : public TempRootTest {
 protected:
  void SetUp() override {
    // Run values are mirrored as desktop autostart entries: keep them in the test root.
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) previousConfig_ = config;
    ::setenv("XDG_CONFIG_HOME", root_.File("config").c_str(), 1);
    ForceDirectories(root_.File("Quorlen"));
    bool created = false;
    int error = 0;
    auto key = TRegistryKey::Create(TRegistryRoot::LocalMachine, "SOFTWARE\\Quorlen",
                                    reg_access::AllAccess, "", created, error);
    ASSERT_TRUE(key) << error;
    ASSERT_EQ(key->SetValue("INSTALLDIR", root_.File("Quorlen")), 0);
    BeTheTerminal();
  }

  void TearDown() override {
    SetRunningProgramPathForTesting("");
    ResetProgramArguments();
    if (previousConfig_) {
      ::setenv("XDG_CONFIG_HOME", previousConfig_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    TempRootTest::TearDown();
  }

  void BeTheServer(const std::string& program = "/opt/quorlen/bin/QorlnSrv") {
    SetRunningProgramPathForTesting(program);
    SetProgramArguments({program});
  }
  void BeTheTerminal() {
    SetRunningProgramPathForTesting("/opt/quorlen/bin/Quorlen");
    SetProgramArguments({"/opt/quorlen/bin/Quorlen"});
  }

  // Files below the installation folder.
  void WriteInstalled(const std::string& name, const std::string& text) {
    root_.Write("Quorlen/" + name, text);
  }
  std::string ReadInstalled(const std::string& name) const { return root_.Read("Quorlen/" + name); }

 private:
  std::optional<std::string> previousConfig_;
};

}  // namespace quorlen::testing
