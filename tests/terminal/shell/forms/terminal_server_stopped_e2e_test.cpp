// A clerk's sale at the terminal of the server's own installation (local
// mode) after the owner ended the server: the terminal starts the server
// beside it as at its own start and the sale is answered; where no server can
// be started, the clerk is told at once that none runs and how to start one,
// and no request file is left for a later server to send. And the server
// ending while the terminal waits, by the owner's Exit or a kill, before it
// took the request or after: told at once, the request withdrawn and "not
// sent" before the take (a server started again sends nothing of it), of
// unknown outcome after a kill that followed the take, and answered where
// the stop answered it. The terminal waits ten minutes for an answer here,
// so a sale that waited for a server would outlast the test's own bound.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/com/wait_ends.h"
#include "common/submission/cc_term_trans.h"
#include "common/system/system_helpers.h"
#include "platform/fd_io.h"
#include "platform/printer.h"
#include "platform/program_trust.h"
#include "platform/system_root.h"
#include "platform/test_stop_point.h"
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

// The terminal of the server's installation, the server running in training mode.
class TerminalSaleTest : public testing::RealServerTest {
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

class TerminalServerStoppedTest : public TerminalSaleTest {
 protected:
  void SetUp() override {
    TerminalSaleTest::SetUp();
    // The owner's Exit: the server ends the orderly way.
    testing::StopProgram(server_);
    server_ = -1;
    ASSERT_FALSE(IsServerRunning());
  }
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

// How the server ends while the terminal waits, and when.
enum class TEnd { Exit, Kill };
enum class TInstant { BeforeTheTake, AfterTheTake };

struct TEndCase {
  const char* name;
  TEnd end;
  TInstant instant;
  // The clerk's box begins so.
  const char* told;
  // The request's files left in the folder.
  std::vector<std::string> left;
};

const TEndCase kEndCases[] = {
    // Stopping, the server takes nothing more: the request waits for it in vain.
    {"ExitBeforeTheTake", TEnd::Exit, TInstant::BeforeTheTake, kServerEndedClerkText, {}},
    {"KillBeforeTheTake", TEnd::Kill, TInstant::BeforeTheTake, kServerEndedClerkText, {}},
    // A stop answers the request in hand before the server ends.
    {"ExitAfterTheTake", TEnd::Exit, TInstant::AfterTheTake, "Approved:  TRNING", {}},
    // Its answer journalled, not placed: what the next start does with it is
    // the server's; the clerk cannot know.
    {"KillAfterTheTake", TEnd::Kill, TInstant::AfterTheTake, kOutcomeUnknownClerkText, {".hld"}},
};

void PrintTo(const TEndCase& c, std::ostream* out) { *out << c.name; }

class TerminalServerEndsWhileWaitingTest : public TerminalSaleTest,
                                           public ::testing::WithParamInterface<TEndCase> {
 protected:
  std::string LocalTran() const { return root_.File("Quorlen/LocalTran"); }

  // The sale, the server ended at the case's instant by a thread of the test
  // beside the terminal's wait; what the clerk was shown. `request` gets the
  // request file's name (without its extension).
  std::vector<TPromptRequest> SaleWhileTheServerEnds(const TEndCase& c, std::string& request) {
    const pid_t server = server_;
    if (c.instant == TInstant::AfterTheTake) {
      // The request's answer journalled, not yet placed.
      testing::AskToStopAt("QorlnSrv", kStepLineJournalled);
    } else if (c.end == TEnd::Exit) {
      // Asked to stop: nothing more is taken, its lock still held.
      testing::AskToStopAt("QorlnSrv", kStepServerStopping);
      ::kill(server, SIGTERM);
    } else {
      ::kill(server, SIGSTOP);
    }
    if (c.instant == TInstant::BeforeTheTake) {
      EXPECT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("QorlnSrv"); }));
    }
    std::atomic<bool> reached{false};
    std::string name;
    std::thread ender([&] {
      const bool at = c.instant == TInstant::AfterTheTake
                          ? Eventually([] { return testing::StoppedAtItsPoint("QorlnSrv"); })
                          : Eventually([&] {
                              const std::vector<std::string> files = RequestFiles(LocalTran());
                              if (files.empty()) return false;
                              name = files[0];
                              return true;
                            });
      reached = at;
      // Ended whatever happened, so that the sale cannot outwait the test.
      if (c.end == TEnd::Kill || !at) ::kill(server, SIGKILL);
      if (c.end == TEnd::Exit && c.instant == TInstant::AfterTheTake) ::kill(server, SIGTERM);
      ::kill(server, SIGCONT);
    });
    std::vector<TPromptRequest> shown = Sale();
    ender.join();
    EXPECT_TRUE(reached) << Log();
    const int status = testing::WaitExit(server_);
    if (c.end == TEnd::Exit) EXPECT_EQ(status, 0);
    server_ = -1;
    request = std::filesystem::path(name).stem().string();
    return shown;
  }
};

TEST_P(TerminalServerEndsWhileWaitingTest, TheClerkIsToldAtOnceWhatIsKnown) {
  const TEndCase& c = GetParam();
  std::string request;
  const std::vector<TPromptRequest> shown = SaleWhileTheServerEnds(c, request);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.rfind(c.told, 0), 0u) << shown[0].text << Log();
  std::vector<std::string> left;
  for (const std::string& file : RequestFiles(LocalTran())) left.push_back(std::filesystem::path(file).extension().string());
  EXPECT_EQ(left, c.left);
  if (c.instant == TInstant::AfterTheTake) return;
  // Started again, the server answers a later sale and never the withdrawn one.
  ASSERT_FALSE(request.empty());
  const std::size_t before = Log().size();
  LaunchServer();
  WriteRequest("Quorlen/LocalTran/LATER.req", "C1,CLERK1,77,4111111111111111,3012,10.00,55555,ADDR,123\r\n");
  EXPECT_EQ(Answer("Quorlen/LocalTran/LATER.ans").rfind("\"Y", 0), 0u) << Log();
  EXPECT_EQ(Log().find(request, before), std::string::npos) << Log();
  for (const std::string& file : RequestFiles(LocalTran())) EXPECT_EQ(file.find(request), std::string::npos) << file;
}

INSTANTIATE_TEST_SUITE_P(Ends, TerminalServerEndsWhileWaitingTest, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<TEndCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorlen
