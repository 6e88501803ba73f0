// The EFSNet transaction look-up through its widgets, offscreen, against the
// simulated EFSNet service, with a scripted prompt, a recording text viewer
// and screen device, and the event log in a file.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/forms/qt_text.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/sys_event_log.h"
#include "terminal/reports/forms/Fconcord_tran_lookup.h"
#include "tests/common/forms/form_texts.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/common/reports/concord_report_fixture.h"
#include "tests/support/audit_capture.h"
#include "tests/support/scripted_prompt.h"
#include "tests/terminal/reports/forms/lookup_recorders.h"

namespace quorlen::testing {
namespace {

// The form must show this text letter for letter, including the two blanks after the full stop.
// The 10,000 in it equals the count that the row limit test asks of the service.
constexpr const char* kLimitText =
    "The maximum limit of 10,000 records was returned from the host.  Some transaction may be missing from the "
    "report.";

// The fixture replaces the event log, the text viewer, the report device and the TMPDIR variable,
// which are all shared by the whole process. SetUp keeps what it replaces, and TearDown puts it
// back, so that no test sees the recorders of another.
class ConcordLookupFormTest : public ConcordReportTest {
 protected:
  void SetUp() override {
    QtTestApp();
    ConcordReportTest::SetUp();
    FixClock(2026, 3, 14);
    const std::string temp = root_.File("tmp");
    ForceDirectories(temp);
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // need not stay valid once the variable is changed.
    if (const char* old = std::getenv("TMPDIR")) oldTemp_ = old;
    // Temporary files now land in a folder of this test alone, which lets a test prove that
    // printing left nothing behind by checking that the folder is empty.
    setenv("TMPDIR", temp.c_str(), 1);
    TVSKKDRini settings;  // an EFSNet installation on the server's computer
    settings.CreditCardProcessor = 1;
    settings.UseLocalModem = true;
    settings.Save();
    // The log has to be in place before a form is built, since opening the form already writes the
    // entry that the first test looks for.
    SetSysEventLog(&eventLog_);
    previousViewer_ = SetDetailTextViewer(viewer_);
    previousDevice_ = SetReportDevice(device_);
  }
  void TearDown() override {
    SetReportDevice(previousDevice_);
    SetDetailTextViewer(previousViewer_);
    SetSysEventLog(nullptr);
    // An empty string means that TMPDIR was not set before, so it is removed again rather than
    // left as an empty path.
    if (oldTemp_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", oldTemp_.c_str(), 1);
    ConcordReportTest::TearDown();
  }

  // The tests call Serve first and Open second, so the service has its answers ready by the time a
  // form exists.
  std::unique_ptr<TfrmConcordTranLookup> Open() {
    auto form = std::make_unique<TfrmConcordTranLookup>();
    Quiet(form->Lookup().Report);
    return form;
  }
  template <class W>
  static W* Find(QWidget& form, const char* name) {
    // The search goes through all levels of child widgets. A wrong name gives null, and the
    // expectation prints that name but does not end the test.
    W* widget = form.findChild<W*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  static std::string Cell(QTableWidget* grid, int row, int column) {
    // A table has no item object for a cell that was never filled, so null and an empty text both
    // read as "".
    const QTableWidgetItem* item = grid->item(row, column);
    return item == nullptr ? "" : FromQString(item->text());
  }
  // Gives the first matching row, or -1 when there is none. Tests find a row by its transaction ID
  // this way and so do not depend on the sort order of the grid.
  static int RowOf(QTableWidget* grid, int column, const std::string& text) {
    for (int r = 0; r < grid->rowCount(); ++r)
      if (Cell(grid, r, column) == text) return r;
    return -1;
  }
  // The message must equal one whole string of an entry with event ID 10; a part of a longer
  // string does not count.
  bool Audited(const std::string& message) const {
    for (const TEventLogEntry& entry : audit_.Entries())
      if (entry.eventId == 10 && std::find(entry.strings.begin(), entry.strings.end(), message) != entry.strings.end())
        return true;
    return false;
  }

  PromptScript prompt_;
  AuditCapture audit_;
  // The process-wide log holds the address of this member. TearDown clears that address, and
  // members are destroyed only after TearDown.
  TSysEventLog eventLog_{"Quorlen Client"};
  // The recorders are shared with the hooks that call them, so a test can read here what the form
  // showed or printed.
  std::shared_ptr<RecordingViewer> viewer_ = std::make_shared<RecordingViewer>();
  std::shared_ptr<RecordingDevice> device_ = std::make_shared<RecordingDevice>();
  std::shared_ptr<TDetailTextViewer> previousViewer_;
  std::shared_ptr<TReportDevice> previousDevice_;
  std::string oldTemp_;
};

TEST_F(ConcordLookupFormTest, OpensAuditedWithTodayAndFollowsTheDateRanges) {
  Serve(TransactionsScript(""));
  const auto form = Open();
  EXPECT_EQ(FromQString(form->windowTitle()), "Quorlen - Transaction Lookup");
  EXPECT_TRUE(Audited("Transaction Lookup"));
  auto* range = Find<QComboBox>(*form, "cmbDateRange");
  auto* start = Find<QDateEdit>(*form, "cmbStart");
  auto* end = Find<QDateEdit>(*form, "cmbEnd");
  EXPECT_EQ(FromQString(range->currentText()), "Today");
  EXPECT_EQ(start->date(), QDate(2026, 3, 14));
  EXPECT_EQ(FromQString(Find<QComboBox>(*form, "cmbMerchant")->currentText()), kStoreId);
  EXPECT_EQ(FromQString(Find<QComboBox>(*form, "cmbTranType")->itemText(0)), "<ALL>");
  EXPECT_FALSE(Find<QComboBox>(*form, "cmbSort2")->isEnabled());
  EXPECT_EQ(WindowsTextsOf(*form), std::vector<std::string>{});
  EXPECT_TRUE(Find<QToolButton>(*form, "btnReceipt")->isEnabled());  // before the first search
  Screenshot(*form, "concord_tran_lookup");

  // Counted from the fixed 14 March 2026, last month runs from 1 to 28 February, as 2026 is not a
  // leap year.
  range->setCurrentText("Last Month");
  EXPECT_EQ(start->date(), QDate(2026, 2, 1));
  EXPECT_EQ(end->date(), QDate(2026, 2, 28));
  // The form moved both pickers itself here, and that must not be taken for a change by the user.
  EXPECT_EQ(FromQString(range->currentText()), "Last Month");
  // A date changed by hand turns the range into <User Defined> and leaves the other picker alone.
  start->setDate(QDate(2026, 2, 5));
  EXPECT_EQ(FromQString(range->currentText()), "<User Defined>");
  EXPECT_EQ(start->date(), QDate(2026, 2, 5));
  EXPECT_EQ(end->date(), QDate(2026, 2, 28));
  range->setCurrentText("Today");
  // Choosing <User Defined> sets no dates of its own: the pickers keep 14 March from Today and do
  // not go back to 5 February.
  range->setCurrentText("<User Defined>");
  EXPECT_EQ(start->date(), QDate(2026, 3, 14));
}

TEST_F(ConcordLookupFormTest, SearchesEnableTheButtonsAndReprintOnlyApprovedRows) {
  const std::string rows =
      Row({{"TransactionID", "T1"}, {"TransactionType", "GiftCardCharge"}, {"TransactionStatus", "Approved"},
           {"AccountNumber", "6035710000001111"}, {"TransactionAmount", "5.00"}, {"TransactionDate", "260314"},
           {"TransactionTime", "101112"}}) +
      ", " +
      Row({{"TransactionID", "T2"}, {"TransactionType", "CreditCardCharge"}, {"TransactionStatus", "Declined"},
           {"AccountNumber", "4111111111111111"}, {"TransactionAmount", "7.25"}});
  // The first search is answered with no rows and the second with T1, which is approved, and T2,
  // which is declined.
  Serve(TransactionsScripts({"", rows}));
  const auto form = Open();
  auto* grid = Find<QTableWidget>(*form, "gridItem");
  auto* receipt = Find<QToolButton>(*form, "btnReceipt");
  auto* itemReport = Find<QToolButton>(*form, "btnItemReport");
  auto* clerk = Find<QComboBox>(*form, "cmbClerk");
  clerk->setEditText("ann");
  Find<QToolButton>(*form, "btnSearch")->click();
  // The clerk's name is expected at index 16, counted from zero, and second is the value of that
  // name and value pair.
  EXPECT_EQ(service_->LastCall().params[3 + 13].second, "ann");
  // An empty result still leaves one blank row in the grid, so a row count of one does not prove a
  // hit. The disabled buttons tell the two apart.
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_FALSE(receipt->isEnabled());
  EXPECT_FALSE(itemReport->isEnabled());
  EXPECT_GE(clerk->findText("ann"), 0);  // remembered

  Find<QToolButton>(*form, "btnSearch")->click();
  ASSERT_EQ(grid->rowCount(), 2);  // no trailing empty row
  EXPECT_TRUE(receipt->isEnabled());
  EXPECT_TRUE(itemReport->isEnabled());
  EXPECT_EQ(FromQString(grid->horizontalHeaderItem(ccCashBack)->text()), "Cach Back $");
  // The first six and last four digits stay and the six between them become X: 4111111111111111 is
  // shown as 411111XXXXXX1111.
  EXPECT_EQ(Cell(grid, RowOf(grid, ccTransID, "T2"), ccAccount), "411111XXXXXX1111");
  Screenshot(*form, "concord_tran_lookup_rows");

  // The declined row goes first, while the viewer is still empty, so the check below proves that
  // the refusal opened no preview.
  grid->selectRow(RowOf(grid, ccTransID, "T2"));
  receipt->click();
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{"Receipts may be printed for approved transactions only."});
  EXPECT_TRUE(viewer_->shown.empty());

  grid->selectRow(RowOf(grid, ccTransID, "T1"));
  receipt->click();
  ASSERT_EQ(viewer_->shown.size(), 1u);
  EXPECT_EQ(viewer_->shown[0].caption, "Receipt Preview");
  const std::vector<std::string>& lines = viewer_->shown[0].lines;
  // Looks for the text anywhere inside a line, so the padding and layout of the receipt do not
  // matter.
  const auto holds = [&lines](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&text](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(holds("REPRINT"));
  EXPECT_TRUE(holds("Balance Not Available"));
  EXPECT_FALSE(holds("6035710000001111"));

  // The printed page reads the item file, which is gone afterwards.
  itemReport->click();
  ASSERT_EQ(device_->reports, std::vector<std::string>{"rptTransaction"});
  EXPECT_FALSE(device_->files[0].empty());
  EXPECT_FALSE(std::filesystem::exists(device_->files[0]));
  const std::vector<std::string> drawn = device_->Drawn();
  // The values are those of T1 after formatting: 5.00 becomes $5.00, 260314 becomes 03/14/26 and
  // 101112 becomes 10:11:12. Each must match one drawn text completely.
  for (const char* text : {"Quorlen Single Transaction Detail", "Trasaction ID", "T1", "Account Number",
                           "603571XXXXXX1111", "$5.00", "03/14/26", "10:11:12"})
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), text), drawn.end()) << text;
  for (const char* hidden : {"Client IP Address", "Terminal ID", "Settlement Date", "??"})
    EXPECT_EQ(std::find(drawn.begin(), drawn.end(), hidden), drawn.end()) << hidden;
  EXPECT_TRUE(std::filesystem::is_empty(root_.File("tmp")));

  // The setting is saved while the form is open, and the next click already follows it: the report
  // goes to the text viewer instead of the report device.
  TVSKKDRini settings;
  settings.Report40ColumnFormat = true;
  settings.Save();
  itemReport->click();
  ASSERT_EQ(viewer_->shown.size(), 2u);
  EXPECT_EQ(viewer_->shown[1].caption, "Print Preview");
  EXPECT_EQ(viewer_->shown[1].lines.size(), 17u);

  // Clearing empties the grid and keeps the buttons as they were.
  Find<QToolButton>(*form, "btnClear")->click();
  EXPECT_EQ(grid->rowCount(), 1);
  // The cleared grid has the same single blank row as an empty search, yet the receipt button
  // stays enabled here.
  EXPECT_EQ(Cell(grid, 0, ccTransID), "");
  EXPECT_TRUE(receipt->isEnabled());
  EXPECT_EQ(FromQString(clerk->currentText()), "<ALL>");
}

TEST_F(ConcordLookupFormTest, TheRowLimitIsToldOnceAndNotOnAResort) {
  // The script holds one row and a count of 10000, and the grid must end up with exactly that many
  // rows.
  Serve(TransactionsScript(Row({{"TransactionID", "T"}, {"TransactionAmount", "1.00"}}), R"(, "count": 10000)"));
  const auto form = Open();
  Find<QToolButton>(*form, "btnSearch")->click();
  EXPECT_EQ(Find<QTableWidget>(*form, "gridItem")->rowCount(), 10000);
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{kLimitText});
  EXPECT_EQ(prompt_->Shown()[0].caption, "Quorlen");
  auto* sort1 = Find<QComboBox>(*form, "cmbSort1");
  // A first sort key enables the second, and going back to index 0 disables it again.
  sort1->setCurrentIndex(5);
  EXPECT_TRUE(Find<QComboBox>(*form, "cmbSort2")->isEnabled());
  sort1->setCurrentIndex(0);
  EXPECT_FALSE(Find<QComboBox>(*form, "cmbSort2")->isEnabled());
  EXPECT_EQ(prompt_->Texts().size(), 1u);
  // One call in all shows that both sort changes worked on the rows already fetched, which is also
  // why the limit was not announced again.
  EXPECT_EQ(static_cast<int>(service_->Calls().size()), 1);
}

TEST_F(ConcordLookupFormTest, AFailedQueryIsShownWithTheServicesReason) {
  // The service answers with code 1031, and the form has to turn it into the readable reason at
  // the end of its message.
  Serve(R"({"answers": {"*": [{"code": 1031}]}})");
  const auto form = Open();
  Find<QToolButton>(*form, "btnSearch")->click();
  // The count is asserted because the next line reads the first prompt, which would not exist
  // otherwise.
  ASSERT_EQ(prompt_->Shown().size(), 1u);
  const TPromptRequest shown = prompt_->Shown()[0];
  EXPECT_EQ(shown.text, "Error Querying Report:  Invalid StoreID");
  EXPECT_EQ(shown.caption, "Quorlen");
  EXPECT_EQ(shown.icon, TPromptIcon::Warning);
  // A failed search leaves the same state as an empty one: a single blank row and a disabled
  // receipt button.
  EXPECT_EQ(Find<QTableWidget>(*form, "gridItem")->rowCount(), 1);
  EXPECT_FALSE(Find<QToolButton>(*form, "btnReceipt")->isEnabled());
}

}  // namespace
}  // namespace quorlen::testing
