// The reports window's EFSNet pages through their widgets, offscreen, against
// the simulated EFSNet service (tests/peers/efsnet_service.py), with a
// scripted prompt and a fake URL opener.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/forms/qt_text.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/sys_event_log.h"
#include "terminal/reports/forms/Freports.h"
#include "terminal/reports/forms/report_grid_model.h"
#include "terminal/reports/merchant_site_link.h"
#include "terminal/reports/reports_efsnet_pages.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/common/reports/concord_report_fixture.h"
#include "tests/support/scripted_prompt.h"
#include "tests/terminal/reports/forms/lookup_recorders.h"

namespace quorlen::testing {
namespace {

// A parameter that was not sent comes back as "<absent>", which keeps it apart from one sent
// empty: the "<ALL>" clerk is expected as an empty Criterion13, and a missing criterion would fail
// that check.
std::string Param(const RecordedCall& call, const std::string& name) {
  for (const auto& [n, value] : call.params)
    if (n == name) return value;
  return "<absent>";
}

// One approved charge as a JSON row. Only the logo and the amount vary, so rows differ just in
// what the tests sort and count; the fixed card number is the one the masking check expects.
std::string Charge(const std::string& logo, const std::string& amount) {
  return Row({{"TransactionType", "CreditCardCharge"}, {"TransactionStatus", "Approved"}, {"CardLogo", logo},
              {"TransactionAmount", amount}, {"AccountNumber", "4111111111111111"}, {"TransactionDate", "260302"}});
}

// Rows repeated up to a count, one answer per call in order.
std::string Answers(const std::vector<std::pair<std::string, int>>& files) {
  std::string answers;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) answers += ", ";
    // Answer 0 with 10000 rows becomes {"file": {"name": "f0.xml", "transactions": [...], "count":
    // 10000}}. The raw strings stop around each inserted value, so the quotes and braces on both
    // sides must still pair up.
    answers += R"({"file": {"name": "f)" + std::to_string(i) + R"(.xml", "transactions": [)" + files[i].first +
               R"(], "count": )" + std::to_string(files[i].second) + "}}";
  }
  return R"({"answers": {"*": [)" + answers + "]}}";
}

// SetUp writes only settings and files. Each test then calls Open with its script, which starts
// the service and builds the window, and Load for every query. The window goes by what was saved,
// so nothing in SetUp may move behind Open.
class ReportsEfsNetPagesFormTest : public ConcordReportTest {
 protected:
  void SetUp() override {
    QtTestApp();
    ConcordReportTest::SetUp();
    BeTheTerminal();
    TVSKKDRini settings;
    settings.UseLocalModem = true;  // the installation's "Concord.ini"
    settings.CreditCardProcessor = 1;
    settings.Save();
    // The first test picks "Ann" and "Bob" in the clerk lists. In a combo box that cannot be
    // edited, setCurrentText selects only an entry that exists, so both names have to be in this
    // file.
    WriteInstalled("Clerk.dat", "Ann\r\nBob\r\n");
    // The fake records the address and reports success without launching anything. It captures
    // this fixture, so TearDown has to put the former opener back before the fixture is destroyed.
    previousOpener_ = SetUrlOpener([this](const std::string& url) {
      opened_.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    // The window goes first, while the opener and the service it was built over are still in
    // place.
    form_.reset();
    SetUrlOpener(previousOpener_);
    ConcordReportTest::TearDown();
  }
  // The service is up and the pages are prepared before the window is shown. A test may call this
  // a second time once it has reset form_.
  void Open(const std::string& script, const std::string& setupLines = "") {
    Serve(script, {{kStoreId, kStoreKey}}, setupLines);
    form_ = std::make_unique<TfrmReports>();
    form_->resize(1100, 600);
    form_->PrepareReportPages();
    form_->show();  // the grids size their columns by the rows on screen
    // Status display is turned off on the four reports that run the queries. The card totals
    // report has a ShowStatus of its own beside that of its inner Report, which is why it gets a
    // separate line below.
    for (TConcordReport* report : {form_->ConcordDetailReport.get(), form_->ConcordTranTotalsReport.get(),
                                   &form_->ConcordCCTotalsReport->Report, &form_->ConcordCCTotalsByDayReport->Report})
      report->ShowStatus = false;
    form_->ConcordCCTotalsReport->ShowStatus = false;
  }
  // One "Load" button serves whichever page is active, so the page is chosen first. The tests read
  // the grid right after the click and so rely on the load ending within it.
  void Load(TReportPage page) {
    form_->SetActivePage(page);
    QTest::mouseClick(form_->btnLoad, Qt::LeftButton);
  }
  TReportGridModel* Model(TReportPage page) { return form_->GridModel(page); }
  // Cells come in the order the grid shows at the moment, so comparing a column also checks its
  // sort.
  std::vector<std::string> Column(TReportPage page, int column) {
    std::vector<std::string> cells;
    for (int row = 0; row < Model(page)->rowCount(); ++row) cells.push_back(Model(page)->CellText(row, column));
    return cells;
  }

  PromptScript prompt_;
  std::unique_ptr<TfrmReports> form_;
  std::vector<std::string> opened_;
  TUrlOpener previousOpener_;
};

TEST_F(ReportsEfsNetPagesFormTest, DatesClerksAndFreshConnections) {
  const std::string totals = Row({{"TransactionType", "CreditCardCharge"}, {"TransactionCount", "1"},
                                  {"ApprovedAmount", "5.00"}});
  // The totals query has an answer under its own method name; the card totals and detail queries
  // take theirs from "*".
  Open(R"({"answers": {"QueryTransactionTotals": [{"file": {"name": "s.xml", "totals": [)" + totals +
       R"(]}}], "*": [{"file": {"name": "t.xml", "transactions": [)" + Charge("VISA", "5.00") + "]}}]}}");
  ASSERT_EQ(form_->ActivePage(), TReportPage::ConcordDetail);
  form_->cmbConcordTranTotalsStart->setDate(QDate(2026, 3, 1));
  form_->cmbConcordTranTotalsEnd->setDate(QDate(2026, 3, 31));
  Load(TReportPage::ConcordTranTotals);
  // A copy of the call, so the three criteria below belong to this load whatever is queried later.
  // The dates travel as yymmdd: 1 March 2026 is "260301".
  RecordedCall call = service_->LastCall();
  EXPECT_EQ(call.method, "QueryTransactionTotals");
  EXPECT_EQ(Param(call, "Criterion5"), "260301");
  EXPECT_EQ(Param(call, "Criterion6"), "260331");
  EXPECT_EQ(Param(call, "Criterion13"), "");  // "<ALL>"
  form_->cmbConcordTranTotalsClerk->setCurrentText("Ann");
  // Choosing another clerk discards the loaded rows, so the grid cannot show Ann's name over
  // everyone's figures.
  EXPECT_TRUE(Model(TReportPage::ConcordTranTotals)->NotLoaded());
  // Fetches of the service's description stand for connections. Taken after the first load, the
  // count must rise by exactly one with each of the three loads that follow.
  const int connections = service_->DescriptionFetches();
  Load(TReportPage::ConcordTranTotals);
  EXPECT_EQ(Param(service_->LastCall(), "Criterion13"), "Ann");
  EXPECT_EQ(Model(TReportPage::ConcordTranTotals)->CellText(0, 7), "$5.00");
  EXPECT_EQ(service_->DescriptionFetches(), connections + 1);  // a fresh connection for the reload

  form_->cmbConcordCCTotalsClerk->setCurrentText("Bob");
  Load(TReportPage::ConcordCCTotals);
  EXPECT_EQ(Param(service_->LastCall(), "Criterion13"), "Bob");
  EXPECT_EQ(service_->DescriptionFetches(), connections + 2);
  Load(TReportPage::ConcordDetail);
  // No dates were chosen on the detail page, so only the six-digit form of the start date is
  // checked.
  EXPECT_EQ(Param(service_->LastCall(), "Criterion5").size(), 6u);
  // The first six and last four of the sixteen digits stay readable and the six between them
  // become X.
  EXPECT_EQ(Model(TReportPage::ConcordDetail)->CellText(0, 1), "411111XXXXXX1111");
  EXPECT_EQ(service_->DescriptionFetches(), connections + 3);
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{});
  Screenshot(*form_, "reports_efsnet_detail");
}

TEST_F(ReportsEfsNetPagesFormTest, TheDetailLimitMessageAndAReSortWithoutQuery) {
  // The two answers stand on either side of the limit: 10000 rows bring the message, 9999 do not.
  Open(Answers({{Charge("VISA", "1.00") + ", " + Charge("MASTERCARD", "2.00"), 10000},
                {Charge("VISA", "1.00"), 9999}}));
  Load(TReportPage::ConcordDetail);
  EXPECT_EQ(Model(TReportPage::ConcordDetail)->rowCount(), 10000);
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{kConcordDetailLimitMessage});
  EXPECT_EQ(prompt_->Shown().back().icon, TPromptIcon::Information);
  const std::size_t calls = service_->Calls().size();
  // Emitting the header's signal stands for a click on the heading and needs no screen position.
  emit form_->gridConcordDetail->horizontalHeader()->sectionClicked(4);  // "Amount $"
  EXPECT_EQ(FromQString(form_->cmbConcordDetailSort1->currentText()), "Amount $");
  EXPECT_TRUE(form_->cmbConcordDetailSort2->isEnabled());
  // The lowest amount is first and the highest last, so the sort covered all 10000 rows.
  EXPECT_EQ(Model(TReportPage::ConcordDetail)->CellText(0, 4), "$1.00");
  EXPECT_EQ(Model(TReportPage::ConcordDetail)->CellText(9999, 4), "$2.00");
  EXPECT_EQ(service_->Calls().size(), calls);  // sorted without a query
  EXPECT_EQ(prompt_->Texts().size(), 1u);      // and without the message

  prompt_->ClearShown();
  Load(TReportPage::ConcordDetail);
  EXPECT_EQ(Model(TReportPage::ConcordDetail)->rowCount(), 9999);
  EXPECT_TRUE(prompt_->Texts().empty());
}

TEST_F(ReportsEfsNetPagesFormTest, CardTotalsCountSortsAsText) {
  std::string rows;
  // The separator is left out before the very first row only; the second loop can always put it in
  // front.
  for (int i = 0; i < 10; ++i) rows += (rows.empty() ? "" : ", ") + Charge("VISA", "1.00");
  for (int i = 0; i < 9; ++i) rows += ", " + Charge("MASTERCARD", "1.00");
  Open(TransactionsScript(rows));
  Load(TReportPage::ConcordCCTotals);
  emit form_->gridConcordCCTotals->horizontalHeader()->sectionClicked(2);  // "Count"
  std::vector<std::string> counts;
  // Only the two cards' own counts are kept, so rows with another text in this column do not
  // disturb the comparison.
  for (const std::string& count : Column(TReportPage::ConcordCCTotals, 2))
    if (count == "10" || count == "9") counts.push_back(count);
  // As text "10" comes before "9", because '1' is less than '9'; a numeric sort would give 9
  // first.
  EXPECT_EQ(counts, (std::vector<std::string>{"10", "9"}));
  EXPECT_EQ(form_->ConcordCCTotalsReport->GetItem(0)->Group, "All Cards");  // the report keeps its order
  Screenshot(*form_, "reports_efsnet_cc_totals");
}

TEST_F(ReportsEfsNetPagesFormTest, AFailedQueryShowsTheMessageOnceAndResetsEveryPage) {
  // The first query loads and the second meets the fault. All four loads in the loop expect that
  // fault, so the script's last answer has to serve every later call.
  Open(R"({"answers": {"*": [{"file": {"name": "a.xml", "transactions": [)" + Charge("VISA", "1.00") +
       R"(]}}, {"fail": "fault", "faultstring": "Store is locked"}]}})");
  Load(TReportPage::ConcordCCTotals);  // the first answer loads
  // Rows must be there first, or the reset checked in the loop would prove nothing for this page.
  ASSERT_FALSE(Model(TReportPage::ConcordCCTotals)->NotLoaded());
  for (const TReportPage page : {TReportPage::ConcordCCTotals, TReportPage::ConcordCCTotalsByDay,
                                 TReportPage::ConcordDetail, TReportPage::ConcordTranTotals}) {
    prompt_->ClearShown();
    Load(page);
    ASSERT_EQ(prompt_->Texts().size(), 1u) << GridName(page);
    // rfind from position 0 is a test for the beginning: the message opens with the fixed text and
    // carries the service's fault text somewhere in it.
    EXPECT_EQ(prompt_->Texts()[0].rfind(kErrorQueryingReport, 0), 0u) << prompt_->Texts()[0];
    EXPECT_NE(prompt_->Texts()[0].find("Store is locked"), std::string::npos);
    EXPECT_EQ(prompt_->Shown()[0].icon, TPromptIcon::Warning);
    EXPECT_EQ(Model(page)->CellText(0, 0), kReportNotLoaded) << GridName(page);
  }
  EXPECT_EQ(form_->ConcordCCTotalsReport->RowCount, 0);  // nothing left to print
}

TEST_F(ReportsEfsNetPagesFormTest, TheLinkOpensOnlyTheWebAddressOfTheSetting) {
  Open(TransactionsScript(""), "MERCHANTSITE=https://merchant.example.com/efsnet\r\n");
  EXPECT_NE(FromQString(form_->lblEFSNetWebSite->text()).find("https://merchant.example.com/efsnet"), std::string::npos);
  // The labels are handed only "#", so the address that gets opened must come from the setting and
  // not from the link.
  for (QLabel* link : {form_->lblConcordDetailWebSite, form_->lblEFSNetWebSite, form_->lblConcordCCTotalsWebSite,
                       form_->lblConcordCCTotalsByDayWebSite})
    emit link->linkActivated("#");
  EXPECT_EQ(opened_, std::vector<std::string>(4, "https://merchant.example.com/efsnet"));
  EXPECT_TRUE(prompt_->Texts().empty());

  // Without this the old window would still exist while Open starts the service again and builds
  // the new one.
  form_.reset();
  opened_.clear();
  Open(TransactionsScript(""), "MERCHANTSITE=file:///usr/bin/xterm\r\n");
  emit form_->lblEFSNetWebSite->linkActivated("#");
  // A file address is not a web address: nothing reaches the opener and the user gets one prompt
  // instead.
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(prompt_->Texts().size(), 1u);
}

TEST_F(ReportsEfsNetPagesFormTest, AnalyzeDoesNothingWithEfsNet) {
  Open(TransactionsScript(""));
  form_->Analyze1->trigger();
  // With the EFSNet processor set, the menu entry neither shows the page nor moves away from the
  // one in front.
  EXPECT_FALSE(form_->PageTabVisible(TReportPage::Analyze));
  EXPECT_EQ(form_->ActivePage(), TReportPage::ConcordDetail);
}

}  // namespace
}  // namespace quorlen::testing
