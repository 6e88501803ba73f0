/*
 * Runs a modal picker over gift transactions and copies the chosen row's values out to the caller.
 * The constructor already loads the rows and fills the grid, so a built form is ready to show.
 * Grid and lookup_ are matched by row index, which is why sorting, searching, the void check and
 * the final pick all go through lookup_.
 */
#include "terminal/reports/forms/Fgift_item_no_lookup.h"

#include <QLabel>

#include "common/forms/form_controls.h"
#include "common/forms/wait_cursor.h"
#include "platform/prompt.h"
#include "terminal/shell/terminal_utility.h"

namespace quorlen {

namespace {

const QColor kMaroon(128, 0, 0);
// Pixel widths in column order; they add up to 655, which fits inside the 701 minimum width set
// below.
constexpr int kColumnWidths[gpColumnCount] = {47, 134, 40, 125, 57, 68, 68, 56, 60};

}  // namespace

TGiftItemNoLookup::TGiftItemNoLookup(QWidget* parent) : TPickerDialog(HeadingList(GiftPickHeadings()), parent) {
  setObjectName("GiftItemNoLookup");
  setWindowTitle("Quorlen - Gift Card Item Number Lookup");
  resize(693, 524);
  setMinimumWidth(701);
  lookup_ = std::make_unique<TGiftItemLookup>();
  for (int c = 0; c < gpColumnCount; ++c) gridItem_->setColumnWidth(c, kColumnWidths[c]);
  // The callback asks lookup_ on each call instead of keeping a copy, so its answer follows the
  // rows after a sort.
  gridItem_->setItemDelegate(
      new TPickDelegate([this](int row) { return lookup_->IsVoided(row); }, gpAccount, kMaroon, gridItem_));
  auto* voided = Named(new QLabel("Voided Transaction"), "Label1");
  QFont voidedFont = voided->font();
  voidedFont.setItalic(true);
  voidedFont.setStrikeOut(true);
  voided->setFont(voidedFont);
  voided->setStyleSheet(QString("color: %1").arg(kMaroon.name()));
  voided->hide();
  buttonRow_->insertWidget(0, voided);

  // A reason left in LoadError and an exception both end in this one text; the grid is filled
  // either way, so the dialog still opens.
  std::string failure;
  try {
    lookup_->Load();
    failure = lookup_->LoadError;
  } catch (const std::exception& error) {
    failure = error.what();
  }
  FillGrid();
  // An empty list alone would read as days without gift transactions.
  if (!failure.empty()) ShowWarning("Error Querying Report:  " + failure, "Quorlen");
}

TGiftItemNoLookup::~TGiftItemNoLookup() = default;

void TGiftItemNoLookup::SortRows(int column) { lookup_->SortByColumn(column, CompareGridText); }

int TGiftItemNoLookup::SearchRow(int column, const std::string& text) const {
  return lookup_->SearchColumn(text, column);
}

// Only a real transaction can be voided: with no candidate there is nothing
// to confirm.
void TGiftItemNoLookup::FillGrid() { ShowRows(lookup_->Rows); }

void TGiftItemNoLookup::btnOKClick() {
  if (lookup_->Rows.empty()) return;
  if (lookup_->IsVoided(gridItem_->currentRow()) &&
      !AskYesNo("The selected transaction was previously voided.  Void the transaction again?", "Quorlen"))
    return;
  accept();
}

TGiftPickedItem TGiftItemNoLookup::Picked() const { return lookup_->Picked(gridItem_->currentRow()); }

bool SelectGiftTransactionItem(std::string& itemNumber, std::string& amount, std::string& account,
                               std::string& batchNumber, std::string& batchReferenceNumber) {
  std::unique_ptr<TGiftItemNoLookup> form;
  {
    // The hourglass covers the build and its load; the inner block ends it before exec waits for
    // the user.
    TWaitCursor wait;
    form = std::make_unique<TGiftItemNoLookup>();
  }
  if (form->exec() != QDialog::Accepted) {
    itemNumber.clear();
    amount.clear();
    return false;
  }
  const TGiftPickedItem picked = form->Picked();
  itemNumber = picked.itemNumber;
  amount = picked.amount;
  account = picked.account;
  batchNumber = picked.batchNumber;
  batchReferenceNumber = picked.batchReferenceNumber;
  return true;
}

}  // namespace quorlen
