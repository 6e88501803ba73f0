// The places of the inventory (common/com/outcome_places.h) that a page of
// the terminal shows, driven through the forms themselves: the card, gift,
// e-check and settlement pages each answered, through the simulated server
// side of their folder (folder_server.py), with an answer file of every
// outcome of the table and with files that are no answer at all. What the
// clerk's box, the customer display and the receipt then hold is read back:
// the outcome's own words, and no decline for a request not sent, of unknown
// outcome, or whose answer could not be read.
#include <QAbstractButton>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/com/outcome_places.h"
#include "common/com/outcome_words.h"
#include "common/com/wait_ends.h"
#include "platform/printer.h"
#include "terminal/reports/detail_text.h"
#include "terminal/shell/answer_display.h"
#include "terminal/shell/echeck_process.h"
#include "terminal/shell/forms/Fsettle.h"
#include "terminal/shell/forms/Fterminal.h"
#include "terminal/shell/pin_pad_texts.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/common/submission/folder_server_peer.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/user_records.h"
#include "tests/terminal/shell/decline_words.h"
#include "tests/terminal/shell/forms/merchant_folder_fixture.h"
#include "tests/terminal/shell/forms/terminal_window_fixture.h"
#include "tests/terminal/shell/simulated_pad.h"

namespace quorlen {
namespace {

constexpr const char* kWalk = "OutcomeFormsWalkTest.EveryPageTellsEveryAnsweredOutcomeInTheTablesWords";
constexpr const char* kCardBox = "the clerk's box on a card, debit or check page";
constexpr const char* kGiftBox = "the clerk's box on a gift page";
constexpr const char* kDisplay = "the customer display of the PIN pad";
constexpr const char* kReceipt = "the card and gift receipt, printed for an approval only";
constexpr const char* kECheckBoxes = "the e-check page's boxes: the verification, the override and the void";
constexpr const char* kECheckReceipt = "the e-check receipt";
constexpr const char* kSettlementBox =
    "the settlement page's box: batch balance, force balance, totals review, gift close, e-check deposit";

constexpr int kPurchasePage = 0;
constexpr int kCheckPage = 8;
constexpr int kGiftRedeemPage = 11;
constexpr int kVoidPage = 7;

// One answer file: of an outcome of the table as the server writes it, or
// bytes that are no answer at all (of unknown outcome).
struct TAnswerSample {
  std::string name;
  TOutcome outcome;
  std::string comma, xml;  // the script lines of the comma-separated and the XML answer
  std::string commaRead, xmlRead;  // the description the terminal reads from each
};

std::string XmlAnswer(bool approved, const std::string& text) {
  const std::string result = approved ? "<RESULT_SUCCESS>T</RESULT_SUCCESS><RESULT_APPROVALCODE>" + text +
                                            "</RESULT_APPROVALCODE>"
                                      : "<RESULT_SUCCESS>F</RESULT_SUCCESS><RESULT_DESCRIPTION>" + text +
                                            "</RESULT_DESCRIPTION>";
  return "text <?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + result + "</TRANSACTION></QVTRANSACTION>\n";
}

std::vector<TAnswerSample> AnswerSamples() {
  std::vector<TAnswerSample> samples;
  for (const TOutcomeWords& row : OutcomeWordsTable()) {
    if (row.outcome == TOutcome::Approved) {
      samples.push_back({row.name, row.outcome, "line \"YA1B2C3\"\n", XmlAnswer(true, "A1B2C3"), "A1B2C3", "A1B2C3"});
      continue;
    }
    std::string text = *row.note == '\0' ? "05 DECLINED" : std::string("H32 Connection Timed out - ") + row.note;
    if (*row.reversalNote != '\0') text += std::string("; ") + row.reversalNote;
    // The comma line stands in a semicolon for each comma of a description.
    std::string line = text;
    std::replace(line.begin(), line.end(), ',', ';');
    samples.push_back({row.name, row.outcome, "line \"N" + line + "\"\n", XmlAnswer(false, text), line, text});
  }
  const std::pair<const char*, std::string> unreadable[] = {
      {"NUL bytes", std::string(48, '\0')}, {"a lone quote", "\""}, {"bytes of no answer line", "\xff\xfe garbage"}};
  for (const auto& [name, bytes] : unreadable) {
    samples.push_back({name, TOutcome::Unknown, "text " + bytes + "\n", "text " + bytes + "\n", kInvalidAnswerFile,
                       kNoTransactionResult});
  }
  return samples;
}

class RecordingViewer : public TDetailTextViewer {
 public:
  void Show(const std::vector<std::string>&, const std::string&, TWindowState) override {}
};

using TTexts = std::vector<std::string>;

class OutcomeFormsWalkTest : public testing::MerchantFolderFormsTest {
 protected:
  void SetUp() override {
    MerchantFolderFormsTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string merchant = "[MERCHANT DETAILS]\r\nMERCHANTCOUNT=1\r\nMERCHANTID1=M1\r\n" +
                                 testing::SecurityOffSection() + "[SETTLEMENT]\r\nHOSTINITSETTLEMENT=0\r\n";
    root_.Write("merchant/DezOri.INI", merchant);
    root_.Write("TWL/DezOri.INI", merchant);
    WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=" + folder_ +
                                      "\r\n[GENERAL]\r\nTRANSACTIONTIMEOUT=5\r\nUSECHECKVERIFICATION=1\r\n"
                                      "CHECKVERIFICATIONTYPE=10\r\nCHECKMID=CM01\r\n[RECEIPTS]\r\nNUMBER_RECEIPTS=1\r\n"
                                      "RECEIPT_PRINTER=\"receipt\"\r\nSTORE_NAME=Corner Shop\r\n");
    ASSERT_TRUE(ForceDirectories(root_.File("printers/receipt")));
    previousBackend_ = SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("printers"), "receipt"));
    SetPrinterIndex(-1);
    previousViewer_ = SetDetailTextViewer(std::make_shared<RecordingViewer>());
    pad_ = std::make_unique<testing::SimulatedPad>(root_, "flags=6 7\n");
  }
  void TearDown() override {
    terminal_.reset();
    settle_.reset();
    pad_.reset();
    SetDetailTextViewer(previousViewer_);
    SetPrinterBackend(previousBackend_);
    SetPrinterIndex(-1);
    SubmissionTest::TearDown();
  }

  // The folder's server for one page: the n-th request taken gets the n-th
  // answer of `answers`.
  std::unique_ptr<testing::FolderServerPeer> Serve(const std::vector<std::string>& answers) {
    const std::string work = Folder("peer" + std::to_string(++peers_));
    EXPECT_TRUE(ForceDirectories(work));
    std::string script = "take 0.02\nhold 0.02\n";
    for (const std::string& answer : answers) script += "answer\n" + answer;
    auto peer = std::make_unique<testing::FolderServerPeer>(folder_, script, work);
    EXPECT_TRUE(peer->Running());
    return peer;
  }

  // Before a press: no box, no display, the receipts printed so far.
  void Fresh() {
    prompt_->ClearShown();
    root_.Write("pinpad.log", "");
    printedBefore_ = Jobs().size();
  }
  std::vector<std::string> Jobs() const {
    std::vector<std::string> jobs;
    for (const auto& entry : std::filesystem::directory_iterator(root_.File("printers/receipt"))) {
      jobs.push_back(entry.path().string());
    }
    std::sort(jobs.begin(), jobs.end());
    return jobs;
  }
  // What the press printed, each receipt whole.
  TTexts Printed() const {
    TTexts printed;
    const std::vector<std::string> jobs = Jobs();
    for (std::size_t i = printedBefore_; i < jobs.size(); ++i) {
      std::string bytes;
      EXPECT_TRUE(ReadWholeFile(jobs[i], bytes)) << jobs[i];
      printed.push_back(bytes);
    }
    return printed;
  }
  // The texts the customer display showed, but "Processing".
  TTexts Display() const {
    TTexts shown;
    std::istringstream log(root_.Read("pinpad.log"));
    for (std::string line; std::getline(log, line);) {
      if (line.rfind("PINDevice_DisplayText", 0) != 0) continue;
      const std::string text = line.substr(line.find("text=") + 5);
      if (text != std::string("\"") + kPadProcessing + "\"") shown.push_back(text);
    }
    return shown;
  }
  TTexts Boxes() const {
    TTexts texts;
    for (const TPromptRequest& box : prompt_->Shown()) texts.push_back(box.text);
    return texts;
  }

  // The form's texts of each place, for one answer.
  void Keep(const TAnswerSample& sample, const char* place, const TTexts& texts) {
    walked_.insert(place);
    SCOPED_TRACE(place);
    if (sample.outcome == TOutcome::Approved || sample.outcome == TOutcome::Declined) return;
    for (const std::string& text : texts) EXPECT_FALSE(testing::TellsADecline(text, true)) << text;
  }

  // The box of an answer that is no approval, as the table words it on
  // `page`: a warning, or `declineIcon` for a decline.
  void ExpectRefusal(const TAnswerSample& sample, const std::string& read, TClerkPage page, const std::string& shown,
                     TPromptIcon declineIcon, const std::string& prefix = "") {
    EXPECT_EQ(shown, prefix + ClerkRefusalText(sample.outcome, read, "", page));
    EXPECT_EQ(OutcomeOf(false, "", read), sample.outcome) << read;
    EXPECT_EQ(prompt_->Shown().back().icon,
              sample.outcome == TOutcome::Declined ? declineIcon : TPromptIcon::Warning);
  }
  void ExpectDisplay(const TAnswerSample& sample) {
    EXPECT_EQ(Display(), TTexts{std::string("\"") + CustomerDisplayText(sample.outcome) + "\""});
  }

  void WalkCardPage(int page, const char* boxPlace, TClerkPage clerkPage,
                    const std::vector<std::pair<std::string, std::string>>& boxes);
  void WalkECheckPage();
  void WalkSettlement();

  int peers_ = 0;
  std::size_t printedBefore_ = 0;
  std::set<std::string> walked_;
  const std::vector<TAnswerSample> samples_ = AnswerSamples();
  testing::PromptScript prompt_;
  std::shared_ptr<TPrinterBackend> previousBackend_;
  std::shared_ptr<TDetailTextViewer> previousViewer_;
  std::unique_ptr<testing::SimulatedPad> pad_;
  std::unique_ptr<TfrmTerminal> terminal_;
  std::unique_ptr<TfrmSettle> settle_;
};

void OutcomeFormsWalkTest::WalkCardPage(int page, const char* boxPlace, TClerkPage clerkPage,
                                        const std::vector<std::pair<std::string, std::string>>& boxes) {
  std::vector<std::string> answers;
  for (const TAnswerSample& sample : samples_) answers.push_back(sample.comma);
  const auto peer = Serve(answers);
  terminal_ = testing::OpenTerminal(page);
  for (const TAnswerSample& sample : samples_) {
    SCOPED_TRACE(sample.name);
    testing::SetBoxes(*terminal_, boxes);
    Fresh();
    terminal_->ProcessButton()->click();
    const TTexts shown = Boxes();
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    if (sample.outcome == TOutcome::Approved) {
      EXPECT_TRUE(shown[0].starts_with(clerkPage == TClerkPage::Gift ? WordsOf(TOutcome::Approved).giftClerk
                                                                     : WordsOf(TOutcome::Approved).clerk))
          << shown[0];
    } else {
      ExpectRefusal(sample, sample.commaRead, clerkPage, shown[0], TPromptIcon::Error);
    }
    ExpectDisplay(sample);
    const TTexts printed = Printed();
    EXPECT_EQ(printed.size(), sample.outcome == TOutcome::Approved ? 1u : 0u);
    Keep(sample, boxPlace, shown);
    Keep(sample, kDisplay, Display());
    Keep(sample, kReceipt, printed);
  }
  terminal_.reset();
}

void OutcomeFormsWalkTest::WalkECheckPage() {
  // Each answer to the verification; then each answer to the void of a
  // verification approved and not signed.
  std::vector<std::string> answers;
  for (const TAnswerSample& sample : samples_) answers.push_back(sample.xml);
  for (const TAnswerSample& sample : samples_) {
    answers.push_back(XmlAnswer(true, "EC1234"));
    answers.push_back(sample.xml);
  }
  const auto peer = Serve(answers);
  terminal_ = testing::OpenTerminal(kCheckPage);
  terminal_->ConfigurePages();
  terminal_->SelectPage(kCheckPage);
  const std::vector<std::pair<std::string, std::string>> boxes = {
      {"cmbECheckCheckType", "Payroll Check"}, {"txtECheckAmount", "20.00"},
      {"txtECheckSaleAmount", "25.00"},        {"txtECheckMICR", "T123456780T 0012345678O 1001"},
      {"txtECheckRoutingNo", "123456780"},     {"txtECheckCheckNo", "1001"},
      {"cmbECheckIDType", "Drivers License #"}, {"txtECheckID", "D1234567"},
      {"cmbECheckState", "CA"},                {"cmbECheckClerk", "CLERK1"}};
  for (const bool voiding : {false, true}) {
    for (const TAnswerSample& sample : samples_) {
      SCOPED_TRACE(std::string(voiding ? "the void: " : "the verification: ") + sample.name);
      testing::SetBoxes(*terminal_, boxes);
      Fresh();
      // The signature question follows an approved verification only.
      if (voiding) prompt_->QueueAnswer(TPromptAnswer::No);
      if (!voiding && sample.outcome == TOutcome::Approved) prompt_->QueueAnswer(TPromptAnswer::Yes);
      terminal_->ProcessButton()->click();
      const TTexts shown = Boxes();
      const TTexts printed = Printed();
      const char kind = voiding ? 'V' : 'S';
      const std::string heading = ECheckReceiptHeading(sample.outcome, kind);
      if (sample.outcome == TOutcome::Approved) {
        EXPECT_EQ(shown.size(), voiding ? 2u : 1u) << ::testing::PrintToString(shown);
        if (voiding && shown.size() == 2) {
          EXPECT_EQ(shown[1], kECheckVoided);
        }
      } else if (voiding) {
        ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
        if (sample.outcome == TOutcome::Declined) {
          // The void's own refusal: the host's text after the void's error.
          EXPECT_EQ(shown[1], kECheckVoidError + sample.xmlRead);
        } else {
          ExpectRefusal(sample, sample.xmlRead, TClerkPage::Void, shown[1], TPromptIcon::Warning, kECheckVoidError);
        }
      } else {
        ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
        ExpectRefusal(sample, sample.xmlRead, TClerkPage::Card, shown[0], TPromptIcon::Error);
      }
      // The verification's receipt, and the void's when it was approved.
      if (!voiding || sample.outcome == TOutcome::Approved) {
        ASSERT_FALSE(printed.empty());
        EXPECT_NE(printed.back().find(heading), std::string::npos) << heading << "\n" << printed.back();
      }
      const TTexts display = Display();
      ASSERT_FALSE(display.empty());
      EXPECT_EQ(display.back(), std::string("\"") + CustomerDisplayText(sample.outcome) + "\"");
      Keep(sample, kECheckBoxes, voiding ? TTexts(shown.begin() + 1, shown.end()) : shown);
      // The void's sale was approved: its receipt is the sale's.
      if (!voiding) Keep(sample, kECheckReceipt, printed);
      Keep(sample, kDisplay, TTexts{display.back()});
    }
  }
  terminal_.reset();
}

void OutcomeFormsWalkTest::WalkSettlement() {
  struct TButton {
    const char* button;
    TClerkPage page;
  };
  for (const TButton button : {TButton{"btnSettle", TClerkPage::Batch}, TButton{"btnReview", TClerkPage::Review}}) {
    std::vector<std::string> answers;
    for (const TAnswerSample& sample : samples_) answers.push_back(sample.comma);
    const auto peer = Serve(answers);
    settle_ = std::make_unique<TfrmSettle>();
    prompt_->SetDefaultAnswer(TPromptAnswer::Yes);
    for (const TAnswerSample& sample : samples_) {
      SCOPED_TRACE(std::string(button.button) + ": " + sample.name);
      Fresh();
      settle_->Control<QAbstractButton>(button.button)->click();
      TTexts shown = Boxes();
      // The question before a batch is closed.
      if (button.page == TClerkPage::Batch && !shown.empty()) shown.erase(shown.begin());
      if (sample.outcome == TOutcome::Approved) {
        EXPECT_EQ(shown, button.page == TClerkPage::Batch ? TTexts{"The Batch was successfully closed."} : TTexts{});
      } else {
        ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
        ExpectRefusal(sample, sample.commaRead, button.page, shown[0], TPromptIcon::Warning);
        // The bytes of an answer that could not be read are not shown as a refusal.
        if (sample.commaRead == kInvalidAnswerFile) {
          EXPECT_EQ(shown[0].find("garbage"), std::string::npos);
        }
      }
      Keep(sample, kSettlementBox, shown);
    }
    settle_.reset();
  }
}

// Every page that reads an answer file, answered with every outcome: the
// places it shows are those the inventory names for this walk, each in the
// table's words.
TEST_F(OutcomeFormsWalkTest, EveryPageTellsEveryAnsweredOutcomeInTheTablesWords) {
  WalkCardPage(kPurchasePage, kCardBox, TClerkPage::Card,
               {{"txtPurchAmt", "10.00"}, {"txtPurchCC", "4111111111111111"}, {"txtPurchExp", "1230"}});
  WalkCardPage(kGiftRedeemPage, kGiftBox, TClerkPage::Gift,
               {{"txtGFPurchAmount", "20.00"}, {"txtGFPurchAccount", "6035710001234"}});
  // A void's unknown outcome is whether the sale stands, not a charge.
  WalkCardPage(kVoidPage, kCardBox, TClerkPage::Void,
               {{"txtVoidItem", "12"}, {"txtVoidAmt", "10.00"}, {"txtVoidCC", "4111111111111111"},
                {"txtVoidExp", "1230"}, {"txtVoidMerchantID", "0001"}});
  WalkECheckPage();
  WalkSettlement();
  std::set<std::string> named;
  for (const TOutcomePlace& place : OutcomePlacesTable()) {
    if (std::string(place.formWalk) == kWalk) named.insert(place.name);
  }
  EXPECT_EQ(walked_, named) << "a place the walk drives and the inventory names differ";
}

}  // namespace
}  // namespace quorlen
