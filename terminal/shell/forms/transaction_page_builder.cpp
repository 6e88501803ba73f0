/*
 * Turns the page table into Qt widgets, one tab sheet per entry. BuildPage walks a page's boxes
 * once, in table order: MakeWidget picks the widget class by kind, GeometryOf places it, and the
 * box gets its label, visibility and place in the tab chain before the next one is made. Panels
 * and group boxes are remembered by name so that later boxes can be put inside them.
 */
#include "terminal/shell/forms/transaction_page_builder.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QValidator>
#include <map>

#include "common/forms/form_controls.h"
#include "terminal/shell/transaction_pages.h"

namespace quorlen {

namespace {

constexpr int kButtonHeight = 25;
constexpr int kGridRowHeight = 17;

// What the clerk types: letters as capitals when the box wants them, and no
// longer than the box's length. The length limits typing only: a text the
// program puts in (a merchant id or receipt of a picked transaction, a
// receipt of the command line) stays whole, and the clerk may still shorten
// it. A line edit's own length limit would cut the program's text too.
class TTypingValidator : public QValidator {
 public:
  // The edit is the validator's parent and so deletes it along with itself.
  TTypingValidator(QLineEdit* edit, int maxLength, bool upperCase)
      : QValidator(edit), length_(edit->text().size()), maxLength_(maxLength), upperCase_(upperCase) {
    // The length before a change: the box holds the changed text already
    // while it is validated, and reverts it when the change is refused.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { length_ = text.size(); });
  }
  State validate(QString& input, int& /*position*/) const override {
    // Capitals come before the length test because they can lengthen the text: "ß" becomes "SS".
    if (upperCase_) input = input.toUpper();
    // With a limit of 4 and a program text of 6 characters in the box, deleting one gives 5 and
    // passes, since 5 is not above 6; typing one more gives 7 and is refused.
    if (maxLength_ > 0 && input.size() > maxLength_ && input.size() > length_) return Invalid;
    return Acceptable;
  }

 private:
  qsizetype length_;
  int maxLength_;
  bool upperCase_;
};

void LimitTyping(QLineEdit* edit, int maxLength, bool upperCase) {
  if (maxLength > 0 || upperCase) edit->setValidator(new TTypingValidator(edit, maxLength, upperCase));
}

QStringList ItemsOf(const TPageBox& box) {
  QStringList items;
  for (const std::string& item : box.items) items << QString::fromStdString(item);
  return items;
}

QWidget* MakeEdit(const TPageBox& box, QWidget* parent) {
  auto* edit = new QLineEdit(QString::fromStdString(box.text), parent);
  edit->setReadOnly(box.readOnly);
  LimitTyping(edit, box.maxLength, box.upperCase);
  return edit;
}

QWidget* MakeCombo(const TPageBox& box, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->addItems(ItemsOf(box));
  // Only a pick list can be typed into; it starts with no item chosen, and NoInsert keeps typed
  // text out of its items. LimitTyping has to follow setEditable, as a combo has no line edit
  // before that.
  if (box.kind == TBoxKind::PickList) {
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCurrentIndex(-1);
    LimitTyping(combo->lineEdit(), box.maxLength, false);
  }
  return combo;
}

QWidget* MakeGrid(QWidget* parent) {
  auto* grid = new QTableWidget(1, 2, parent);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->setColumnWidth(0, 260);
  return grid;
}

QWidget* MakeWidget(const TPageBox& box, QWidget* parent) {
  switch (box.kind) {
    case TBoxKind::Edit:
      return MakeEdit(box, parent);
    case TBoxKind::PickList:
    case TBoxKind::DropList:
      return MakeCombo(box, parent);
    case TBoxKind::Button:
      return new QPushButton(QString::fromStdString(box.caption), parent);
    case TBoxKind::Grid:
      return MakeGrid(parent);
    case TBoxKind::Panel:
      return new QFrame(parent);
    case TBoxKind::GroupBox:
      return new QGroupBox(QString::fromStdString(box.caption), parent);
    case TBoxKind::Label:
      return new QLabel(QString::fromStdString(box.caption), parent);
  }
  return nullptr;
}

QRect GeometryOf(const TPageBox& box) {
  switch (box.kind) {
    case TBoxKind::Button:
      return {box.column, box.Top() - 2, box.width, kButtonHeight};
    case TBoxKind::Label:
      // A label box ignores its own column and width and fills the label column up to 4 pixels
      // short of the boxes.
      return {kLabelColumn, box.Top() + 4, kBoxColumn - kLabelColumn - 4, kBoxHeight - 4};
    default:
      // A height of 0 stands for the usual box height.
      return {box.column, box.Top(), box.width, box.height > 0 ? box.height : kBoxHeight};
  }
}

void BuildPage(const TTransactionPage& page, QTabWidget* pageControl) {
  auto* sheet = Named(new QWidget, page.tabSheet.c_str());
  sheet->setFixedSize(kPageWidth, kPageHeight);
  std::map<std::string, QWidget*> panels;
  QWidget* previous = nullptr;
  for (const TPageBox& box : page.boxes) {
    // A panel must come before its boxes in the table, since at() throws for a name not yet made.
    // Positions inside a panel count from the panel's own corner.
    QWidget* parent = box.panel.empty() ? sheet : panels.at(box.panel);
    QWidget* widget = Named(MakeWidget(box, parent), box.name.c_str());
    widget->setGeometry(GeometryOf(box));
    if (box.kind == TBoxKind::Panel || box.kind == TBoxKind::GroupBox) panels[box.name] = widget;
    if (!box.label.empty()) {
      auto* label = Named(new QLabel(QString::fromStdString(box.caption), parent), box.label.c_str());
      label->setGeometry(kLabelColumn, box.Top() + 2, box.column - kLabelColumn - 4, kBoxHeight - 2);
      label->setBuddy(widget);
      label->setVisible(!box.hidden);
    }
    // An explicit hide holds even when the sheet itself is shown later.
    widget->setVisible(!box.hidden);
    // Only widgets that take the Tab key join the chain, so each follows the last focusable box,
    // not a label or frame between them.
    if (widget->focusPolicy() & Qt::TabFocus) {
      if (previous) QWidget::setTabOrder(previous, widget);
      previous = widget;
    }
  }
  // The sheet has no parent until the tab widget takes it over here.
  pageControl->addTab(sheet, QString::fromStdString(page.headerCaption));
}

}  // namespace

void BuildTransactionPages(QTabWidget* pageControl) {
  for (const TTransactionPage& page : TransactionPages()) BuildPage(page, pageControl);
}

}  // namespace quorlen
