// Printing and previewing the reports window's pages through its buttons,
// offscreen, over a transaction database written by the system's own insert,
// on the printers of the folder back end: the 40-column text and the page
// reports, the grouping caption, the temporary file gone on every path, and
// a machine without printers.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <algorithm>
#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/forms/qt_text.h"
#include "common/settings/settings_helpers.h"
#include "common/system/sys_event_log.h"
#include "platform/printer.h"
#include "platform/system_root.h"
#include "terminal/reports/dm_reports.h"
#include "terminal/reports/forms/Fdisplay_detail.h"
#include "terminal/reports/forms/Freports.h"
#include "terminal/reports/forms/print_report_command_line.h"
#include "terminal/reports/forms/report_devices.h"
#include "terminal/reports/recording_painter.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/audit_capture.h"
#include "tests/support/scripted_prompt.h"
#include "tests/terminal/reports/forms/scripted_detail_dialogs.h"
#include "tests/terminal/reports/report_file_test.h"

namespace quorlen::testing {
namespace {

// The texts a page report drew, kept before the Qt device prints or
// previews it.
class CapturingDevice : public TReportDevice {
 public:
  // The report is drawn twice, first into the recorder and then by Qt. Its name is therefore noted
  // even when the print is cancelled or fails afterwards.
  void Print(TBandReport& report) override {
    Capture(report);
    qt_.Print(report);
  }
  void Preview(TBandReport& report) override {
    Capture(report);
    qt_.Preview(report);
  }
  std::vector<std::string> reports;
  std::vector<std::string> texts;

 private:
  // Names and texts pile up over the life of the device, so a test that looks at one run alone
  // clears them first.
  void Capture(TBandReport& report) {
    reports.push_back(report.Name());
    TRecordingPainter painter;
    report.PrintTo(painter);
    for (const TReportText& text : painter.texts) texts.push_back(text.text);
  }
  TQtReportDevice qt_;
};

// Show returns at once instead of opening a modal window, so a preview of the text needs no one to
// close it. Entry n of the captions belongs to entry n of the texts.
class RecordingViewer : public TDetailTextViewer {
 public:
  void Show(const std::vector<std::string>& lines, const std::string& caption, TWindowState) override {
    captions.push_back(caption);
    shown.push_back(lines);
  }
  std::vector<std::string> captions;
  std::vector<std::vector<std::string>> shown;
};

// SetUp replaces the printers, the page device, the dialogs and the text viewer with recorders and
// stores four transactions. A test opens the window with or without the 40-column format, loads a
// page, clicks a button and reads what the recorders and the printer folders hold.
class ReportsPrintTest : public ReportFileTest {
 protected:
  void SetUp() override {
    QtTestApp();
    ReportFileTest::SetUp();
    BeTheTerminal();
    // Each folder below "printers" is a printer of that name, and its jobs are the files in it.
    // The back end gets "Receipt" as its default.
    for (const char* printer : {"Capture Printer", "Receipt"})
      ASSERT_TRUE(ForceDirectories(root_.File("printers/") + printer));
    previousBackend_ = SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("printers"), "Receipt"));
    // The chosen printer is kept outside the fixture, so it is reset here and in TearDown;
    // otherwise one test's choice would be offered in the next.
    SetPrinterIndex(-1);
    previousDevice_ = SetReportDevice(device_);
    previousDialogs_ = SetDetailDialogs(dialogs_);
    previousViewer_ = SetDetailTextViewer(viewer_);
    // Three sales of 1250 cents at 10:01, 10:02 and 10:03. The fourth below is marked as keyed, so
    // grouping by card entry has something to tell apart.
    for (const char* item : {"1", "2", "3"}) Store(Row("10:0" + std::string(item) + ":00", "1", item, "1250"));
    TQVTransactionValues keyed = Row("11:00:00", "1", "4", "500");
    keyed.ACCOUNTENTRY = "K";
    Store(keyed);
  }
  void TearDown() override {
    // The window goes before the reports module, and both go before the devices and dialogs that
    // they print through are exchanged.
    form_.reset();
    FreeReportsModule();
    SetDetailTextViewer(previousViewer_);
    SetDetailDialogs(previousDialogs_);
    SetReportDevice(previousDevice_);
    SetPrinterBackend(previousBackend_);
    SetPrinterIndex(-1);
    ReportFileTest::TearDown();
  }

  // The window over settings with or without the 40-column format, its
  // pages prepared, as the reports button opens it.
  TfrmReports& Open(bool fortyColumns) {
    // The settings are saved first because the module and the window are created over them. The
    // returned reference is valid until form_ is reset or this is called again.
    TVSKKDRini settings;
    settings.UseLocalModem = true;
    settings.Report40ColumnFormat = fortyColumns;
    settings.Save();
    CreateReportsModule();
    form_ = std::make_unique<TfrmReports>();
    form_->PrepareReportPages();
    return *form_;
  }
  // The page of 2 March loaded.
  void Load(TReportPage page) {
    TfrmReports& form = *form_;
    form.SetActivePage(page);
    // Start and end are the same day, so the period reads "03/02/2026 to 03/02/2026" in the text
    // and in the page report.
    form.Page(page).start->setDate(QDate(2026, 3, 2));
    form.Page(page).end->setDate(QDate(2026, 3, 2));
    form.btnLoad->click();
  }
  std::vector<std::string> Jobs(const std::string& printer) const {
    std::vector<std::string> jobs;
    const std::string folder = root_.File("printers/" + printer);
    // Iterating over a folder that does not exist would throw; here it simply counts as no jobs.
    if (!std::filesystem::exists(folder)) return jobs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) jobs.push_back(entry.path().string());
    // A directory is listed in no particular order, so the paths are sorted to make the result
    // repeatable.
    std::sort(jobs.begin(), jobs.end());
    return jobs;
  }
  // tempFolder_ is listed whatever TMPDIR points to at the time. Empty means that no print or
  // preview left its intermediate file behind.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tempFolder_))
      names.push_back(entry.path().filename().string());
    return names;
  }
  // Compares whole drawn texts, which suits captions known exactly. DrawnWithin below also finds a
  // phrase inside a longer text, such as the period in a heading line.
  bool Drawn(const std::string& text) const {
    return std::find(device_->texts.begin(), device_->texts.end(), text) != device_->texts.end();
  }
  bool DrawnWithin(const std::string& text) const {
    return std::any_of(device_->texts.begin(), device_->texts.end(),
                       [&](const std::string& drawn) { return drawn.find(text) != std::string::npos; });
  }
  static void Screenshot(QWidget& widget, const std::string& name) {
    // Pictures are taken only when the environment names a folder for them; otherwise this does
    // nothing.
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOT_DIR"))
      widget.grab().save(ToQString(std::string(folder) + "/" + name + ".png"));
  }
  // Closes the modal window that the next click opens, after a picture of
  // it; it looks for it until it is there (a load may run the event loop
  // before the window opens).
  static void CloseNextModal(const std::string& screenshot, std::string* title = nullptr) {
    // A click that opens a modal window does not return until it closes, so this must be called
    // before the click. The timer then fires inside the window's own event loop. Call it only
    // where a modal window will open.
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    // The title pointer is kept until the window appears, so the string it points to must outlive
    // the click.
    QObject::connect(poll, &QTimer::timeout, [poll, screenshot, title] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) return;
      // Stopped before the events are processed below, or the timer could fire again in the middle
      // of its own work. A timer may not be deleted inside its own signal, hence deleteLater.
      poll->stop();
      poll->deleteLater();
      if (title != nullptr) *title = FromQString(modal->windowTitle());
      // Tall enough for a whole page at the preview's page width.
      modal->setWindowState(Qt::WindowNoState);
      modal->resize(900, 1250);
      QApplication::processEvents();
      if (auto* preview = modal->findChild<QPrintPreviewWidget*>()) preview->fitToWidth();
      QApplication::processEvents();
      Screenshot(*modal, screenshot);
      // Ends the modal loop and lets the click that opened the window return.
      modal->close();
    });
    poll->start();
  }

  PromptScript prompt_;
  std::unique_ptr<TfrmReports> form_;
  // The recorders are shared with the program while installed, so a test can still read them here
  // after a print.
  std::shared_ptr<CapturingDevice> device_ = std::make_shared<CapturingDevice>();
  std::shared_ptr<ScriptedDetailDialogs> dialogs_ = std::make_shared<ScriptedDetailDialogs>();
  std::shared_ptr<RecordingViewer> viewer_ = std::make_shared<RecordingViewer>();
  std::shared_ptr<TPrinterBackend> previousBackend_;
  std::shared_ptr<TReportDevice> previousDevice_;
  std::shared_ptr<TDetailDialogs> previousDialogs_;
  std::shared_ptr<TDetailTextViewer> previousViewer_;
};

TEST_F(ReportsPrintTest, FortyColumnTextPreviewsInTheViewerAndPrintsRawAfterTheDialog) {
  TfrmReports& form = Open(true);
  Load(TReportPage::CCTotals);
  // The text after << is evaluated only when the assertion fails, and then there is a first prompt
  // to read.
  ASSERT_TRUE(prompt_->Texts().empty()) << prompt_->Texts()[0];

  form.btnPreview->click();
  ASSERT_EQ(viewer_->captions, std::vector<std::string>{"Print Preview"});
  // A copy of the previewed lines, compared further down with what the printer received.
  const std::vector<std::string> lines = viewer_->shown[0];
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("03/02/2026 to 03/02/2026") != std::string::npos;
  }));
  // In this format a preview goes to the text viewer alone: no page report is drawn and no printer
  // is asked for.
  EXPECT_TRUE(device_->reports.empty());
  EXPECT_TRUE(dialogs_->offeredPrinters.empty());

  form.btnPrint->click();  // the dialog cancelled
  // The dialogs have no answer yet, which counts as a cancel. The default printer was offered, and
  // nothing was written to either folder.
  EXPECT_EQ(dialogs_->offeredPrinters, std::vector<std::string>{"Receipt"});
  EXPECT_TRUE(Jobs("Receipt").empty());
  EXPECT_TRUE(Jobs("Capture Printer").empty());

  dialogs_->printerAnswer = "Capture Printer";
  form.btnPrint->click();
  const std::vector<std::string> jobs = Jobs("Capture Printer");
  ASSERT_EQ(jobs.size(), 1u);
  std::string raw;
  ASSERT_TRUE(ReadWholeFile(jobs[0], raw));
  // Every previewed line must be in the job, followed by a newline, so the preview and the raw
  // print show the same text.
  for (const std::string& line : lines) EXPECT_NE(raw.find(line + "\n"), std::string::npos) << line;
  EXPECT_TRUE(device_->reports.empty());
  EXPECT_TRUE(prompt_->Texts().empty());

  // The analysis has no text of its own: the page report, as a PDF.
  SetPrinterIndex(-1);
  Load(TReportPage::Analyze);
  dialogs_->printerAnswer.reset();
  form.btnPrint->click();
  // The name is recorded although the dialog is cancelled, because the device captures the report
  // before Qt asks for the printer.
  EXPECT_EQ(device_->reports, std::vector<std::string>{"rptAnalysis"});
  // Two of the three came from the text prints above, one from this page report.
  EXPECT_EQ(dialogs_->offeredPrinters.size(), 3u);  // the engine's own print dialog, cancelled
  dialogs_->printerAnswer = "Receipt";
  form.btnPrint->click();
  ASSERT_EQ(Jobs("Receipt").size(), 1u);
  EXPECT_EQ(Jobs("Receipt")[0].substr(Jobs("Receipt")[0].size() - 4), ".pdf");
  // Still the one preview from the start of the test; the analysis did not pass through the text
  // viewer.
  EXPECT_EQ(viewer_->captions.size(), 1u);
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(ReportsPrintTest, TheRealTextViewerShowsThePreview) {
  // Takes out the recording viewer so that the installed one is the real window. TearDown still
  // restores the viewer from before SetUp.
  SetDetailTextViewer(nullptr);
  InstallDetailTextViewer();
  TfrmReports& form = Open(true);
  Load(TReportPage::Detail);
  std::string title;
  // Set up before the click, because the click returns only after the viewer has been closed.
  CloseNextModal("h4-text-print-preview", &title);
  form.btnPreview->click();
  EXPECT_EQ(title, "Print Preview");
  EXPECT_TRUE(device_->reports.empty());
}

TEST_F(ReportsPrintTest, ThePageReportPrintsAPdfWithItsGroupingAndLeavesNoFile) {
  TfrmReports& form = Open(false);
  // The entry is found by its text, so the test does not depend on its place in the list.
  form.cmbCCTotalsGroupBy->setCurrentIndex(form.cmbCCTotalsGroupBy->findText("CC Entry"));
  Load(TReportPage::CCTotals);
  ASSERT_TRUE(prompt_->Texts().empty()) << prompt_->Texts()[0];
  dialogs_->printerAnswer = "Capture Printer";
  form.btnPrint->click();
  EXPECT_EQ(device_->reports, std::vector<std::string>{"rptCCTotals"});
  // The grouping appears as a caption of its own: the name of the group field followed by two
  // spaces and a dash.
  EXPECT_TRUE(Drawn("CC Entry  - "));
  EXPECT_TRUE(DrawnWithin("03/02/2026 to 03/02/2026"));
  ASSERT_EQ(Jobs("Capture Printer").size(), 1u);
  std::string pdf;
  ASSERT_TRUE(ReadWholeFile(Jobs("Capture Printer")[0], pdf));
  // "%PDF-" are the first five bytes of any PDF file, enough to tell it from the raw text of the
  // other format.
  EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
  EXPECT_TRUE(TemporaryFiles().empty());

  // The first entry groups by nothing. The page is loaded again because the rows on hand were
  // built for the former grouping.
  form.cmbCCTotalsGroupBy->setCurrentIndex(0);
  Load(TReportPage::CCTotals);
  // Only the texts are cleared, so the checks below see the preview alone, while the list of
  // reports goes on from one to two.
  device_->texts.clear();
  std::string title;
  CloseNextModal("h4-page-print-preview", &title);
  form.btnPreview->click();
  EXPECT_EQ(title, "Quorlen Credit Card Totals");
  EXPECT_EQ(device_->reports.size(), 2u);
  EXPECT_FALSE(Drawn("GroupBy - "));
  // Looks for the dash with its spaces in every text, so a caption with an empty group name would
  // be found as well.
  for (const std::string& text : device_->texts) EXPECT_EQ(text.find("  - "), std::string::npos) << text;
  EXPECT_TRUE(TemporaryFiles().empty());
  // The one job is the earlier print; previewing adds none.
  EXPECT_EQ(Jobs("Capture Printer").size(), 1u);
  EXPECT_TRUE(viewer_->captions.empty());
}

// On a machine without a printer the one printer choice offers the PDF folder:
// the window's Print and the preview's Print button each write a PDF file and
// say where it went.
TEST_F(ReportsPrintTest, WithoutAPrinterTheWindowAndThePreviewPrintAPdfAndNameIt) {
  // The folder "no-printers" is never created, so the inner back end has no printer and the
  // wrapper offers the PDF folder in its place.
  SetPrinterBackend(PrintSystemOrPdfFolder(std::make_shared<TFolderPrinterBackend>(root_.File("no-printers"))));
  // The plain Qt device, without the recorder around it, since this test checks the files that are
  // written and the prompts.
  SetReportDevice(std::make_shared<TQtReportDevice>());
  TfrmReports& form = Open(false);
  Load(TReportPage::CCTotals);
  ASSERT_TRUE(prompt_->Texts().empty()) << prompt_->Texts()[0];
  dialogs_->printerAnswer = "PDF";
  // True only when the file exists and begins like a PDF. The files are numbered in the order of
  // printing, so the window's print is 0001 and the preview's is 0002.
  const auto written = [this](const char* name) {
    std::string pdf;
    return ReadWholeFile(root_.File(std::string("Printers/PDF/") + name), pdf) && pdf.compare(0, 5, "%PDF-") == 0;
  };

  form.btnPrint->click();
  EXPECT_TRUE(written("0001.pdf"));
  EXPECT_EQ(dialogs_->offeredPrinters, std::vector<std::string>{"PDF"});

  // The preview's own Print button, pressed once the preview shows.
  bool pressed = false;
  // Works like CloseNextModal, but waits for a print preview dialog in particular, so another
  // modal window would not end the wait.
  auto* poll = new QTimer(qApp);
  poll->setInterval(20);
  // pressed is captured by reference; that holds because the click below does not return before
  // the preview has closed.
  QObject::connect(poll, &QTimer::timeout, [poll, &pressed] {
    auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    if (preview == nullptr) return;
    poll->stop();
    poll->deleteLater();
    for (QAction* action : preview->findChildren<QAction*>()) {
      // The mnemonic sign is removed before comparing, and the whole text must match, so other
      // actions that merely mention printing are passed over. The flag stops a second action of
      // the same name from printing again.
      if (!pressed && action->text().remove(QLatin1Char('&')) == QLatin1String("Print")) {
        pressed = true;
        action->trigger();
      }
    }
    // Without a Print action the dialog is dismissed here, so the test fails at its check instead
    // of waiting for ever.
    if (!pressed) preview->reject();
  });
  poll->start();
  form.btnPreview->click();
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(written("0002.pdf"));
  // One message for each print, in that order, each naming the file just written.
  EXPECT_EQ(prompt_->Texts(),
            (std::vector<std::string>{"No printer is installed; the report was written to " +
                                          root_.File("Printers/PDF/0001.pdf"),
                                      "No printer is installed; the report was written to " +
                                          root_.File("Printers/PDF/0002.pdf")}));
}

TEST_F(ReportsPrintTest, APrintThatFailsLeavesNoFileAndSaysWhy) {
  TfrmReports& form = Open(false);
  Load(TReportPage::Detail);
  // A plain file used as the temporary folder in the second case: no file can be created below it,
  // so the print fails before it reaches the printer.
  root_.Write("printers-gone", "");
  const struct {
    const char* name;
    std::string temporaryFolder;
    const char* printer;
  } cases[] = {
      {"the printer cannot take the job", tempFolder_, "Gone"},
      {"the file cannot be written", root_.File("printers-gone"), "Capture Printer"},
  };
  root_.Write("printers/Gone", "");  // a file where the printer's folder should be
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case, so the single prompt demanded below is the one from this print.
    prompt_->ClearShown();
    ::setenv("TMPDIR", c.temporaryFolder.c_str(), 1);
    // The report gets the case's printer name and the dialog gives the same answer, so the job
    // goes to the printer that the case is about.
    dmReports->rptDetail.SetPrinterName(c.printer);
    dialogs_->printerAnswer = c.printer;
    form.btnPrint->click();
    ASSERT_EQ(prompt_->Shown().size(), 1u);
    EXPECT_EQ(prompt_->Shown()[0].caption, "Quorlen");
    EXPECT_EQ(prompt_->Shown()[0].icon, TPromptIcon::Error);
    ::setenv("TMPDIR", tempFolder_.c_str(), 1);
    EXPECT_TRUE(TemporaryFiles().empty());
    // The report's data must be closed after a failure too, or it would still be open when the
    // next case prints.
    EXPECT_FALSE(dmReports->pipeDetail.Active());
  }
  EXPECT_TRUE(Jobs("Capture Printer").empty());
}

TEST_F(ReportsPrintTest, WithoutPrintersNeitherButtonPrintsOrPreviews) {
  // The same missing folder as in the PDF test, but without the wrapper that offers a PDF, so
  // there is no printer to choose at all.
  SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("no-printers")));
  for (const bool fortyColumns : {false, true}) {
    SCOPED_TRACE(fortyColumns ? "40 columns" : "page report");
    TfrmReports& form = Open(fortyColumns);
    Load(TReportPage::Detail);
    prompt_->ClearShown();
    for (QToolButton* button : {form.btnPrint, form.btnPreview}) {
      button->click();
    }
    // One prompt for each button. Print uses the same words as Preview, although they speak only
    // of previewing.
    ASSERT_EQ(prompt_->Shown().size(), 2u);
    for (const TPromptRequest& shown : prompt_->Shown()) {
      EXPECT_EQ(shown.text, "A default printer must be defined before a report can be previewed.");
      EXPECT_EQ(shown.caption, "Quorlen");
      EXPECT_EQ(shown.icon, TPromptIcon::Information);
    }
    EXPECT_TRUE(device_->reports.empty());
    EXPECT_TRUE(viewer_->captions.empty());
    EXPECT_TRUE(dialogs_->offeredPrinters.empty());
    // Open creates a new module and window in each round, so the old pair is released here, the
    // window first.
    form_.reset();
    FreeReportsModule();
  }
}

TEST_F(ReportsPrintTest, APreviewFromTheCommandLineIsShownAndItsBoxesToo) {
  AuditCapture audit;
  TSysEventLog log("Quorlen Client");
  // The log is local to this test, so it is withdrawn again at the end, before it goes out of
  // scope.
  SetSysEventLog(&log);
  TVSKKDRini settings;
  settings.UseLocalModem = true;
  settings.Save();
  // The first argument is the program itself, and the dates are given as yyyymmdd. Open is not
  // called here: the run creates its own module and window.
  SetProgramArguments({"/opt/quorlen/bin/Quorlen", "/REPORT:CCDETAIL", "/STARTDATE:20260302", "/ENDDATE:20260302",
                       "/PREVIEW"});
  std::string title;
  CloseNextModal("h4-command-line-preview", &title);
  // Returns only after the timer has closed the preview window.
  EXPECT_TRUE(PrintReportFromCommandLine());
  EXPECT_EQ(title, "Quorlen Transaction Detail");
  EXPECT_EQ(device_->reports, std::vector<std::string>{"rptDetail"});
  EXPECT_TRUE(prompt_->Texts().empty());
  // The run has released the window and the module it made and cleared the unattended mark, so a
  // later run in the same process starts afresh.
  EXPECT_EQ(frmReports, nullptr);
  EXPECT_EQ(dmReports, nullptr);
  EXPECT_FALSE(TfrmReports::Unattended);

  // Someone is there to read the box; the run still did not preview.
  SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("no-printers")));
  EXPECT_FALSE(PrintReportFromCommandLine());
  EXPECT_EQ(prompt_->Texts(),
            std::vector<std::string>{"A default printer must be defined before a report can be previewed."});
  // The run's own entries (the detail page writes one of its own per load).
  std::vector<std::string> entries;
  // The detail page's own entries are recognised by how their last string begins and are left out.
  for (const TEventLogEntry& entry : audit.Entries())
    if (entry.eventId == 10 && entry.strings.back().rfind("Transaction Detail Report", 0) != 0)
      entries.push_back(std::string(EventTypeName(entry.type)) + " " + entry.strings.back());
  // The run that previewed leaves one entry. The second writes the same line and then the warning,
  // in the words of the prompt.
  EXPECT_EQ(entries, (std::vector<std::string>{
                         "Information Unattended report CCDETAIL 03/02/2026 to 03/02/2026, merchant MID-1",
                         "Information Unattended report CCDETAIL 03/02/2026 to 03/02/2026, merchant MID-1",
                         "Warning A default printer must be defined before a report can be previewed."}));
  SetSysEventLog(nullptr);
}

}  // namespace
}  // namespace quorlen::testing
