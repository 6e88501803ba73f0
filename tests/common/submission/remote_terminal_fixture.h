#pragma once
// A real QorlnSrv and, after BecomeRemoteTerminal, this test process as the
// terminal of another computer: its own system root, no local modem, the
// server's merchant folder as its transaction folder and the report queries
// going through that folder. TearDown puts the query path back and checks
// that no answer or held query was left behind in the folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/crypto/encryption_key.h"
#include "common/store/report_query_path.h"
#include "platform/system_root.h"
#include "terminal/submission/report_query_files.h"
#include "tests/support/real_server.h"

namespace quorlen::testing {

class RemoteTerminalTest : public RealServerTest {
 protected:
  void BecomeRemoteTerminal() {
    serverFolder_ = MapPath(installation_.merchantFolder);
    terminal_.emplace();
    terminal_->Write("Quorlen/Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=" +
                                                serverFolder_ + "\r\n[GENERAL]\r\nTRANSACTIONTIMEOUT=30\r\n");
    RearmKeyFetch();
    TSubmissionServices services = DefaultSubmissionServices();
    services.queryPoll = std::chrono::milliseconds(50);
    previous_ = SetReportQueryPath(std::make_shared<TReportQueryFiles>(services));
  }

  void TearDown() override {
    if (terminal_) {
      SetReportQueryPath(previous_);
      for (const auto& entry : std::filesystem::directory_iterator(serverFolder_)) {
        EXPECT_NE(entry.path().extension(), ".QVXMLANS") << entry.path();
        EXPECT_NE(entry.path().extension(), ".QVXMLHLD") << entry.path();
      }
      terminal_.reset();
    }
    RealServerTest::TearDown();
  }

  std::string serverFolder_;
  std::optional<TempRoot> terminal_;
  std::shared_ptr<TReportQueryPath> previous_;
};

}  // namespace quorlen::testing
