// The settlement dialog against the simulated server side of its transaction
// folder (folder_server.py), the simulated check imager and scripted boxes:
// the categories and pages each installation gets, the requests each button
// writes, and what the clerk is shown of each answer.
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "common/com/outcome_words.h"
#include "common/com/wait_ends.h"
#include "common/submission/submission_services.h"
#include "common/users/security.h"
#include "platform/registry_store.h"
#include "terminal/devices/check_image_folder.h"
#include "terminal/devices/device_library.h"
#include "terminal/reports/detail_text.h"
#include "terminal/shell/current_user.h"
#include "terminal/shell/forms/Fsettle.h"
#include "tests/common/forms/form_texts.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/common/submission/folder_server_peer.h"
#include "tests/support/build_dir.h"
#include "tests/support/scripted_prompt.h"
#include "tests/terminal/shell/forms/merchant_folder_fixture.h"

namespace quorlen {
namespace {

using Items = std::vector<std::string>;

// Takes the place of the real report viewer, so a printout ends up in memory and no window opens.
// Show appends to both lists, so captions[i] and shown[i] belong to the same printout, and an
// empty `shown` means nothing was printed.
class RecordingViewer : public TDetailTextViewer {
 public:
  void Show(const std::vector<std::string>& lines, const std::string& caption, TWindowState) override {
    captions.push_back(caption);
    shown.push_back(lines);
  }
  Items captions;
  std::vector<Items> shown;
};

// The common start of a server script. A test appends the reply itself as "line" or "text" lines,
// so this must end with "answer" and a line break. It is a plain pointer, which is why one side of
// each concatenation is wrapped in std::string.
constexpr const char* kAnswer = "take 0.05\nhold 0.05\nanswer\n";

class SettleDialogTest : public testing::MerchantFolderFormsTest {
 protected:
  void SetUp() override {
    MerchantFolderFormsTest::SetUp();
    // A fatal assertion in the base set-up leaves only that function, so the failure has to be
    // asked for here before anything is built on the half-made folders.
    if (HasFatalFailure()) return;
    // Default settings go to disk before any dialog exists. A test that needs others calls Main
    // again and then Open.
    Main("");
    previousViewer_ = SetDetailTextViewer(viewer_);
    SetDeviceFolderForTesting(testing::BuildDir() + "/tests/peers/devices");
    ::setenv("QUORLEN_CHECK_IMAGER_SCRIPT", root_.File("imager.script").c_str(), 1);
    ::setenv("QUORLEN_CHECK_IMAGER_LOG", root_.File("imager.log").c_str(), 1);
    root_.Write("imager.script", "name=Imager\n");
    ResetCurrentUser();
  }
  void TearDown() override {
    // The dialog goes first, while the viewer, the device folder and the imager variables it was
    // opened with are still in place.
    form_.reset();
    ResetCurrentUser();
    SetDeviceFolderForTesting("");
    ::unsetenv("QUORLEN_CHECK_IMAGER_SCRIPT");
    ::unsetenv("QUORLEN_CHECK_IMAGER_LOG");
    SetDetailTextViewer(previousViewer_);
    SubmissionTest::TearDown();
  }

  // The merchant settings of the server's folder (two merchants, user
  // security off, and `more`) and the terminal's own with its check service.
  void Main(const std::string& more, const std::string& checkType = "0") {
    // `checkType` decides whether there is a Checks category: in these tests "10" gives one, "0"
    // and "8" do not. The transaction folder is the same one Press hands to its server, which is
    // how the two sides meet.
    WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=" + folder_ +
                                      "\r\n[GENERAL]\r\nTRANSACTIONTIMEOUT=1\r\nCHECKVERIFICATIONTYPE=" + checkType +
                                      "\r\n");
    TSecurity manager;
    manager.EnableAllUserSecurity = false;
    // `more` comes after the default [SETTLEMENT] section and may open that section again. A case
    // passing HOSTINITSETTLEMENT=1 relies on the later value winning over the 0 written here, so
    // `more` has to stay at the end.
    root_.Write("merchant/DezOri.INI", "[MERCHANT DETAILS]\r\nMERCHANTCOUNT=2\r\nMERCHANTID1=M1\r\nMERCHANTID2=M2\r\n"
                                      "[SECURITY]\r\nUSER1=" + manager.SecurityString() +
                                      "\r\n[SETTLEMENT]\r\nHOSTINITSETTLEMENT=0\r\n" + more);
  }
  void Open() {
    // The new dialog is built from the settings on disk before the old one is destroyed, so Main
    // must have run already. Clearing the prompts afterwards leaves Shown() with just what later
    // actions cause.
    form_ = std::make_unique<TfrmSettle>();
    prompt_->ClearShown();
  }
  QWidget* Control(const char* name) const { return form_->Control(name); }
  QLineEdit* Box(const char* name) const { return form_->Control<QLineEdit>(name); }
  std::string Text(const char* name) const { return Box(name)->text().toStdString(); }
  bool Enabled(const char* name) const { return Control(name)->isEnabled(); }
  Items Categories() const {
    Items items;
    for (int i = 0; i < form_->Categories()->count(); ++i) items.push_back(form_->Categories()->item(i)->text().toStdString());
    return items;
  }
  // The page tabs the clerk can see.
  Items Tabs() const {
    Items tabs;
    for (int i = 0; i < form_->PageControl()->count(); ++i)
      if (form_->PageControl()->isTabVisible(i)) tabs.push_back(form_->PageControl()->tabText(i).toStdString());
    return tabs;
  }
  void Set(const std::vector<std::pair<const char*, const char*>>& boxes) {
    // setText bypasses key presses and focus changes, so neither key filtering nor the formatting
    // on leaving a box touches these values. They stay exactly as given, empty ones included.
    for (const auto& [name, text] : boxes) Box(name)->setText(text);
  }
  // Presses a button with the folder's server answering as `script` says;
  // gives the requests it took, decrypted.
  Items Press(const char* button, const std::string& script) {
    // Each press gets a numbered work folder of its own, so the requests recorded for one press
    // can't mix with those of an earlier one in the same test.
    const std::string work = Folder("peer" + std::to_string(++peers_));
    EXPECT_TRUE(ForceDirectories(work));
    // The server lives just as long as this call. A button clicked outside Press therefore finds
    // nobody serving the folder, which the time-out test makes use of.
    testing::FolderServerPeer peer(folder_, script, work);
    EXPECT_TRUE(peer.Running());
    // click() runs the button's handler before it returns, so the boxes and printouts can be
    // checked right after Press. On a disabled button it does nothing, and the returned list would
    // be empty.
    form_->Control<QAbstractButton>(button)->click();
    Items requests;
    for (const std::string& bytes : peer.Recorded()) requests.push_back(DecryptedRequest(bytes));
    return requests;
  }
  Items Shown() const { return prompt_->Texts(); }
  // With QUORLEN_SCREENSHOT_DIR set, the dialog as it looks now.
  void Screenshot(const char* name) const {
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOT_DIR")) form_->grab().save(QString(folder) + "/" + name);
  }

  int peers_ = 0;
  testing::PromptScript prompt_;
  // Shared with the viewer registry: the dialog prints through the registered pointer while the
  // test reads the recordings through this one. It belongs to the fixture, so recordings add up
  // across several Open calls in one test.
  std::shared_ptr<RecordingViewer> viewer_ = std::make_shared<RecordingViewer>();
  std::shared_ptr<TDetailTextViewer> previousViewer_;
  std::unique_ptr<TfrmSettle> form_;
};

TEST_F(SettleDialogTest, CategoriesTabsAndButtonsFollowTheSettings) {
  struct Case {
    const char* main;
    const char* checkType;
    Items categories;
    bool settle;  // Settle and Force on the credit page
  };
  // The second case shows GIFTCARD=CONCORD folding gift cards into the credit category. The last
  // shows that a CONCORD credit processor turns manual settlement off by itself, although
  // HOSTINITSETTLEMENT stays 0.
  const Case cases[] = {
      {"", "8", {"Credit Cards", "Gift Cards"}, true},
      {"[PROCESSOR]\r\nGIFTCARD=CONCORD\r\n", "10", {"Credit/Gift Cards", "Checks"}, true},
      {"[SETTLEMENT]\r\nHOSTINITSETTLEMENT=1\r\n", "0", {"Credit Cards", "Gift Cards"}, false},
      {"[PROCESSOR]\r\nCREDITCARD=CONCORD\r\n", "0", {"Credit Cards", "Gift Cards"}, false},
  };
  for (const Case& c : cases) {
    Main(c.main, c.checkType);
    Open();
    EXPECT_EQ(Categories(), c.categories) << c.main;
    EXPECT_EQ(Tabs(), Items{"Credit Card Settlement"}) << c.main;
    EXPECT_EQ(Enabled("btnSettle"), c.settle) << c.main;
    EXPECT_EQ(Enabled("btnForceSettle"), c.settle) << c.main;
    EXPECT_TRUE(Enabled("btnReview")) << c.main;
    // The dialog has not been shown here, so isVisible() would be false for everything.
    // isVisibleTo() asks whether the control would appear once the dialog does. The two group
    // boxes exclude each other: one for automatic, one for manual settlement.
    EXPECT_EQ(Control("gbCCAuto")->isVisibleTo(form_.get()), !c.settle) << c.main;
    EXPECT_EQ(Control("gbCreditCard")->isVisibleTo(form_.get()), c.settle) << c.main;
    EXPECT_EQ(form_->HelpTopic(), c.settle ? 1024 : 1025) << c.main;
    Screenshot(c.settle ? "settle_manual.png" : "settle_host.png");
  }
  // Under EFSNet there is no merchant to review.
  EXPECT_FALSE(Control("cmbTimeMerchantID")->isVisibleTo(form_.get()));

  // Each category shows only its own page.
  Main("", "10");
  Open();
  // The extra parentheses are needed because the macro would take the commas inside the braces as
  // separators between its arguments.
  EXPECT_EQ(Categories(), (Items{"Credit Cards", "Gift Cards", "Checks"}));
  // Calls the category bar's handler directly. The index is the position in the list just checked,
  // so 2 means Checks only in an installation that has that category.
  form_->DCOutBarVertListView1ButtonClick(2);
  EXPECT_EQ(Tabs(), Items{"ECheck Settlement"});
  Screenshot("settle_checks.png");
  // Order in both lists: Settle, Force, Review. Checks allow just Settle, and the gift page below
  // just Force.
  EXPECT_EQ((std::vector<bool>{Enabled("btnSettle"), Enabled("btnForceSettle"), Enabled("btnReview")}),
            (std::vector<bool>{true, false, false}));
  form_->DCOutBarVertListView1ButtonClick(1);
  EXPECT_EQ(Tabs(), Items{"Gift Card Settlement"});
  // The text names the Force button as it shows: its accelerator underlined, no "&".
  auto* force = form_->findChild<QLabel*>("lblGiftForce");
  ASSERT_NE(force, nullptr);
  EXPECT_EQ(force->textFormat(), Qt::RichText);
  EXPECT_EQ(force->text().toStdString(),
            "Select '<u>F</u>orce' to settle the Gift Card batch.  The totals will be compiled automatically by "
            "Quorlen.");
  Screenshot("settle_gift.png");
  EXPECT_EQ(testing::WindowsTextsOf(*form_), Items{});
  EXPECT_EQ((std::vector<bool>{Enabled("btnSettle"), Enabled("btnForceSettle"), Enabled("btnReview")}),
            (std::vector<bool>{false, true, false}));
  EXPECT_EQ(form_->HelpTopic(), 1026);
}

TEST_F(SettleDialogTest, TheBoxesStartAtZeroFilterKeysAndFormatAmounts) {
  Open();
  EXPECT_EQ(Text("txtPurCnt"), "0");
  EXPECT_EQ(Text("txtPurAmt"), "0.00");
  EXPECT_EQ(form_->Control<QComboBox>("cmbMerchantID")->currentText().toStdString(), "M1");
  form_->show();
  QFocusEvent focusIn(QEvent::FocusIn);
  // The event is delivered straight to the box, because real focus depends on the window system
  // activating the window. Its handler is what puts the hint in the status bar.
  QApplication::sendEvent(Box("txtPurAmt"), &focusIn);
  Box("txtPurAmt")->clear();
  // The letter is dropped while digits and the point pass: "1a2.5" becomes "12.5", which
  // FormatAmount then fills up to "12.50".
  QTest::keyClicks(Box("txtPurAmt"), "1a2.5");
  EXPECT_EQ(Text("txtPurAmt"), "12.5");
  EXPECT_EQ(form_->StatusBar()->currentMessage().toStdString(),
            "Total dollar amount of all credit card purchases in the batch");
  form_->FormatAmount(Box("txtPurAmt"));
  EXPECT_EQ(Text("txtPurAmt"), "12.50");
  Box("txtRetAmt")->setText("-1");
  form_->FormatAmount(Box("txtRetAmt"));
  EXPECT_EQ(Shown(), Items{"Invalid Amount"});
  EXPECT_EQ(prompt_->Shown().back().caption, "Validation Error");
  EXPECT_EQ(prompt_->Shown().back().icon, TPromptIcon::Information);
  prompt_->ClearShown();
  // An empty box is not an invalid amount: FormatAmount leaves it empty and shows nothing, in
  // contrast to the negative amount above.
  Box("txtRetAmt")->clear();
  form_->FormatAmount(Box("txtRetAmt"));
  EXPECT_EQ(Text("txtRetAmt"), "");
  EXPECT_TRUE(Shown().empty());
}

TEST_F(SettleDialogTest, SettleValidatesInOrderThenSendsTheBoxesAsTyped) {
  Open();
  prompt_->SetDefaultAnswer(TPromptAnswer::Yes);
  // Both counts are empty, yet the clerk hears only of the purchase count. So the question comes
  // first, then the purchase count, and the batch count is reached only once the purchase boxes
  // are filled.
  Set({{"txtBatchCnt", ""}, {"txtPurCnt", ""}});
  // A server is ready to answer even here, so the empty list shows that the dialog wrote no
  // request after the failed check, not that nobody was there to take it.
  EXPECT_TRUE(Press("btnSettle", kAnswer + std::string("line \"Y\"\n")).empty());
  EXPECT_EQ(Shown(), (Items{"Settle and close the current batch?", "Invalid Purchase Count"}));
  prompt_->ClearShown();
  Set({{"txtPurCnt", "2"}, {"txtPurAmt", "10.00"}, {"txtRetCnt", "1"}, {"txtRetAmt", "25"}});
  EXPECT_TRUE(Press("btnSettle", kAnswer + std::string("line \"Y\"\n")).empty());
  EXPECT_EQ(Shown().back(), "Invalid Batch Count");
  prompt_->ClearShown();

  // The debit boxes are not held to the same checks: an empty count and the unformatted "4.5" both
  // go out as they are.
  Set({{"txtBatchCnt", "3"}, {"txtDebitPurCnt", ""}, {"txtDebitPurAmt", "4.5"}});
  form_->Control<QComboBox>("cmbMerchantID")->setCurrentIndex(1);
  const Items requests = Press("btnSettle", kAnswer + std::string("line \"YBATCH CLOSED\"\n"
                                                                  "line \"12/31/2007 10:00\",\"0042\",\"3\",\"\","
                                                                  "\"2\",\"10.00\",\"1\",\"25.00\",\"0\",\"0.00\","
                                                                  "\"0\",\"0.00\"\n"));
  // The second list entry gives M2. The return amount goes out as the typed "25", not "25.00", and
  // the empty debit count as "". The untouched debit returns follow as "0" and "0.00", and the
  // batch count "3" comes after all the pairs.
  EXPECT_EQ(requests, Items{"\"QV_BALANCE\",\"F\",\"M2\",\"2\",\"10.00\",\"1\",\"25\",\"\",\"4.5\",\"0\",\"0.00\",\"3\",\"\",\"\""});
  ASSERT_EQ(viewer_->shown.size(), 1u);
  EXPECT_EQ(viewer_->captions[0], "Settlement Totals");
  // The printout uses the server's figures, not the boxes: the returns read $25.00 as answered
  // although "25" was typed. The total takes returns from purchases, 10.00 - 25.00 = -15.00, and a
  // negative amount is printed in parentheses as ($15.00).
  const Items expected = {"Settlement Totals",
                          "12/31/2007 10:00",
                          std::string(40, '-'),
                          "",
                          "Merchant ID:        M2",
                          "Batch Number:       0042",
                          "",
                          "CC Purchases:       2",
                          "CC Purchase Amt:    $10.00",
                          "",
                          "CC Returns:         1",
                          "CC Return Amt:      $25.00",
                          "",
                          "Debit Purchases:    0",
                          "Debit Purchase Amt: $0.00",
                          "",
                          "Debit Returns:      0",
                          "Debit Return Amt:   $0.00",
                          "",
                          "Total Items:        3",
                          "Total Amt:          ($15.00)",
                          ""};
  EXPECT_EQ(viewer_->shown[0], expected);
  EXPECT_EQ(Shown().back(), "The Batch was successfully closed.");
  EXPECT_EQ(Text("txtRetAmt"), "0");
  EXPECT_EQ(Text("txtPurAmt"), "0.00");
  EXPECT_EQ(Text("txtBatchCnt"), "0");
  EXPECT_EQ(Text("txtDebitPurAmt"), "4.5");
  // The totals keep the order of the answer's second line, so index 1 is the batch number.
  EXPECT_EQ(form_->SettlementTotals()[1], "0042");
}

TEST_F(SettleDialogTest, ATimeOutShowsItsMessageNoPrintoutAndEmptyTotals) {
  Open();
  prompt_->SetDefaultAnswer(TPromptAnswer::Yes);
  form_->Control<QAbstractButton>("btnSettle")->click();  // nobody serves the folder
  // Withdrawn before the server took it: not sent, in the table's words.
  EXPECT_EQ(Shown().back(), std::string(kTimedOutClerkText) + "\n\nTransaction time-out");
  EXPECT_EQ(prompt_->Shown().back().icon, TPromptIcon::Warning);
  EXPECT_TRUE(viewer_->shown.empty());
  // A settlement that got no answer leaves no figures behind that could be mistaken for those of a
  // closed batch.
  for (const std::string& total : form_->SettlementTotals()) EXPECT_EQ(total, "");
  EXPECT_EQ(Text("txtPurAmt"), "0.00");
}

TEST_F(SettleDialogTest, ForceClosesTheCreditOrTheGiftBatch) {
  Open();
  prompt_->SetDefaultAnswer(TPromptAnswer::Yes);
  // Only blanks follow the "N", so there is no reason to show and the dialog falls back on its own
  // decline text. With "NHOST BUSY" below, the host's text is shown instead.
  EXPECT_EQ(Press("btnForceSettle", kAnswer + std::string("line \"N   \"\n")), Items{"\"QV_FORCE_BAL\",\"M1\",\"\",\"\""});
  EXPECT_EQ(Shown(), (Items{"Force the settlement and close the current batch?", "Force Settlement Declined."}));
  EXPECT_TRUE(viewer_->shown.empty());
  prompt_->ClearShown();
  EXPECT_EQ(Press("btnForceSettle", kAnswer + std::string("line \"NHOST BUSY\"\n")).size(), 1u);
  EXPECT_EQ(Shown().back(), "HOST BUSY");

  form_->DCOutBarVertListView1ButtonClick(1);
  prompt_->ClearShown();
  // This box belongs to the credit page. The 5 is there so that the 0 expected afterwards proves
  // that closing the gift batch resets it, as it would otherwise have been 0 from the start.
  Box("txtPurCnt")->setText("5");
  // The same Force button writes a different request on the gift page: it names no merchant,
  // unlike QV_FORCE_BAL above.
  EXPECT_EQ(Press("btnForceSettle", kAnswer + std::string("line \"Y\"\n")), Items{"\"GCBATCHCLOSE\",\"\",\"CLOSEOUT\""});
  EXPECT_EQ(Shown(), (Items{"Force the Gift Card settlement and close the current batch?",
                            "The Gift Card Batch was successfully closed."}));
  EXPECT_EQ(Text("txtPurCnt"), "0");
  EXPECT_TRUE(viewer_->shown.empty());
}

// Each request of the page answered not sent or of unknown outcome, or
// taken and never answered: the box tells it in the table's words for a
// batch, never as a decline.
TEST_F(SettleDialogTest, ANotSentOrUnknownSettlementIsNeverToldDeclined) {
  struct TButton {
    const char* name;
    const char* button;
    int page;  // credit 0, gift 1, checks 2
  };
  const TButton buttons[] = {{"batch balance", "btnSettle", 0}, {"force balance", "btnForceSettle", 0},
                             {"totals review", "btnReview", 0}, {"gift close", "btnForceSettle", 1},
                             {"e-check deposit", "btnSettle", 2}};
  struct TAnswer {
    const char* name;
    const char* description;  // empty: taken and never answered
    const char* batchWords;
  };
  const TAnswer answers[] = {
      {"not sent", "H35 No response from host - not sent", kNotSentText},
      {"outcome unknown", "H32 Connection Timed out - sent; outcome unknown", kBatchOutcomeUnknownClerkText},
      {"taken, never answered", "", kBatchOutcomeUnknownClerkText},
  };
  // Check type 10 is needed for the e-check row, whose page 2 exists only with the Checks
  // category.
  Main("", "10");
  for (const TButton& button : buttons) {
    for (const TAnswer& answer : answers) {
      SCOPED_TRACE(std::string(button.name) + ", " + answer.name);
      // The answer not waited for once the server took the request and let go
      // of it: a taken request the wait gives up on is told at once.
      TSubmissionServices services = DefaultSubmissionServices();
      services.answerGap = std::chrono::seconds(0);
      // Built here and not through Open, which has no way to pass the changed services. A new
      // dialog for each pair keeps totals and box contents from carrying over.
      form_ = std::make_unique<TfrmSettle>(nullptr, services);
      prompt_->ClearShown();
      form_->DCOutBarVertListView1ButtonClick(button.page);
      if (button.page == 2) Set({{"txtCheckVerCount", "1"}, {"txtCheckVerAmount", "10.00"}, {"txtCheckVoidCount", "0"}});
      prompt_->SetDefaultAnswer(TPromptAnswer::Yes);
      std::string script;
      if (*answer.description == '\0') {
        // The server takes the request, but the gap of 60 keeps the "Y" back far longer than the
        // dialog waits. Although the batch would have closed, the clerk must be told that the
        // outcome is unknown.
        script = "take 0.05\nhold 0.3\ngap 60\nanswer\nline \"Y\"\n";
      } else if (button.page == 2) {
        // E-check deposits are answered in XML, where RESULT_SUCCESS and RESULT_DESCRIPTION do the
        // work of the leading "N" and the text after it in the other pages' answers.
        script = std::string(kAnswer) +
                 "text <QVTRANSACTION><TRANSACTION><RESULT_SUCCESS>F</RESULT_SUCCESS><RESULT_DESCRIPTION>" +
                 answer.description + "</RESULT_DESCRIPTION></TRANSACTION></QVTRANSACTION>\n";
      } else {
        script = kAnswer + std::string("line \"N") + answer.description + "\"\n";
      }
      // Exactly one request in every case: an unclear outcome must not make the dialog send again,
      // since the first request may already have closed the batch.
      EXPECT_EQ(Press(button.button, script).size(), 1u);
      ASSERT_FALSE(Shown().empty());
      const std::string shown = Shown().back();
      // A review closes nothing: its unknown outcome has words of its own.
      const bool review = std::string(button.button) == "btnReview";
      // Only the unknown outcome is swapped for a review. A review that was not sent uses the same
      // words as the other buttons.
      const std::string words = review && std::string(answer.batchWords) == kBatchOutcomeUnknownClerkText
                                    ? kReviewOutcomeUnknownClerkText
                                    : answer.batchWords;
      // Only the start is compared, as further text may follow the table's words.
      EXPECT_TRUE(shown.starts_with(words)) << shown;
      EXPECT_EQ(shown.find("Declined"), std::string::npos) << shown;
      EXPECT_EQ(prompt_->Shown().back().icon, TPromptIcon::Warning);
      EXPECT_TRUE(viewer_->shown.empty());
    }
  }
}

TEST_F(SettleDialogTest, ReviewSendsTheMerchantOfItsInstallation) {
  // Manual settlement: the "Merchant ID" list.
  Open();
  form_->Control<QComboBox>("cmbMerchantID")->setCurrentIndex(1);
  Box("txtPurCnt")->setText("7");
  EXPECT_EQ(Press("btnReview", kAnswer + std::string("line \"Y\"\nline \"now\",\"0001\"\n")),
            Items{"\"QV_TOT_REV\",\"M2\",\"\",\"\""});
  ASSERT_EQ(viewer_->captions, Items{"Settlement Totals Review"});
  EXPECT_EQ(viewer_->shown[0][4], "Merchant ID:        M2");
  EXPECT_EQ(viewer_->shown[0][20], "Total Amt:          ");  // the totals are no amounts
  // Unlike closing a batch, a review leaves the clerk's entries in the boxes.
  EXPECT_EQ(Text("txtPurCnt"), "7");

  // Host-initiated: the "Review Merchant ID" list.
  Main("[SETTLEMENT]\r\nHOSTINITSETTLEMENT=1\r\n");
  Open();
  form_->Control<QComboBox>("cmbTimeMerchantID")->setCurrentIndex(1);
  EXPECT_EQ(Press("btnReview", kAnswer + std::string("line \"NNO BATCH\"\n")), Items{"\"QV_TOT_REV\",\"M2\",\"\",\"\""});
  EXPECT_EQ(Shown(), Items{"NO BATCH"});

  // EFSNet: no merchant, the last activity period, the batch total.
  Main("[PROCESSOR]\r\nCREDITCARD=CONCORD\r\n");
  Open();
  // This answer is a single line with no date in it, so the date on the printout comes from the
  // clock, which has to be fixed before the press.
  testing::FixClock(2007, 12, 31, 10, 5, 6);
  EXPECT_EQ(Press("btnReview", kAnswer + std::string("line \"Y$1,234.00\"\n")),
            Items{"\"QV_TOT_REV\",\"\",\"LastActivityPeriod\",\"\""});
  // Two printouts: the manual review at the top and this one. The "NO BATCH" answer in between
  // printed nothing, so this one is at index 1.
  ASSERT_EQ(viewer_->shown.size(), 2u);
  EXPECT_EQ(viewer_->shown[1], (Items{"Settlement Totals Review", "12-31-2007 10:05:06", std::string(40, '-'), "",
                                      "Batch Total:          $1,234.00", ""}));
}

TEST_F(SettleDialogTest, ChecksAreDepositedAndTheirImagesUploaded) {
  Main("", "10");
  const std::string images = root_.File("images");
  // A folder whose name ends in ".tif" must not count as an image. Neither must the hidden file or
  // the text file, which leaves CHECK0001.tif and A.TIF: 2.
  ASSERT_TRUE(ForceDirectories(images + "/sub.tif"));
  for (const char* file : {"CHECK0001.tif", "A.TIF", ".hidden.tif", "note.txt"}) root_.Write(std::string("images/") + file, "x");
  // Set before Open, since the dialog is expected to show the count as soon as it is opened.
  ASSERT_TRUE(SetCheckImageFolder(images));
  Open();
  EXPECT_EQ(form_->Control<QLabel>("lblImageCount")->text().toStdString(), "2");
  form_->DCOutBarVertListView1ButtonClick(2);
  prompt_->SetDefaultAnswer(TPromptAnswer::Yes);
  Set({{"txtCheckVerCount", "2"}, {"txtCheckVerAmount", "30.00"}, {"txtCheckVoidCount", "0"}});
  root_.Write("imager.script", "result.CheckImager_UploadImages=1\n");
  const Items requests =
      Press("btnSettle", "take 0.05\nanswer\ntext <QVTRANSACTION><TRANSACTION><RESULT_SUCCESS>T</RESULT_SUCCESS>"
                         "<RESULT_APPROVALCODE>DEP1</RESULT_APPROVALCODE></TRANSACTION></QVTRANSACTION>\n");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("ECHECK_DEPOSIT"), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find("30.00"), std::string::npos) << requests[0];
  // One press leads through all three boxes: once the deposit is accepted, the upload starts
  // without another click.
  EXPECT_EQ(Shown(), (Items{"Settle and close the current batch?",
                            "The Batch was successfully closed.  Check images will now be uploaded to the host.",
                            "Image Upload Completed Successfully"}));
  EXPECT_EQ(prompt_->Shown().back().caption, "Quorlen Server");
  EXPECT_NE(root_.Read("imager.log").find("CheckImager_UploadImages"), std::string::npos);
  // The simulated imager took the ".tif" files away; "A.TIF" stays and counts.
  EXPECT_EQ(form_->Control<QLabel>("lblImageCount")->text().toStdString(), "1");
  EXPECT_EQ(Text("txtCheckVerCount"), "0");
  EXPECT_EQ(Text("txtCheckVerAmount"), "0.00");

  // A failed upload says what the imager said.
  prompt_->ClearShown();
  // The variable is pointed at a second script while the same dialog stays open, so this upload
  // has to pick up the new path and not the one in force when the dialog was opened.
  root_.Write("imager2.script", "result.CheckImager_UploadImages=0\nmessage=Scanner offline\n");
  ::setenv("QUORLEN_CHECK_IMAGER_SCRIPT", root_.File("imager2.script").c_str(), 1);
  // Clicked directly, without Press, because the upload goes through the imager and needs no
  // server on the transaction folder.
  form_->Control<QAbstractButton>("btnUploadImages")->click();
  EXPECT_EQ(Shown(), Items{"Error: Scanner offline"});
  EXPECT_EQ(prompt_->Shown().back().icon, TPromptIcon::Error);
  EXPECT_EQ(prompt_->Shown().back().caption, "Quorlen");
}

TEST_F(SettleDialogTest, WithoutAnImageFolderNoImagesAreCountedButTheUploadStillRuns) {
  Open();
  EXPECT_EQ(form_->Control<QLabel>("lblImageCount")->text().toStdString(), "0");
  root_.Write("imager.script", "result.CheckImager_UploadImages=1\n");
  // The count of 0 does not hold the upload back: the imager is still called, and its result alone
  // decides which message appears.
  form_->Control<QAbstractButton>("btnUploadImages")->click();
  EXPECT_NE(root_.Read("imager.log").find("CheckImager_UploadImages"), std::string::npos);
  EXPECT_EQ(Shown(), Items{"Image Upload Completed Successfully"});
}

}  // namespace
}  // namespace quorlen
