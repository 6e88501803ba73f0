// Point-of-sale software drives a terminal on another machine through its
// command line against the real server in training mode: an approved sale
// ends the program and leaves the result file, a declined one leaves the
// window open until it is closed, and a result file that cannot be written
// ends the program with exit status 1.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "common/settings/settings_helpers.h"
#include "platform/system_root.h"
#include "terminal/shell/forms/Fterminal.h"
#include "tests/support/scripted_prompt.h"
#include "tests/terminal/shell/forms/terminal_on_client_fixture.h"
#include "tests/terminal/shell/simulated_pad.h"

namespace quorlen {
namespace {

class TerminalAutoCloseEndToEndTest : public testing::TerminalOnClientTest {};

TEST_F(TerminalAutoCloseEndToEndTest, PointOfSaleSoftwareReadsTheOutcomeFromTheResultFile) {
  ASSERT_NO_FATAL_FAILURE(StartTerminalOnClient());
  testing::TempRoot* terminal = &*terminal_;
  ASSERT_TRUE(ForceDirectories(terminal->File("pos")));

  struct Case {
    const char* amount;
    std::string resultFile;
    bool ended;  // by the program itself, after the transaction
    int exitCode;
    const char* written;  // null: no file
  };
  const Case cases[] = {
      {"12.50", terminal->File("pos/approved.txt"), true, 0,
       "RESULT=SUCCESS\r\nTYPE=Purchase\r\nAPPROVALCODE=TRNING\r\nACCOUNT=XXXXXXXXXXXX1111\r\n"
       "ACCOUNTTYPE=VISA\r\nAMOUNT=12.50\r\n"},
      {"12.51", terminal->File("pos/declined.txt"), false, 0, "RESULT=Transaction not completed\r\n"},
      {"12.50", terminal->File("missing/result.txt"), true, 1, nullptr},
  };
  {
    testing::SimulatedPad pad(*terminal, "flags=6 7\n");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.resultFile);
      testing::PromptScript prompt;
      SetProgramArguments({"/opt/quorlen/bin/Quorlen", "/TRANSACTIONTYPE:PURCHASE", std::string("/AMOUNT:") + c.amount,
                           "/ACCOUNT:4111111111111111", "/EXP:1230", "/AUTOCLOSE", "/RESULTFILE:" + c.resultFile});
      auto form = std::make_unique<TfrmTerminal>();
      form->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
      // The log-in applies the command line.
      auto* amount = form->Control<QLineEdit>("txtPurchAmt");
      for (int i = 0; i < 500 && amount->text() != c.amount; ++i) QTest::qWait(10);
      ASSERT_EQ(amount->text().toStdString(), c.amount);
      EXPECT_EQ(form->Control<QLineEdit>("txtPurchCC")->text(), "4111111111111111");

      form->ProcessButton()->click();
      EXPECT_EQ(form->Terminated(), c.ended);
      EXPECT_EQ(form->ExitCode(), c.exitCode);
      if (c.exitCode != 0) {
        ASSERT_EQ(prompt->Shown().size(), 2u);  // the approval, then the failure
        const TPromptRequest shown = prompt->Shown().back();
        EXPECT_EQ(shown.caption, "Quorlen Transaction");
        EXPECT_EQ(shown.icon, TPromptIcon::Warning);
        EXPECT_EQ(shown.text, "An error occurred while creating the auto-close result file:  Cannot create file \"" +
                                  c.resultFile + "\".\n\nResultFile=" + c.resultFile);
      }
      // Still open after a decline: nothing is written before the window ends.
      if (!c.ended) {
        EXPECT_FALSE(FileExists(c.resultFile));
      }
      form.reset();
      if (c.written) {
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(c.resultFile, bytes));
        EXPECT_EQ(bytes, c.written);
      } else {
        EXPECT_FALSE(DirectoryExists(terminal->File("missing")));
      }
    }
  }
}

}  // namespace
}  // namespace quorlen
