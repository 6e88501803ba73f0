#include "common/forms/qt_document_printer.h"

#include <gtest/gtest.h>

#include "common/forms/qt_services.h"
#include "common/system/windows_integration.h"
#include "platform/printer.h"
#include "platform/prompt.h"
#include "platform/system_root.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

TEST(QtDocumentPrinterTest, ReceiptPrintedAsADocumentBecomesAPdfOfTheChosenPrinter) {
  testing::QtTestApp();
  testing::TempRoot root;
  ASSERT_TRUE(ForceDirectories(root.File("printers/Laser")));
  ASSERT_TRUE(ForceDirectories(root.File("printers/Receipt")));
  ::setenv(kPrinterFolderVariable, root.File("printers").c_str(), 1);
  InstallQtServices();

  TReceiptPrintOptions options;
  options.windowsPrinting = true;
  PrintStringList({"QUORLEN TEST STORE", "Total    $10.00"}, "receipt", options);

  std::string pdf;
  ASSERT_TRUE(ReadWholeFile(root.File("printers/Receipt/0001.pdf"), pdf));
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_FALSE(FileExists(root.File("printers/Receipt/0001.prn")));

  // Straight through the printer, on the default when no name is given.
  TQtTextDocumentPrinter(root.File("direct")).Print({"line"}, "", "Courier New", 10, "Quorlen");
  EXPECT_TRUE(FileExists(root.File("direct/default/0001.pdf")));

  ::unsetenv(kPrinterFolderVariable);
  SetCurrentPrompt(nullptr);
  SetTextDocumentPrinter(nullptr);
}

// Without a printer of the print system, a text print (the server's log, a
// receipt) becomes a PDF page of the machine's PDF printer, and the user is
// told which file it is.
TEST(QtDocumentPrinterTest, TheStandInPdfPrinterWritesTextAsAPdfAndNamesIt) {
  testing::QtTestApp();
  testing::TempRoot root;
  ::unsetenv(kPrinterFolderVariable);
  InstallQtServices();
  auto prompt = std::make_shared<TScriptedPrompt>();
  SetCurrentPrompt(prompt);
  const std::shared_ptr<TPrinterBackend> previous =
      SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root.File("Printers"), "PDF", true));
  ASSERT_TRUE(ForceDirectories(root.File("Printers/PDF")));

  PrintStringList({"Quorlen Server Log", " ", "12:00:01  Ready"}, "", TReceiptPrintOptions{});

  const std::string file = root.File("Printers/PDF/0001.pdf");
  std::string pdf;
  ASSERT_TRUE(ReadWholeFile(file, pdf));
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_FALSE(FileExists(root.File("Printers/PDF/0001.prn")));
  ASSERT_EQ(prompt->Texts().size(), 1u);
  EXPECT_EQ(prompt->Texts()[0], "No printer is installed; the print was written to " + file);

  SetPrinterBackend(previous);
  SetCurrentPrompt(nullptr);
  SetTextDocumentPrinter(nullptr);
}

}  // namespace
}  // namespace quorlen
