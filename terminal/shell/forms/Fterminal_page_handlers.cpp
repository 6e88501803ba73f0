// Handlers of single transaction pages on the main window: the account list
// of the gift Multiple Issue page, the "Search..." buttons of the gift Void
// and credit Adjustment pages, the gift adjustment's signed amount, the
// electronic-check page's ID type, check type and "Scan", and "Check for
// update...".
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "common/forms/auto_size_grid_columns.h"
#include "platform/prompt.h"
#include "terminal/devices/forms/FMICRScan.h"
#include "terminal/devices/pin_pad_prompts.h"
#include "terminal/shell/forms/Fterminal.h"
#include "terminal/shell/gift_multi_list.h"
#include "terminal/shell/page_handler_rules.h"
#include "terminal/shell/terminal_entry_points.h"
#include "terminal/shell/forms/form_strings.h"

namespace quorlen {

namespace {

constexpr const char* kGrid = "gridGFMultiList";

// A cell that was never given an item comes back from Qt as a null pointer and reads as empty text
// here; Heading treats a missing header item the same way.
std::string Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? S(item->text()) : std::string();
}

std::string Heading(const QTableWidget* grid, int column) {
  const QTableWidgetItem* item = grid->horizontalHeaderItem(column);
  return item ? S(item->text()) : std::string();
}

// The grid as the list rules see it: the heading first, then its rows.
TGiftMultiList ReadList(const QTableWidget* grid) {
  // The heading takes entry 0, so grid row r is list entry r + 1. WriteList and the Delete handler
  // both count on this offset.
  TGiftMultiList list{{Heading(grid, 0), Heading(grid, 1)}};
  for (int row = 0; row < grid->rowCount(); ++row) list.push_back({Cell(grid, row, 0), Cell(grid, row, 1)});
  return list;
}

void WriteList(QTableWidget* grid, const TGiftMultiList& list) {
  // The heading is part of the list but not a row: a list of 3 entries gives 2 rows. Shrinking the
  // row count also deletes the items of the rows that fall away.
  grid->setRowCount(static_cast<int>(list.size()) - 1);
  for (std::size_t i = 1; i < list.size(); ++i) {
    const int row = static_cast<int>(i) - 1;
    // The grid takes ownership of each new item and deletes the one the cell held before, so the
    // list can be written again and again without leaking.
    grid->setItem(row, 0, new QTableWidgetItem(Q(list[i].account)));
    grid->setItem(row, 1, new QTableWidgetItem(Q(list[i].amount)));
  }
  AutoSizeGridColumns(grid, true);
}

void SetEnabledWithColour(QWidget* box, bool enabled) {
  box->setEnabled(enabled);
  // The window colour while open, the button face while closed.
  const QPalette standard = QApplication::palette();
  // Starting from the box's own palette changes Base alone. The new colour comes from the
  // application palette because the box's Base may already hold the colour set by an earlier call.
  // Setting the role without a colour group applies it to all groups, so it also shows while the
  // box is disabled.
  QPalette colours = box->palette();
  colours.setColor(QPalette::Base, standard.color(QPalette::Active, enabled ? QPalette::Base : QPalette::Button));
  box->setPalette(colours);
}

}  // namespace

// The named controls and menu items must exist before this runs, and it must run once: a second
// call would connect each handler twice and, for example, make one click on Add run the handler
// two times.
void TfrmTerminal::WirePageHandlers() {
  connect(Control<QComboBox>("cmbGFMultiType"), &QComboBox::currentTextChanged, this,
          &TfrmTerminal::cmbGFMultiTypeChange);
  connect(Control<QPushButton>("btnGFMultiListAdd"), &QPushButton::clicked, this,
          &TfrmTerminal::btnGFMultiListAddClick);
  connect(Control<QPushButton>("btnGFMultiListDelete"), &QPushButton::clicked, this,
          &TfrmTerminal::btnGFMultiListDeleteClick);
  connect(Control<QPushButton>("btnGFVoidSearch"), &QPushButton::clicked, this, &TfrmTerminal::btnGFVoidSearchClick);
  connect(Control<QPushButton>("btnAdjustmentSearch"), &QPushButton::clicked, this,
          &TfrmTerminal::btnAdjustmentSearchClick);
  // The e-check boxes follow their choice also when Clear resets it.
  connect(Control<QComboBox>("cmbECheckIDType"), &QComboBox::currentTextChanged, this,
          &TfrmTerminal::cmbECheckIDTypeChange);
  connect(Control<QComboBox>("cmbECheckCheckType"), &QComboBox::currentTextChanged, this,
          &TfrmTerminal::cmbECheckCheckTypeChange);
  connect(Control<QPushButton>("btnECheckMICRScan"), &QPushButton::clicked, this,
          &TfrmTerminal::btnECheckMICRScanClick);
  connect(Item("mnuCheckforupdate"), &QAction::triggered, this, &TfrmTerminal::mnuCheckforupdateClick);
  // The signals report later changes only, so both handlers are called once by hand to match the
  // boxes to the choice already shown.
  cmbECheckIDTypeChange();
  cmbECheckCheckTypeChange();
  auto* grid = Control<QTableWidget>(kGrid);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // The clerk cannot type into the rows; in these handlers they change through Add and Delete
  // alone.
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// ---- Multiple Issue ------------------------------------------------------------------

void TfrmTerminal::cmbGFMultiTypeChange() {
  const std::string type = S(Control<QComboBox>("cmbGFMultiType")->currentText());
  const TGiftMultiPanel* chosen = nullptr;
  for (const TGiftMultiPanel& panel : GiftMultiPanels()) {
    if (panel.type == type) chosen = &panel;
  }
  // A text that names no panel leaves the panels as they stand.
  if (!chosen) return;
  // The panels are compared by address, not by type, so GiftMultiPanels() has to hand out the same
  // table on both calls. All but the chosen panel are hidden, and the chosen one then moves to the
  // shared position.
  for (const TGiftMultiPanel& panel : GiftMultiPanels()) Control(panel.panel)->setVisible(&panel == chosen);
  Control(chosen->panel)->move(kGiftMultiPanelLeft, kGiftMultiPanelTop);
  // Only a page the clerk sees takes the focus.
  if (Control(chosen->panel)->isVisible()) Control(chosen->firstField)->setFocus();
}

void TfrmTerminal::btnGFMultiListAddClick() {
  auto* account = Control<QLineEdit>("txtGFMultiAddAccount");
  std::string card = S(account->text());
  TPINPadDevice pad;
  // The prompts work on the text already in the account box and report their errors through this
  // window. The pad and the prompts live for this one click.
  TPinPadPrompts prompts(pad, *CardUtil, static_cast<TDeviceWindow>(winId()),
                         [this](const std::string& text) { ShowValidationError(text); });
  (void)prompts.PromptPinPadCardSwipe(card);
  // The number goes back into the box before the list rules run, so a refused card stays there for
  // the clerk to correct.
  account->setText(Q(card));

  auto* grid = Control<QTableWidget>(kGrid);
  TGiftMultiList list = ReadList(grid);
  // The rules work on a copy of the grid. A refusal brings the message and the name of the box to
  // focus, and returns before WriteList, so the grid keeps its rows.
  if (const auto refused = AddGiftMultiListAccount(list, card, S(Control<QLineEdit>("txtGFMultiAddAmount")->text()))) {
    ShowValidationError(refused->message);
    Control(refused->focus.c_str())->setFocus();
    return;
  }
  WriteList(grid, list);
  grid->selectRow(grid->rowCount() - 1);
  // Only the account is emptied. The amount stays in its box for the next card.
  account->clear();
  account->setFocus();
}

void TfrmTerminal::btnGFMultiListDeleteClick() {
  if (!AskYesNo(kGiftListDeleteQuestion, "Quorlen")) return;
  auto* grid = Control<QTableWidget>(kGrid);
  TGiftMultiList list = ReadList(grid);
  // The list counts its heading, so grid row 0 is list entry 1. With no current row currentRow()
  // is -1 and the index passed is 0, the heading's own entry.
  DeleteGiftMultiListRow(list, grid->currentRow() + 1);
  WriteList(grid, list);
}

// ---- Look-up buttons -------------------------------------------------------------------

void TfrmTerminal::btnGFVoidSearchClick() {
  TGiftTransactionPick pick;
  // When no transaction is picked, the boxes keep what they held.
  if (!TerminalEntryPoints().SelectGiftTransactionItem(pick)) return;
  const std::pair<const char*, std::string> fills[] = {{"txtGFVoidItemNo", pick.itemNumber},
                                                       {"txtGFVoidBatch", ShownOrNotAvailable(pick.batchNumber)},
                                                       {"txtGFVoidBatchRefNo",
                                                        ShownOrNotAvailable(pick.batchReferenceNumber)},
                                                       {"txtGFVoidAmount", pick.amount},
                                                       {"txtGFVoidAccount", pick.account}};
  for (const auto& [box, value] : fills) Control<QLineEdit>(box)->setText(Q(value));
}

void TfrmTerminal::btnAdjustmentSearchClick() {
  TTransactionPick pick;
  if (TerminalEntryPoints().SelectTransactionItem("A", pick)) {
    // Pointers are enough here because all four values live in pick, which outlasts the loop. The
    // gift Void handler holds strings instead, since two of its values are results of a call.
    const std::pair<const char*, const std::string*> fills[] = {{"txtAdjustItemNo", &pick.itemNumber},
                                                                {"txtAdjustAmt", &pick.amount},
                                                                {"txtAdjustCC", &pick.cardNumber},
                                                                {"txtAdjustExp", &pick.expiry}};
    for (const auto& [box, value] : fills) Control<QLineEdit>(box)->setText(Q(*value));
  }
  // The amount takes the focus whether or not a transaction was picked.
  Control("txtAdjustAmt")->setFocus();
}

// ---- The gift adjustment's amount ------------------------------------------------------

void TfrmTerminal::FormatPosNegAmount(QWidget* sender) { ShowFormattedAmount(sender, true); }

// ---- The electronic-check page ---------------------------------------------------------

void TfrmTerminal::cmbECheckIDTypeChange() {
  // One look-up by the chosen text decides both boxes, so the ID and the state are opened or
  // closed together on each change.
  const TECheckIDBoxes open = ECheckIDBoxes(S(Control<QComboBox>("cmbECheckIDType")->currentText()));
  SetEnabledWithColour(Control("txtECheckID"), open.id);
  SetEnabledWithColour(Control("cmbECheckState"), open.state);
}

void TfrmTerminal::cmbECheckCheckTypeChange() {
  Control("btnECheckMICRScan")->setEnabled(ECheckScanServes(S(Control<QComboBox>("cmbECheckCheckType")->currentText())));
}

void TfrmTerminal::btnECheckMICRScanClick() {
  auto* micrBox = Control<QLineEdit>("txtECheckMICR");
  std::string micr;
  // The MICR box is written only after a successful scan, and the focus then moves on to the ID
  // type. Otherwise the text stays and the box takes the focus, ready for typing.
  if (ScanCheckMICR(micr, S(Control<QLineEdit>("txtECheckAmount")->text()))) {
    micrBox->setText(Q(micr));
    Control("cmbECheckIDType")->setFocus();
  } else {
    micrBox->setFocus();
  }
}

// ---- Help ---------------------------------------------------------------------------------

void TfrmTerminal::mnuCheckforupdateClick() {
  // A checker that is not installed is not reported, as for any program
  // the terminal starts.
  if (AskYesNo(kUpdateQuestion, kUpdateQuestionTitle)) (void)StartUpdateChecker();
}

}  // namespace quorlen
