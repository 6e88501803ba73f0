/*
 * Drives the text viewer window through its buttons and reads back what it printed, saved or
 * showed. Each printer is a folder under the test's root, so a print job can be read as a numbered
 * file, and the print and save dialogs are answered by a script. The settings file names the
 * receipt printer, and it has to be written before a form is built, because the form picks its
 * printer on construction. Two tests let a real modal window open instead; they queue a timer
 * first, since the call that opens the window returns only after it is closed.
 */
#include "terminal/reports/forms/Fdisplay_detail.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <memory>
#include <optional>

#include "common/forms/qt_text.h"
#include "platform/printer.h"
#include "terminal/receipts/print_receipt.h"
#include "tests/common/forms/form_texts.h"
#include "tests/common/forms/fixed_pitch_check.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/terminal/reports/forms/scripted_detail_dialogs.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

// The printer backend, the chosen printer and the dialogs are process-wide, so SetUp keeps the
// backend and dialogs it replaces for TearDown to restore.
class FdisplayDetailTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    testing::QtTestApp();
    SettingsTest::SetUp();
    // The folder names are the printer names, so the folders must exist before a printer can be
    // found by name.
    for (const char* printer : {"Laser", "Receipt"}) ASSERT_TRUE(ForceDirectories(root_.File("printers/") + printer));
    previousBackend_ = SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("printers"), "Laser"));
    // Clears a printer choice left by an earlier test. Index -1 stands for no choice.
    SetPrinterIndex(-1);
    dialogs_ = std::make_shared<testing::ScriptedDetailDialogs>();
    previousDialogs_ = SetDetailDialogs(dialogs_);
    Settings("Receipt");
  }
  void TearDown() override {
    SetDetailDialogs(previousDialogs_);
    SetPrinterBackend(previousBackend_);
    // An index counts within the list of one backend, so it is cleared after the old backend is
    // back.
    SetPrinterIndex(-1);
    SettingsTest::TearDown();
  }
  // Rewrites the whole settings file. A form that is already open keeps the printer it picked, so
  // call this before building one.
  void Settings(const std::string& receiptPrinter) {
    WriteInstalled("Quorlen.ini", "[RECEIPTS]\r\nRECEIPT_PRINTER=" + receiptPrinter +
                                      "\r\nLINE_FEED_AFTER_LINE=0\r\nPAGE_FEED_AT_END=0\r\nSTORE_NAME=Corner Shop\r\n");
  }
  static std::vector<std::string> Numbered(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back("Line " + std::to_string(i) + " of the text");
    return lines;
  }
  static void Click(TfrmDisplayDetail& form, const char* button) {
    // QAbstractButton is the common base of tool buttons and push buttons, so one helper serves
    // both kinds.
    auto* found = form.findChild<QAbstractButton*>(button);
    ASSERT_NE(found, nullptr) << button;
    found->click();
  }
  static void Screenshot(QWidget& form, const char* name) {
    // Without the environment variable nothing is shown or saved. With it, the short wait gives
    // the window time to paint before it is grabbed.
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
      form.show();
      QTest::qWait(50);
      form.grab().save(QString("%1/%2.png").arg(folder, name));
    }
  }

  std::shared_ptr<testing::ScriptedDetailDialogs> dialogs_;
  std::shared_ptr<TPrinterBackend> previousBackend_;
  std::shared_ptr<TDetailDialogs> previousDialogs_;
};

TEST_F(FdisplayDetailTest, ShowsTheLinesReadOnlyWithTheirCount) {
  TfrmDisplayDetail form;
  EXPECT_EQ(form.windowTitle(), "Quorlen - Transaction Review");
  EXPECT_EQ(form.findChild<QToolButton*>("SpeedButton1")->toolTip(), "Print");
  EXPECT_EQ(form.findChild<QToolButton*>("SpeedButton2")->toolTip(), "Save As...");
  EXPECT_EQ(form.findChild<QPushButton*>("Button1")->text(), "Close");
  auto* memo = form.findChild<QPlainTextEdit*>("mmoDetail");
  auto* status = form.findChild<QStatusBar*>("StatusBar1");

  form.SetLines(Numbered(12));
  Screenshot(form, "h59-viewer");
  EXPECT_EQ(status->currentMessage(), " 12 Lines");
  // Twelve parts also prove that no line break follows the last line, as that would give a
  // thirteenth, empty part.
  EXPECT_EQ(memo->toPlainText().split('\n').size(), 12);
  EXPECT_EQ(memo->toPlainText().split('\n').front(), "Line 1 of the text");
  EXPECT_EQ(testing::WindowsTextsOf(form), std::vector<std::string>{});
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_TRUE(testing::DrawsEveryLetterAtOneWidth(memo->font()));
  memo->setFocus();
  EXPECT_FALSE(memo->hasFocus());

  // A second call replaces the earlier text completely and must also bring the count down to zero.
  form.SetLines({});
  EXPECT_EQ(status->currentMessage(), " 0 Lines");
  EXPECT_TRUE(memo->toPlainText().isEmpty());
}

TEST_F(FdisplayDetailTest, PrintsTwoBlankLinesAndTheTextOnTheChosenPrinter) {
  const std::vector<std::string> lines = Numbered(22);
  {
    TfrmDisplayDetail form;
    form.SetLines(lines);
    Click(form, "SpeedButton1");  // cancelled
    // The name is given in lower case on purpose: it must still find the printer called Laser.
    dialogs_->printerAnswer = "laser";
    Click(form, "SpeedButton1");
  }
  // The dialog was asked twice and started from the receipt printer both times, so the cancelled
  // try changed nothing.
  EXPECT_EQ(dialogs_->offeredPrinters, (std::vector<std::string>{"Receipt", "Receipt"}));
  EXPECT_TRUE(root_.Read("printers/Receipt/0001.prn").empty());
  // Two lines of one blank each come before the text, and every line, the last one included, ends
  // with a line feed.
  std::string expected = " \n \n";
  for (const std::string& line : lines) expected += line + "\n";
  EXPECT_EQ(root_.Read("printers/Laser/0001.prn"), expected);
  // There is no second file, so the cancelled click produced no job.
  EXPECT_TRUE(root_.Read("printers/Laser/0002.prn").empty());
}

TEST_F(FdisplayDetailTest, PrintDialogListsThePrintersWithTheReceiptPrinterChosen) {
  // Removing the scripted dialogs makes the form open its own print dialog.
  SetDetailDialogs(nullptr);
  QString offered;
  // The click below blocks inside the dialog, so this step is queued beforehand and runs from the
  // dialog's own event loop.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    auto* printers = dialog->findChild<QComboBox*>("cmbPrinter");
    // The dialog is closed even when the list is missing, as the test would otherwise wait
    // forever.
    if (printers == nullptr) return dialog->reject();
    // The preselected printer is read before the choice is changed to Laser.
    offered = printers->currentText();
    printers->setCurrentText("Laser");
    Screenshot(*dialog, "h59-print-dialog");
    dialog->accept();
  });
  {
    TfrmDisplayDetail form;
    form.SetLines({"Only line"});
    Click(form, "SpeedButton1");
  }
  EXPECT_EQ(offered, "Receipt");
  EXPECT_EQ(root_.Read("printers/Laser/0001.prn"), " \n \nOnly line\n");
}

TEST_F(FdisplayDetailTest, OffersTheReceiptPrinterAndGivesTheCurrentPrinterBack) {
  // Quotes and letter case in the setting are ignored. An unknown or empty name falls back to
  // Laser, the backend's default.
  const struct {
    const char* receiptPrinter;
    const char* offered;
    bool print;
  } cases[] = {{"Receipt", "Receipt", false},
               {"\"receipt\"", "Receipt", true},
               {"NoSuchPrinter", "Laser", true},
               {"", "Laser", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.receiptPrinter);
    Settings(c.receiptPrinter);
    // The current printer is set before the form exists, so that the last check of the loop can
    // tell whether the form gave it back.
    SetPrinterIndex(PrinterIndexOf("Receipt"));
    dialogs_->offeredPrinters.clear();
    dialogs_->printerAnswer = std::nullopt;
    {
      TfrmDisplayDetail form;
      EXPECT_EQ(CurrentPrinterName(), c.offered);
      Click(form, "SpeedButton1");
      if (c.print) {
        dialogs_->printerAnswer = "Laser";
        Click(form, "SpeedButton1");
      }
    }
    EXPECT_EQ(dialogs_->offeredPrinters.front(), c.offered);
    // The form is destroyed by now, and the earlier printer is current again even where the user
    // printed on Laser.
    EXPECT_EQ(PrinterIndex(), PrinterIndexOf("Receipt"));
  }
}

TEST_F(FdisplayDetailTest, SaveAsWritesTheLinesToTheChosenFile) {
  TfrmDisplayDetail form;
  form.SetLines({"First line", "", "  Total $1.00"});
  Click(form, "SpeedButton2");  // cancelled
  const std::string file = root_.File("saved/receipt.TXT");
  // The older text has 42 characters and the new one 29, so any remains of the old file would show
  // up after the save.
  root_.Write("saved/receipt.TXT", "an older file that is longer than the text");
  dialogs_->fileAnswer = file;
  Click(form, "SpeedButton2");
  // Each line ends with a carriage return and line feed, the empty one too, and leading blanks are
  // kept.
  EXPECT_EQ(root_.Read("saved/receipt.TXT"), "First line\r\n\r\n  Total $1.00\r\n");
  // There are two entries because the cancelled click also opened the save dialog.
  EXPECT_EQ(dialogs_->filters,
            (std::vector<std::string>{"Text Files (*.TXT);;All Files (*.*)", "Text Files (*.TXT);;All Files (*.*)"}));
  EXPECT_EQ(dialogs_->suffixes.front(), "TXT");
}

TEST_F(FdisplayDetailTest, ReceiptPreviewOpensTheViewerAndPrintsNothing) {
  // The viewer must be installed before PrintReceipt is called, since the preview reaches the
  // window through this hook.
  InstallDetailTextViewer();
  QString title;
  QString status;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TfrmDisplayDetail*>(QApplication::activeModalWidget());
    if (form == nullptr) return;
    title = form->windowTitle();
    status = form->findChild<QStatusBar*>("StatusBar1")->currentMessage();
    Screenshot(*form, "h59-receipt-preview");
    // Closing the window ends its modal loop and lets PrintReceipt return.
    form->findChild<QPushButton*>("Button1")->click();
  });
  Rcpt_Data receipt;
  receipt.TranType = "CC Purchase";
  receipt.CardNumber = "4111111111111111";
  receipt.Keyed = true;
  receipt.Approval = "123456";
  receipt.Amount = "25.00";
  receipt.CardholderName = "DOE/JANE Q";
  PrintReceipt(true, 2, false, receipt);
  // The hook is global, so it is removed as soon as the preview is over.
  SetDetailTextViewer(nullptr);
  EXPECT_EQ(title, "Receipt Preview");
  EXPECT_EQ(status, " 29 Lines");
  EXPECT_TRUE(root_.Read("printers/Receipt/0001.prn").empty());
  EXPECT_TRUE(root_.Read("printers/Laser/0001.prn").empty());
}

}  // namespace
}  // namespace quorlen
