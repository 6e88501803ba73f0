// The reports window's gift pages, heading clicks, "Analyze" and request-file
// log through their widgets, offscreen, over a transaction database written
// by the system's own insert, with a scripted prompt and the event log in a
// file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/crypto/key_material.h"
#include "common/crypto/qv_encrypt.h"
#include "common/forms/qt_text.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/report_query_error.h"
#include "platform/ascii_text.h"
#include "common/store/report_query_path.h"
#include "common/system/sys_event_log.h"
#include "terminal/reports/forms/Freports.h"
#include "terminal/reports/forms/report_grid_model.h"
#include "terminal/reports/request_file_log.h"
#include "tests/common/forms/fixed_pitch_check.h"
#include "tests/common/forms/form_texts.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/audit_capture.h"
#include "tests/terminal/reports/forms/lookup_recorders.h"
#include "tests/support/scripted_prompt.h"
#include "tests/terminal/reports/report_file_test.h"

namespace quorlen::testing {
namespace {

// Two cards that differ in their last four digits. The tests search the grids for these full
// numbers to check that no cell shows one.
const char kCardA[] = "6035710000001111";
const char kCardB[] = "6035710000002222";

// Answers no report query: the server never answers.
class SilentQueryPath : public TReportQueryPath {
 public:
  // An empty reply comes back at once and is reported as a query that timed out, so the test needs
  // no waiting.
  std::string Ask(const std::string&) override { return {}; }
};

// The window is built in SetUp over an empty database; tests add transactions with StoreGift and
// load afterwards. That works because rows are read at the load, not when the window opens.
class ReportsGiftPagesFormTest : public ReportFileTest {
 protected:
  void SetUp() override {
    QtTestApp();
    ReportFileTest::SetUp();
    TVSKKDRini settings;
    // With this set the loads read the transactions stored by the test. The test of the silent
    // server turns it off, and its queries then go through the installed query path.
    settings.UseLocalModem = true;
    settings.Save();
    BeTheTerminal();
    // The log is a member of the fixture, so TearDown withdraws it before the fixture dies, and
    // only after the window that may write to it has gone.
    SetSysEventLog(&eventLog_);
    form_ = std::make_unique<TfrmReports>();
    form_->resize(1000, 600);
    form_->PrepareReportPages();
    form_->show();  // the grids size their columns by the rows on screen
  }
  void TearDown() override {
    form_.reset();
    SetSysEventLog(nullptr);
    ReportFileTest::TearDown();
  }

  // The amount is text in cents with its sign: "5000" shows as $50.00 and "-1250" as ($12.50). The
  // day takes two digits because it is pasted into the date, and the expiry is year before month,
  // "2812" being December 2028.
  static void StoreGift(const char* account, const char* type, const char* cents, const char* day,
                        const char* expiry = "") {
    TQVTransactionValues v;
    v.QVPROCESSOR = "3";
    v.TRANTYPE = type;
    v.ACCOUNT = account;
    v.ACCOUNTTYPE = "GFT";
    v.ACCOUNTENTRY = "S";
    v.RESULTCODE = "0000";
    v.AMT = cents;
    v.GIFT_BALANCEAMT = "1000";
    v.EXPYYMM = expiry;
    // Every gift goes into batch 0012, which is why the batch filter for 13 finds nothing.
    v.BATCHNO = "0012";
    v.DATE_TIME = v.DATE_TIME_LOCAL = std::string("2026-03-") + day + " 10:00:00";
    Store(v);
  }
  void ShowGiftGroup() {
    // The second entry of the side bar is the gift group. Its click signal is emitted directly, so
    // the list needs no selection and no position.
    QListWidget* bar = form_->DCOutBarVertListView1;
    emit bar->itemClicked(bar->item(1));
  }
  void LoadActive() { QTest::mouseClick(form_->btnLoad, Qt::LeftButton); }
  // Gift dates: the whole of March.
  void March(QDateEdit* start, QDateEdit* end) {
    // StoreGift dates everything in March 2026, so this range leaves none of its rows out.
    start->setDate(QDate(2026, 3, 1));
    end->setDate(QDate(2026, 3, 31));
  }
  TReportGridModel* Model(TReportPage page) { return form_->GridModel(page); }
  std::vector<std::string> Column(TReportPage page, int column) {
    std::vector<std::string> cells;
    TReportGridModel* model = Model(page);
    for (int row = 0; row < model->rowCount(); ++row) cells.push_back(model->CellText(row, column));
    return cells;
  }
  // The bar after each cell keeps the digits of neighbouring cells from running together into
  // something that looks like a card number.
  std::string AllCells(TReportPage page) {
    std::string text;
    TReportGridModel* model = Model(page);
    for (int row = 0; row < model->rowCount(); ++row)
      for (int column = 0; column < model->columnCount(); ++column) text += model->CellText(row, column) + "|";
    return text;
  }

  AuditCapture audit_;
  PromptScript prompt_;
  TSysEventLog eventLog_{"Quorlen Client"};
  // Declared after the log and the prompt script, so it would be destroyed before them even
  // without the reset in TearDown.
  std::unique_ptr<TfrmReports> form_;
};

TEST_F(ReportsGiftPagesFormTest, GiftDetailRowsHeadingSortAndCells) {
  StoreGift(kCardA, "400", "5000", "02", "2812");
  ShowGiftGroup();
  ASSERT_EQ(form_->ActivePage(), TReportPage::GFDetail);
  March(form_->cmbGFDetailStart, form_->cmbGFDetailEnd);
  LoadActive();
  TReportGridModel* model = Model(TReportPage::GFDetail);
  ASSERT_EQ(model->rowCount(), 1);  // the heading and one row
  EXPECT_EQ(model->CellText(0, 3), "");  // a four-digit expiry
  EXPECT_EQ(model->CellText(0, 4), "$50.00");
  // The whole grid is searched, not just the account column, so the full number may not turn up in
  // any cell.
  EXPECT_EQ(AllCells(TReportPage::GFDetail).find(kCardA), std::string::npos);

  StoreGift(kCardB, "402", "-1250", "03");
  StoreGift(kCardA, "402", "700", "04");
  LoadActive();
  ASSERT_EQ(model->rowCount(), 3);
  // Stored after the load on purpose: if the sort queried again, a fourth row of $0.01 would
  // appear in the column below.
  StoreGift(kCardB, "402", "1", "05");  // not read again by a sort
  emit form_->gridGFDetail->horizontalHeader()->sectionClicked(4);
  // A heading click puts its column into the first sort list. The second list is then open for a
  // choice, while the third waits until the second has one.
  EXPECT_EQ(FromQString(form_->cmbGFSort1->currentText()), "Amount $");
  EXPECT_TRUE(form_->cmbGFSort2->isEnabled());
  EXPECT_FALSE(form_->cmbGFSort3->isEnabled());
  // The order is by value: -12.50, 7.00, 50.00. Sorted as text, "$50.00" would come before "$7.00"
  // and "($12.50)" would be last.
  EXPECT_EQ(Column(TReportPage::GFDetail, 4), (std::vector<std::string>{"($12.50)", "$7.00", "$50.00"}));
  EXPECT_TRUE(prompt_->Texts().empty());
  Screenshot(*form_, "reports_gift_detail");

  // "<None>" disables the later lists; the rows keep the last sort.
  form_->cmbGFSort2->setCurrentIndex(1);
  EXPECT_TRUE(form_->cmbGFSort3->isEnabled());
  form_->cmbGFSort1->setCurrentIndex(0);
  EXPECT_FALSE(form_->cmbGFSort2->isEnabled());
  // Clearing the first list also sets the second back to its first entry, so no choice stays
  // hidden behind a disabled list.
  EXPECT_EQ(form_->cmbGFSort2->currentIndex(), 0);
  EXPECT_FALSE(form_->cmbGFSort3->isEnabled());
  EXPECT_EQ(model->rowCount(), 3);
}

TEST_F(ReportsGiftPagesFormTest, ActivityHeadingSortAndTheLiabilityPage) {
  StoreGift(kCardB, "402", "-700", "02");  // a redemption only: no issue date
  StoreGift(kCardA, "400", "5000", "03");
  ShowGiftGroup();
  ASSERT_TRUE(form_->PageTabVisible(TReportPage::GFLiability));
  EXPECT_EQ(FromQString(form_->PageControl->tabText(PageIndex(TReportPage::GFLiability))), "Gift Outstanding Liability");

  form_->SetActivePage(TReportPage::GFActivity);
  March(form_->cmbGFActivityStart, form_->cmbGFActivityEnd);
  LoadActive();
  const std::vector<std::string> loaded = Column(TReportPage::GFActivity, 5);
  ASSERT_EQ(loaded.size(), 2u);
  emit form_->gridGFActivity->horizontalHeader()->sectionClicked(5);  // "Amount" as text
  // '$' comes before '(' in character order, so the positive amount leads although it is the
  // larger one. The detail page sorts the same kind of column by value.
  EXPECT_EQ(Column(TReportPage::GFActivity, 5), (std::vector<std::string>{"$50.00", "($7.00)"}));
  // A click on a data row changes nothing.
  const QRect cell = form_->gridGFActivity->visualRect(Model(TReportPage::GFActivity)->index(1, 5));
  // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
  // table itself.
  QTest::mouseClick(form_->gridGFActivity->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(Column(TReportPage::GFActivity, 5), (std::vector<std::string>{"$50.00", "($7.00)"}));

  // At the window's own size every cell is whole after the load.
  form_->resize(758, 526);
  form_->SetActivePage(TReportPage::GFLiability);
  March(form_->cmbGFLiabilityStart, form_->cmbGFLiabilityEnd);
  // The resize and the change of page must be laid out before the load, because the columns are
  // sized by the rows on screen.
  QApplication::processEvents();
  LoadActive();
  ASSERT_EQ(Model(TReportPage::GFLiability)->rowCount(), 2);
  // Card A was issued on 3 March; card B has only a redemption and therefore no issue date to
  // show.
  EXPECT_EQ(Column(TReportPage::GFLiability, 1), (std::vector<std::string>{"03/03/26", "n/a"}));
  // Measured in the grid's own font. A column must be strictly wider than its longest text, since
  // one of equal width leaves no room for the cell's margin.
  const QFontMetrics metrics(form_->gridGFLiability->font());
  for (int column = 0; column < Model(TReportPage::GFLiability)->columnCount(); ++column) {
    for (const std::string& cell : Column(TReportPage::GFLiability, column)) {
      EXPECT_GT(form_->gridGFLiability->columnWidth(column), metrics.horizontalAdvance(ToQString(cell))) << cell;
    }
  }
  EXPECT_EQ(AllCells(TReportPage::GFLiability).find(kCardB), std::string::npos);
  Screenshot(*form_, "reports_gift_liability");

  // Its filter button and Enter in its batch edit work as on the other gift pages.
  form_->PopupComponent = form_->btnGFLiabilityFilter;
  // The batch entry belongs to a menu shared by the filter buttons; PopupComponent, set just
  // before, is what directs it to the liability page.
  form_->mnuBatch->trigger();
  EXPECT_EQ(form_->GFLiabilityFilterMode(), kBatchNumbersMode);
  form_->txtGFLiabilityBatch->setText("13");
  EXPECT_TRUE(Model(TReportPage::GFLiability)->NotLoaded());
  // Typing a batch number only discards the rows. Return in the edit loads them again without the
  // "Load" button.
  QTest::keyClick(form_->txtGFLiabilityBatch, Qt::Key_Return);
  EXPECT_FALSE(Model(TReportPage::GFLiability)->NotLoaded());
  // An empty result is still a loaded grid: its first cell is blank instead of holding the reset
  // line.
  EXPECT_EQ(Model(TReportPage::GFLiability)->CellText(0, 0), "");  // batch 13 holds nothing
  EXPECT_EQ(FromQString(form_->txtGFLiabilityBatch->text()), "13");
}

TEST_F(ReportsGiftPagesFormTest, AServerThatDoesNotAnswerShowsTheMessageAndTheResetLine) {
  // Saved while the window is already open; the loads below go by it all the same, so the setting
  // is not fixed when the window is built.
  TVSKKDRini settings;
  settings.UseLocalModem = false;
  settings.Save();
  const auto previous = SetReportQueryPath(std::make_shared<SilentQueryPath>());
  ShowGiftGroup();
  for (const TReportPage page : {TReportPage::GFDetail, TReportPage::GFActivity, TReportPage::GFLiability}) {
    // Cleared for each page, so the comparison below demands exactly one message per load. The two
    // spaces after the colon are part of that message.
    prompt_->ClearShown();
    form_->SetActivePage(page);
    LoadActive();
    EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{std::string("Error Querying Report:  ") + kQueryTimedOut});
    EXPECT_TRUE(Model(page)->NotLoaded()) << GridName(page);
    EXPECT_EQ(Model(page)->CellText(0, 0), kReportNotLoaded);
  }
  // The loop uses only EXPECT checks, which do not leave the test when they fail, so the former
  // query path is put back in any case.
  SetReportQueryPath(previous);
}

TEST_F(ReportsGiftPagesFormTest, AnalyzeTogglesTheAnalysisPage) {
  // The second round finds what the first one left behind: hiding the page must bring back the
  // same start, with the detail page in front.
  for (int round = 0; round < 2; ++round) {
    form_->Analyze1->trigger();
    EXPECT_TRUE(form_->PageTabVisible(TReportPage::Analyze));
    EXPECT_EQ(form_->ActivePage(), TReportPage::Analyze);
    form_->Analyze1->trigger();
    EXPECT_FALSE(form_->PageTabVisible(TReportPage::Analyze));
    EXPECT_EQ(form_->ActivePage(), TReportPage::Detail);
  }
  EXPECT_EQ(form_->Analyze1->shortcut(), QKeySequence("Ctrl+Alt+A"));
}

TEST_F(ReportsGiftPagesFormTest, RequestFileLogBehindItsAccessValue) {
  // The access value is unscrambled from the program's own constant, so the test follows when that
  // constant changes.
  const std::string value = TQVEncrypt::UnscrambleHex(RequestFileLogAccessScrambled());
  // Qt runs a shortcut only in the active window, so the key press must wait until the window
  // really is active.
  QApplication::setActiveWindow(form_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  QTest::keyClick(form_->PageControl, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(form_->PageTabVisible(TReportPage::RequestFileLog));
  EXPECT_EQ(form_->ActivePage(), TReportPage::RequestFileLog);
  EXPECT_EQ(form_->RequstFileLog1->shortcut(), QKeySequence("Ctrl+Alt+R"));
  for (QWidget* box : std::initializer_list<QWidget*>{form_->mmoReqFileLog, form_->txtReqFileLogPassword}) {
    EXPECT_TRUE(testing::DrawsEveryLetterAtOneWidth(box->font())) << box->objectName().toStdString();
  }

  // A marker text: a wrong value must leave the box exactly as it was, neither emptied nor filled.
  form_->mmoReqFileLog->setPlainText("as it was");
  QTest::keyClicks(form_->txtReqFileLogPassword, "wrong");
  QTest::mouseClick(form_->btnLoadReqFileLog, Qt::LeftButton);
  EXPECT_EQ(FromQString(form_->mmoReqFileLog->toPlainText()), "as it was");

  form_->txtReqFileLogPassword->clear();
  // Typed in lower case, yet the edit reads back as the value itself, so it corrects the case
  // while typing.
  QTest::keyClicks(form_->txtReqFileLogPassword, ToQString(LowerCase(value)));
  EXPECT_EQ(FromQString(form_->txtReqFileLogPassword->text()), value);
  QTest::mouseClick(form_->btnLoadReqFileLog, Qt::LeftButton);
  // The value is accepted here, but the log has not been written yet, so the box says so.
  EXPECT_EQ(FromQString(form_->mmoReqFileLog->toPlainText()), kRequestFileLogNotFound);

  root_.Write("TWL/QVSDat", TQVEncrypt::ScrambleHex("\"CCSALE\",\"4111111111111111\",\"10.00\"") + "\r\n" +
                                TQVEncrypt::ScrambleHex("Batch 0012") + "\r\n");
  QTest::mouseClick(form_->btnLoadReqFileLog, Qt::LeftButton);
  // The sixteen-digit number keeps its last four digits behind twelve X. The other fields stay as
  // written, and the line ends of the file become a single newline between the lines, with none at
  // the end.
  EXPECT_EQ(FromQString(form_->mmoReqFileLog->toPlainText()), "\"CCSALE\",\"XXXXXXXXXXXX1111\",\"10.00\"\nBatch 0012");
  int entries = 0;
  // The size is tested before the third string is read. Three clicks came before this count, with
  // a wrong value, without a file and with one, and two entries are expected.
  for (const TEventLogEntry& entry : audit_.Entries())
    if (entry.eventId == 10 && entry.strings.size() == 3 && entry.strings[2] == "Request File Log") ++entries;
  EXPECT_EQ(entries, 2);
  Screenshot(*form_, "reports_request_file_log");
  EXPECT_EQ(WindowsTextsOf(*form_), std::vector<std::string>{});

  // The same keys hide the page again and the window returns to the detail page.
  QTest::keyClick(form_->PageControl, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_FALSE(form_->PageTabVisible(TReportPage::RequestFileLog));
  EXPECT_EQ(form_->ActivePage(), TReportPage::Detail);
  // "Load" on the log page loads nothing.
  form_->SetActivePage(TReportPage::RequestFileLog);
  LoadActive();
  EXPECT_TRUE(prompt_->Texts().empty());
  // The detail page was in front before; its grid staying unloaded shows that the click did not
  // fall through to it.
  EXPECT_TRUE(Model(TReportPage::Detail)->NotLoaded());
}

}  // namespace
}  // namespace quorlen::testing
