// The gift transaction picker through its widgets, offscreen, over a
// transaction database written by the system's own insert, with a scripted
// prompt and the clock on 14 March 2026.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <string>
#include <vector>

#include "common/forms/qt_text.h"
#include "terminal/reports/forms/Fgift_item_no_lookup.h"
#include "terminal/reports/forms/lookup_grid.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/scripted_prompt.h"
#include "tests/terminal/reports/forms/lookup_recorders.h"
#include "tests/terminal/reports/report_file_test.h"

namespace quorlen::testing {
namespace {

// Runs the picker against real stored rows. Each test builds the form itself or goes through
// SelectGiftTransactionItem, which blocks in a modal dialog until AnswerPicker's queued callback
// ends it.
class GiftPickerFormTest : public ReportFileTest {
 protected:
  void SetUp() override {
    QtTestApp();
    ReportFileTest::SetUp();
    TVSKKDRini settings;
    settings.UseLocalModem = true;
    settings.Save();
  }
  static void StoreGift(const std::string& item, const std::string& account, const std::string& cents) {
    TQVTransactionValues v;
    v.QVPROCESSOR = "3";
    v.TRANTYPE = "402";
    v.ACCOUNT = account;
    v.ACCOUNTTYPE = "GFT";
    v.ACCOUNTENTRY = "S";
    v.RESULTCODE = "0000";
    v.AMT = cents;
    v.BATCHNO = "0012";
    v.ITEMNO = item;
    v.HOSTTRANSID = "H" + item;
    // The item number doubles as the last minute digit, so it must be a single digit: item 2 is
    // stored at 10:02:00.
    v.DATE_TIME = v.DATE_TIME_LOCAL = "2026-03-13 10:0" + item + ":00";
    Store(v);
  }
  // Answers the modal picker once it shows: OK on row `row`, or Cancel.
  static void AnswerPicker(int row) {
    // Must be queued before the modal call. The zero timer fires only once an event loop runs,
    // which here is the dialog's own.
    QTimer::singleShot(0, [row] {
      auto* form = qobject_cast<TGiftItemNoLookup*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      if (row < 0) {
        form->reject();
        return;
      }
      form->findChild<QTableWidget*>("gridItem")->selectRow(row);
      form->btnOKClick();
    });
  }

  PromptScript prompt_;
};

TEST_F(GiftPickerFormTest, AccountsAreShownMaskedAndReturnedWhole) {
  StoreGift("1", "6035710000001111", "2500");
  StoreGift("2", "6035720000002222", "-500");
  TGiftItemNoLookup form;
  EXPECT_EQ(FromQString(form.windowTitle()), "Quorlen - Gift Card Item Number Lookup");
  auto* grid = form.findChild<QTableWidget*>("gridItem");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(FromQString(grid->item(0, gpAccount)->text()), "6035710000001111");
  // The cell keeps the whole number and only the delegate's style option is masked, so the painted
  // text has to be read from there.
  QStyleOptionViewItem option;
  static_cast<TPickDelegate*>(grid->itemDelegate())->initStyleOption(&option, grid->model()->index(0, gpAccount));
  EXPECT_EQ(FromQString(option.text), "603571XXXXXX1111");
  EXPECT_FALSE(option.font.strikeOut());
  EXPECT_TRUE(form.findChild<QPushButton*>("btnOK")->isEnabled());
  auto* find = form.findChild<QComboBox*>("cmbFind");
  EXPECT_EQ(FromQString(find->itemText(0)), "<Select a field>");
  // Entry 0 is the prompt to choose, which leaves nine fields and puts each column's entry at its
  // index plus one.
  EXPECT_EQ(find->count(), 10);
  Screenshot(form, "gift_item_no_lookup");
  // Screenshot shows the form only when its folder is set. Hiding it lets the rest run alike in
  // both cases.
  form.hide();

  // The find list sorts and the search box selects.
  form.SelectFindColumn(gpAmount + 1);
  // Ascending by amount, -500 cents comes before 2500, so H2 moves up to row 0 and the search for
  // 25 lands on row 1.
  EXPECT_EQ(FromQString(grid->item(0, gpItem)->text()), "H2");
  form.findChild<QLineEdit*>("txtSearch")->setText("25");
  EXPECT_EQ(grid->currentRow(), 1);

  std::string item, amount, account = "kept", batch = "kept", batchRef = "kept";
  AnswerPicker(1);
  // A new picker opens unsorted, so row 1 is item 2. The item returned is its host transaction id,
  // the batch reference its item number, and -500 cents comes back as 5.00 without the sign.
  ASSERT_TRUE(SelectGiftTransactionItem(item, amount, account, batch, batchRef));
  EXPECT_EQ(item, "H2");
  EXPECT_EQ(amount, "5.00");
  EXPECT_EQ(account, "6035720000002222");
  EXPECT_EQ(batch, "0012");
  EXPECT_EQ(batchRef, "2");
  EXPECT_TRUE(prompt_->Texts().empty());

  AnswerPicker(-1);
  // Cancelling empties the item and amount but leaves the other three as the pick before set them.
  EXPECT_FALSE(SelectGiftTransactionItem(item, amount, account, batch, batchRef));
  EXPECT_EQ(item, "");
  EXPECT_EQ(amount, "");
  EXPECT_EQ(account, "6035720000002222");
  EXPECT_EQ(batch, "0012");
  EXPECT_EQ(batchRef, "2");
}

TEST_F(GiftPickerFormTest, WithoutACandidateOKIsDisabled) {
  TGiftItemNoLookup form;
  auto* grid = form.findChild<QTableWidget*>("gridItem");
  // An empty list still has one blank row, so the row count cannot tell whether there is a
  // candidate.
  EXPECT_EQ(grid->rowCount(), 1);
  auto* ok = form.findChild<QPushButton*>("btnOK");
  EXPECT_FALSE(ok->isEnabled());
  // Called directly because a disabled button ignores click(). The handler and the double click
  // must each refuse the blank row themselves.
  form.btnOKClick();
  EXPECT_NE(form.result(), QDialog::Accepted);
  emit grid->cellDoubleClicked(0, 0);
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_TRUE(prompt_->Texts().empty());
}

}  // namespace
}  // namespace quorlen::testing
