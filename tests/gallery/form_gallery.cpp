// The forms and boxes a store owner and a clerk meet, each opened through the
// code that opens it for them, on a display with a window manager (see
// scripts/take-screenshots.sh), and a picture of each saved with its frame and
// title bar: what the window system really shows, for a person to look at.
//
//   form_gallery FOLDER   (QUORLEN_ROOT is set to a fresh root by the script)
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/com/link_failures.h"
#include "common/com/wait_ends.h"
#include "common/conversion/forms/Ftranfileconvert.h"
#include "common/forms/printer_choice.h"
#include "common/forms/qt_prompt.h"
#include "common/settings/concord_ini.h"
#include "common/settings/settings_helpers.h"
#include "common/crypto/key_unavailable.h"
#include "common/store/call_journal.h"
#include "common/store/concord_local_transactions.h"
#include "common/store/due_reversal_rows.h"
#include "common/store/host_total_mark.h"
#include "common/submission/answer_file.h"
#include "common/store/qv_database.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/system_helpers.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/local_server/hresult.h"
#include "platform/modem_line.h"
#include "platform/named_lock.h"
#include "platform/printer.h"
#include "platform/prompt.h"
#include "platform/system_root.h"
#include "server/core/answer_text.h"
#include "server/installation/default_installation.h"
#include "server/shell/forms/Fmonitor.h"
#include "server/shell/forms/Fmonitorsetup.h"
#include "server/shell/forms/Fmonitorsplash.h"
#include "server/shell/forms/Ftwlmultiplemerchants.h"
#include "terminal/reports/dm_reports.h"
#include "terminal/reports/forms/Freports.h"
#include "terminal/reports/forms/Ftermitemnolookup.h"
#include "terminal/reports/forms/lookup_entry_points.h"
#include "terminal/reports/forms/report_devices.h"
#include "terminal/reports/reports_window_pages.h"
#include "terminal/shell/answer_display.h"
#include "terminal/shell/echeck_process.h"
#include "terminal/shell/forms/Fsettle.h"
#include "terminal/shell/forms/Fsetup.h"
#include "terminal/shell/terminal_setup.h"
#include "terminal/shell/forms/Fterminal.h"
#include "tools/converter/program/Fmain.h"
#include "tools/modemsetup/dialog/line_config_dialog.h"
#include "tools/modemsetup/setup/setup_modem.h"

namespace quorlen {
namespace {

QString g_folder;
int g_shots = 0;
// The program's window that the boxes belong to, as in the programs, where a
// box opens over the active window.
QWidget* g_desk = nullptr;

// Lets the window manager frame and draw a window before it is taken.
void Settle(int milliseconds = 700) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The frame the window manager puts around a window, as measured on the
// first window it framed.
QMargins g_frame;

bool Framed(const QWidget& window) {
  return window.width() > 1 && window.frameGeometry().height() > window.geometry().height();
}

// Whether a picture is all one colour: nothing of the window drawn in it.
bool OneColour(const QPixmap& picture) {
  const QImage image = picture.toImage();
  if (image.isNull()) return true;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) {
      if (image.pixel(x, y) != first) return false;
    }
  }
  return true;
}

// The window with its frame, as the screen shows it, once the window
// manager has framed it. Qt does not always hear of a frame the window
// manager did draw: the frame measured before stands in then.
void Save(QWidget& window, const QString& name) {
  QElapsedTimer framing;
  framing.start();
  while (!Framed(window) && framing.elapsed() < 2000) Settle(50);
  // The screen is taken where the window is: another window over it (the
  // backdrop raised for a box, a box not yet on top of it) would be taken
  // instead. The window is brought up and taken once it holds the focus.
  window.raise();
  window.activateWindow();
  QElapsedTimer rising;
  rising.start();
  while (!window.isActiveWindow() && rising.elapsed() < 3000) Settle(50);
  Settle(300);  // the frame drawn
  const QRect frame = Framed(window) ? window.frameGeometry() : window.geometry().marginsAdded(g_frame);
  // The screen is taken as it shows: a window the server has not drawn yet
  // comes out as one colour. It is drawn again and taken again until its
  // picture holds something, for two seconds at most.
  QPixmap picture;
  QElapsedTimer drawing;
  drawing.start();
  do {
    window.repaint();
    Settle(50);
    picture = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  } while (OneColour(picture) && drawing.elapsed() < 2000);
  if (OneColour(picture)) std::fprintf(stderr, "%s: the picture is empty\n", name.toUtf8().constData());
  const QString file = g_folder + "/" + name + ".png";
  if (picture.save(file)) {
    ++g_shots;
    std::printf("%s  %dx%d  \"%s\"\n", file.toUtf8().constData(), frame.width(), frame.height(),
                window.windowTitle().toUtf8().constData());
  } else {
    std::fprintf(stderr, "cannot save %s\n", file.toUtf8().constData());
  }
}

// Runs `open`, which shows modal windows one after the other and waits for
// them; each is taken once it is up (under the next of `names`) and then
// closed as Esc would.
void ShootModals(const QStringList& names, const std::function<void()>& open) {
  auto* poll = new QTimer(qApp);
  poll->setInterval(50);
  auto next = std::make_shared<int>(0);
  auto taken = std::make_shared<QWidget*>(nullptr);
  QObject::connect(poll, &QTimer::timeout, [poll, names, next, taken] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == *taken) return;
    *taken = modal;
    Settle(200);  // laid out and mapped
    Save(*modal, names[(*next)++]);
    if (*next == names.size()) {
      poll->stop();
      poll->deleteLater();
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && box->escapeButton() != nullptr) {
      box->escapeButton()->click();
    } else {
      modal->close();
    }
  });
  poll->start();
  if (g_desk != nullptr) {
    g_desk->raise();
    g_desk->activateWindow();
    Settle(100);
  }
  open();
}

void ShootModal(const QString& name, const std::function<void()>& open) { ShootModals({name}, open); }

// A box that no step expected (an error on the way) would wait for a click
// for ever: it is taken as "unexpected-N" and closed, and the run goes on.
void CloseUnexpectedBoxes() {
  auto* poll = new QTimer(qApp);
  poll->setInterval(10000);
  auto seen = std::make_shared<QWidget*>(nullptr);
  auto count = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [seen, count] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    if (box != *seen) {
      *seen = box;  // a box another step is taking now: give it one more round
      return;
    }
    Save(*box, QString("unexpected-%1").arg(++*count));
    std::fprintf(stderr, "unexpected box: %s\n", box->text().toUtf8().constData());
    if (box->escapeButton() != nullptr) box->escapeButton()->click();
  });
  poll->start();
}

void ShootShown(QWidget& window, const QString& name) {
  window.show();
  window.raise();
  window.activateWindow();
  Settle();
  Save(window, name);
}

void Box(const QString& name, TPromptIcon icon, const std::string& caption, const std::string& text,
         TPromptButtons buttons = TPromptButtons::Ok) {
  ShootModal(name, [&] { CurrentPrompt()->Ask({icon, buttons, caption, text}); });
}

// ---- The clerk's answers ----------------------------------------------------

void TerminalAnswers() {
  constexpr const char* kTitle = "Quorlen Transaction";
  TAnswerValues approved;
  approved.approval = "123456";
  approved.description = "APPROVED 123456";
  approved.avsResult = "Y";
  approved.cvResult = "M";
  Box("answer-approved", TPromptIcon::Information, kTitle, CardApprovedMessage(approved, false));
  Box("answer-approved-imprint", TPromptIcon::Information, kTitle, CardApprovedMessage(approved, true));
  Box("answer-declined", TPromptIcon::Error, kTitle, "Declined:  DECLINED");
  Box("answer-not-sent", TPromptIcon::Warning, kTitle,
      NotSentMessage("H08 Error dialing Host...", "H08").value_or("(not a failure to send)"));
  // The IP gateway refusing connections, as the server's answer line says it.
  Box("answer-not-sent-ip", TPromptIcon::Warning, kTitle,
      NotSentMessage("H1032 " + AnswerText(FailedCallDescription("H1032", "IP Connection refused", true),
                                           TAnswerLayout::CommaLine),
                     "")
          .value_or("(not a failure to send)"));
  // What came of a timed-out sale's reversal, each box made of the answer
  // line as the server writes it for the clerk's terminal.
  const std::string timedOut = WithOutcomeUnknown("Connection Timed out");
  const auto reversalBox = [&](const char* name, const std::string& written) {
    Box(name, TPromptIcon::Warning, kTitle,
        OutcomeUnknownMessage("H32 " + AnswerText(written, TAnswerLayout::CommaLine), "")
            .value_or("(not an unknown outcome)"));
  };
  reversalBox("answer-outcome-unknown", WithReversalDue(timedOut));
  reversalBox("answer-reversal-declined", WithReversalDeclined(timedOut));
  reversalBox("answer-taken-back", WithReversalApproved(timedOut));
  Box("answer-outcome-unknown-gift", TPromptIcon::Warning, kTitle,
      OutcomeUnknownMessage("Connection Timed out - sent, outcome unknown", "H32", true)
          .value_or("(not an unknown outcome)"));
  Box("answer-gift-approved", TPromptIcon::Information, kTitle, GiftApprovedMessage("BALANCE 25.00"));
  // The terminal's own ends of its wait, each as the one table tells it: on
  // a card page, an e-check's void and the settlement page.
  const auto waitEnd = [&](const char* name, const std::string& description) {
    Box(name, TPromptIcon::Warning, kTitle, RefusalBox(description, "").text);
  };
  waitEnd("answer-wait-time-out", kTransactionTimeOut);
  waitEnd("answer-wait-still-held", kTransactionStillHeld);
  waitEnd("answer-wait-no-result", kNoTransactionResult);
  Box("answer-echeck-void-unknown", TPromptIcon::Warning, kTitle, ECheckVoidErrorText(kTransactionStillHeld));
  waitEnd("answer-wait-canceled", kTransactionCanceled);
  waitEnd("answer-server-ended-untaken", kServerEndedUntaken);
  waitEnd("answer-server-ended-taken", kServerEndedTaken);
  // An answer file whose first line is no whole answer (NUL bytes), as the
  // card page and the settlement page read it.
  const std::string unreadable = ReadCommaSeparatedAnswer(std::string(32, '\0')).message;
  waitEnd("answer-unreadable", unreadable);
  Box("settlement-unreadable", TPromptIcon::Warning, "Quorlen", BatchRefusalBox(unreadable).text);
  Box("settlement-not-sent", TPromptIcon::Warning, "Quorlen", BatchRefusalBox(kTransactionTimeOut).text);
  Box("settlement-outcome-unknown", TPromptIcon::Warning, "Quorlen",
      BatchRefusalBox("H32 Connection Timed out - sent; outcome unknown").text);
  Box("settlement-review-unknown", TPromptIcon::Warning, "Quorlen",
      ReviewRefusalBox("H32 Connection Timed out - sent; outcome unknown").text);
  Box("answer-echeck-void-sent-unknown", TPromptIcon::Warning, kTitle,
      ECheckVoidErrorText("H32 Connection Timed out - sent, outcome unknown"));
  Box("answer-check-not-set-up", TPromptIcon::Error, kTitle,
      "Declined:  Check verification is not set up on the server: ask the manager to choose the check service in "
      "the server's Setup");
  Box("answer-link-program-ended", TPromptIcon::Warning, kTitle,
      OutcomeUnknownMessage(
          "H264 " + AnswerText(WithOutcomeUnknown(LocalServerErrorText(local_server_error::Disconnected)),
                               TAnswerLayout::CommaLine),
          "")
          .value_or("(not an unknown outcome)"));
  Box("validation-error", TPromptIcon::Warning, "Validation Error", "Invalid Amount");
  Box("box-program-title", TPromptIcon::Information, "", kInvalidBatchNumbers);
}

// ---- The server's questions -------------------------------------------------

void ServerBoxes() {
  Box("server-offline-file", TPromptIcon::Question, "Quorlen Server",
      "Process all pending Offline transactions in the default Offline transaction file? \n\nSelect No to process a "
      "different file.\nSelect Cancel to process no files.",
      TPromptButtons::YesNoCancel);
  Box("server-processor-restart", TPromptIcon::Information, "Quorlen Server",
      "The Quorlen Server and the Quorlen Client must be restarted after changing the current credit or gift card "
      "processor.  \n\nThe Server will now restart automatically.");
  Box("server-update-question", TPromptIcon::Question, "Quorlen Server",
      "An Internet connection is required to check for updates.\n\nContinue?", TPromptButtons::YesNo);
  // Each Setup after a Save that left what another writer changed meanwhile.
  Box("server-setup-changed-elsewhere", TPromptIcon::Information, TServerSetupCore::kCaption,
      TServerSetupCore::ChangedMeanwhileText({"Check Verification", "Connection Type"}));
  Box("terminal-setup-changed-elsewhere", TPromptIcon::Information, kSetupMessageTitle,
      KeysLeftMessage({"[GENERAL] CHECKVERIFICATIONTYPE", "[GENERAL] USECHECKVERIFICATION"}));
}

// ---- The owner's tools ------------------------------------------------------

void PrintChoice() {
  SetPrinterBackend(PrintSystemOrPdfFolder(std::make_shared<TFolderPrinterBackend>(JoinPath(QuorlenRoot(), "none"))));
  std::string printer = CurrentPrinterName();
  ShootModal("print-choice", [&] { (void)ChoosePrinterDialog(nullptr, printer); });
  Box("print-written-to-pdf", TPromptIcon::Information, "Quorlen Server Log",
      "No printer is installed; the print was written to " + JoinPath(QuorlenRoot(), "Printers/PDF/0001.pdf"));
}

void ModemSetUp() {
  const auto noDialog = [](const std::string&, std::string&) { return false; };
  {
    // A line named in no settings file: what to fill in, and where.
    modemsetup::CModem modem(modemsetup::kKDRConfigModem, noDialog);
    ShootModal("modem-no-line", [&] { (void)modem.Open(); });
  }
  {
    const std::string folder = MapPath(modemsetup::kFZConfigModem.Folder);
    std::filesystem::remove_all(folder);
    modemsetup::CModem modem(modemsetup::kFZConfigModem, noDialog);
    ShootModal("modem-folder-missing", [&] { (void)modem.Open(); });
  }
  // A line on a terminal device the program can open: its configuration
  // dialog, then where the configuration went.
  const int pty = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (pty < 0 || ::grantpt(pty) != 0 || ::unlockpt(pty) != 0) return;
  TMemIniFile lines(ModemLinesFile());
  lines.WriteString("USR Modem", "DEVICE", ::ptsname(pty));
  (void)lines.UpdateFile();
  TMemIniFile settings(MapPath(std::string(modemsetup::kKDRConfigModem.Folder) + "DezOri.INI"));
  settings.WriteString("MODEM SETTINGS", "LINE", "USR Modem");
  (void)settings.UpdateFile();
  const auto run = [] { (void)modemsetup::RunModemSetup(modemsetup::kKDRConfigModem, modemsetup::RunLineConfigDialog); };
  // Cancel on a line with nothing to keep ends without a box.
  ShootModal("modem-line-dialog-empty", run);
  lines.WriteString("USR Modem", "INIT", "AT&F");
  (void)lines.UpdateFile();
  // The dialog closed as OK would close it: after Cancel nothing more is asked.
  const auto runAccepted = [] {
    (void)modemsetup::RunModemSetup(modemsetup::kKDRConfigModem, [](const std::string& name, std::string& init) {
      (void)modemsetup::RunLineConfigDialog(name, init);
      return true;
    });
  };
  ShootModals({"modem-line-dialog", "modem-saved"}, runAccepted);
  ::close(pty);
}

void ConversionResults() {
  TConversionSummary summary;
  summary.filesImported = 3;
  summary.recordsImported = 1250;
  Box("qvconvert-converted", TPromptIcon::Information, TfrmMain::kTitle, ConversionDoneMessage(summary));
  Box("qvconvert-errors", TPromptIcon::Warning, TfrmMain::kTitle,
      ConversionDoneMessage({}) + "\n\nThe conversion met errors; they are listed in " +
          MapPath(TTranFileConvert::ErrorLogPath()) + ".");
}

// ---- The set-up dialogs and the settlement ----------------------------------

// Every page of every category of a set-up dialog.
void EveryPage(QWidget& dialog, QListWidget& categories, QTabWidget& pages, const QString& prefix) {
  ShootShown(dialog, prefix);
  for (int c = 0; c < categories.count(); ++c) {
    categories.setCurrentRow(c);
    emit categories.itemClicked(categories.item(c));
    for (int p = 0; p < pages.count(); ++p) {
      if (!pages.isTabVisible(p)) continue;
      pages.setCurrentIndex(p);
      Settle(300);
      Save(dialog, QString("%1-%2-%3").arg(prefix).arg(c).arg(pages.tabText(p).remove('&').replace(' ', '_')));
    }
  }
  dialog.hide();
}

void SetUpDialogs() {
  SetRunningProgramPathForTesting(JoinPath(QuorlenRoot(), "bin/Quorlen"));
  {
    TfrmSetup setup;
    EveryPage(setup, *setup.Categories(), *setup.Pages(), "terminal-setup");
  }
  {
    TfrmSettle settle;
    for (int c = 0; c < settle.Categories()->count(); ++c) {
      settle.DCOutBarVertListView1ButtonClick(c);
      ShootShown(settle, QString("settlement-%1").arg(c));
    }
    settle.hide();
  }
  SetRunningProgramPathForTesting(JoinPath(QuorlenRoot(), "bin/QorlnSrv"));
  {
    TfrmMonitorSetup setup;
    EveryPage(setup, *setup.Categories(), *setup.Pages(), "server-setup");
  }
  // With EFSNet as the card processor: its pages and the list of stores.
  PrepareDefaultEFSNet(TDefaultInstallation{}, {"https://efsnet.example/efsnet.asmx?WSDL", ""});
  {
    TfrmMonitorSetup setup;
    EveryPage(setup, *setup.Categories(), *setup.Pages(), "server-setup-efsnet");
  }
}

// An approved VISA card row of the first merchant, today at `time`.
TQVTransactionValues CardRow(const char* time, const char* type, const char* item, const char* cents) {
  const TVSKKDRini merchants;
  const std::string today = FormatDateTime("yyyy-mm-dd", LocalNow());
  TQVTransactionValues v;
  v.QVPROCESSOR = "1";
  v.TRANTYPE = type;
  v.ACCOUNT = "4111111111111111";
  v.ACCOUNTX = "XXXXXXXXXXXX1111";
  v.ACCOUNTTYPE = "VIS";
  v.ACCOUNTENTRY = "S";
  v.EXPYYMM = "2812";
  v.AMT = cents;
  v.BATCHAMT = cents;
  v.RESULTCODE = "000";
  v.DESCRIPTION = "APPROVED";
  v.APPROVALCODE = std::string("A") + item;
  v.ITEMNO = item;
  v.BATCHNO = "7";
  v.MERCHANTID = merchants.GetMerchantID(0);
  v.BANKID = merchants.GetBankID(0);
  v.RECEIPTNO = v.RECEIPTNO_RAW = std::string("R") + item;
  v.DATE_TIME = v.DATE_TIME_LOCAL = today + " " + time;
  return v;
}

// A day of the first merchant: an approved sale, a sale of unknown outcome
// that was reversed, a declined sale, a sale the host's total lacked and a
// check verification.
void StoreADay() {
  const std::string today = FormatDateTime("yyyy-mm-dd", LocalNow());
  const auto row = CardRow;
  TQVDatabase database;
  (void)database.InsertTransaction(row("08:00:00", "1", "1", "2500"));
  (void)database.InsertTransaction(
      UnknownOutcomeRow(row("09:15:30", "1", "2", "1250"), std::string(kEndedDuringCall) + "; reversed"));
  TQVTransactionValues declined = row("10:00:00", "1", "3", "700");
  declined.RESULTCODE = "005";
  declined.DESCRIPTION = "DECLINED";
  declined.APPROVALCODE.clear();
  declined.BATCHAMT = "0";
  (void)database.InsertTransaction(declined);
  // A sale the host's next batch total lacked: its note under it in print.
  TQVTransactionValues lacking = row("10:15:00", "1", "5", "1800");
  lacking.DESCRIPTION = WithHostTotalLacksNote("APPROVED");
  (void)database.InsertTransaction(lacking);
  TQVTransactionValues check = row("11:00:00", "200", "4", "4500");
  check.ACCOUNT.clear();
  check.ACCOUNTX.clear();
  check.ACCOUNTTYPE.clear();
  check.EXPYYMM.clear();
  (void)database.InsertTransaction(check);
  // The gift cards' day: an approved redemption, one of unknown outcome that
  // was reversed, and a declined one.
  const auto gift = [&](const char* time, const char* result, const char* cents, const char* balance) {
    TQVTransactionValues v;
    v.QVPROCESSOR = "3";
    v.TRANTYPE = "402";
    v.ACCOUNT = "6035710000001111";
    v.ACCOUNTX = "XXXXXXXXXXXX1111";
    v.ACCOUNTTYPE = "GFT";
    v.ACCOUNTENTRY = "S";
    v.RESULTCODE = result;
    v.AMT = cents;
    v.GIFT_BALANCEAMT = balance;
    v.BATCHNO = "3";
    v.CLERK_RAW = "Ann";
    v.DATE_TIME = v.DATE_TIME_LOCAL = today + " " + time;
    return v;
  };
  (void)database.InsertTransaction(gift("08:30:00", "0000", "2500", "7500"));
  (void)database.InsertTransaction(
      UnknownOutcomeRow(gift("09:45:10", "0000", "1250", "6250"), std::string(kEndedDuringCall) + "; reversed"));
  (void)database.InsertTransaction(gift("10:30:00", "0005", "700", "6250"));
}

// The reports window, a page loaded, and the preview of its report.
void ReportsWindow() {
  SetRunningProgramPathForTesting(JoinPath(QuorlenRoot(), "bin/Quorlen"));
  InstallReportDevice();
  CreateReportsModule();
  StoreADay();
  {
    // As the terminal's Reports button opens it: maximised.
    TfrmReports form;
    form.PrepareReportPages();
    form.setWindowState(form.windowState() | Qt::WindowMaximized);
    ShootShown(form, "reports-window");
    form.btnLoad->click();
    Settle(300);
    Save(form, "reports-window-loaded");
    ShootModal("report-preview", [&form] { form.btnPreview->click(); });
    form.SetActivePage(TReportPage::TranTotals);
    form.btnLoad->click();
    Settle(300);
    Save(form, "reports-tran-totals-loaded");
    form.SetActivePage(TReportPage::CCTotalsByDay);
    form.PageControlChange();
    form.btnLoad->click();
    Settle(300);
    Save(form, "reports-cc-totals-by-day-loaded");
    form.hide();
  }
  {
    TfrmReports form;
    form.PrepareReportPages();
    form.ShowPageGroup(TPageGroup::Gift, true);
    form.setWindowState(form.windowState() | Qt::WindowMaximized);
    ShootShown(form, "reports-gift-window");
    form.btnLoad->click();
    Settle(300);
    Save(form, "reports-gift-detail-loaded");
    // Its last columns, the unknown amount among them.
    QTableView* grid = form.Page(TReportPage::GFDetail).grid;
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    Settle(100);
    Save(form, "reports-gift-detail-right");
    for (const auto& [page, name] : {std::pair{TReportPage::GFActivity, "reports-gift-activity-loaded"},
                                     std::pair{TReportPage::GFLiability, "reports-gift-liability-loaded"}}) {
      form.SetActivePage(page);
      form.PageControlChange();
      form.btnLoad->click();
      Settle(300);
      Save(form, name);
    }
    form.hide();
  }
  FreeReportsModule();
}

// The owner's force picker over calls of unknown outcome in each state, the
// box that refuses a reversed one and the question before the send of one
// reversed since its pick.
void ForcePicker() {
  const TVSKKDRini merchants;
  const std::string today = FormatDateTime("yyyy-mm-dd", LocalNow());
  const auto unknown = [&](const char* time, const std::string& note, const std::string& reversalNo) {
    TQVTransactionValues v = UnknownOutcomeRow(CardRow(time, "1", "9", "1575"), kNoUsableAnswer, note);
    v.ACCOUNT = "5454545454545454";
    v.ACCOUNTX = "XXXXXXXXXXXX5454";
    v.ACCOUNTTYPE = "MAS";
    v.REVERSALNO = reversalNo;
    return v;
  };
  TQVDatabase database;
  for (const TQVTransactionValues& v :
       {unknown("07:01:00", "", ""), unknown("07:02:00", ReversalDueNote("1", 2), ""),
        unknown("07:03:00", ReversalDueNote("1"), ReversalClaim()), unknown("07:04:00", ReversedNote(), ""),
        unknown("07:05:00", SettledNote("a force, approval 654321"), kSettledReversalNo),
        unknown("07:06:00", ReversalDeclinedNote("051"), "")}) {
    if (!database.InsertTransaction(v)) std::fprintf(stderr, "row of %s not stored\n", v.DATE_TIME.c_str());
  }
  TTermItemNoLookup picker("F");
  ShootShown(picker, "force-picker-states");
  for (int row = 0; row < static_cast<int>(picker.Lookup().Rows.size()); ++row) {
    if (picker.Lookup().Rows[static_cast<size_t>(row)][pcResult] != "REVERSED") continue;
    Box("force-picker-refuses-reversed", TPromptIcon::Information, "Quorlen", picker.Lookup().RefusalText(row));
    break;
  }
  picker.hide();
  TPickedItem picked;
  picked.pickedRow = FormatDateTime("mm/dd/yy", LocalNow()) + " 07:02:00";
  picked.cardNumber = "5454545454545454";
  picked.amount = "15.75";
  TQVDatabase().Exec("update QVTRANSACTION set DESCRIPTION = ? where DATE_TIME_LOCAL = ?",
                     {WithReversalNote(std::string(kOutcomeUnknownText) + " - " + kNoUsableAnswer, ReversedNote()),
                      today + " 07:02:00"});
  Box("force-picked-row-reversed-since", TPromptIcon::Question, "Quorlen", PickedRowChanged("F", picked),
      TPromptButtons::YesNo);
}

// The void's picker under EFSNet: a charge a stored void took back is marked
// as the first processor's list marks it, with the legend.
void EFSNetVoidPicker() {
  TVSKKDRini settings;
  const int processor = settings.CreditCardProcessor;
  settings.CreditCardProcessor = 1;
  settings.Save();
  TConcordINI stores;
  stores.AddStore("STORE-1", "key", "C:\\STORE1");
  stores.Save();
  const std::string today = FormatDateTime("yyyymmdd", LocalNow());
  const struct {
    const char* method;
    const char* id;
    const char* amount;
    const char* voids;
  } calls[] = {{"CreditCardCharge", "100201", "81.00", ""},
               {"CreditCardCharge", "100202", "81.00", ""},
               {"Void", "", "", "100201"}};
  for (const auto& call : calls) {
    TConcordCallRecord record;
    record.MethodName = call.method;
    record.AccountNumber = "5454545454545454";
    record.TransactionAmount = call.amount;
    record.ExpirationMonth = "12";
    record.ExpirationYear = "27";
    record.ResultCode = "00";
    record.ApprovalNumber = call.voids[0] == '\0' ? std::string("OK") + call.id : std::string();
    record.TransactionDate = today;
    record.TransactionTime = "101010";
    record.TransactionID = call.id;
    record.OrigTransactionID = call.voids;
    record.CustomRefNumber = "2501";
    record.StoreID = "STORE-1";
    if (!TConcordLocalTransactions().SaveTransaction(record)) std::fprintf(stderr, "call %s not stored\n", call.id);
  }
  {
    TTermItemNoLookup picker("V");
    ShootShown(picker, "efsnet-void-picker-voided");
    picker.hide();
  }
  settings.CreditCardProcessor = processor;
  settings.Save();
}

// The merchant dialog of the server's set-up over a folder longer than its box.
void MerchantDialog() {
  TfrmTWLMultipleMerchant dialog;
  dialog.Fill("000000000001", "213500",
              JoinPath(QuorlenRoot(), "Quorlen/Transactions/Stores of the north district/Merchant1"), "R");
  ShootShown(dialog, "merchant-dialog-long-folder");
  dialog.hide();
}

// A menu of a main window opened as Alt and its letter open it: the window
// and the menu under it taken together.
void SaveOpenMenu(QMainWindow& window, const char* menuName, const QString& name) {
  auto* menu = window.findChild<QMenu*>(menuName);
  if (menu == nullptr) return;
  window.raise();
  window.activateWindow();
  Settle(300);
  window.menuBar()->setActiveAction(menu->menuAction());
  Settle();
  const QRect frame = window.frameGeometry().united(menu->geometry());
  const QPixmap picture =
      QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  if (picture.save(g_folder + "/" + name + ".png")) ++g_shots;
  menu->hide();
  Settle(200);
}

// The Force page filled from the picker's pre-authorisation: its receipt
// number comes with it. On the first processor, whatever the set-up before.
void ForceFromPreAuth() {
  TVSKKDRini settings;
  const int processor = settings.CreditCardProcessor;
  settings.CreditCardProcessor = 0;
  settings.Save();
  TQVTransactionValues preAuth = CardRow("11:30:00", "7", "11", "4200");
  preAuth.RECEIPTNO = preAuth.RECEIPTNO_RAW = "PA-4711";
  if (!TQVDatabase().InsertTransaction(preAuth)) std::fprintf(stderr, "the pre-authorisation is not stored\n");
  // The picker, as the program installs it.
  InstallLookupEntryPoints();
  {
    TfrmTerminal terminal;
    terminal.SelectPage(4);
    terminal.Control<QLineEdit>("txtForceAuth")->setText("A11");
    auto* poll = new QTimer(qApp);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, [poll] {
      auto* picker = qobject_cast<TTermItemNoLookup*>(QApplication::activeModalWidget());
      if (picker == nullptr || !picker->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      Settle(200);
      Save(*picker, "terminal-force-picker-preauth");
      picker->btnOKClick();
      if (picker->isVisible()) picker->reject();
    });
    poll->start();
    terminal.btnForceSearchClick();
    ShootShown(terminal, "terminal-force-from-preauth");
    terminal.hide();
  }
  settings.CreditCardProcessor = processor;
  settings.Save();
}

// The clerk's and the owner's main windows.
void MainWindows() {
  SetRunningProgramPathForTesting(JoinPath(QuorlenRoot(), "bin/Quorlen"));
  {
    // A server "runs": the terminal starts none.
    TNamedLock server(kServerLockName);
    (void)server.Acquire();
    TfrmTerminal terminal;
    ShootShown(terminal, "terminal-window");
    SaveOpenMenu(terminal, "mnuFile", "terminal-menu-file");
    SaveOpenMenu(terminal, "mnuTransaction", "terminal-menu-transaction");
    terminal.hide();
    ForceFromPreAuth();
  }
  {
    // Debit on, and no PIN pad chosen: the Save warns.
    TfrmSetup setup;
    ShootShown(setup, "terminal-setup-before-debit");
    if (auto* debit = setup.findChild<QAbstractButton*>("chkDebit")) debit->setChecked(true);
    ShootModals({"terminal-setup-debit-without-pin-pad"}, [&] { (void)setup.btnSaveClick(); });
    setup.hide();
  }
  SetRunningProgramPathForTesting(JoinPath(QuorlenRoot(), "bin/QorlnSrv"));
  TfrmMonitorSplash splash;
  auto* monitor = new TfrmMonitor(&splash, [] { return std::unique_ptr<TRequestProcessing>(); });
  splash.SetMonitor(monitor);
  monitor->Core().Log().SetLoggingOn(true);
  monitor->WriteGridHeadings();
  for (const char* line : {"Training Mode Enabled", "Quorlen Server Started", "~LINE~",
                           "Answer not delivered to 127.0.0.1 (411111XXXXXX1111 - 10.00 - APPROVED TRNING)"}) {
    monitor->Core().Log().AddLogLine(false, line);
  }
  ShootShown(*monitor, "monitor-window");
  monitor->SetCaption(TMonitorCore::kTrainingCaption);
  ShootShown(*monitor, "monitor-window-training");
  monitor->SetCaption(TMonitorCore::kCaption);
  // Save Log As, opened where the log is kept.
  ShootModal("monitor-save-log-as", [&] { monitor->SaveAs1Click(); });
  monitor->hide();
  // The same window of a server whose port another program holds.
  const std::string problem = "cannot listen on port 2626: Address already in use";
  monitor->ShowListenerProblem("TCP requests are not taken: " + problem + " (tried again every 5 seconds)");
  monitor->SetStatusText(std::string(TMonitorCore::kWaiting) + " (" + problem + ")");
  ShootShown(*monitor, "monitor-window-port-taken");
  monitor->hide();
  // The same window while offline lines wait unsent.
  monitor->ShowListenerProblem("");
  monitor->ShowWaitingSpell(
      "Offline transactions wait to be sent to the processor, 3 lines: 2 lines in "
      "/var/lib/quorlen/Quorlen/Offline/Offline.req; 1 line in /var/lib/quorlen/Quorlen/LocalTran/offline.err.  "
      "Send them with File, \"Process Offline Transaction File...\"");
  ShootShown(*monitor, "monitor-window-offline-waiting");
  monitor->hide();
  // The same window while a replay's lines wait held for room on the disk.
  monitor->ShowWaitingSpell(
      "Offline transactions wait for room on the disk: 3 lines held in "
      "/var/lib/quorlen/Quorlen/LocalTran/offline.hld.  Free room on the disk; the next start or processing of "
      "offline transactions keeps them to be sent.");
  ShootShown(*monitor, "monitor-window-offline-held");
  monitor->ShowWaitingSpell("");
  monitor->hide();
  // The tray's "E&xit" question, standing beside the running server.
  monitor->ExitMonitor1Click();
  if (QMessageBox* question = monitor->StandingQuestion()) {
    Settle();
    Save(*question, "monitor-exit-question");
    monitor->CloseQuestion();
  }
}

// A root of a new installation, the terminal on the server's computer.
void PrepareRoot() {
  (void)PrepareDefaultInstallation(TDefaultInstallation{});
  // The transaction database, as the server's first start makes it.
  TQVDatabase(MapPath("C:\\Quorlen\\History\\tran.qdb")).VerifyAndUpgrade();
  TMemIniFile terminal(MapPath("C:\\Quorlen\\Quorlen.ini"));
  terminal.WriteString("MULTIUSER", "USELOCALMODEM", "1");
  (void)terminal.UpdateFile();
}

}  // namespace
}  // namespace quorlen

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QApplication app(argc, argv);
  // As the programs name themselves: the title of a box without a caption of its own.
  QApplication::setApplicationName("Quorlen");
  if (argc < 2) {
    std::fprintf(stderr, "usage: form_gallery FOLDER\n");
    return 2;
  }
  // The rows of the reports' pictures are stored and read under the built-in
  // key, as the unit tests' are: the gallery starts no key service.
  quorlen::AllowBuiltInKeyWithoutServiceForTesting(true);
  quorlen::g_folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(quorlen::g_folder);
  quorlen::PrepareRoot();
  quorlen::SetCurrentPrompt(std::make_shared<quorlen::TQtPrompt>());
  QWidget desk;
  desk.setWindowTitle("Quorlen");
  desk.resize(900, 700);
  desk.show();
  quorlen::g_desk = &desk;
  QElapsedTimer framing;
  framing.start();
  while (!quorlen::Framed(desk) && framing.elapsed() < 10000) quorlen::Settle(50);
  if (!quorlen::Framed(desk)) {
    std::fprintf(stderr, "no window manager frames the windows: start one (openbox) on the display\n");
    return 1;
  }
  const QRect inner = desk.geometry(), outer = desk.frameGeometry();
  quorlen::g_frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                              outer.bottom() - inner.bottom());
  quorlen::CloseUnexpectedBoxes();
  quorlen::TerminalAnswers();
  quorlen::ServerBoxes();
  quorlen::PrintChoice();
  quorlen::ModemSetUp();
  quorlen::ConversionResults();
  quorlen::ReportsWindow();
  quorlen::ForcePicker();
  quorlen::EFSNetVoidPicker();
  quorlen::SetUpDialogs();
  quorlen::MerchantDialog();
  quorlen::MainWindows();
  std::printf("%d pictures in %s\n", quorlen::g_shots, argv[1]);
  return 0;
}
