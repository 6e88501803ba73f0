/*
 * Checks that the receipt section of the settings file decides the bytes a receipt job sends to
 * the printer. The fixture installs a folder printer, which stores jobs as numbered files, so a
 * test writes settings, prints, and compares the file's contents.
 */
#include "common/system/receipt_printing.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/printer.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

class ReceiptPrintingTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    ASSERT_TRUE(ForceDirectories(root_.File("printers/Receipt")));
    previous_ = SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("printers"), "Receipt"));
    SetPrinterIndex(-1);
  }
  void TearDown() override {
    // The printer backend is shared beyond this fixture, so the earlier one goes back before the
    // base class cleans up.
    SetPrinterBackend(previous_);
    SetPrinterIndex(-1);
    SettingsTest::TearDown();
  }
  std::shared_ptr<TPrinterBackend> previous_;
};

TEST_F(ReceiptPrintingTest, OptionsComeFromTheReceiptSettings) {
  const TReceiptPrintOptions defaults = ReceiptPrintOptionsFromSettings();
  EXPECT_FALSE(defaults.windowsPrinting);
  EXPECT_TRUE(defaults.lineFeedAfterLine);
  EXPECT_TRUE(defaults.pageFeedAtEnd);
  EXPECT_EQ(defaults.numberFeedLines, 0);

  WriteInstalled("Quorlen.ini",
                 "[RECEIPTS]\r\nLINE_FEED_AFTER_LINE=1\r\nNUMBER_FEED_LINES=2\r\nPAGE_FEED_AT_END=1\r\n");
  PrintStringListWithReceiptSettings({"A", "B"}, "Receipt");
  // Two lines ending in "\n\r", then two feed lines "\n\n", then the page feed "\f".
  EXPECT_EQ(root_.Read("printers/Receipt/0001.prn"), std::string("A\n\rB\n\r\n\n\f"));

  WriteInstalled("Quorlen.ini",
                 "[RECEIPTS]\r\nLINE_FEED_AFTER_LINE=0\r\nPAGE_FEED_AT_END=0\r\nWINDOWS_RCPT_PRINTING=0\r\n");
  PrintStringListWithReceiptSettings({"A", "B"}, "");
  // Without the line feed option a line still ends in "\n"; the absent NUMBER_FEED_LINES counts as
  // 0.
  EXPECT_EQ(root_.Read("printers/Receipt/0002.prn"), std::string("A\nB\n"));

  WriteInstalled("Quorlen.ini", "[RECEIPTS]\r\nWINDOWS_RCPT_PRINTING=1\r\n");
  EXPECT_TRUE(ReceiptPrintOptionsFromSettings().windowsPrinting);
}

}  // namespace
}  // namespace quorlen
