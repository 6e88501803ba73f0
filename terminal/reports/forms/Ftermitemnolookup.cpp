/*
 * Lets the user pick an earlier transaction from a grid and hands its values back to the caller.
 * SelectTransactionItem builds the dialog for a kind, presets the search and runs it modally. The
 * lookup object holds the rows, and grid row numbers serve as indexes into it for drawing,
 * refusal, confirmation and the final pick. The grid must therefore be refilled after a load or a
 * sort, or its row numbers would point at other transactions.
 */
#include "terminal/reports/forms/Ftermitemnolookup.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/base/text_helpers.h"
#include "common/forms/auto_size_grid_columns.h"
#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "common/forms/wait_cursor.h"
#include "common/system/sys_event_log.h"
#include "terminal/reports/forms/lookup_grid.h"
#include "platform/prompt.h"
#include "terminal/shell/current_user.h"
#include "terminal/shell/terminal_utility.h"

namespace quorlen {

namespace {

const QColor kMaroon(128, 0, 0);
const QColor kGreen(0, 128, 0);

// The merchant IDs (EFSNet store IDs) the logged-in user may choose.
std::vector<std::string> UserMerchants(bool efsnet, bool clientOnly) {
  // Passed as a function to both the lookup and PickedRowChangedQuestion, so the picker and the
  // question draw on the same lists under the current user's rights.
  std::vector<std::string> items;
  if (efsnet) {
    FillConcordStoreList(items, CurrentUserRights(), clientOnly);
  } else {
    FillMerchantIdList(items, CurrentUserRights(), clientOnly);
  }
  return items;
}

}  // namespace

TTermItemNoLookup::TTermItemNoLookup(const std::string& kind, QWidget* parent)
    : TPickerDialog(HeadingList(PickHeadings()), parent) {
  setObjectName("TermItemNoLookup");
  setWindowTitle("Quorlen - Item Number Lookup");
  resize(791, 523);
  setMinimumWidth(799);
  lookup_ = std::make_unique<TItemNoLookup>(kind, UserMerchants);
  if (TSysEventLog* log = SysEventLog()) log->LogReportView("", lookup_->AuditMessage(), false);

  lblMerchantID_ = Named(new QLabel("Merchant ID"), "lblMerchantID");
  cmbMerchantID_ = Named(new QComboBox, "cmbMerchantID");
  // Filled before its signal is connected: the first item added changes the current index, which
  // would otherwise start a load here. The constructor does the first load itself at its end.
  for (const std::string& merchant : lookup_->Merchants) cmbMerchantID_->addItem(ToQString(merchant));
  lblMerchantID_->setVisible(lookup_->MerchantListVisible);
  cmbMerchantID_->setVisible(lookup_->MerchantListVisible);
  findRow_->addWidget(lblMerchantID_);
  findRow_->addWidget(cmbMerchantID_);

  const QColor highlight = kind == "F" ? kGreen : kMaroon;
  // The delegate is given functions that ask the lookup by row number, so marks and closed states
  // follow the rows after a reload without being stored in the grid.
  gridItem_->setItemDelegate(new TPickDelegate([this](int row) { return lookup_->IsMarked(row); }, pcAccount,
                                                highlight, gridItem_,
                                                [this](int row) { return lookup_->IsClosed(row); }));
  lblHighlight_ = Named(new QLabel(ToQString(lookup_->Legend)), "lblHighlight");
  QFont legendFont = lblHighlight_->font();
  legendFont.setItalic(true);
  legendFont.setStrikeOut(true);
  lblHighlight_->setFont(legendFont);
  lblHighlight_->setStyleSheet(QString("color: %1").arg(highlight.name()));
  lblHighlight_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblHighlight_->setVisible(lookup_->LegendVisible);
  buttonRow_->insertWidget(1, lblHighlight_);

  connect(cmbMerchantID_, &QComboBox::currentIndexChanged, this, [this] { cmbMerchantIDChange(); });
  lookup_->Load();
  FillGrid();
}

TTermItemNoLookup::~TTermItemNoLookup() = default;

// Reorders the lookup's rows only; the grid shows the new order once FillGrid has run.
void TTermItemNoLookup::SortRows(int column) { lookup_->SortByColumn(column, CompareGridText); }

int TTermItemNoLookup::SearchRow(int column, const std::string& text) const {
  return lookup_->SearchGrid(column, text);
}

// A transaction must be chosen: with no candidate there is nothing to confirm.
void TTermItemNoLookup::FillGrid() { ShowRows(lookup_->Rows); }

void TTermItemNoLookup::cmbMerchantIDChange() {
  TWaitCursor wait;
  lookup_->MerchantID = FromQString(cmbMerchantID_->currentText());
  lookup_->Load();
  FillGrid();
}

void TTermItemNoLookup::btnOKClick() {
  if (lookup_->Rows.empty()) return;
  // The refusal comes before the question, and a return from either leaves the dialog open for
  // another choice.
  if (const std::string refusal = lookup_->RefusalText(gridItem_->currentRow()); !refusal.empty()) {
    ShowInformation(refusal, "Quorlen");
    return;
  }
  const std::string question = lookup_->ConfirmQuestion(gridItem_->currentRow());
  if (!question.empty() && !AskYesNo(question, "Quorlen")) return;
  accept();
}

TPickedItem TTermItemNoLookup::Picked() const { return lookup_->Picked(gridItem_->currentRow()); }

bool SelectTransactionItem(const std::string& kind, std::string& itemNumber, std::string& amount,
                           std::string& cardNumber, std::string& expiry, std::string& approvalNumber,
                           std::string& merchantId, std::string* pickedRow, std::string* receipt) {
  // Declared outside the block so that the wait cursor covers only the building and loading and is
  // gone before the dialog waits for the user.
  std::unique_ptr<TTermItemNoLookup> form;
  {
    TWaitCursor wait;
    form = std::make_unique<TTermItemNoLookup>(kind);
  }
  // A card number takes precedence over an approval number. The find column is the pick column
  // plus one in both calls.
  if (!cardNumber.empty()) {
    form->SelectFindColumn(pcAccount + 1);
    form->SetSearchText(cardNumber);
  } else if (!approvalNumber.empty()) {
    form->SelectFindColumn(pcApproval + 1);
    form->SetSearchText(approvalNumber);
  }
  if (form->exec() != QDialog::Accepted) {
    // On cancel just these two are emptied; the card number, expiry, approval number and merchant
    // ID keep what the caller passed in.
    itemNumber.clear();
    amount.clear();
    return false;
  }
  const TPickedItem picked = form->Picked();
  itemNumber = picked.itemNumber;
  amount = picked.amount;
  cardNumber = picked.cardNumber;
  expiry = picked.expiry;
  approvalNumber = picked.approvalCode;
  merchantId = picked.merchantId;
  if (pickedRow) *pickedRow = picked.pickedRow;
  if (receipt) *receipt = picked.receipt;
  return true;
}

std::string PickedRowChanged(const std::string& kind, const TPickedItem& picked) {
  TWaitCursor wait;
  return PickedRowChangedQuestion(kind, picked, UserMerchants);
}

}  // namespace quorlen
