// A terminal on another machine processes keyed purchases through the real
// server in training mode: the approval with its imprint line, the receipt
// printed and the audit entry, and the decline that leaves no receipt.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <optional>

#include "common/crypto/encryption_key.h"
#include "platform/printer.h"
#include "platform/system_root.h"
#include "terminal/shell/forms/Fterminal.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/audit_capture.h"
#include "tests/support/key_service_process.h"
#include "tests/support/real_server.h"
#include "tests/support/scripted_prompt.h"
#include "tests/terminal/shell/simulated_pad.h"

namespace quorlen {
namespace {

class TerminalProcessEndToEndTest : public testing::RealServerTest {};

int Jobs(const std::string& folder) {
  int jobs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++jobs;
  }
  return jobs;
}

TEST_F(TerminalProcessEndToEndTest, KeyedPurchasesInTrainingMode) {
  testing::QtTestApp();
  ASSERT_TRUE(testing::HoldKey("end to end card key"));
  StartServer();
  const std::string merchantFolder = MapPath(installation_.merchantFolder);
  const std::string dezOri = JoinPath(merchantFolder, "DezOri.INI");
  if (!FileExists(dezOri)) std::filesystem::copy_file(MapPath("C:\\TWL\\DezOri.INI"), dezOri);

  std::optional<testing::TempRoot> terminal(std::in_place);
  terminal->Write("Quorlen/Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=" +
                                             merchantFolder +
                                             "\r\n[RECEIPTS]\r\nNUMBER_RECEIPTS=1\r\nRECEIPT_PRINTER=\"receipt\"\r\n");
  RearmKeyFetch();
  const std::string printers = terminal->File("printers");
  ASSERT_TRUE(ForceDirectories(JoinPath(printers, "receipt")));
  auto previousBackend = SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(printers, "receipt"));
  SetPrinterIndex(-1);
  {
    testing::SimulatedPad pad(*terminal, "flags=6 7\n");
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
  SetPrinterBackend(previousBackend);
  SetPrinterIndex(-1);
  terminal.reset();
}

}  // namespace
}  // namespace quorlen
