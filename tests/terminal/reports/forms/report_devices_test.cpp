/*
 * Prints reports through the installed device and checks the PDF files or the preview that result.
 * PrintDetail writes a CSV file, opens it in the detail pipeline and prints to "Printer" or
 * "Screen". A printer here is a folder that receives numbered PDF files, so tests read pages and
 * printer choice from the disk. The preview blocks in its own event loop, so a zero timer queued
 * beforehand inspects and closes it. Printer, dialogs, device and reports module are shared by the
 * process, and the fixture sets them up and takes them down around each test.
 */
#include "terminal/reports/forms/report_devices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsView>
#include <QScrollBar>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <filesystem>
#include <optional>

#include "common/base/qv_exception.h"
#include "platform/printer.h"
#include "platform/system_root.h"
#include "terminal/reports/dm_reports.h"
#include "terminal/reports/forms/Fdisplay_detail.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"
#include "tests/terminal/reports/forms/scripted_detail_dialogs.h"

namespace quorlen {
namespace {

class ReportDevicesTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    testing::QtTestApp();
    SettingsTest::SetUp();
    testing::FixClock(2026, 3, 14, 9, 30);
    WriteInstalled("Quorlen.ini", "[RECEIPTS]\r\nSTORE_NAME=Main Street\r\n");
    // The backend finds its printers as folders below this one, so they are made before it is
    // installed.
    for (const char* printer : {"Laser", "Receipt"}) ASSERT_TRUE(ForceDirectories(root_.File("printers/") + printer));
    previousBackend_ = SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("printers"), "Laser"));
    // Drops any printer chosen earlier, so that each test starts from the default, Laser.
    SetPrinterIndex(-1);
    dialog_ = std::make_shared<testing::ScriptedDetailDialogs>();
    previousDialogs_ = SetDetailDialogs(dialog_);
    InstallReportDevice();
    CreateReportsModule();
  }
  void TearDown() override {
    // The module goes first, while the device and dialogs its reports print through are still
    // installed. The printer index is reset after the old backend is back, because an index chosen
    // in a test counts that test's printers.
    FreeReportsModule();
    SetReportDevice(nullptr);
    SetDetailDialogs(previousDialogs_);
    SetPrinterBackend(previousBackend_);
    SetPrinterIndex(-1);
    SettingsTest::TearDown();
  }
  // A detail file of `rows` rows.
  std::string DetailFile(int rows) {
    std::string text;
    for (int i = 1; i <= rows; ++i) {
      const std::string item = std::to_string(i);
      // The values follow the row number: row 3 has item 3, amount 300, A3, 103 and R3. The quoted
      // name holds a comma, which the reader must not take for a field separator.
      text += "CC Sale,APPROVED " + item + "," + item + ",012," + std::to_string(i * 100) +
              ",03/14/26,10:15:00,000,A" + item + "," + std::to_string(100 + i) +
              ",R" + item + ",S,Y,M,411111XXXXXX1111,V,1228,,,,\"Smith, J\",03/14/2026 to 03/14/2026\r\n";
    }
    root_.Write("tmp/detail.csv", text);
    return root_.File("tmp/detail.csv");
  }
  // Prints as the printing code does: file, close, open, device, print, close.
  void PrintDetail(int rows, const std::string& device = "Printer") {
    // This is the shared module, so a printer name or dialog setting made on rptDetail before the
    // call applies to this print and stays for the next.
    TdmReports& module = *dmReports;
    module.pipeDetail.SetFileName(DetailFile(rows));
    module.pipeDetail.Close();
    module.pipeDetail.Open();
    module.rptDetail.SetDeviceType(device);
    module.rptDetail.Print();
    module.pipeDetail.Close();
  }
  // Counts page objects in the raw bytes. "/Type /Page" is also the start of "/Type /Pages", the
  // node of the page tree, so a match that goes on with the s is left out.
  static int PdfPages(const std::string& pdf) {
    int pages = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
      if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
    return pages;
  }

  std::shared_ptr<testing::ScriptedDetailDialogs> dialog_;
  std::shared_ptr<TPrinterBackend> previousBackend_;
  std::shared_ptr<TDetailDialogs> previousDialogs_;
};

TEST_F(ReportDevicesTest, AThousandRowsPrintAsAPdfOnTheChosenPrinterWithoutADialog) {
  dmReports->rptDetail.SetShowPrintDialog(false);
  PrintDetail(1000);
  EXPECT_TRUE(dialog_->offeredPrinters.empty());
  const std::string pdf = root_.Read("printers/Laser/0001.pdf");
  ASSERT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
  // The report's own page count is first shown to be large, then compared with the file, so a
  // print cut short would fail.
  EXPECT_GT(dmReports->rptDetail.PageCount(), 20);
  EXPECT_EQ(PdfPages(pdf), dmReports->rptDetail.PageCount());

  dmReports->rptDetail.SetPrinterName("Receipt");
  PrintDetail(3);
  // Each printer numbers its own jobs: Receipt starts at 0001 and Laser gets no second file.
  EXPECT_EQ(PdfPages(root_.Read("printers/Receipt/0001.pdf")), 1);
  EXPECT_FALSE(std::filesystem::exists(root_.File("printers/Laser/0002.pdf")));
}

TEST_F(ReportDevicesTest, ThePrintDialogComesFirstAndCancellingPrintsNothing) {
  SetPrinterIndex(PrinterIndexOf("Receipt"));
  PrintDetail(5);  // cancelled
  // Until an answer is set the scripted dialog cancels, which is how the first print ended.
  dialog_->printerAnswer = "Laser";
  PrintDetail(5);
  // Both dialogs offered Receipt. Choosing Laser holds for that one job and leaves the current
  // printer unchanged, as the last check confirms.
  EXPECT_EQ(dialog_->offeredPrinters, (std::vector<std::string>{"Receipt", "Receipt"}));
  EXPECT_FALSE(std::filesystem::exists(root_.File("printers/Receipt/0001.pdf")));
  EXPECT_EQ(PdfPages(root_.Read("printers/Laser/0001.pdf")), 1);
  EXPECT_FALSE(std::filesystem::exists(root_.File("printers/Laser/0002.pdf")));
  EXPECT_EQ(CurrentPrinterName(), "Receipt");
}

TEST_F(ReportDevicesTest, WithoutAPrinterPreviewAndPrintGoToAPdfFileBelowTheRoot) {
  testing::PromptScript prompt;
  // This folder was never created, so the backend has no printers and the PDF fallback takes over.
  SetPrinterBackend(PrintSystemOrPdfFolder(std::make_shared<TFolderPrinterBackend>(root_.File("no-printers"))));
  EXPECT_EQ(CurrentPrinterName(), "PDF");
  int pages = 0;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    // Without a preview the callback leaves pages at 0, and the check after the print fails.
    if (dialog == nullptr) return;
    if (auto* preview = dialog->findChild<QPrintPreviewWidget*>()) pages = preview->pageCount();
    dialog->reject();
  });
  PrintDetail(3, "Screen");
  EXPECT_EQ(pages, 1);
  EXPECT_TRUE(prompt->Shown().empty());

  dmReports->rptDetail.SetShowPrintDialog(false);
  PrintDetail(3);
  // The number 0001 also shows that the preview before it wrote no file.
  const std::string pdf = root_.Read("Printers/PDF/0001.pdf");
  ASSERT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
  EXPECT_EQ(PdfPages(pdf), 1);
  ASSERT_EQ(prompt->Texts(), std::vector<std::string>{"No printer is installed; the report was written to " +
                                                      root_.File("Printers/PDF/0001.pdf")});
  EXPECT_EQ(prompt->Shown().front().icon, TPromptIcon::Information);
}

TEST_F(ReportDevicesTest, TheScreenShowsAModalMaximisedPreviewAtPageWidth) {
  bool modal = false;
  bool maximised = false;
  int pages = 0;
  // Stays empty if no preview is found, so the comparison cannot pass on a default zoom mode.
  std::optional<QPrintPreviewWidget::ZoomMode> zoom;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    modal = dialog->isModal();
    maximised = dialog->windowState().testFlag(Qt::WindowMaximized);
    if (auto* preview = dialog->findChild<QPrintPreviewWidget*>()) {
      zoom = preview->zoomMode();
      pages = preview->pageCount();
    }
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS"))
      dialog->grab().save(QString("%1/g7-report-preview.png").arg(folder));
    dialog->reject();
  });
  PrintDetail(60, "Screen");
  EXPECT_TRUE(modal);
  EXPECT_TRUE(maximised);
  EXPECT_EQ(zoom, QPrintPreviewWidget::FitToWidth);
  EXPECT_EQ(pages, dmReports->rptDetail.PageCount());
  EXPECT_GE(pages, 2);
  EXPECT_TRUE(dialog_->offeredPrinters.empty());
  EXPECT_FALSE(std::filesystem::exists(root_.File("printers/Laser/0001.pdf")));
}

// At page width on a large screen the page is taller than the window: the
// preview opens with the report's heading in sight, also after the window
// manager has resized it, until the user scrolls.
TEST_F(ReportDevicesTest, ThePreviewOpensAtTheTopOfItsFirstPage) {
  for (const int width : {900, 1150, 1400}) {
    SCOPED_TRACE(width);
    std::optional<int> shownAt;
    std::optional<int> afterResize;
    std::optional<int> afterScroll;
    int top = -1;
    int bottom = -1;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      auto* view = dialog->findChild<QGraphicsView*>();
      if (view == nullptr) return;
      QScrollBar* bar = view->verticalScrollBar();
      // The preview opens maximised, so it is brought back to normal before it is given a size.
      dialog->showNormal();
      dialog->resize(width, 700);
      // Lets the resize and the fit that follows it take effect; the scroll bar's range is read
      // only then.
      QApplication::processEvents();
      shownAt = bar->value();
      top = bar->minimum();
      bottom = bar->maximum();
      dialog->resize(width + 40, 720);
      QApplication::processEvents();
      // Measured from the minimum, since the range may change with the window's size.
      afterResize = bar->value() - bar->minimum();
      if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS"))
        dialog->grab().save(QString("%1/preview-%2.png").arg(folder).arg(width));
      // Once the user has scrolled, the next fit no longer brings the top back.
      bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      // Back to the first size, so that the value read next can be compared with top.
      dialog->resize(width, 700);
      QApplication::processEvents();
      afterScroll = bar->value();
      dialog->reject();
    });
    PrintDetail(60, "Screen");
    // If this was set, the callback ran to its end, because it has no return after this value is
    // stored. The later values are then set too.
    ASSERT_TRUE(shownAt.has_value());
    EXPECT_LT(top, bottom);  // the page does not fit: there is a place to open at
    EXPECT_EQ(*shownAt, top);
    EXPECT_EQ(afterResize, 0);
    EXPECT_NE(afterScroll, top);
  }
}

TEST_F(ReportDevicesTest, EveryLayoutPrintsItsFixture) {
  // Job numbers follow the loop, so every report has to produce exactly one file: the third is
  // 0003.pdf.
  int job = 0;
  for (const auto& report : dmReports->Reports()) {
    SCOPED_TRACE(report->Name());
    report->Pipeline().SetFileName(std::string(QUORLEN_REPORT_TEST_DIR) + "/fixtures/" + report->Name() + ".csv");
    report->SetDeviceType("Printer");
    report->SetShowPrintDialog(false);
    // Nothing opens the pipeline here, unlike in PrintDetail. Print opens it and must close it
    // again, as checked below.
    report->Print();
    char name[32];
    std::snprintf(name, sizeof name, "printers/Laser/%04d.pdf", ++job);
    EXPECT_EQ(PdfPages(root_.Read(name)), report->PageCount());
    EXPECT_FALSE(report->Pipeline().Active());
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS"))
      std::filesystem::copy_file(root_.File(name), std::string(folder) + "/g7-" + report->Name() + ".pdf",
                                 std::filesystem::copy_options::overwrite_existing);
  }
}

TEST_F(ReportDevicesTest, AFileThatCannotBeReadFailsThePrint) {
  dmReports->rptDetail.SetShowPrintDialog(false);
  dmReports->pipeDetail.SetFileName(root_.File("tmp/missing.csv"));
  dmReports->rptDetail.SetDeviceType("Printer");
  // SetFileName accepts the missing file. The error comes from Print, which is where the file is
  // opened.
  EXPECT_THROW(dmReports->rptDetail.Print(), EQuorlenError);
}

}  // namespace
}  // namespace quorlen
