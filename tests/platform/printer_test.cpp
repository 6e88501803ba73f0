/*
 * Runs raw print jobs through folder printers, where each subfolder is a printer and each finished
 * job becomes a numbered file in it, and checks how a backend and a current printer are chosen.
 * The fixture's tests use a backend it installs for the whole process; the selection tests install
 * none, so PrinterBackend() decides from the environment and the machine.
 */
#include "platform/printer.h"

#include <gtest/gtest.h>

#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// Backend and printer index outlive a single test, so both are reset on the way in and again on
// the way out.
class PrinterTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    for (const char* name : {"Receipt", "Laser", "Zebra"}) ASSERT_TRUE(ForceDirectories(root_.File(std::string("printers/") + name)));
    // The default is given as "laser" on purpose: it has to find the folder "Laser" and be
    // reported in the folder's spelling.
    backend_ = std::make_shared<TFolderPrinterBackend>(root_.File("printers"), "laser");
    previous_ = SetPrinterBackend(backend_);
    SetPrinterIndex(-1);
  }
  void TearDown() override {
    SetPrinterBackend(previous_);
    SetPrinterIndex(-1);
    TempRootTest::TearDown();
  }
  std::shared_ptr<TFolderPrinterBackend> backend_;
  std::shared_ptr<TPrinterBackend> previous_;
};

TEST_F(PrinterTest, FolderBackendListsPrintersAndKeepsEachJobWhole) {
  // SetUp makes Receipt first, so this order shows that the list is sorted and not in order of
  // creation.
  EXPECT_EQ(backend_->Printers(), (std::vector<std::string>{"Laser", "Receipt", "Zebra"}));
  EXPECT_EQ(backend_->DefaultPrinter(), "Laser");

  TRawPrintJob job(backend_);
  std::string error;
  ASSERT_TRUE(job.Open("RECEIPT", error));
  size_t written = 0;
  ASSERT_TRUE(job.StartDocument("My Document", error));
  ASSERT_TRUE(job.StartPage(error));
  ASSERT_TRUE(job.Write("one\n", written, error));
  // The count is of this one write: "one\n" is 4 bytes.
  EXPECT_EQ(written, 4u);
  ASSERT_TRUE(job.Write("two\n", written, error));
  EXPECT_FALSE(FileExists(root_.File("printers/Receipt/0001.prn")));  // nothing before the document ends
  ASSERT_TRUE(job.EndPage(error));
  ASSERT_TRUE(job.EndDocument(error));
  EXPECT_EQ(root_.Read("printers/Receipt/0001.prn"), "one\ntwo\n");
  // Submit does a whole job in one call and takes the next number in the same folder, 0002 after
  // 0001.
  ASSERT_TRUE(backend_->Submit("Receipt", "t", "again", error));
  EXPECT_EQ(root_.Read("printers/Receipt/0002.prn"), "again");

  TRawPrintJob missing(backend_);
  EXPECT_FALSE(missing.Open("Nowhere", error));
  EXPECT_EQ(error, "The printer name is invalid.  The printer \"Nowhere\" is not installed.");
  EXPECT_FALSE(missing.Open("", error));
  EXPECT_EQ(error, "The printer name is invalid.");
  // A job whose Open failed has no printer, so a document cannot be started on it.
  EXPECT_FALSE(missing.StartDocument("x", error));
}

TEST_F(PrinterTest, WithoutAPrinterOfThePrintSystemThePdfFolderPrinterStandsIn) {
  // A print system with no printer: the folder printer below the root.
  const auto none = std::make_shared<TFolderPrinterBackend>(root_.File("no-printers"));
  const std::shared_ptr<TPrinterBackend> chosen = PrintSystemOrPdfFolder(none);
  const auto* folder = dynamic_cast<const TFolderPrinterBackend*>(chosen.get());
  ASSERT_NE(folder, nullptr);
  EXPECT_NE(chosen, none);
  EXPECT_TRUE(folder->Announced());
  // Capital P: this is another folder than the fixture's "printers", so none of its three printers
  // can show up here.
  EXPECT_EQ(folder->Folder(), root_.File("Printers"));
  EXPECT_EQ(chosen->Printers(), std::vector<std::string>{"PDF"});
  EXPECT_EQ(chosen->DefaultPrinter(), "PDF");
  std::string error;
  ASSERT_TRUE(chosen->Submit("pdf", "t", "log\n", error)) << error;
  EXPECT_EQ(folder->LastJobFile(), root_.File("Printers/PDF/0001.prn"));
  EXPECT_EQ(root_.Read("Printers/PDF/0001.prn"), "log\n");
  // A print system with printers is used as it is.
  EXPECT_EQ(PrintSystemOrPdfFolder(backend_), backend_);
  EXPECT_FALSE(backend_->Announced());
}

TEST_F(PrinterTest, CurrentPrinterIsAnIndexIntoTheListOrTheDefault) {
  EXPECT_EQ(CurrentPrinterName(), "Laser");
  // Indexes count from 0 in the sorted list: Laser 0, Receipt 1, Zebra 2.
  EXPECT_EQ(PrinterIndexOf("zebra"), 2);
  EXPECT_EQ(PrinterIndexOf("Nowhere"), -1);
  SetPrinterIndex(PrinterIndexOf("zebra"));
  EXPECT_EQ(CurrentPrinterName(), "Zebra");
  // 7 is past the end of three printers and falls back to the default, just as -1 does.
  SetPrinterIndex(7);
  EXPECT_EQ(CurrentPrinterName(), "Laser");
}

TEST(PrinterSelectionTest, FolderNamedInTheEnvironmentIsChosenOverCups) {
  testing::TempRoot root;
  ASSERT_TRUE(ForceDirectories(root.File("p/Only")));
  ::setenv(kPrinterFolderVariable, root.File("p").c_str(), 1);
  EXPECT_EQ(PrinterBackend()->Printers(), std::vector<std::string>{"Only"});
  ::unsetenv(kPrinterFolderVariable);
  // Without it: CUPS when it has a printer, else the PDF folder printer of the root.
  const std::shared_ptr<TPrinterBackend> chosen = PrinterBackend();
  // Which branch runs depends on the machine's own CUPS printers.
  if (!TCupsPrinterBackend().Printers().empty()) {
    EXPECT_NE(dynamic_cast<TCupsPrinterBackend*>(chosen.get()), nullptr);
  } else {
    const auto* folder = dynamic_cast<TFolderPrinterBackend*>(chosen.get());
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->Announced());
    EXPECT_EQ(folder->Folder(), root.File("Printers"));
  }
}

// The default is the print system's own answer, whatever language its
// commands speak; a program that installs none has no default printer.
TEST(PrinterSelectionTest, CupsDefaultComesFromTheInstalledSource) {
  EXPECT_EQ(TCupsPrinterBackend().DefaultPrinter(), "");
  SetDefaultPrinterSource([] { return std::string("Étiquettes 2"); });
  EXPECT_EQ(TCupsPrinterBackend().DefaultPrinter(), "Étiquettes 2");
  // The source is shared by the process, so it is taken out again; the default is then empty as
  // before.
  SetDefaultPrinterSource(nullptr);
  EXPECT_EQ(TCupsPrinterBackend().DefaultPrinter(), "");
}

}  // namespace
}  // namespace quorlen
