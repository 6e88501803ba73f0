/*
 * Runs the whole receipt path, from the ini file through the line builder to a raw print job, a
 * preview or a document. Recording classes replace the global prompt, viewer and document printer,
 * and a folder printer turns each job into a numbered file whose bytes can be compared. Expected
 * copies are the preview's lines plus a blank line and a label, which ties print and preview to
 * the same content. Because these collaborators are global, whatever a test installs has to be put
 * back afterwards.
 */
#include "terminal/receipts/print_receipt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/system/windows_integration.h"
#include "platform/printer.h"
#include "platform/prompt.h"
#include "terminal/reports/detail_text.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

constexpr const char* kCardNumber = "4111111111111111";

// Records each box and how many jobs the receipt printer had when it showed.
class CountingPrompt : public TPrompt {
 public:
  explicit CountingPrompt(std::string printerFolder) : folder_(std::move(printerFolder)) {}
  TPromptAnswer Ask(const TPromptRequest& request) override {
    shown.push_back(request);
    // Counted at the moment of asking, which later proves that a copy was in the folder before its
    // prompt appeared.
    jobsAtPrompt.push_back(CountJobs());
    return TPromptAnswer::Ok;
  }
  // Tries 0001.prn, 0002.prn and so on and stops at the first absent name, so a gap in the numbers
  // would hide the files after it. An empty folder gives 0.
  int CountJobs() const {
    int jobs = 0;
    while (FileExists(folder_ + "/" + NextName(jobs + 1))) ++jobs;
    return jobs;
  }
  static std::string NextName(int job) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.prn", job);
    return name;
  }
  std::vector<TPromptRequest> shown;
  std::vector<int> jobsAtPrompt;

 private:
  std::string folder_;
};

class RecordingViewer : public TDetailTextViewer {
 public:
  void Show(const std::vector<std::string>& lines, const std::string& caption, TWindowState state) override {
    shown.push_back({lines, caption, state});
  }
  struct Shown {
    std::vector<std::string> lines;
    std::string caption;
    TWindowState state;
  };
  std::vector<Shown> shown;
};

// Font, size and title are the same for each receipt, so Print checks them itself and a test need
// only look at the lines and the printer.
class RecordingDocumentPrinter : public TTextDocumentPrinter {
 public:
  void Print(const std::vector<std::string>& lines, const std::string& printerName, const std::string& fontName,
             int pointSize, const std::string& title) override {
    printed.push_back(lines);
    printers.push_back(printerName);
    EXPECT_EQ(fontName, "Courier New");
    EXPECT_EQ(pointSize, 10);
    EXPECT_EQ(title, "Quorlen");
  }
  std::vector<std::vector<std::string>> printed;
  std::vector<std::string> printers;
};

class PrintReceiptTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    ASSERT_TRUE(ForceDirectories(root_.File("printers/Receipt")));
    ASSERT_TRUE(ForceDirectories(root_.File("printers/Laser")));
    // Laser is the default printer, so a job found under Receipt got there through the
    // RECEIPT_PRINTER setting. That setting is written in lower case, and the folder's name is
    // still matched.
    previousBackend_ = SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("printers"), "Laser"));
    // Set here and again in TearDown, so that no printer index passes from one test to the next.
    SetPrinterIndex(-1);
    prompt_ = std::make_shared<CountingPrompt>(root_.File("printers/Receipt"));
    previousPrompt_ = SetCurrentPrompt(prompt_);
    viewer_ = std::make_shared<RecordingViewer>();
    previousViewer_ = SetDetailTextViewer(viewer_);
    // The record has no DateTime, so its time line comes from the clock. With a running clock a
    // preview and a later print could differ.
    SetFixedLocalTimeForTesting({2026, 3, 5, 14, 7, 9});
    Settings("");
    // A void asks for no signature, so the receipt ends with the total and a blank line, and the
    // copy label follows directly. The card number is given in full to let a test see it masked.
    receipt_.TranType = "CC Void";
    receipt_.CardNumber = kCardNumber;
    receipt_.Approval = "123456";
    receipt_.Amount = "25.00";
  }
  void TearDown() override {
    SetDetailTextViewer(previousViewer_);
    SetCurrentPrompt(previousPrompt_);
    SetPrinterBackend(previousBackend_);
    SetPrinterIndex(-1);
    SettingsTest::TearDown();
  }
  // The store and printer settings, with `more` lines of [RECEIPTS].
  void Settings(const std::string& more) {
    // The extra text comes last, so a repeated key such as STORE_NAME overrides the one above it,
    // and a header such as [GENERAL] opens another section. Each call gives the whole file anew,
    // so options of an earlier call do not linger.
    WriteInstalled("Quorlen.ini",
                   "[RECEIPTS]\r\nRECEIPT_PRINTER=\"receipt\"\r\nSTORE_NAME=Corner Shop\r\nADDRESS1=1 Elm St\r\n"
                   "CIY=Dayton\r\nSTATE=OH\r\nZIP=45402\r\nLINE_FEED_AFTER_LINE=0\r\nPAGE_FEED_AT_END=0\r\n" +
                       more);
  }
  std::string Job(int n) const { return root_.Read("printers/Receipt/" + CountingPrompt::NextName(n)); }
  // The raw text of one copy: each line and LF.
  static std::string Raw(const std::vector<std::string>& lines) {
    std::string raw;
    for (const std::string& line : lines) raw += line + "\n";
    return raw;
  }
  // Returns the newest preview under the current settings. If a record gives no preview, the
  // result is empty only when none was shown before; otherwise it is the older one.
  std::vector<std::string> Preview() {
    PrintReceipt(true, 1, false, receipt_);
    return viewer_->shown.empty() ? std::vector<std::string>{} : viewer_->shown.back().lines;
  }

  Rcpt_Data receipt_;
  std::shared_ptr<CountingPrompt> prompt_;
  std::shared_ptr<RecordingViewer> viewer_;
  std::shared_ptr<TPrinterBackend> previousBackend_;
  std::shared_ptr<TPrompt> previousPrompt_;
  std::shared_ptr<TDetailTextViewer> previousViewer_;
};

TEST_F(PrintReceiptTest, PreviewShowsTheLinesAndPrintsNothing) {
  const std::vector<std::string> lines = Preview();
  ASSERT_EQ(viewer_->shown.size(), 1u);
  EXPECT_EQ(viewer_->shown[0].caption, "Receipt Preview");
  EXPECT_EQ(viewer_->shown[0].state, TWindowState::Normal);
  ASSERT_GE(lines.size(), 4u);
  // Three blank lines come first, so the name is at index 3. Its 11 characters are centred on 40
  // columns: (40 - 11) / 2 = 14 blanks, rounded down.
  EXPECT_EQ(lines[3], "              Corner Shop");
  // No copy label, no policies.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"               Total Amount $25.00", " "}));
  EXPECT_EQ(prompt_->CountJobs(), 0);

  // The settings are read anew at each call.
  Settings("STORE_NAME=Other Shop\r\nPOLICY1=All sales final\r\n");
  EXPECT_EQ(Preview()[3], "               Other Shop");
  EXPECT_EQ(Preview().back(), "All sales final");
}

TEST_F(PrintReceiptTest, CopiesCarryTheirLabelsAndPromptsInBetween) {
  // No receipt printer and no copies, as a new installation has them: the
  // store prints its receipts elsewhere, and the clerk is told nothing.
  WriteInstalled("Quorlen.ini", "[RECEIPTS]\r\nSTORE_NAME=Corner Shop\r\n");
  // With no printer configured, this must not use up the note that is shown once per run, since
  // the zero-copies case below still expects it.
  PrintReceipt(false, 0, false, receipt_);
  ShowNoReceiptNote();
  EXPECT_TRUE(prompt_->shown.empty());
  Settings("");
  const std::vector<std::string> lines = Preview();
  // An empty label is centred like any text, and half of 40 columns is 20 blanks.
  const std::string blankLabel(20, ' ');
  // A single copy has a blank label, two are told apart as merchant and customer, and a third is
  // blank again. The case of 0 has to stay ahead of -1: it uses up the note, and -1 expects none.
  const struct {
    int copies;
    std::vector<std::string> labels;
  } cases[] = {{0, {}},
               {-1, {}},
               {1, {blankLabel}},
               {2, {"             Merchant Copy", "             Customer Copy"}},
               {3, {"             Merchant Copy", "             Customer Copy", blankLabel}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copies);
    // Emptying the folder restarts the job numbers at 0001 for each case, which the lookup by i +
    // 1 depends on.
    std::filesystem::remove_all(root_.File("printers/Receipt"));
    ASSERT_TRUE(ForceDirectories(root_.File("printers/Receipt")));
    prompt_->shown.clear();
    prompt_->jobsAtPrompt.clear();
    PrintReceipt(false, c.copies, false, receipt_);
    ASSERT_EQ(prompt_->CountJobs(), static_cast<int>(c.labels.size()));
    for (size_t i = 0; i < c.labels.size(); ++i) {
      std::vector<std::string> copy = lines;
      copy.insert(copy.end(), {" ", c.labels[i]});
      EXPECT_EQ(Job(static_cast<int>(i) + 1), Raw(copy));
      EXPECT_EQ(Job(static_cast<int>(i) + 1).find(kCardNumber), std::string::npos);
    }
    if (c.copies < 1) {
      // Said once in the program's run, the first time only, and only when
      // the caller has shown its answer and asks for it.
      EXPECT_TRUE(prompt_->shown.empty());
      ShowNoReceiptNote();
      ASSERT_EQ(prompt_->shown.size(), c.copies == 0 ? 1u : 0u);
      if (c.copies == 0) { EXPECT_EQ(prompt_->shown[0].text, kNoReceiptPrinted); }
      ShowNoReceiptNote();
      EXPECT_EQ(prompt_->shown.size(), c.copies == 0 ? 1u : 0u);
      continue;
    }
    // Cases below one copy have already gone on to the next round, so this unsigned subtraction
    // cannot wrap. Three copies give two prompts, with none after the last.
    const size_t prompts = c.labels.size() - 1;
    ASSERT_EQ(prompt_->shown.size(), prompts);
    for (size_t i = 0; i < prompts; ++i) {
      EXPECT_EQ(prompt_->shown[i].text, "Press Enter to print next receipt");
      EXPECT_EQ(prompt_->shown[i].caption, "Print Receipt");
      EXPECT_EQ(prompt_->shown[i].icon, TPromptIcon::Warning);
      EXPECT_EQ(prompt_->shown[i].buttons, TPromptButtons::Ok);
      // One job exists at the first prompt and two at the second: each copy is sent before the
      // clerk is asked to go on.
      EXPECT_EQ(prompt_->jobsAtPrompt[i], static_cast<int>(i) + 1);
    }
  }
  // Nothing may have gone to the default printer instead.
  EXPECT_TRUE(root_.Read("printers/Laser/0001.prn").empty());
}

TEST_F(PrintReceiptTest, PrinterOptionsShapeTheRawBytesOrPrintADocument) {
  const std::vector<std::string> lines = Preview();
  Settings("LINE_FEED_AFTER_LINE=1\r\nNUMBER_FEED_LINES=2\r\nPAGE_FEED_AT_END=1\r\n");
  PrintReceipt(false, 1, false, receipt_);
  std::string expected;
  for (const std::string& line : lines) expected += line + "\n\r";
  // With the option on, each line ends in LF and then CR. After the label come the two feed lines
  // as bare LFs, and the form feed is last.
  expected += " \n\r" + std::string(20, ' ') + "\n\r\n\n\f";
  EXPECT_EQ(Job(1), expected);

  // The fixture does not restore the document printer, so each use of this recorder puts the
  // previous one back right after printing.
  auto document = std::make_shared<RecordingDocumentPrinter>();
  const std::shared_ptr<TTextDocumentPrinter> previous = SetTextDocumentPrinter(document);
  Settings("WINDOWS_RCPT_PRINTING=1\r\n");
  PrintReceipt(false, 1, false, receipt_);
  SetTextDocumentPrinter(previous);
  ASSERT_EQ(document->printed.size(), 1u);
  EXPECT_EQ(document->printers[0], "Receipt");
  std::vector<std::string> copy = lines;
  copy.insert(copy.end(), {" ", std::string(20, ' ')});
  EXPECT_EQ(document->printed[0], copy);
  // This is still the raw job from the first print; the document added no file.
  EXPECT_EQ(prompt_->CountJobs(), 1);

  // The PDF printer standing in for a missing print system makes a document
  // of the receipt too, never a file of raw bytes.
  Settings("WINDOWS_RCPT_PRINTING=0\r\n");
  // The third argument makes this backend take documents even with WINDOWS_RCPT_PRINTING=0. The
  // returned backend can be dropped, because TearDown restores the one saved in SetUp.
  SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("printers"), "Receipt", true));
  SetTextDocumentPrinter(document);
  PrintReceipt(false, 1, false, receipt_);
  SetTextDocumentPrinter(previous);
  EXPECT_EQ(document->printed.size(), 2u);
  EXPECT_EQ(prompt_->CountJobs(), 1);
}

// CheckResult decides whether a check gets a receipt. While it is empty, neither preview nor print
// gives output, and even two copies raise no prompt. Once it is DECLINE, the same record prints,
// with its merchant ID taken from CHECKMID.
TEST_F(PrintReceiptTest, CheckWithoutAKindGivesNoReceiptAtAll) {
  Rcpt_Data check;
  check.IsCheck = true;
  check.CheckNote = "?";
  PrintReceipt(true, 1, false, check);
  PrintReceipt(false, 2, false, check);
  EXPECT_TRUE(viewer_->shown.empty());
  EXPECT_EQ(prompt_->CountJobs(), 0);
  EXPECT_TRUE(prompt_->shown.empty());

  check.CheckResult = "DECLINE";
  Settings("[GENERAL]\r\nCHECKMID=CM42\r\n");
  PrintReceipt(false, 1, false, check);
  ASSERT_EQ(prompt_->CountJobs(), 1);
  EXPECT_NE(Job(1).find("Merchant ID: CM42\n"), std::string::npos);
}

}  // namespace
}  // namespace quorlen
