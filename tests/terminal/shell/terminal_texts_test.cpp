// The texts of the main window that follow from its state, and its pick lists.
#include "terminal/shell/terminal_texts.h"

#include "terminal/shell/pick_lists.h"
#include "terminal/shell/terminal_entry_points.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

TEST(TerminalTextsTest, AboutTextNamesTheVersionAndBothProcessors) {
  // The two processor numbers are looked up separately: 0 is TWL for credit but Fennick for gift,
  // and 2 is N/A for gift but has no name for credit. A number without a name leaves the text
  // after the dash empty and keeps the blank before it.
  struct Case {
    int credit;
    int gift;
    const char* lines;
  };
  const Case cases[] = {
      {0, 0, "Quorlen Version 6.1.2\nCredit Card Processor - TWL\nGift Card Processor - Fennick\n\n"},
      {1, 1, "Quorlen Version 6.1.2\nCredit Card Processor - Concord\nGift Card Processor - Concord\n\n"},
      {0, 2, "Quorlen Version 6.1.2\nCredit Card Processor - TWL\nGift Card Processor - N/A\n\n"},
      {2, 3, "Quorlen Version 6.1.2\nCredit Card Processor - \nGift Card Processor - \n\n"},
  };
  for (const Case& c : cases) {
    const std::string text = TerminalAboutText(c.credit, c.gift);
    // Compares only the opening. The expected part holds four line ends, so the count of five
    // below allows exactly one more in the rest of the text.
    EXPECT_EQ(text.substr(0, std::string(c.lines).size()), c.lines) << c.credit << c.gift;
    // Two lines of our own follow.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  }
}

TEST(TerminalTextsTest, TransactionTitleDropsAmpersandsAndMarksGiftItems) {
  EXPECT_EQ(TransactionTitleOf("Pre-&Authorization", 0), "Pre-Authorization");
  // A second argument of 1 puts "Gift Card " before the title; with 0 the title only loses its
  // ampersands.
  EXPECT_EQ(TransactionTitleOf("Rede&em", 1), "Gift Card Redeem");
  EXPECT_EQ(TransactionTitleOf("&&Multiple Issue", 0), "Multiple Issue");
  EXPECT_EQ(TransactionTitleOf("", 0), "");
}

using PickListTest = testing::SettingsTest;

TEST_F(PickListTest, ListsAreReadLineByLineAndWrittenWholeWithCrLf) {
  EXPECT_EQ(PickListPath(kClerkListFile), root_.File("Quorlen/Clerk.dat"));
  // A file that does not exist gives an empty list, not an error.
  EXPECT_TRUE(LoadPickList(PickListPath(kClerkListFile)).empty());
  // The last line has no line end and must still become an item.
  WriteInstalled("Clerk.dat", "ANN\r\nBOB\nCY");
  EXPECT_EQ(LoadPickList(PickListPath(kClerkListFile)), (std::vector<std::string>{"ANN", "BOB", "CY"}));
  // A lone line end is one empty item, which differs from the empty list of a missing file.
  WriteInstalled("Clerk.dat", "\r\n");
  EXPECT_EQ(LoadPickList(PickListPath(kClerkListFile)), std::vector<std::string>{""});

  ASSERT_TRUE(SavePickList(PickListPath(kZipListFile), {"45402", "10001"}));
  EXPECT_EQ(ReadInstalled("Zipcode.dat"), "45402\r\n10001\r\n");
  // Saving an empty list empties the file, so the two zip codes written before must be gone.
  ASSERT_TRUE(SavePickList(PickListPath(kZipListFile), {}));
  EXPECT_EQ(ReadInstalled("Zipcode.dat"), "");
  // A folder in the list's place cannot be replaced.
  ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/Locked.dat/x")));
  EXPECT_FALSE(SavePickList(root_.File("Quorlen/Locked.dat"), {"ANN"}));
}

TEST(TerminalEntryPointsTest, TheDefaultSaysNotInThisBuildAndThePickersCancel) {
  testing::PromptScript prompt;
  TTerminalEntryPoints& entryPoints = TerminalEntryPoints();
  entryPoints.ShowReportsDialog();
  entryPoints.ShowTranLookupDialog();
  entryPoints.ShowConcordTranLookupDialog();
  // Filled in beforehand so that the cancel shows: item number and amount come back cleared, while
  // the card number stays.
  TTransactionPick pick{"12", "10.00", "M1", "A1", "1226", "4111", "", ""};
  EXPECT_FALSE(entryPoints.SelectTransactionItem("V", pick));
  EXPECT_EQ(pick.itemNumber, "");
  EXPECT_EQ(pick.amount, "");
  EXPECT_EQ(pick.cardNumber, "4111");
  TGiftTransactionPick gift{"3", "5.00", "6000", "R", "B"};
  EXPECT_FALSE(entryPoints.SelectGiftTransactionItem(gift));
  EXPECT_EQ(gift.itemNumber, "");
  EXPECT_EQ(gift.account, "6000");
  // Three dialogs and two pickers, one prompt each.
  ASSERT_EQ(prompt->Shown().size(), 5u);
  for (const TPromptRequest& shown : prompt->Shown()) {
    EXPECT_EQ(shown.text, "This function is not in this build.");
    EXPECT_EQ(shown.caption, "Quorlen");
  }
  ::testing::internal::CaptureStderr();
  // Unlike the dialogs, this one reports on standard error and returns false.
  EXPECT_FALSE(entryPoints.PrintReportFromCommandLine());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Report printing is not in this build"), std::string::npos);

  // An installed set replaces the default until it is taken out again.
  struct Fake : TTerminalEntryPoints {
    bool PrintReportFromCommandLine() override { return true; }
  };
  const auto previous = SetTerminalEntryPoints(std::make_shared<Fake>());
  EXPECT_TRUE(TerminalEntryPoints().PrintReportFromCommandLine());
  // Null brings the default back. Without this call the fake would stay installed for tests that
  // run later in the same process.
  SetTerminalEntryPoints(nullptr);
  EXPECT_NE(previous, nullptr);
  EXPECT_EQ(dynamic_cast<Fake*>(&TerminalEntryPoints()), nullptr);
}

}  // namespace
}  // namespace quorlen
