// A clerk's sale at the terminal of the server's own installation (local
// mode) after the owner ended the server: the terminal starts the server
// beside it as at its own start and the sale is answered; where no server can
// be started, the clerk is told at once that none runs and how to start one,
// and no request file is left for a later server to send. The terminal waits
// ten minutes for an answer here, so a sale that waited for a server would
// outlast the test's own bound.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "common/submission/cc_term_trans.h"
#include "common/system/system_helpers.h"
#include "platform/fd_io.h"
#include "platform/printer.h"
#include "platform/program_trust.h"
#include "platform/system_root.h"
#include "terminal/shell/forms/Fterminal.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/key_service_process.h"
#include "tests/support/real_server.h"
#include "tests/support/scripted_prompt.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

// The request, hold and answer files of the folder (the server keeps a copy
// of its settings there too).
std::vector<std::string> RequestFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".req" || extension == ".hld" || extension == ".ans") {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

class TerminalServerStoppedTest : public testing::RealServerTest {
 protected:
  void SetUp() override {
    RealServerTest::SetUp();
    testing::QtTestApp();
    ASSERT_TRUE(testing::HoldKey("end to end card key"));
    StartServer();
    root_.Write("Quorlen/Quorlen.ini",
                "[MULTIUSER]\r\nUSELOCALMODEM=1\r\n[GENERAL]\r\nTRANSACTIONTIMEOUT=600\r\n"
                "[RECEIPTS]\r\nNUMBER_RECEIPTS=1\r\nRECEIPT_PRINTER=\"receipt\"\r\n");
    ASSERT_TRUE(ForceDirectories(root_.File("printers/receipt")));
    previousBackend_ = SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("printers"), "receipt"));
    SetPrinterIndex(-1);
    // The owner's Exit: the server ends the orderly way.
    testing::StopProgram(server_);
    server_ = -1;
    ASSERT_FALSE(IsServerRunning());
  }
  void TearDown() override {
    SetProgramFolderForTesting("");
    SetPrinterBackend(previousBackend_);
    SetPrinterIndex(-1);
    // A server the terminal started ends the orderly way too.
    if (IsServerRunning()) {
      EXPECT_EQ(testing::WaitExit(testing::Start({Program(), "/SHUTDOWN"}, root_.File("stop.out"))), 0);
    }
    EXPECT_TRUE(Eventually([] { return !IsServerRunning(); }));
    RealServerTest::TearDown();
  }

  // A keyed sale of 10.00 processed at the terminal; what the clerk was shown.
  std::vector<TPromptRequest> Sale() {
    testing::PromptScript prompt;
    TfrmTerminal form;
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.SelectPage(0);
    form.Control<QLineEdit>("txtPurchAmt")->setText("10.00");
    form.Control<QLineEdit>("txtPurchCC")->setText("4111111111111111");
    form.Control<QLineEdit>("txtPurchExp")->setText("1230");
    form.ProcessButton()->click();
    return prompt->Shown();
  }

  std::shared_ptr<TPrinterBackend> previousBackend_;
};

TEST_F(TerminalServerStoppedTest, WithNoServerToStartTheClerkIsToldAtOnceAndNothingIsLeft) {
  ASSERT_TRUE(ForceDirectories(root_.File("no-programs")));
  SetProgramFolderForTesting(root_.File("no-programs"));
  const std::vector<TPromptRequest> shown = Sale();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.rfind(kServerNotRunningClerkText, 0), 0u) << shown[0].text;
  EXPECT_TRUE(RequestFiles(root_.File("Quorlen/LocalTran")).empty());
  EXPECT_FALSE(IsServerRunning());
}

TEST_F(TerminalServerStoppedTest, TheTerminalStartsTheServerBesideItAndTheSaleIsAnswered) {
  // The server beside the terminal, started in training mode, so that the
  // sale is answered without a processor.
  const std::string folder = root_.File("programs");
  ASSERT_TRUE(ForceDirectories(folder));
  ASSERT_TRUE(WriteFileAtomic(JoinPath(folder, "QorlnSrv"), "#!/bin/sh\nexec \"" + Program() + "\" /T \"$@\"\n", 0755));
  SetProgramFolderForTesting(folder);
  const std::vector<TPromptRequest> shown = Sale();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Approved:  TRNING\n\nImprint Credit Card.");
  EXPECT_TRUE(IsServerRunning());
  EXPECT_TRUE(RequestFiles(root_.File("Quorlen/LocalTran")).empty());
}

}  // namespace
}  // namespace quorlen
