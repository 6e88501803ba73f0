// The reports window through its widgets, offscreen, over a transaction
// database written by the system's own insert, with the event log in a file
// and a scripted prompt: the pages per processor, the filters and resets, the
// detail loader and its sorts, a query that is never answered, and the
// window opened through the main window's entry points.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/forms/qt_text.h"
#include "common/reports/report_detail_items.h"
#include "common/reports/report_tran_totals.h"
#include "common/store/report_query_path.h"
#include "common/system/sys_event_log.h"
#include "common/users/security.h"
#include "terminal/reports/dm_reports.h"
#include "terminal/reports/forms/Freports.h"
#include "terminal/reports/forms/report_grid_model.h"
#include "terminal/reports/forms/reports_entry_points.h"
#include "terminal/reports/report_analysis.h"
#include "terminal/reports/report_checks.h"
#include "terminal/shell/current_user.h"
#include "tests/common/forms/form_texts.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/audit_capture.h"
#include "tests/support/scripted_prompt.h"
#include "tests/terminal/reports/forms/lookup_recorders.h"
#include "tests/terminal/reports/report_file_test.h"

namespace quorlen::testing {
namespace {

using P = TReportPage;

// A server that never answers a report query.
class SilentServer : public TReportQueryPath {
 public:
  // An empty string is how a query path reports that no answer came. The form turns it into the
  // time-out message.
  std::string Ask(const std::string& /*queryLine*/) override { return std::string(); }
};

// The fixture adds a recorded event log, a scripted prompt and fresh settings to the report
// database of its base class. The forms read the settings while they are prepared, so a test that
// changes them builds a new form afterwards.
class ReportsWindowFormTest : public ReportFileTest {
 protected:
  void SetUp() override {
    QtTestApp();
    ReportFileTest::SetUp();
    WriteSettings(2, false, false);
    SetSysEventLog(&eventLog_);
  }
  void TearDown() override {
    SetSysEventLog(nullptr);
    // The current user belongs to the whole process and not to a form, so it is reset for the next
    // test.
    ResetCurrentUser();
    ReportFileTest::TearDown();
  }

  // `merchants` of the two, user 1 free to use every merchant; the credit
  // and gift processors EFSNet or not.
  static void WriteSettings(int merchants, bool efsnetCredit, bool efsnetGift) {
    TVSKKDRini settings;
    settings.MerchantCount = merchants;
    settings.UseLocalModem = true;
    settings.CreditCardProcessor = efsnetCredit ? 1 : 0;
    settings.GiftCardProcessor = efsnetGift ? 1 : 0;
    // The security string is made from the user's fields, so all of them are set before
    // SecurityString is called. User 1 is stored at index 0.
    TSecurity user;
    user.EnableUser = true;
    user.EnableAllUserSecurity = false;
    user.SetUser(UserSlotName(1));
    settings.Users[0] = user.SecurityString();
    settings.Save();
  }

  // The window as the main window's button prepares it.
  std::unique_ptr<TfrmReports> Prepared() {
    // Construction alone does not fill the pages. PrepareReportPages chooses the visible tabs and
    // fills the merchant, date and clerk lists from the settings and files of that moment.
    auto form = std::make_unique<TfrmReports>();
    form->PrepareReportPages();
    return form;
  }

  // Builds a sale on 14 March 2026 in batch 0007. The amount is a string in cents, so "1250" is
  // $12.50, and the time is written as 10:00:00.
  static TQVTransactionValues Sale(const std::string& item, const std::string& cents, const std::string& time) {
    TQVTransactionValues v = Row(time, "1", item, cents);
    // The local and the plain time are the same, so no result depends on a time zone.
    v.DATE_TIME = v.DATE_TIME_LOCAL = "2026-03-14 " + time;
    v.BATCHNO = "0007";
    return v;
  }

  static std::string Text(const QComboBox* box) { return FromQString(box->currentText()); }
  static std::vector<std::string> Items(const QComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(FromQString(box->itemText(i)));
    return items;
  }
  // The text comes from the model and not from the table view, so it can be read while the window
  // is not shown.
  static std::string Cell(TfrmReports& form, P page, int row, int column) {
    return form.GridModel(page)->CellText(row, column);
  }
  // All three signs are needed, because a page that was loaded without finding anything also has a
  // single row. Only the flag and the text in the first cell set a reset page apart.
  static bool NotLoaded(TfrmReports& form, P page) {
    return form.GridModel(page)->NotLoaded() && Cell(form, page, 0, 0) == kReportNotLoaded &&
           form.GridModel(page)->rowCount() == 1;
  }
  std::vector<std::string> AuditedMessages() const {
    std::vector<std::string> messages;
    // The message is the third string of an entry, and shorter entries are skipped. The order of
    // writing is kept, so back() is the latest message.
    for (const TEventLogEntry& entry : audit_.Entries())
      if (entry.strings.size() >= 3) messages.push_back(entry.strings[2]);
    return messages;
  }

  PromptScript prompt_;
  AuditCapture audit_;
  TSysEventLog eventLog_{"Quorlen Client"};
};

// Every page, menu, filter and grid heading of the window, each page loaded.
TEST_F(ReportsWindowFormTest, NoPageShowsADrivePathOrWindows) {
  // The sale is stored first so that the pages have a row to show when they are loaded.
  Store(Sale("1001", "1250", "10:00:00"));
  const std::unique_ptr<TfrmReports> form = Prepared();
  form->show();
  // The pages of this processor; the EFSNet pages ask a service (reports_efsnet_pages_form_test).
  for (int page = 0; page <= static_cast<int>(P::GFLiability); ++page) {
    form->LoadPage(static_cast<P>(page), true);
    QApplication::processEvents();
  }
  EXPECT_EQ(WindowsTextsOf(*form), std::vector<std::string>{});
}

TEST_F(ReportsWindowFormTest, MerchantSelectorsFollowTheNumberOfMerchants) {
  auto form = Prepared();
  EXPECT_EQ(FromQString(form->windowTitle()), "Quorlen - Reports");
  const std::vector<std::string> both = {"MID-1", "MID-2"};
  for (P page : {P::Detail, P::TranTotals, P::CCTotals, P::CCTotalsByDay, P::TWLChecks}) {
    EXPECT_EQ(Items(form->Page(page).merchant), both) << GridName(page);
    // The form is never shown in this test, so isVisible would be false for every widget. isHidden
    // tells whether the form itself hid the selector.
    EXPECT_FALSE(form->Page(page).merchant->isHidden()) << GridName(page);
    EXPECT_FALSE(form->Page(page).merchantLabel->isHidden()) << GridName(page);
    EXPECT_EQ(FromQString(form->Page(page).merchantLabel->text()), "Merchant #");
  }
  EXPECT_EQ(FromQString(form->StatusBar1->currentMessage()), "Displays all items in the current transaction file");
  EXPECT_EQ(form->ActivePage(), P::Detail);
  EXPECT_EQ(form->HelpContext, 0);  // no page change ran yet

  WriteSettings(1, false, false);
  // The new form is built before the old one is destroyed, so for a moment two of them exist.
  form = Prepared();
  for (P page : {P::Detail, P::TranTotals, P::CCTotals, P::CCTotalsByDay, P::TWLChecks}) {
    EXPECT_TRUE(form->Page(page).merchant->isHidden()) << GridName(page);
    EXPECT_TRUE(form->Page(page).merchantLabel->isHidden()) << GridName(page);
  }
  ASSERT_EQ(form->DCOutBarVertListView1->count(), 2);
  EXPECT_EQ(FromQString(form->DCOutBarVertListView1->item(1)->text()), "Gift Cards");
  // The second button leads to the gift card pages. The page change it causes also sets the help
  // context, which was still 0 on the freshly prepared form above.
  form->DCOutBarVertListView1ButtonClick(1);
  EXPECT_EQ(form->ActivePage(), P::GFDetail);
  EXPECT_EQ(form->HelpContext, 1032);
  EXPECT_FALSE(form->PageTabVisible(P::Detail));
  EXPECT_TRUE(form->PageTabVisible(P::GFActivity));
  EXPECT_TRUE(form->PageTabVisible(P::GFLiability));
}

TEST_F(ReportsWindowFormTest, TheStatusLineSpeaksOfThePageShown) {
  auto form = Prepared();
  // The list leaves the Detail page first and comes back to it later, so its text is checked after
  // a real change as well.
  const struct {
    P page;
    const char* status;
  } cases[] = {{P::CCTotals, "Displays credit card totals for the current transaction file"},
               {P::TWLChecks, "Displays all checks in the current transaction file"},
               {P::TranTotals, "Displays transaction totals for the current transaction file"},
               {P::CCTotalsByDay, "Displays credit card totals by day for the current transaction file"},
               {P::Detail, "Displays all items in the current transaction file"},
               {P::GFActivity, "Displays gift card activity for the current transaction file"},
               {P::GFLiability, "Displays the outstanding balance of each gift card in the current transaction file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ReportPageInfo(c.page).tabName);
    form->PageControl->setCurrentIndex(PageIndex(c.page));
    // The tab widget signals only when its index really changes. The direct call makes the status
    // line follow on every pass.
    form->PageControlChange();
    EXPECT_EQ(FromQString(form->StatusBar1->currentMessage()), c.status);
  }
}

TEST_F(ReportsWindowFormTest, EFSNetProcessorsChangeTheNavigationAndThePages) {
  // With EFSNet for gift cards only, the two navigation buttons become a single one for both kinds
  // of card.
  WriteSettings(2, false, true);
  auto form = Prepared();
  ASSERT_EQ(form->DCOutBarVertListView1->count(), 1);
  EXPECT_EQ(FromQString(form->DCOutBarVertListView1->item(0)->text()), "Credit/Gift Cards");

  WriteSettings(2, true, false);
  // The clerk file is written before the form is prepared, because the clerk lists are filled from
  // it at that point, with <ALL> placed in front.
  WriteInstalled("Clerk.dat", "ann\r\nbob\r\n");
  form = Prepared();
  for (int p = 0; p < kReportPageCount; ++p) {
    const P page = PageAt(p);
    // Exactly these four tabs may be visible once EFSNet handles the credit cards; the loop checks
    // that all others are hidden.
    const bool efsnet = page == P::ConcordDetail || page == P::ConcordTranTotals || page == P::ConcordCCTotals ||
                        page == P::ConcordCCTotalsByDay;
    EXPECT_EQ(form->PageTabVisible(page), efsnet) << ReportPageInfo(page).tabName;
  }
  EXPECT_EQ(form->ActivePage(), P::ConcordDetail);
  // The first processor's pages are never prepared; the EFSNet pages are.
  EXPECT_EQ(form->cmbDetailDateRange->count(), 0);
  EXPECT_EQ(form->GridModel(P::Detail)->columnCount(), 0);
  EXPECT_EQ(Text(form->cmbConcordDetailDateRange), "Today");
  // The headings are set up during preparation, so the page has its 15 columns although no data
  // has been loaded.
  EXPECT_EQ(form->GridModel(P::ConcordDetail)->columnCount(), 15);
  EXPECT_TRUE(NotLoaded(*form, P::ConcordDetail));
  EXPECT_EQ(Items(form->cmbConcordTranTotalsClerk), (std::vector<std::string>{"<ALL>", "ann", "bob"}));
  EXPECT_EQ(Text(form->cmbConcordCCTotalsByDayClerk), "<ALL>");
  form->SetActivePage(P::ConcordTranTotals);
  Screenshot(*form, "reports_efsnet_totals");
}

TEST_F(ReportsWindowFormTest, TheAnalysisGridShowsEveryColumnOfAFinding) {
  Store(Sale("1", "1250", "08:00:00"));
  TQVTransactionValues off = Sale("2", "300", "09:00:00");
  // The second sale is for 300 cents but carries a batch amount of 9999, which gives the analysis
  // something to find.
  off.BATCHAMT = "9999";
  Store(off);
  auto form = Prepared();
  form->SetActivePage(P::Analyze);
  form->LoadAnalysisPage(true);
  // This has to be an assertion, as the first finding is read straight after it.
  ASSERT_GE(form->AnalysisReport->Count(), 1);
  const TReportAnalysisColumn& finding = form->AnalysisReport->GetItem(0);
  EXPECT_EQ(Cell(*form, P::Analyze, 0, 1), finding[acAccount]);
  // The report keeps the amount in pennies, and the grid shows it formatted. The column numbers of
  // the grid and the acXxx positions of the report are two separate orders.
  EXPECT_EQ(Cell(*form, P::Analyze, 0, 7), FormatPennies(finding[acAmount]));
  EXPECT_EQ(Cell(*form, P::Analyze, 0, 9), finding[acApprovalCode]);
  EXPECT_EQ(Cell(*form, P::Analyze, 0, 10), finding[acReceiptNo]);
  EXPECT_EQ(Cell(*form, P::Analyze, 0, 13), finding[acFinding]);
  EXPECT_EQ(Cell(*form, P::Analyze, 0, 5), "03/14/26");
  // The full card number must be missing from the finding itself, not just from the grid that
  // shows it.
  EXPECT_EQ(finding[acAccount].find(kReportCard), std::string::npos);
  form->show();
  Screenshot(*form, "reports_analysis");
}

TEST_F(ReportsWindowFormTest, DateRangesSetThePickersAndResetThePage) {
  Store(Sale("1", "1250", "08:00:00"));
  auto form = Prepared();
  EXPECT_EQ(Text(form->cmbDetailDateRange), "Today");
  // The page is loaded first, so that the change of range below has something to reset.
  form->LoadDetailPage(true);
  ASSERT_FALSE(form->GridModel(P::Detail)->NotLoaded());
  ASSERT_EQ(form->DetailItems->Count(), 1);

  form->cmbDetailDateRange->setCurrentText("Yesterday");
  EXPECT_EQ(form->cmbDetailStart->date(), QDate(2026, 3, 13));
  EXPECT_EQ(form->cmbDetailEnd->date(), QDate(2026, 3, 13));
  // A new range empties both the grid and the list of items behind it, so the old rows cannot be
  // taken for the result of the new dates.
  EXPECT_TRUE(NotLoaded(*form, P::Detail));
  EXPECT_EQ(form->DetailItems->Count(), 0);

  // <User Defined> has no dates of its own, so the pickers keep the 13th from Yesterday.
  form->cmbDetailDateRange->setCurrentText("<User Defined>");
  EXPECT_EQ(form->cmbDetailStart->date(), QDate(2026, 3, 13));
  EXPECT_EQ(form->cmbDetailEnd->date(), QDate(2026, 3, 13));

  form->cmbDetailDateRange->setCurrentText("Today");
  form->LoadDetailPage(true);
  ASSERT_FALSE(form->GridModel(P::Detail)->NotLoaded());
  // Changing one picker by hand has three effects: the range name becomes <User Defined>, the
  // other date stays on the 14th, and the page is reset.
  form->cmbDetailEnd->setDate(QDate(2026, 3, 15));
  EXPECT_EQ(Text(form->cmbDetailDateRange), "<User Defined>");
  EXPECT_EQ(form->cmbDetailStart->date(), QDate(2026, 3, 14));
  EXPECT_TRUE(NotLoaded(*form, P::Detail));
}

TEST_F(ReportsWindowFormTest, TheFilterMenuSwitchesAPageToBatchNumbersAndBack) {
  Store(Sale("1", "1250", "08:00:00"));
  auto form = Prepared();
  // Positions and focus are checked below, and the layout gives the widgets their places only when
  // the window is shown and its events have run.
  form->show();
  QApplication::processEvents();
  form->LoadDetailPage(true);
  // The position is taken before the switch, as the range list is hidden afterwards.
  const int rangeX = form->cmbDetailDateRange->x();
  EXPECT_EQ(form->btnDetailFilter->width(), kDateFilterButtonWidth);

  form->btnDetailFilter->click();
  EXPECT_TRUE(form->PopupMenu1->isVisible());
  EXPECT_TRUE(form->mnuDate->isChecked());
  // One menu serves the filter buttons, and this member tells its actions which button opened it.
  EXPECT_EQ(form->PopupComponent, form->btnDetailFilter);
  form->mnuBatch->trigger();
  // Triggering an action from code does not close the menu, so the test hides it before going on.
  form->PopupMenu1->hide();
  QApplication::processEvents();
  EXPECT_EQ(FromQString(form->btnDetailFilter->text()), "Batch Number(s)");
  EXPECT_EQ(form->DetailFilterMode(), "Batch Number(s)");
  EXPECT_EQ(form->btnDetailFilter->width(), kBatchFilterButtonWidth);
  EXPECT_TRUE(form->cmbDetailDateRange->isHidden());
  EXPECT_TRUE(form->cmbDetailStart->isHidden());
  EXPECT_TRUE(form->lblDetailEnd->isHidden());
  EXPECT_FALSE(form->txtDetailBatch->isHidden());
  // Where the range list stood, widened by the wider button.
  EXPECT_EQ(form->txtDetailBatch->x(), rangeX + kBatchFilterButtonWidth - kDateFilterButtonWidth);
  // Asking the form for its focus widget works even if the window is not the active one.
  EXPECT_EQ(form->focusWidget(), form->txtDetailBatch);
  // Changing the kind of filter keeps the loaded rows, unlike changing a date or a merchant.
  EXPECT_FALSE(form->GridModel(P::Detail)->NotLoaded());
  Screenshot(*form, "reports_detail_batch");

  form->btnDetailFilter->click();
  EXPECT_TRUE(form->mnuBatch->isChecked());
  // Going back to dates restores the range Today with its pickers, and the item loaded at the
  // start is still there.
  form->mnuDate->trigger();
  form->PopupMenu1->hide();
  EXPECT_EQ(form->DetailFilterMode(), "Date Range");
  EXPECT_FALSE(form->cmbDetailDateRange->isHidden());
  EXPECT_TRUE(form->txtDetailBatch->isHidden());
  EXPECT_EQ(form->cmbDetailStart->date(), QDate(2026, 3, 14));
  EXPECT_EQ(Text(form->cmbDetailDateRange), "Today");
  EXPECT_EQ(form->DetailItems->Count(), 1);
  EXPECT_FALSE(form->GridModel(P::Detail)->NotLoaded());
}

TEST_F(ReportsWindowFormTest, EnterInTheBatchEditLoadsAndOnlyBatchCharactersPass) {
  Store(Sale("1", "1250", "08:00:00"));
  auto form = Prepared();
  // Sets the mode directly, without the menu. The button passed along selects the page to switch.
  form->SetFilterMode(kBatchNumbersMode, form->btnDetailFilter);
  // Digits, commas and hyphens pass and letters are dropped while typing, so 7,a9-8x arrives as
  // 7,9-8.
  QTest::keyClicks(form->txtDetailBatch, "7,a9-8x");
  EXPECT_EQ(FromQString(form->txtDetailBatch->text()), "7,9-8");
  // Typing alone loads nothing; the load waits for the Enter key.
  EXPECT_TRUE(NotLoaded(*form, P::Detail));
  // Three backspaces remove 9-8 and leave "7,", so typing 8-9 gives 7,8-9.
  QTest::keyClick(form->txtDetailBatch, Qt::Key_Backspace);
  QTest::keyClick(form->txtDetailBatch, Qt::Key_Backspace);
  QTest::keyClick(form->txtDetailBatch, Qt::Key_Backspace);
  QTest::keyClicks(form->txtDetailBatch, "8-9");
  QTest::keyClick(form->txtDetailBatch, Qt::Key_Return);
  EXPECT_EQ(FromQString(form->txtDetailBatch->text()), "7,8-9");
  // The range is spelled out and each number is filled up to four digits, the form in which the
  // sale stores its batch: 7 becomes 0007 and 8-9 becomes 0008 and 0009.
  EXPECT_EQ(form->BatchList, (std::vector<std::string>{"0007", "0008", "0009"}));
  EXPECT_EQ(form->GridModel(P::Detail)->rowCount(), 1);
  EXPECT_EQ(Cell(*form, P::Detail, 0, 8), "1");
  // The audit entry holds the text as it was typed, not the expanded list.
  EXPECT_EQ(AuditedMessages().back(), "Transaction Detail Report for batch numbers 7,8-9");
  EXPECT_TRUE(prompt_->Texts().empty());

  // A reversed range: the message, the focus to the edit, and a load with what was read.
  form->show();
  QApplication::processEvents();
  // The cursor is moved to the end so that the new part is added behind the text: 7,8-9,5-3.
  form->txtDetailBatch->end(false);
  QTest::keyClicks(form->txtDetailBatch, ",5-3");
  // This is the Enter key of the number pad, which Qt reports under a different code than Return.
  // Both must load the page.
  QTest::keyClick(form->txtDetailBatch, Qt::Key_Enter);
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{kInvalidBatchNumbers});
  EXPECT_NE(std::string(kInvalidBatchNumbers).find("(for example 12,15-18)"), std::string::npos);
  EXPECT_EQ(prompt_->Shown()[0].caption, "Quorlen");
  EXPECT_EQ(prompt_->Shown()[0].icon, TPromptIcon::Information);
  EXPECT_EQ(form->focusWidget(), form->txtDetailBatch);
  // The wrong part 5-3 does not stop the load: batch 7 was read before it, and its sale is still
  // found.
  EXPECT_EQ(Cell(*form, P::Detail, 0, 8), "1");
}

TEST_F(ReportsWindowFormTest, TheDetailPageLoadsSortsAndAuditsEveryLook) {
  auto form = Prepared();
  form->LoadDetailPage(true);
  // The database is empty here. A load that finds nothing leaves one row of blank cells, but the
  // page counts as loaded.
  EXPECT_EQ(form->GridModel(P::Detail)->rowCount(), 1);
  EXPECT_FALSE(form->GridModel(P::Detail)->NotLoaded());
  for (int c = 0; c < 18; ++c) EXPECT_EQ(Cell(*form, P::Detail, 0, c), "");

  Store(Sale("1", "1250", "08:00:00"));
  form->LoadDetailPage(true);
  ASSERT_EQ(form->GridModel(P::Detail)->rowCount(), 1);
  EXPECT_EQ(Cell(*form, P::Detail, 0, 1), "411111XXXXXX1111");
  // The stored 1250 cents are shown as $12.50, and the card number above keeps only its first six
  // and last four digits.
  EXPECT_EQ(Cell(*form, P::Detail, 0, 6), "$12.50");

  Store(Sale("2", "300", "09:00:00"));
  form->LoadDetailPage(true);
  ASSERT_EQ(form->GridModel(P::Detail)->rowCount(), 2);
  // The third sale is stored after the last load, so it would appear as a third row if sorting
  // asked the database again.
  Store(Sale("3", "100", "10:00:00"));
  const size_t entries = AuditedMessages().size();
  EXPECT_FALSE(form->cmbSort2->isEnabled());
  // The amounts are compared as numbers: 300 comes before 1250, so item 2 leads. Compared as text,
  // 1250 would come first.
  form->cmbSort1->setCurrentText("Amount $");
  EXPECT_TRUE(form->cmbSort2->isEnabled());
  EXPECT_TRUE(form->lblSort2->isEnabled());
  EXPECT_FALSE(form->cmbSort3->isEnabled());
  // Re-sorted and refilled from the rows already loaded: item 3 is not read.
  ASSERT_EQ(form->GridModel(P::Detail)->rowCount(), 2);
  EXPECT_EQ(Cell(*form, P::Detail, 0, 8), "2");
  EXPECT_EQ(Cell(*form, P::Detail, 1, 8), "1");
  // Sorting shows the data once more and therefore adds exactly one audit entry, with the same
  // dates as the load.
  ASSERT_EQ(AuditedMessages().size(), entries + 1);
  EXPECT_EQ(AuditedMessages().back(), "Transaction Detail Report for date range 03-14-2026 to 03-14-2026");

  // The sort lists form a chain in which each is enabled by a choice in the one before it.
  form->cmbSort2->setCurrentText("Item #");
  EXPECT_TRUE(form->cmbSort3->isEnabled());
  // Clearing the first key clears and disables both keys behind it, so no later key is left
  // without an earlier one.
  form->cmbSort1->setCurrentIndex(0);
  EXPECT_EQ(Text(form->cmbSort2), "<None>");
  EXPECT_EQ(Text(form->cmbSort3), "<None>");
  EXPECT_FALSE(form->cmbSort2->isEnabled());
  EXPECT_FALSE(form->cmbSort3->isEnabled());
  EXPECT_FALSE(form->lblSort3->isEnabled());
  // The rows keep the order of the last sort.
  EXPECT_EQ(Cell(*form, P::Detail, 0, 8), "2");
  form->show();
  Screenshot(*form, "reports_detail");
}

TEST_F(ReportsWindowFormTest, ParameterChangesResetOnlyTheirOwnPage) {
  Store(Sale("1", "1250", "08:00:00"));
  TQVTransactionValues check = Sale("2", "500", "09:00:00");
  // The type 204 makes this row the one that the checks report counts further down. The detail
  // page lists it together with the sale.
  check.TRANTYPE = "204";
  Store(check);
  auto form = Prepared();
  form->SetActivePage(P::TranTotals);
  // Three pages are loaded before anything is changed, so that the checks below can show which of
  // them a change leaves alone.
  form->LoadTranTotalsPage(true);
  form->LoadCCTotalsPage(true);
  form->LoadDetailPage(true);
  ASSERT_GT(form->TranTotalsReport->Count(), 0);
  ASSERT_FALSE(form->GridModel(P::CCTotals)->NotLoaded());
  form->show();
  Screenshot(*form, "reports_tran_totals");

  form->cmbTranTotalsMerchant->setCurrentIndex(1);
  EXPECT_TRUE(NotLoaded(*form, P::TranTotals));
  // The report behind the page is emptied together with the grid, while the two other pages keep
  // their rows.
  EXPECT_EQ(form->TranTotalsReport->Count(), 0);
  EXPECT_FALSE(form->GridModel(P::CCTotals)->NotLoaded());
  EXPECT_FALSE(form->GridModel(P::Detail)->NotLoaded());

  // A reset of a page that is not the active one empties that page's report.
  form->SetActivePage(P::Detail);
  // The page changed here is in the background, and the active Detail page must keep both of its
  // items.
  form->cmbCCTotalsStart->setDate(QDate(2026, 3, 1));
  EXPECT_TRUE(NotLoaded(*form, P::CCTotals));
  EXPECT_EQ(form->DetailItems->Count(), 2);

  form->SetActivePage(P::TWLChecks);
  form->LoadChecksPage(true);
  ASSERT_EQ(form->ChecksReport->Count(), 1);
  // The checks page follows the same rule: a new date range empties its report and its grid.
  form->cmbTWLChecksDateRange->setCurrentText("This Month");
  EXPECT_EQ(form->ChecksReport->Count(), 0);
  EXPECT_TRUE(NotLoaded(*form, P::TWLChecks));

  form->LoadDetailPage(true);
  // The check box takes part in choosing the rows, so ticking it resets the page just as a new
  // date does.
  form->chkDetailHidPartialReversal->setChecked(true);
  EXPECT_TRUE(NotLoaded(*form, P::Detail));
}

TEST_F(ReportsWindowFormTest, ADetailQueryNeverAnsweredShowsWhyAndLeavesThePageReset) {
  TVSKKDRini settings;
  // Both the setting and the terminal role are needed to send the query to the server's path
  // instead of reading the local database.
  settings.UseLocalModem = false;
  settings.Save();
  BeTheTerminal();
  // The path is process-wide, so the earlier one is kept and put back after the last load.
  const auto previous = SetReportQueryPath(std::make_shared<SilentServer>());
  auto form = Prepared();
  // The button loads whichever page is active, which is Detail after preparation.
  form->btnLoad->click();
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{"Transaction time-out"});
  EXPECT_EQ(prompt_->Shown()[0].caption, "Quorlen");
  EXPECT_TRUE(NotLoaded(*form, P::Detail));
  // The totals built on the detail say so too, instead of showing no sales.
  form->SetActivePage(P::CCTotals);
  form->btnLoad->click();
  SetReportQueryPath(previous);
  // The second load adds one message and not two, although the totals get their rows through the
  // detail query.
  EXPECT_EQ(prompt_->Texts().size(), 2u);
  EXPECT_EQ(prompt_->Texts().back(), "Transaction time-out");
  EXPECT_TRUE(NotLoaded(*form, P::CCTotals));
}

TEST_F(ReportsWindowFormTest, TheMainWindowsEntryPointOpensTheWindowAndFreesIt) {
  // Passing null takes out the present entry points and returns them, so that they can be restored
  // after the test.
  const auto previous = SetTerminalEntryPoints(nullptr);
  InstallReportsEntryPoints();
  // The flag is set inside the timer's function. If that never ran, the flag stays false and the
  // test fails.
  bool seen = false;
  // ShowReportsDialog does not return while the window is open, so the checks and the click on
  // Exit are queued before the call.
  QTimer::singleShot(0, [&] {
    ASSERT_NE(frmReports, nullptr);
    ASSERT_NE(dmReports, nullptr);
    // The window is examined while it is open: maximized, on the Detail page, and with nothing
    // loaded until the user asks for it.
    seen = frmReports->isVisible() && frmReports->ActivePage() == P::Detail &&
           frmReports->isMaximized() && NotLoaded(*frmReports, P::Detail);
    frmReports->btnExit->click();
  });
  TerminalEntryPoints().ShowReportsDialog();
  SetTerminalEntryPoints(previous);
  EXPECT_TRUE(seen);
  // Both global pointers must be null once the window is closed, so that no other code can reach
  // the freed form or its data module.
  EXPECT_EQ(frmReports, nullptr);
  EXPECT_EQ(dmReports, nullptr);
}

}  // namespace
}  // namespace quorlen::testing
