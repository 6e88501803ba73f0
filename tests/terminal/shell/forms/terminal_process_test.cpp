// The Process command of the main window against the simulated server side
// of its transaction folder (folder_server.py): the request each page sends,
// the message each answer gives, the receipt printed and kept, the PIN pad's
// display and the audit entry.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <sstream>

#include "common/com/outcome_words.h"
#include "common/com/wait_ends.h"
#include "common/submission/cc_term_trans.h"
#include "platform/clock.h"
#include "platform/printer.h"
#include "terminal/receipts/print_receipt.h"
#include "terminal/shell/forms/Fterminal.h"
#include "terminal/shell/pin_pad_texts.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/common/submission/folder_server_peer.h"
#include "tests/support/audit_capture.h"
#include "tests/support/scripted_prompt.h"
#include "tests/terminal/shell/forms/merchant_folder_fixture.h"
#include "tests/terminal/shell/forms/terminal_window_fixture.h"
#include "tests/terminal/shell/simulated_pad.h"

namespace quorlen {
namespace {

using testing::FolderServerPeer;

constexpr const char* kTitle = "Quorlen Transaction";
constexpr const char* kSwipe = "%B4111111111111111^DOE/JANE^3012101?;4111111111111111=3012101?";

class TerminalProcessTest : public testing::MerchantFolderFormsTest {
 protected:
  void SetUp() override {
    MerchantFolderFormsTest::SetUp();
    if (HasFatalFailure()) return;
    root_.Write("merchant/DezOri.INI", "[GENERAL]\r\n" + testing::SecurityOffSection());
    WriteInstalled("Quorlen.ini",
                   "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=" + folder_ +
                       "\r\n[GENERAL]\r\nUSEDEBIT=1\r\nTRANSACTIONTIMEOUT=1\r\n[RECEIPTS]\r\nNUMBER_RECEIPTS=1\r\n"
                       "RECEIPT_PRINTER=\"receipt\"\r\nSTORE_NAME=Corner Shop\r\n");
    ASSERT_TRUE(ForceDirectories(root_.File("printers/receipt")));
    previousBackend_ = SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("printers"), "receipt"));
    SetPrinterIndex(-1);
    pad_ = std::make_unique<testing::SimulatedPad>(root_);
    Pad("");
  }
  void TearDown() override {
    form_.reset();
    pad_.reset();
    SetPrinterBackend(previousBackend_);
    SetPrinterIndex(-1);
    ResetClockForTesting();
    SubmissionTest::TearDown();
  }

  // The pad shows texts and its picture; `more` script lines.
  void Pad(const std::string& more) { root_.Write("pinpad.script", "flags=6 7\n" + more); }
  void Open(int page) {
    form_ = testing::OpenTerminal(page);
    prompt_->ClearShown();
    root_.Write("pinpad.log", "");
  }
  void Set(const std::vector<std::pair<std::string, std::string>>& texts) { testing::SetBoxes(*form_, texts); }
  std::string Text(const char* box) const { return form_->Control<QLineEdit>(box)->text().toStdString(); }
  // Presses Process with the folder's server answering as `script` says;
  // gives the requests it took, decrypted.
  std::vector<std::string> Process(const std::string& script) {
    const std::string work = Folder("peer" + std::to_string(++peers_));
    EXPECT_TRUE(ForceDirectories(work));
    FolderServerPeer peer(folder_, script, work);
    EXPECT_TRUE(peer.Running());
    form_->ProcessButton()->click();
    std::vector<std::string> requests;
    for (const std::string& bytes : peer.Recorded()) requests.push_back(DecryptedRequest(bytes));
    return requests;
  }
  // The one box shown.
  TPromptRequest Shown() const {
    EXPECT_EQ(prompt_->Shown().size(), 1u) << ::testing::PrintToString(prompt_->Texts());
    return prompt_->Shown().empty() ? TPromptRequest{} : prompt_->Shown().back();
  }
  int Printed() const {
    int jobs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root_.File("printers/receipt"))) {
      (void)entry;
      ++jobs;
    }
    return jobs;
  }
  // The texts and pictures the pad showed, in order.
  std::vector<std::string> PadDisplay() const {
    std::vector<std::string> shown;
    std::istringstream log(root_.Read("pinpad.log"));
    for (std::string line; std::getline(log, line);) {
      if (line.rfind("PINDevice_DisplayText", 0) == 0) shown.push_back(line.substr(line.find("text=") + 5));
      if (line.rfind("PINDevice_ShowLogo", 0) == 0) shown.push_back("logo");
    }
    return shown;
  }
  // The audit entries of approved transactions (event 3).
  std::vector<TEventLogEntry> Approvals() const {
    std::vector<TEventLogEntry> approvals;
    for (const TEventLogEntry& entry : audit_.Entries()) {
      if (entry.eventId == 3) approvals.push_back(entry);
    }
    return approvals;
  }
  bool ReceiptEnabled() const { return form_->Control<QToolButton>("btnReceipt")->isEnabled(); }

  int peers_ = 0;
  testing::PromptScript prompt_;
  testing::AuditCapture audit_;
  std::shared_ptr<TPrinterBackend> previousBackend_;
  std::unique_ptr<testing::SimulatedPad> pad_;
  std::unique_ptr<TfrmTerminal> form_;
};

const std::string kAnswer = "take 0.1\nhold 0.1\nanswer\n";

TEST_F(TerminalProcessTest, KeyedPurchaseApprovedWithAvs) {
  Open(0);
  Set({{"txtPurchAmt", "10.00"}, {"txtPurchCC", "4111111111111111"}, {"txtPurchExp", "1230"},
       {"cmbPurchZip", "55101"}});
  const auto requests = Process(kAnswer + "line \"YTRNINGY\"\nline MERCHANTID=0001\nline TRAININGMODE=T\n");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0],
            "\"QV_SALE\",\"T\",\"10.00\",\"55101\",\"\",\"\",\"\",\"\",\"4111111111111111\",\"3012\",\"\"");
  const TPromptRequest shown = Shown();
  EXPECT_EQ(shown.caption, kTitle);
  EXPECT_EQ(shown.icon, TPromptIcon::Information);
  EXPECT_EQ(shown.text,
            "Approved:  TRNING\n\nAVS Result:  Y - Address and five-digit ZIP match\n\nImprint Credit Card.");
  EXPECT_EQ(Printed(), 1);
  EXPECT_TRUE(ReceiptEnabled());
  EXPECT_EQ(form_->Receipt.CardNumber, "4111111111111111");
  EXPECT_EQ(form_->Receipt.MerchantId, "0001");
  EXPECT_TRUE(form_->Receipt.Training);
  EXPECT_TRUE(form_->Receipt.Keyed);
  // The page is cleared, the receipt data kept.
  EXPECT_EQ(Text("txtPurchAmt"), "");
  EXPECT_EQ(PadDisplay(),
            (std::vector<std::string>{
                "\"<BR><BR><BR><CENTER>Processing Transaction<BR><BR>Please Wait...</CENTER>\"",
                "\"<BR><BR><BR><BR><CENTER>Approved<BR><BR>Thank You!</CENTER>\"", "logo"}));
  const auto entries = Approvals();
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_EQ(entries[0].strings.size(), 4u);
  EXPECT_EQ(entries[0].strings[2], "Credit Card - Purchase");
  EXPECT_EQ(entries[0].strings[3], "Approved (411111XXXXXX1111 - TRNING - 10.00)");
}

TEST_F(TerminalProcessTest, LocalModeWritesNoAuditEntry) {
  ServerRuns();
  SetLocal("MULTIUSER", "USELOCALMODEM", "1");
  root_.Write("TWL/DezOri.INI", testing::SecurityOffSection());
  folder_ = root_.File("Quorlen/LocalTran");
  ASSERT_TRUE(ForceDirectories(folder_));
  Open(0);
  Set({{"txtPurchAmt", "10.00"}, {"txtPurchCC", "4111111111111111"}, {"txtPurchExp", "1230"}});
  ASSERT_EQ(Process(kAnswer + "line \"YTRNING\"\n").size(), 1u);
  EXPECT_EQ(Shown().text, "Approved:  TRNING\n\nImprint Credit Card.");
  EXPECT_TRUE(Approvals().empty());
}

TEST_F(TerminalProcessTest, DeclinedAndTimedOut) {
  Open(0);
  Set({{"txtPurchAmt", "10.01"}, {"txtPurchCC", "4111111111111111"}, {"txtPurchExp", "1230"}});
  ASSERT_EQ(Process(kAnswer + "line \"NDECLINED TRAINING\"\n").size(), 1u);
  TPromptRequest shown = Shown();
  EXPECT_EQ(shown.caption, kTitle);
  EXPECT_EQ(shown.icon, TPromptIcon::Error);
  EXPECT_EQ(shown.text, "Declined:  DECLINED TRAINING");
  EXPECT_EQ(Printed(), 0);
  EXPECT_FALSE(ReceiptEnabled());
  EXPECT_EQ(PadDisplay()[1], "\"<BR><BR><BR><BR><CENTER><FONT COLOR=\"MAROON\">Transaction Declined</FONT></CENTER>\"");
  EXPECT_TRUE(Approvals().empty());

  prompt_->ClearShown();
  Set({{"txtRetAmt", "1.00"}});
  form_->SelectPage(1);
  Set({{"txtRetAmt", "1.00"}, {"txtRetCC", "4111111111111111"}, {"txtRetExp", "1230"}});
  EXPECT_TRUE(Process("take never\n").empty());
  // Withdrawn before the server took it: not sent, and may be run again.
  shown = Shown();
  EXPECT_EQ(shown.text, std::string(kTimedOutClerkText) + "\n\nTransaction time-out");
  EXPECT_EQ(shown.icon, TPromptIcon::Warning);
  EXPECT_EQ(PadDisplay().back(), "logo");
  EXPECT_EQ(PadDisplay()[PadDisplay().size() - 2], std::string("\"") + kPadNotSent + "\"");
  EXPECT_EQ(Printed(), 0);
}

// The server took the request and let go of it without an answer: the wait
// gives up on it as of unknown outcome, on the box and the customer display,
// and no receipt is printed.
TEST_F(TerminalProcessTest, ATakenRequestLeftUnansweredIsOfUnknownOutcome) {
  Open(0);
  Set({{"txtPurchAmt", "10.00"}, {"txtPurchCC", "4111111111111111"}, {"txtPurchExp", "1230"}});
  EXPECT_EQ(Process("take 0.05\nhold 0.3\ngap 60\nanswer\nline \"Y\"\n").size(), 1u);
  const TPromptRequest shown = Shown();
  EXPECT_TRUE(shown.text.starts_with(kOutcomeUnknownClerkText)) << shown.text;
  EXPECT_EQ(shown.text.find("Declined"), std::string::npos) << shown.text;
  EXPECT_EQ(shown.icon, TPromptIcon::Warning);
  EXPECT_EQ(PadDisplay()[PadDisplay().size() - 2], std::string("\"") + kPadOutcomeUnknown + "\"");
  EXPECT_EQ(Printed(), 0);
  EXPECT_FALSE(ReceiptEnabled());
}

// With no receipt copies set, the clerk learns of the answer first and of
// the receipt that was not printed after it (once in the run).
TEST_F(TerminalProcessTest, TheAnswerComesBeforeTheNoteOfNoReceipt) {
  SetLocal("RECEIPTS", "NUMBER_RECEIPTS", "0");
  Open(0);
  Set({{"txtPurchAmt", "10.00"}, {"txtPurchCC", kSwipe}});
  form_->ApplySwipe(0);
  ASSERT_EQ(Process(kAnswer + "line \"YAB1234\"\n").size(), 1u);
  EXPECT_EQ(prompt_->Texts(), (std::vector<std::string>{"Approved:  AB1234", kNoReceiptPrinted}));
  EXPECT_EQ(Printed(), 0);
}

TEST_F(TerminalProcessTest, SwipedPurchaseAndKeyedPreAuthorisationWithoutImprint) {
  Open(0);
  Set({{"txtPurchAmt", "10.00"}, {"txtPurchCC", kSwipe}});
  form_->ApplySwipe(0);
  EXPECT_EQ(Text("txtPurchExp"), "1230");
  ASSERT_EQ(Process(kAnswer + "line \"YAB1234\"\n").size(), 1u);
  EXPECT_EQ(Shown().text, "Approved:  AB1234");
  EXPECT_EQ(form_->Receipt.CardholderName, "DOE/JANE");
  EXPECT_FALSE(form_->Receipt.Keyed);

  prompt_->ClearShown();
  form_->SelectPage(5);
  Set({{"txtPreAuthAmt", "3.00"}, {"txtPreAuthCCNum", "4111111111111111"}, {"txtPreAuthExpiration", "1230"}});
  ASSERT_EQ(Process(kAnswer + "line \"YAB1234Q\"\n").size(), 1u);
  EXPECT_EQ(Shown().text, "Approved:  AB1234\n\nAVS Result:  Q - Unknown result");
}

TEST_F(TerminalProcessTest, GiftAnswers) {
  Open(11);
  Set({{"txtGFPurchAmount", "20.00"}, {"txtGFPurchAccount", "6035710001234"}});
  ASSERT_EQ(Process(kAnswer + "line \"Y-12.5\"\n").size(), 1u);
  EXPECT_EQ(Shown().text,
            "Approved with Additional funds required.\n\nGift Card Balance  $0.00\nAdditional Funds Required =  $12.50");
  EXPECT_EQ(Printed(), 1);
  EXPECT_EQ(form_->Receipt.GiftAccount, "6035710001234");
  EXPECT_EQ(form_->Receipt.GiftAmount, "20.00");
  EXPECT_EQ(form_->Receipt.GiftBalance, "-12.5");
  EXPECT_TRUE(form_->Receipt.IsGift);
  EXPECT_TRUE(Approvals().empty());

  prompt_->ClearShown();
  form_->SelectPage(15);
  Set({{"txtGFBalanceAccount", "6035710001234"}});
  const auto balance = Process(kAnswer + "line \"YNO BALANCE\"\n");
  ASSERT_EQ(balance.size(), 1u);
  EXPECT_EQ(balance[0], "\"GCBALANCE\",\"6035710001234\",\"M\",\"\",\"\",\"QUORLEN\"");
  EXPECT_EQ(Shown().text, "Approved");

  prompt_->ClearShown();
  form_->SelectPage(18);
  Set({{"cmbGFMultiType", "Count"}, {"txtGFMultiCountAmount", "19.99"}, {"txtGFMultiCountStart", "6035710001234"},
       {"txtGFMultiCountCnt", "3"}});
  const auto multi = Process(kAnswer + "line \"Y25.00\"\n");
  ASSERT_EQ(multi.size(), 1u);
  EXPECT_EQ(multi[0], "\"GCMULTIISSUE\",\"6035710001234\",\"M\",\"C\",\"1\",\"3\",\"1999\",\"\",\"\",\"QUORLEN\"");
  EXPECT_EQ(Shown().text, "Approved");
  EXPECT_EQ(Printed(), 2);
}

TEST_F(TerminalProcessTest, DebitPurchaseEntersThePinAndKeepsTheDebitReceipt) {
  Pad("pin_block=PB77\nksn=KSN9\n");
  Open(2);
  Set({{"txtDebitPurchAmt", "10.00"}, {"txtDebitPurchCashBack", "5.00"}, {"txtDebitPurchCardScan", kSwipe}});
  form_->ApplySwipe(2);
  const auto requests = Process(kAnswer + "line \"YDB0001\"\n");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "\"QV_DEBITSALE\",\"4111111111111111=3012101\",\"PB77\",\"KSN9\",\"15.00\",\"5.00\",\"\",\"\"");
  EXPECT_EQ(Shown().text, "Approved:  DB0001");
  EXPECT_TRUE(form_->Receipt.IsDebit);
  EXPECT_EQ(form_->Receipt.DebitTotal, "15.00");
  EXPECT_EQ(form_->Receipt.CashBack, "5.00");
  ASSERT_EQ(Approvals().size(), 1u);
  EXPECT_EQ(Approvals()[0].strings[3], "Approved (411111XXXXXX1111 - 10.00)");
}

TEST_F(TerminalProcessTest, PadErrorAndUnwritableFolderKeepThePage) {
  Pad("result.PINDevice_PromptAll=12\nmessage.12=Customer cancelled\n");
  Open(3);
  Set({{"txtDebitReturnAmt", "4.00"}, {"txtDebitReturnCardScan", kSwipe}});
  form_->ApplySwipe(3);
  EXPECT_TRUE(Process(kAnswer + "line \"YX\"\n").empty());
  EXPECT_EQ(Shown().caption, "Validation Error");
  EXPECT_EQ(Shown().text, "Debit PIN Pad Error:\n\nCustomer cancelled");
  EXPECT_EQ(Text("txtDebitReturnAmt"), "4.00");

  // Every name of this second is taken: the writer gives up.
  SetFixedLocalTimeForTesting({2026, 6, 15, 12, 0, 0, 0, 1});
  const std::string base = TCCTermTrans::MakeBaseFileName();
  root_.Write("merchant/" + base + ".ans", "");
  for (int n = 1; n <= TCCTermTrans::kMaxNameSuffix; ++n) root_.Write("merchant/" + base + "_" + std::to_string(n) + ".ans", "");
  prompt_->ClearShown();
  form_->SelectPage(15);
  Set({{"txtGFBalanceAccount", "6035710001234"}});
  form_->ProcessButton()->click();
  EXPECT_EQ(Shown().caption, kTitle);
  EXPECT_EQ(Shown().icon, TPromptIcon::Warning);
  EXPECT_EQ(Shown().text.rfind("No free request file name in ", 0), 0u) << Shown().text;
  EXPECT_EQ(Text("txtGFBalanceAccount"), "6035710001234");
}

}  // namespace
}  // namespace quorlen
