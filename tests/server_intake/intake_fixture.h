#pragma once
// What the intake tests share: a system root of their own, the server
// settings they vary, the trace lines written and the audit entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstdlib>
#include <memory>

#include "common/monitor_setup.h"
#include "common/sys_event_log.h"
#include "common/transact_log.h"
#include "platform/event_log.h"
#include "platform/ini_file.h"
#include "server/intake/request.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {

// The listener's side of a connection, recording what the main thread sends.
class RecordingConnection : public TRequestConnection {
 public:
  bool Connected() const override { return true; }
  void Write(const std::string& bytes) override { written += bytes; }
  std::string written;
};

class IntakeTest : public TempRootTest {
 protected:
  void SetUp() override {
    SetServerSetting("LOGGING", "DETAILLEVEL", "1");
    SetTraceSink([this](bool isError, const std::string& text) {
      traces_.push_back((isError ? "E " : "  ") + text);
    });
    auditFile_ = root_.File("audit.log");
    ::setenv(kEventLogFileVariable, auditFile_.c_str(), 1);
    audit_ = std::make_unique<TSysEventLog>("Quorlen Server");
    SetSysEventLog(audit_.get());
  }
  void TearDown() override {
    SetSysEventLog(nullptr);
    audit_.reset();
    ::unsetenv(kEventLogFileVariable);
    SetTraceSink({});
    TempRootTest::TearDown();
  }

  std::vector<TEventLogEntry> AuditEntries() const { return ReadEventLogFile(auditFile_); }

  // A key of "QorlnSrv.ini".
  static void SetServerSetting(const std::string& section, const std::string& key, const std::string& value) {
    TMemIniFile ini(TMonitorSetup::FileName());
    ini.WriteString(section, key, value);
    ASSERT_TRUE(ini.UpdateFile());
  }

  bool Traced(const std::string& text) const {
    for (const std::string& line : traces_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::string> traces_;
  std::string auditFile_;
  std::unique_ptr<TSysEventLog> audit_;
};

}  // namespace quorlen::testing
