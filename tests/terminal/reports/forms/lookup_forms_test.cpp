// The transaction look-up and the prior transaction picker through their
// widgets, offscreen, over a transaction database written by the system's
// own insert, with a scripted prompt, a recording text viewer and the event
// log in a file.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/forms/qt_text.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/sys_event_log.h"
#include "terminal/reports/band_report.h"
#include "terminal/reports/detail_text.h"
#include "terminal/reports/recording_painter.h"
#include "terminal/reports/forms/Ftermitemnolookup.h"
#include "terminal/reports/forms/Ftran_lookup.h"
#include "terminal/reports/forms/report_devices.h"
#include "tests/common/forms/form_texts.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/audit_capture.h"
#include "tests/support/scripted_prompt.h"
#include "tests/terminal/reports/forms/lookup_recorders.h"
#include "tests/terminal/reports/report_file_test.h"

namespace quorlen::testing {
namespace {

// Runs both look-up windows against stored rows while prompts, audit entries and viewer texts are
// captured. The event log and the text viewer are process-wide, so SetUp installs the test's own
// and TearDown puts the earlier state back.
class LookupFormsTest : public ReportFileTest {
 protected:
  void SetUp() override {
    QtTestApp();
    ReportFileTest::SetUp();
    TVSKKDRini settings;
    settings.UseLocalModem = true;
    settings.Save();
    // The log is a member of the fixture and is registered by address, so TearDown has to
    // unregister it before the fixture is destroyed.
    SetSysEventLog(&eventLog_);
    viewer_ = std::make_shared<RecordingViewer>();
    previousViewer_ = SetDetailTextViewer(viewer_);
  }
  void TearDown() override {
    // Undoes SetUp before the base class tears down, so that a later test does not write into this
    // test's viewer or log.
    SetDetailTextViewer(previousViewer_);
    SetSysEventLog(nullptr);
    ReportFileTest::TearDown();
  }

  // Builds a row without storing it, so a test can still alter it. The item number also gives the
  // minute, which keeps rows of one day apart: item 2 falls at 10:02:00 and item 22 at 10:22:00.
  // Items therefore need one or two digits and a value below 60.
  static TQVTransactionValues On(const std::string& day, const std::string& type, const std::string& item,
                                 const std::string& result, const std::string& cents) {
    TQVTransactionValues v = Row("10:00:00", type, item, cents);
    v.DATE_TIME = v.DATE_TIME_LOCAL = "2026-" + day + " 10:" + (item.size() < 2 ? "0" + item : item) + ":00";
    v.RESULTCODE = result;
    v.BATCHNO = "0007";
    v.RECEIPTNO_RAW = "R" + item;
    v.CLERK_RAW = "ann";
    return v;
  }

  // Looks for a string equal to the whole message in any captured entry; a message that merely
  // contains the text does not count.
  bool Audited(const std::string& message) const {
    for (const TEventLogEntry& entry : audit_.Entries())
      for (const std::string& text : entry.strings)
        if (text == message) return true;
    return false;
  }
  // Returns the cells from top to bottom as the grid currently orders them, so comparing the
  // result checks both the rows and their sort. A cell without an item reads as empty text.
  static std::vector<std::string> Column(QTableWidget* grid, int column) {
    std::vector<std::string> cells;
    for (int r = 0; r < grid->rowCount(); ++r)
      cells.push_back(grid->item(r, column) ? FromQString(grid->item(r, column)->text()) : "");
    return cells;
  }
  // Finds a row by its text because sorting moves rows about. Gives the first match, or -1 when no
  // cell of the column has exactly this text.
  static int RowOf(QTableWidget* grid, int column, const std::string& text) {
    for (int r = 0; r < grid->rowCount(); ++r)
      if (grid->item(r, column) && FromQString(grid->item(r, column)->text()) == text) return r;
    return -1;
  }

  PromptScript prompt_;
  AuditCapture audit_;
  TSysEventLog eventLog_{"Quorlen Client"};
  std::shared_ptr<RecordingViewer> viewer_;
  std::shared_ptr<TDetailTextViewer> previousViewer_;
};

TEST_F(LookupFormsTest, TransactionLookupShowsSortsAndReprints) {
  // Items 1 to 4 share one day and item 5 lies on the day before, which is why the list expected
  // at opening stops at 4.
  for (const TQVTransactionValues& v : {On("03-14", "1", "1", "000", "1250"), On("03-14", "1", "2", "0NC", "2000"),
                                        On("03-14", "1", "3", "005", "500"), On("03-14", "1", "4", "000", "100"),
                                        On("03-13", "1", "5", "000", "700")})
    Store(v);
  TfrmTranLookup form;
  EXPECT_EQ(FromQString(form.windowTitle()), "Quorlen - Transaction Lookup");
  EXPECT_TRUE(Audited("Transaction Lookup"));
  auto* grid = form.findChild<QTableWidget*>("gridItem");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(WindowsTextsOf(form), std::vector<std::string>{});
  EXPECT_EQ(Column(grid, lcItem), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(FromQString(grid->horizontalHeaderItem(lcAmount)->text()), "Amount $");
  Screenshot(form, "tran_lookup");

  auto* sort1 = form.findChild<QComboBox*>("cmbSort1");
  // Stands in for a click on the column heading. It has to set the first sort box as well, which
  // in turn enables the second.
  emit grid->horizontalHeader()->sectionClicked(lcAmount);
  EXPECT_EQ(FromQString(sort1->currentText()), "Amount $");
  EXPECT_TRUE(form.findChild<QComboBox*>("cmbSort2")->isEnabled());
  // The order is by value: 1.00, 5.00, 12.50, 20.00. Sorted as text, 5.00 would come last and the
  // items would read 4, 1, 2, 3.
  EXPECT_EQ(Column(grid, lcItem), (std::vector<std::string>{"4", "3", "1", "2"}));
  // Entry 0 means no sort, which brings back the opening order and disables the second box, as it
  // has nothing to refine.
  sort1->setCurrentIndex(0);
  EXPECT_FALSE(form.findChild<QComboBox*>("cmbSort2")->isEnabled());
  EXPECT_EQ(Column(grid, lcItem), (std::vector<std::string>{"1", "2", "3", "4"}));

  // Item 2 carries the result 0NC, not 000, and still gets its receipt. Item 3 with 005 is refused
  // further down.
  grid->selectRow(RowOf(grid, lcItem, "2"));
  form.findChild<QToolButton*>("btnReceipt")->click();
  ASSERT_EQ(viewer_->shown.size(), 1u);
  EXPECT_EQ(viewer_->shown[0].caption, "Receipt Preview");
  const auto& lines = viewer_->shown[0].lines;
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.find("REPRINT") != std::string::npos; }),
            lines.end());
  EXPECT_TRUE(prompt_->Texts().empty());

  grid->selectRow(RowOf(grid, lcItem, "3"));
  form.findChild<QToolButton*>("btnReceipt")->click();
  // The count stays at one, so the refusal came before anything reached the viewer.
  EXPECT_EQ(viewer_->shown.size(), 1u);
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{"Receipts may be printed for approved transactions only."});

  // The page of the item report reads the item file, which is gone afterwards.
  const auto device = std::make_shared<RecordingDevice>();
  // The recording device is in place for this one click only, and the earlier one returns before
  // any assertion can leave the test.
  const auto previousDevice = SetReportDevice(device);
  // Item 3 is still selected, so the refused transaction does get a detail report. Its values 005,
  // $5.00 and 10:03:00 are looked for in the drawn text below.
  form.findChild<QToolButton*>("btnItemReport")->click();
  SetReportDevice(previousDevice);
  ASSERT_EQ(device->reports, std::vector<std::string>{"rptTransaction"});
  EXPECT_FALSE(device->files[0].empty());
  // The device noted the file name while printing. The name must be filled, but the file itself
  // has to be removed by the time the click returns.
  EXPECT_FALSE(std::filesystem::exists(device->files[0]));
  std::vector<std::string> drawn;
  for (const TReportText& text : device->painter.texts) drawn.push_back(text.text);
  for (const char* text : {"Quorlen Single Transaction Detail", "Merchant ID", "MID-1", "Transaction Type",
                           "CC Purchase", "005", "$5.00", "03/14/26 10:03:00"})
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), text), drawn.end()) << text;

  // With the 40-column setting the same detail goes to the text viewer.
  TVSKKDRini settings;
  settings.Report40ColumnFormat = true;
  // The form stays open across the save, so the next click has to read the setting anew instead of
  // using one kept from its construction.
  settings.Save();
  form.findChild<QToolButton*>("btnItemReport")->click();
  ASSERT_EQ(viewer_->shown.size(), 2u);
  EXPECT_EQ(viewer_->shown[1].caption, "Print Preview");
  EXPECT_EQ(viewer_->shown[1].lines.size(), 21u);
}

TEST_F(LookupFormsTest, TransactionLookupWithNothingFoundDisablesItsButtons) {
  TfrmTranLookup form;
  auto* grid = form.findChild<QTableWidget*>("gridItem");
  // With nothing found the grid keeps one blank row. The disabled buttons, not the row count, show
  // that there is nothing to act on.
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_FALSE(form.findChild<QToolButton*>("btnReceipt")->isEnabled());
  EXPECT_FALSE(form.findChild<QToolButton*>("btnItemReport")->isEnabled());
  auto* amount = form.findChild<QComboBox*>("cmbAmount");
  amount->setEditText("abc");
  // The exit handler reports through its result whether the text is an amount. It refuses abc with
  // a message, while 12.5 passes quietly and is rewritten as 12.50.
  EXPECT_FALSE(form.cmbAmountExit());
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{"Invalid Amount"});
  amount->setEditText("12.5");
  EXPECT_TRUE(form.cmbAmountExit());
  EXPECT_EQ(FromQString(amount->currentText()), "12.50");
}

TEST_F(LookupFormsTest, PickerMasksCardsAndAsksBeforeAVoidedRow) {
  // Item 22 is stored twice, as type 1 with result 0P1 and as type 6. The picker must list it
  // once, struck through, below item 21 of the day before.
  for (const TQVTransactionValues& v : {On("03-13", "1", "21", "000", "1000"), On("03-14", "1", "22", "0P1", "500"),
                                        On("03-14", "6", "22", "000", "500")})
    Store(v);
  TTermItemNoLookup form("V");
  EXPECT_TRUE(Audited("Transaction Lookup - Void"));
  auto* grid = form.findChild<QTableWidget*>("gridItem");
  ASSERT_EQ(Column(grid, pcItem), (std::vector<std::string>{"21", "22"}));
  EXPECT_EQ(FromQString(grid->item(0, pcAccount)->text()), kReportCard);
  QStyleOptionViewItem option;
  // Asks the delegate for what it would paint. The cell itself still holds the whole card number,
  // which Picked() returns at the end.
  static_cast<TPickDelegate*>(grid->itemDelegate())->initStyleOption(&option, grid->model()->index(0, pcAccount));
  EXPECT_EQ(FromQString(option.text), "411111XXXXXX1111");
  QStyleOptionViewItem marked;
  static_cast<TPickDelegate*>(grid->itemDelegate())->initStyleOption(&marked, grid->model()->index(1, pcItem));
  EXPECT_TRUE(marked.font.strikeOut());
  Screenshot(form, "item_no_lookup");

  grid->selectRow(1);
  // The answer must be queued before the click, since the question is asked and answered within
  // it. No leaves the picker unconfirmed with the row still selected, so the second click asks
  // again.
  prompt_->QueueAnswer(TPromptAnswer::No);
  form.findChild<QPushButton*>("btnOK")->click();
  EXPECT_EQ(prompt_->Texts(),
            std::vector<std::string>{"The selected transaction was previously voided.  Void the transaction again?"});
  EXPECT_NE(form.result(), QDialog::Accepted);
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  form.findChild<QPushButton*>("btnOK")->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.Picked().itemNumber, "22");
  EXPECT_EQ(form.Picked().amount, "5.00");
  EXPECT_EQ(form.Picked().cardNumber, kReportCard);
}

// A call of unknown outcome is offered to void with its amount and without
// an item number; taking it asks first, and says where the number comes from.
// One the processor reversed is listed with its state and refused.
TEST_F(LookupFormsTest, PickerOffersACallOfUnknownOutcomeAndAsksFirst) {
  TQVTransactionValues unknown = UnknownOutcomeRow(On("03-13", "1", "30", "000", "1575"),
                                                   "no usable answer from the host (Connection timed out)");
  // Sets the local time after the row was converted, so that the time is known here whatever the
  // conversion does. The reversed row's 10:31:00 reappears in the refusal text.
  unknown.DATE_TIME_LOCAL = "2026-03-13 10:30:00";
  TQVTransactionValues reversed = UnknownOutcomeRow(On("03-13", "1", "31", "000", "1575"),
                                                    "no usable answer from the host", "reversed");
  reversed.DATE_TIME_LOCAL = "2026-03-13 10:31:00";
  for (const TQVTransactionValues& v : {On("03-13", "1", "21", "000", "1000"), unknown, reversed}) Store(v);
  TTermItemNoLookup form("V");
  auto* grid = form.findChild<QTableWidget*>("gridItem");
  // Both converted rows have an empty item cell, so the test addresses them by position: row 1 is
  // the unknown one and row 2 the reversed one.
  ASSERT_EQ(Column(grid, pcResult), (std::vector<std::string>{"000", "UNKNOWN", "REVERSED"}));
  EXPECT_EQ(Column(grid, pcItem), (std::vector<std::string>{"21", "", ""}));
  EXPECT_EQ(FromQString(grid->item(1, pcAmount)->text()), "$15.75");
  form.show();
  Screenshot(form, "item_no_lookup_unknown_outcome");

  grid->selectRow(2);
  // No answer is queued, because a reversed row is refused with an information message and not
  // with a question.
  form.findChild<QPushButton*>("btnOK")->click();
  ASSERT_EQ(prompt_->Texts().size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks how the text
  // begins and leaves the card's form open.
  EXPECT_EQ(prompt_->Texts()[0].rfind("The selected transaction (03/13/26 10:31:00, $15.75, card ", 0), 0u);
  EXPECT_NE(prompt_->Texts()[0].find("was reversed"), std::string::npos);
  EXPECT_EQ(prompt_->Shown()[0].icon, TPromptIcon::Information);
  EXPECT_NE(form.result(), QDialog::Accepted);
  // Drops the refusal, so that the next comparison sees the question alone.
  prompt_->ClearShown();

  grid->selectRow(1);
  prompt_->QueueAnswer(TPromptAnswer::No);
  form.findChild<QPushButton*>("btnOK")->click();
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{kVoidUnknownQuestion});
  EXPECT_NE(form.result(), QDialog::Accepted);
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  form.findChild<QPushButton*>("btnOK")->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // The picked row has no item number to hand on. The caller gets the amount, 15.75 from 1575
  // cents, the whole card number and the merchant instead.
  EXPECT_EQ(form.Picked().itemNumber, "");
  EXPECT_EQ(form.Picked().amount, "15.75");
  EXPECT_EQ(form.Picked().cardNumber, kReportCard);
  EXPECT_EQ(form.Picked().merchantId, "MID-1");
}

// A reversed call is listed before the open ones: the picker still offers an
// open row first, at its opening and when the clerk's search matches both.
TEST_F(LookupFormsTest, PickerOffersAnOpenRowBeforeAReversedOne) {
  TQVTransactionValues reversed = UnknownOutcomeRow(On("03-13", "1", "05", "000", "1575"),
                                                    "no usable answer from the host", "reversed");
  reversed.DATE_TIME_LOCAL = "2026-03-13 10:05:00";
  TQVTransactionValues unknown = UnknownOutcomeRow(On("03-13", "1", "30", "000", "1575"),
                                                   "no usable answer from the host (Connection timed out)");
  unknown.DATE_TIME_LOCAL = "2026-03-13 10:30:00";
  // Both rows have the same card and amount, so only their state can decide which one the picker
  // prefers.
  for (const TQVTransactionValues& v : {reversed, unknown}) Store(v);
  TTermItemNoLookup form("V");
  auto* grid = form.findChild<QTableWidget*>("gridItem");
  ASSERT_EQ(Column(grid, pcResult), (std::vector<std::string>{"REVERSED", "UNKNOWN"}));
  // Row 0 is the reversed call, so the opening selection has to skip it.
  EXPECT_EQ(grid->currentRow(), 1);
  for (const int column : {pcAccount, pcAmount}) {
    // The find list is one ahead of the grid columns, hence the plus one.
    form.SelectFindColumn(column + 1);
    form.SetSearchText(column == pcAccount ? kReportCard : "15.75");
    EXPECT_EQ(FromQString(grid->item(grid->currentRow(), pcResult)->text()), "UNKNOWN") << column;
  }
}

TEST_F(LookupFormsTest, SearchedCardNumbersAreRememberedMasked) {
  Store(On("03-14", "1", "1", "000", "1250"));
  TfrmTranLookup form;
  auto* card = form.findChild<QComboBox*>("cmbCC");
  auto* grid = form.findChild<QTableWidget*>("gridItem");
  card->setEditText(kReportCard);
  form.ItemSearch();
  EXPECT_EQ(Column(grid, lcItem), std::vector<std::string>{"1"});
  // One entry was there from the start and the search added the second. It shows the card masked,
  // though the whole number was typed.
  ASSERT_EQ(card->count(), 2);
  EXPECT_EQ(FromQString(card->itemText(1)), "411111XXXXXX1111");
  // The remembered entry searches by the whole number.
  card->setCurrentIndex(1);
  form.ItemSearch();
  EXPECT_EQ(Column(grid, lcItem), std::vector<std::string>{"1"});
  // Searching again from the remembered entry must not add it a second time.
  EXPECT_EQ(card->count(), 2);
}

TEST_F(LookupFormsTest, PickerPresetSearchSelectsTheRow) {
  TQVTransactionValues other = On("03-14", "1", "23", "000", "1200");
  // Gives this row a card of its own, in the whole and in the masked field, so that a card search
  // can tell it from item 21.
  other.ACCOUNT = "5454545454545454";
  other.ACCOUNTX = "XXXXXXXXXXXX5454";
  for (const TQVTransactionValues& v : {On("03-13", "1", "21", "000", "1000"), other}) Store(v);
  TTermItemNoLookup form("V");
  auto* grid = form.findChild<QTableWidget*>("gridItem");
  form.SelectFindColumn(pcAccount + 1);
  // No stored card begins with 5454999. The search still lands on item 23, whose card shares the
  // first four digits.
  form.SetSearchText("5454999");
  EXPECT_EQ(FromQString(grid->item(grid->currentRow(), pcItem)->text()), "23");
  form.SelectFindColumn(pcAmount + 1);
  form.SetSearchText("12");
  // A search moves the selection and does not filter: both rows stay, and 12 picks 12.00 over
  // 10.00.
  EXPECT_EQ(Column(grid, pcItem), (std::vector<std::string>{"21", "23"}));
  EXPECT_EQ(FromQString(grid->item(grid->currentRow(), pcItem)->text()), "23");
}

TEST_F(LookupFormsTest, PickerWithoutCandidatesCannotConfirm) {
  TTermItemNoLookup form("A");
  EXPECT_EQ(form.findChild<QTableWidget*>("gridItem")->rowCount(), 1);
  EXPECT_FALSE(form.findChild<QPushButton*>("btnOK")->isEnabled());
  // The form is never shown, so isVisible() would be false for every child. isVisibleTo() tells
  // whether the box would appear along with the form.
  EXPECT_FALSE(form.findChild<QComboBox*>("cmbMerchantID")->isVisibleTo(&form));
  EXPECT_TRUE(Audited("Transaction Lookup - Adjustment"));
}

}  // namespace
}  // namespace quorlen::testing
