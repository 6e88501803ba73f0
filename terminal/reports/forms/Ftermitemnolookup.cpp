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

}  // namespace

void TPickDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (index.column() == pcAccount) option->text = ToQString(MaskAccountMiddle(FromQString(option->text)));
  if (!lookup_.IsMarked(index.row())) return;
  option->font.setStrikeOut(true);
  if (!(option->state & QStyle::State_Selected)) option->palette.setColor(QPalette::Text, highlight_);
}

TTermItemNoLookup::TTermItemNoLookup(const std::string& kind, QWidget* parent) : QDialog(parent) {
  setObjectName("TermItemNoLookup");
  setWindowTitle("Quorlen - Item Number Lookup");
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  resize(791, 523);
  setMinimumWidth(799);
  lookup_ = std::make_unique<TItemNoLookup>(kind, [](bool efsnet, bool clientOnly) {
    std::vector<std::string> items;
    if (efsnet) {
      FillConcordStoreList(items, CurrentUserNumber(), clientOnly);
    } else {
      FillMerchantIdList(items, CurrentUserNumber(), clientOnly);
    }
    return items;
  });
  if (TSysEventLog* log = SysEventLog()) log->LogReportView("", lookup_->AuditMessage(), false);

  cmbFind_ = Named(new QComboBox, "cmbFind");
  cmbFind_->setMaxVisibleItems(15);
  cmbFind_->addItem(kSelectField);
  for (const char* heading : PickHeadings()) cmbFind_->addItem(heading);
  txtSearch_ = Named(new QLineEdit, "txtSearch");
  txtSearch_->installEventFilter(this);
  lblMerchantID_ = Named(new QLabel("Merchant ID"), "lblMerchantID");
  cmbMerchantID_ = Named(new QComboBox, "cmbMerchantID");
  for (const std::string& merchant : lookup_->Merchants) cmbMerchantID_->addItem(ToQString(merchant));
  lblMerchantID_->setVisible(lookup_->MerchantListVisible);
  cmbMerchantID_->setVisible(lookup_->MerchantListVisible);

  gridItem_ = NewLookupGrid("gridItem", PickHeadings());
  gridItem_->setShowGrid(false);
  gridItem_->verticalHeader()->setDefaultSectionSize(18);
  const QColor highlight = kind == "F" ? kGreen : kMaroon;
  gridItem_->setItemDelegate(new TPickDelegate(*lookup_, highlight, gridItem_));

  lblHighlight_ = Named(new QLabel(ToQString(lookup_->Legend)), "lblHighlight");
  QFont legendFont = lblHighlight_->font();
  legendFont.setItalic(true);
  legendFont.setStrikeOut(true);
  lblHighlight_->setFont(legendFont);
  lblHighlight_->setStyleSheet(QString("color: %1").arg(highlight.name()));
  lblHighlight_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblHighlight_->setVisible(lookup_->LegendVisible);
  btnOK_ = Named(new QPushButton("&OK"), "btnOK");
  btnOK_->setDefault(true);
  auto* btnCancel = Named(new QPushButton("&Cancel"), "btnCancel");

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Find:"));
  top->addWidget(cmbFind_);
  top->addWidget(new QLabel("="));
  top->addWidget(txtSearch_, 1);
  top->addWidget(lblMerchantID_);
  top->addWidget(cmbMerchantID_);
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lblHighlight_, 1);
  bottom->addWidget(btnOK_);
  bottom->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(line);
  layout->addWidget(gridItem_, 1);
  layout->addLayout(bottom);

  connect(cmbMerchantID_, &QComboBox::currentIndexChanged, this, [this] { cmbMerchantIDChange(); });
  connect(cmbFind_, &QComboBox::currentIndexChanged, this, [this] { cmbFindChange(); });
  connect(txtSearch_, &QLineEdit::textChanged, this, [this] { txtSearchChange(); });
  connect(gridItem_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    lookup_->SortByColumn(column, CompareGridText);
    SelectFindColumn(column + 1);
  });
  connect(gridItem_, &QTableWidget::cellDoubleClicked, this, [this] { btnOKClick(); });
  connect(btnOK_, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  lookup_->Load();
  FillGrid();
}

TTermItemNoLookup::~TTermItemNoLookup() = default;

void TTermItemNoLookup::FillGrid() {
  FillLookupGrid(gridItem_, lookup_->Rows);
  // A transaction must be chosen: with no candidate there is nothing to confirm.
  btnOK_->setEnabled(!lookup_->Rows.empty());
  AutoSizeGridColumns(gridItem_, true);
}

void TTermItemNoLookup::cmbMerchantIDChange() {
  TWaitCursor wait;
  lookup_->MerchantID = FromQString(cmbMerchantID_->currentText());
  lookup_->Load();
  FillGrid();
}

void TTermItemNoLookup::SelectFindColumn(int entry) {
  if (cmbFind_->currentIndex() == entry) {
    cmbFindChange();
  } else {
    cmbFind_->setCurrentIndex(entry);
  }
}

void TTermItemNoLookup::SetSearchText(const std::string& text) {
  if (txtSearch_->text() == ToQString(text)) {
    txtSearchChange();
  } else {
    txtSearch_->setText(ToQString(text));
  }
}

void TTermItemNoLookup::cmbFindChange() {
  const int column = cmbFind_->currentIndex() - 1;
  if (column < 0) return;
  lookup_->SortByColumn(column, CompareGridText);
  FillGrid();
  if (isVisible()) txtSearch_->setFocus();
  txtSearch_->selectAll();
}

void TTermItemNoLookup::txtSearchChange() {
  const int column = cmbFind_->currentIndex() - 1;
  if (column < 0) return;
  gridItem_->selectRow(lookup_->SearchGrid(column, FromQString(txtSearch_->text())));
}

bool TTermItemNoLookup::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txtSearch_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int row = gridItem_->currentRow();
    if (key == Qt::Key_Up && row > 0) gridItem_->selectRow(row - 1);
    if (key == Qt::Key_Down && row < gridItem_->rowCount() - 1) gridItem_->selectRow(row + 1);
  }
  return QDialog::eventFilter(watched, event);
}

void TTermItemNoLookup::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  AutoSizeGridColumns(gridItem_, true);
}

void TTermItemNoLookup::btnOKClick() {
  if (lookup_->Rows.empty()) return;
  const std::string question = lookup_->ConfirmQuestion(gridItem_->currentRow());
  if (!question.empty() && !AskYesNo(question, "Quorlen")) return;
  accept();
}

TPickedItem TTermItemNoLookup::Picked() const { return lookup_->Picked(gridItem_->currentRow()); }

bool SelectTransactionItem(const std::string& kind, std::string& itemNumber, std::string& amount,
                           std::string& cardNumber, std::string& expiry, std::string& approvalNumber,
                           std::string& merchantId) {
  std::unique_ptr<TTermItemNoLookup> form;
  {
    TWaitCursor wait;
    form = std::make_unique<TTermItemNoLookup>(kind);
  }
  if (!cardNumber.empty()) {
    form->SelectFindColumn(pcAccount + 1);
    form->SetSearchText(cardNumber);
  } else if (!approvalNumber.empty()) {
    form->SelectFindColumn(pcApproval + 1);
    form->SetSearchText(approvalNumber);
  }
  if (form->exec() != QDialog::Accepted) {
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
  return true;
}

}  // namespace quorlen
