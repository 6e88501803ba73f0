/*
 * Gives a processing test its own surroundings and puts the process back afterwards. SetUp sends
 * the configuration folder into the temporary root, registers the installation folder and names
 * the running program, and only then writes the first setting. The static helpers then change one
 * setting file at a time, so a test calls them before the code that reads those settings. Trace
 * lines gather in traces_ and calls to processors in the log of links_, where the test looks for
 * them afterwards.
 */
#pragma once
// What the processing tests share: a system root with an installation folder,
// the running program taken for the server, the settings a test varies, the
// trace lines written and recording processor links.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/settings/concord_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/base/qv_constants.h"
#include "common/settings/settings_helpers.h"
#include "common/system/transact_log.h"
#include "platform/ini_file.h"
#include "platform/registry_store.h"
#include "platform/system_root.h"
#include "tests/server_processing/recording_links.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {

// The recording links are a member, so they are installed before SetUp runs and taken out after
// TearDown has finished.
class ProcessingTest : public TempRootTest {
 protected:
  void SetUp() override {
    // Copied into a string because the setenv below may end the life of the pointer. No value
    // means that the variable was not set, and TearDown then removes it instead of leaving it
    // empty.
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) previousConfig_ = config;
    ::setenv("XDG_CONFIG_HOME", root_.File("config").c_str(), 1);
    ForceDirectories(root_.File("Quorlen"));
    bool created = false;
    int error = 0;
    auto key = TRegistryKey::Create(TRegistryRoot::LocalMachine, "SOFTWARE\\Quorlen",
                                    reg_access::AllAccess, "", created, error);
    ASSERT_TRUE(key) << error;
    ASSERT_EQ(key->SetValue("INSTALLDIR", root_.File("Quorlen")), 0);
    StartServer({});
    Write(TMonitorSetup::FileName(), "LOGGING", "DETAILLEVEL", "1");
    // The sink holds this fixture's address, so TearDown has to clear it before the fixture goes.
    // An error line starts with "E ", another with two blanks, and Traced can be asked for that
    // prefix too.
    SetTraceSink([this](bool isError, const std::string& text) {
      traces_.push_back((isError ? "E " : "  ") + text);
    });
  }

  void TearDown() override {
    SetTraceSink({});
    SetRunningProgramPathForTesting("");
    ResetProgramArguments();
    if (previousConfig_) {
      ::setenv("XDG_CONFIG_HOME", previousConfig_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    TempRootTest::TearDown();
  }

  // The server's command line after the program (for example "/T").
  static void StartServer(const std::vector<std::string>& switches) {
    const std::string program = "/opt/quorlen/bin/QorlnSrv";
    // The program's own path comes first, as in argv: StartServer({"/T"}) gives the path and then
    // "/T".
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    SetRunningProgramPathForTesting(program);
    SetProgramArguments(arguments);
  }

  // Opens and saves the file for a single value. A failed save fails the test but returns from
  // this helper alone, as ASSERT does, and the caller runs on.
  static void Write(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
    TMemIniFile ini(MapPath(file));
    ini.WriteString(section, key, value);
    ASSERT_TRUE(ini.UpdateFile());
  }

  // "TWL" or "CONCORD"; "FENNICK" or "CONCORD".
  static void SetProcessors(const std::string& credit, const std::string& gift) {
    Write(TwlIniPath, "PROCESSOR", "CREDITCARD", credit);
    Write(TwlIniPath, "PROCESSOR", "GIFTCARD", gift);
  }
  static void SetGiftConnection(const std::string& type) {
    Write(FzIniPath, "COMMTYPE", "COMMTYPEPRIMARY", type);
  }
  static void SetTransactionDir(const std::string& folder) {
    Write(TMonitorSetup::FileName(), "SETUP", "TRANSACTIONDIR", folder);
  }
  // Entries are numbered from 1: for folders A and B the count is 2, with TRANSACTIONFOLDER1=A,
  // MERCHANTID1=M1, TRANSACTIONFOLDER2=B and MERCHANTID2=M2.
  static void SetMerchants(const std::vector<std::string>& folders) {
    Write(TwlIniPath, "MERCHANT DETAILS", "MERCHANTCOUNT", std::to_string(folders.size()));
    for (std::size_t i = 0; i < folders.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      Write(TwlIniPath, "MERCHANT DETAILS", "TRANSACTIONFOLDER" + n, folders[i]);
      Write(TwlIniPath, "MERCHANT DETAILS", "MERCHANTID" + n, "M" + n);
    }
  }
  struct Store {
    std::string id;
    std::string folder;
  };
  // Store "7" gets the key "KEY-7". A store that is refused ends the helper before Save is called.
  static void SetStores(const std::vector<Store>& stores) {
    TConcordINI settings;
    for (const Store& store : stores)
      ASSERT_TRUE(settings.AddStore(store.id, "KEY-" + store.id, store.folder));
    settings.Save();
  }

  bool Traced(const std::string& text) const {
    for (const std::string& line : traces_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  RecordingLinks links_;
  std::vector<std::string> traces_;

 private:
  std::optional<std::string> previousConfig_;
};

}  // namespace quorlen::testing
