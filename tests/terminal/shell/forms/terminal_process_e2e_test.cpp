// A terminal on another machine processes keyed purchases through the real
// server in training mode: the approval with its imprint line, the receipt
// printed and the audit entry, and the decline that leaves no receipt.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "terminal/shell/forms/Fterminal.h"
#include "tests/support/audit_capture.h"
#include "tests/support/scripted_prompt.h"
#include "tests/terminal/shell/forms/terminal_on_client_fixture.h"
#include "tests/terminal/shell/simulated_pad.h"

namespace quorlen {
namespace {

class TerminalProcessEndToEndTest : public testing::TerminalOnClientTest {};

int Jobs(const std::string& folder) {
  int jobs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++jobs;
  }
  return jobs;
}

TEST_F(TerminalProcessEndToEndTest, KeyedPurchasesInTrainingMode) {
  ASSERT_NO_FATAL_FAILURE(StartTerminalOnClient());
  const std::string& printers = printers_;
  {
    testing::SimulatedPad pad(*terminal_, "flags=6 7\n");
    testing::PromptScript prompt;
    testing::AuditCapture audit;
    TfrmTerminal form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.SelectPage(0);
    auto set = [&](const char* box, const char* text) { form.Control<QLineEdit>(box)->setText(text); };
    auto approvals = [&] {
      int count = 0;
      for (const TEventLogEntry& entry : audit.Entries()) count += entry.eventId == 3;
      return count;
    };

    struct Case {
      const char* amount;
      bool approved;
    } cases[] = {{"10.00", true}, {"10.01", false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.amount);
      prompt->ClearShown();
      set("txtPurchAmt", c.amount);
      set("txtPurchCC", "4111111111111111");
      set("txtPurchExp", "1230");
      form.ProcessButton()->click();
      ASSERT_EQ(prompt->Shown().size(), 1u);
      const TPromptRequest shown = prompt->Shown().front();
      EXPECT_EQ(shown.caption, "Quorlen Transaction");
      if (c.approved) {
        EXPECT_EQ(shown.text, "Approved:  TRNING\n\nImprint Credit Card.");
        EXPECT_EQ(shown.icon, TPromptIcon::Information);
        EXPECT_EQ(Jobs(JoinPath(printers, "receipt")), 1);
        EXPECT_TRUE(form.Control<QToolButton>("btnReceipt")->isEnabled());
        ASSERT_EQ(approvals(), 1);
        for (const TEventLogEntry& entry : audit.Entries()) {
          if (entry.eventId != 3) continue;
          ASSERT_EQ(entry.strings.size(), 4u);
          EXPECT_EQ(entry.strings[2], "Credit Card - Purchase");
          EXPECT_EQ(entry.strings[3], "Approved (411111XXXXXX1111 - TRNING - 10.00)");
        }
      } else {
        EXPECT_EQ(shown.text.rfind("Declined:  ", 0), 0u) << shown.text;
        EXPECT_GT(shown.text.size(), std::string("Declined:  ").size());
        EXPECT_EQ(shown.icon, TPromptIcon::Error);
        EXPECT_EQ(Jobs(JoinPath(printers, "receipt")), 1);
        EXPECT_FALSE(form.Control<QToolButton>("btnReceipt")->isEnabled());
        EXPECT_EQ(approvals(), 1);
      }
    }
  }
}

}  // namespace
}  // namespace quorlen
