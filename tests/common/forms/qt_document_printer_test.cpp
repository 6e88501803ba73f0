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

}  // namespace
}  // namespace quorlen
