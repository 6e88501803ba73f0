#pragma once
// What the intake tests share: a system root of their own, the server
// settings they vary, the trace lines written and the audit entries; for the
// request formats also the request folder, IP requests whose reply is
// recorded and the framework's calling order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstdlib>
#include <functional>
#include <memory>

#include "common/settings/monitor_setup.h"
#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "platform/event_log.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/qv_tran_file.h"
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

// A test of requests in the files of a request folder and over IP.
class RequestFolderTest : public IntakeTest {
 protected:
  // An IP request of the text; its reply is recorded.
  std::unique_ptr<TRequest> IPRequest(const std::string& text) {
    connection_ = std::make_shared<RecordingConnection>();
    return std::make_unique<TRequest>(TRequest::kIPRequest, "", "10.1.2.3", text, connection_);
  }
  std::string Reply() const { return connection_->written; }

  std::string Folder(const std::string& name = "LocalTran") const { return root_.File("Quorlen/" + name); }
  std::string InFolder(const std::string& name) const { return JoinPath(Folder(), name); }
  bool Exists(const std::string& name) const { return FileExists(InFolder(name)); }
  std::string ReadFile(const std::string& name) const {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(InFolder(name), bytes)) << name;
    return bytes;
  }
  void Write(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(WriteFileAtomic(InFolder(name), bytes));
  }

  // The request a hold file keeps while it is answered: encrypted, so that
  // none of its clear bytes is on the disk, and readable again.
  static std::string HeldRequest(const std::string& held) {
    std::string clear;
    EXPECT_TRUE(DecryptRequestContent(held, clear)) << "not held encrypted: " << held;
    return clear;
  }

  std::shared_ptr<RecordingConnection> connection_;
};

// Runs a request in the calling order every format relies on, as request
// processing does: `process` plays the processing step of each transaction
// the format hands out (index, record), then the record is answered. False
// when the request could not be loaded.
inline bool ProcessInCallingOrder(TRequest& request, const std::function<void(int, TQVTran&)>& process) {
  TQVTranFile file;
  if (!file.Load(request)) {
    file.Clear();
    return false;
  }
  TQVTran tran;
  for (int i = 0; i < file.Count(); ++i) {
    if (!file.GetTran(i, tran)) continue;
    process(i, tran);
    file.AddAnswer(tran);
  }
  file.Finish(request);
  file.Clear();
  return true;
}

}  // namespace quorlen::testing
