// The main window's page switch, navigation bar, colours, page configuration
// and the search buttons and small commands of the pages.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QTabWidget>
#include <QToolBox>

#include "common/base/qv_constants.h"
#include "common/system/system_helpers.h"
#include "platform/process.h"
#include "terminal/devices/forms/FMICRScan.h"
#include "terminal/shell/forms/Fterminal.h"
#include "terminal/shell/forms/form_strings.h"
#include "terminal/shell/forms/header_panel.h"
#include "terminal/shell/forms/window_page.h"
#include "terminal/shell/page_input.h"
#include "terminal/shell/terminal_entry_points.h"
#include "terminal/shell/terminal_numbers.h"

namespace quorlen {

namespace {

// The Process button: right of the Purchase amount label, 150 below its anchor.
constexpr int kProcessLeft = 247;
constexpr int kProcessBelow = 150;
// Indexed by the bar's group number, 0 credit and 1 gift. These are the object names of the bar's
// own pages, so renaming one on the form stops the clicks of its list from finding a transaction
// page.
constexpr const char* kGroupNames[] = {"DCOBarGroupCredit", "DCOBarGroupGift"};
// In the same order as kGroupNames, because ApplyColors and ConfigurePages reach a list by its
// group number.
constexpr const char* kBarLists[] = {"DCOBVertListViewCredit", "DCOBVertListViewGift"};
// The card boxes a picked row fills; they show its card masked.
constexpr const char* kPickedCardBoxes[] = {"txtForceCC", "txtVoidCC"};

// A label and box whose caption and hint follow a required-field setting.
struct TRequiredField {
  // A pointer to a TVSKKDRini member rather than a value, so ConfigurePages reads the setting as
  // it stands after each load.
  bool TVSKKDRini::*setting;
  const char* label;
  const char* box;
  const char* caption;  // required; the optional caption is "* " before it
  const char* hint;     // required; the optional hint goes on with " - *Optional"
  // Null when the optional hint starts with the same words as the required one. Only the ZIP rows
  // give their own.
  const char* optionalHint;
};

// The source pairs of CopiedFields (lblPurchaseClerk, lblGFIssueReceipt, lblGFIssueClerk) must
// keep their rows here, since the copies take over whatever text these rows set.
constexpr TRequiredField kRequiredFields[] = {
    {&TVSKKDRini::RequireZip, "lblZipCode", "cmbPurchZip", "ZIP Code", "Customer ZIP code", "Customer ZIP Code"},
    {&TVSKKDRini::RequireZip, "lblPreAuthZip", "cmbPreAuthZip", "ZIP Code", "Customer ZIP Code", "Customer ZIP Code"},
    {&TVSKKDRini::RequireAddress, "lblPurchAddress", "txtPurchAddress", "Address", "Customer Address", nullptr},
    {&TVSKKDRini::RequireAddress, "lblPreAuthAddress", "txtPreAuthAddress", "Address", "Customer Address", nullptr},
    {&TVSKKDRini::RequireCVV2, "lblPurchCVV2", "txtPurchCVV2", "CVV2/CVC2", "CVV2/CVC2", nullptr},
    {&TVSKKDRini::RequireCVV2, "lblPreAuthCVV2", "txtPreAuthCVV2", "CVV2/CVC2", "CVV2/CVC2", nullptr},
    {&TVSKKDRini::RequireReceiptNo, "lblReceiptNo", "txtPurchRcpt", "Receipt #", "Receipt number", nullptr},
    {&TVSKKDRini::RequireReceiptNo, "lblForceRcpt", "txtForceRcpt", "Receipt #", "Receipt number", nullptr},
    {&TVSKKDRini::RequireReceiptNo, "lblPreAuthRcpt", "txtPreAuthRcpt", "Receipt #", "Receipt number", nullptr},
    {&TVSKKDRini::RequireReceiptNo, "lblRetRcpt", "txtRetRcpt", "Receipt #", "Receipt number", nullptr},
    {&TVSKKDRini::RequireReceiptNo, "lblDebitPurchRcpt", "txtDebitPurchReceipt", "Receipt #", "Receipt number",
     nullptr},
    {&TVSKKDRini::RequireReceiptNo, "lblDebitReturnRcpt", "txtDebitReturnReceipt", "Receipt #", "Receipt number",
     nullptr},
    {&TVSKKDRini::RequireClerkID, "lblPurchaseClerk", "cmbPurchClerk", "Clerk ID", "Clerk ID", nullptr},
    {&TVSKKDRini::GiftRequireReceiptNo, "lblGFIssueReceipt", "txtGFIssueReceipt", "Receipt #", "Receipt number",
     nullptr},
    {&TVSKKDRini::GiftRequireClerkID, "lblGFIssueClerk", "cmbGFIssueClerk", "Clerk ID", "Clerk ID", nullptr},
};

// Label and box pairs that copy the caption and hint of a source pair.
struct TCopiedField {
  const char* sourceLabel;
  const char* sourceBox;
  // Each pair is a label, which gets the source label's caption, and a box, which gets the source
  // box's hint.
  std::vector<std::pair<const char*, const char*>> targets;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<TCopiedField>& CopiedFields() {
  static const std::vector<TCopiedField> copies = {
      {"lblPurchaseClerk",
       "cmbPurchClerk",
       {{"lblRetClerk", "cmbRetClerk"},
        {"lblForceClerk", "cmbForceClerk"},
        {"lblVoidClerk", "cmbVoidClerk"},
        {"lblCheckClerk", "cmbCheckClerk"},
        {"lblPreAuthClerk", "cmbPreAuthClerk"},
        {"lblDebitPurchClerk", "cmbDebitPurchClerk"},
        {"lblDebitReturnClerk", "cmbDebitReturnClerk"},
        {"lblAdjustClerk", "cmbAdjustClerk"}}},
      {"lblGFIssueReceipt",
       "txtGFIssueReceipt",
       {{"lblGFActivateReceipt", "txtGFActivateReceipt"},
        {"lblGFPurchReceipt", "txtGFPurchReceipt"},
        {"lblGFAdjReceipt", "txtGFAdjReceipt"},
        {"lblGFReturnReceipt", "txtGFReturnReceipt"},
        {"lblGFReplaceReceipt", "txtGFReplaceReceipt"},
        {"lblGFCombineReceipt", "txtGFCombineReceipt"},
        {"lblGFMultiReceipt", "txtGFMultiReceipt"}}},
      {"lblGFIssueClerk",
       "cmbGFIssueClerk",
       {{"lblGFActivateClerk", "cmbGFActivateClerk"},
        {"lblGFPurchClerk", "cmbGFPurchClerk"},
        {"lblGFAdjClerk", "cmbGFAdjClerk"},
        {"lblGFVoidClerk", "cmbGFVoidClerk"},
        {"lblGFReturnClerk", "cmbGFReturnClerk"},
        {"lblGFBalanceClerk", "cmbGFBalanceClerk"},
        {"lblGFReplaceClerk", "cmbGFReplaceClerk"},
        {"lblGFCombineClerk", "cmbGFCombineClerk"},
        {"lblGFMultiClerk", "cmbGFMultiClerk"}}},
  };
  return copies;
}

// A row of the paper-check panel: the box, its top, the box it follows in
// tab order, and its hint (null: unchanged).
struct TCheckRow {
  const char* box;
  int top;
  const char* after;
  const char* hint;
};

// The captions go to lblCheck2 to lblCheck5; the first two must not be null. Rows are 28 apart
// starting at 60, the clerk box takes the next step after the last row, and its label sits 4 lower
// than the box. With three rows at 60, 88 and 116 the clerk box is at 144 and its label at 148.
struct TCheckLayout {
  const char* check2;
  const char* check3;
  const char* check4;  // null: the label is hidden
  const char* check5;
  std::vector<TCheckRow> rows;
  int clerkLabelTop;
  int clerkTop;
};

constexpr const char* kStateHint = "State code on drivers license";

// The returned layout is a static, so callers may keep the reference. A type without a case of its
// own gets the licence layout; LayOutCheckPanel turns away types out of range before it calls
// here.
const TCheckLayout& CheckLayoutFor(int type, bool efsnet) {
  static const TCheckLayout micr = {"MICR Scan", "* State", nullptr, nullptr,
                                    {{"cmbCheckState", 60, "txtCheckCustID",
                                      "State code on drivers license - *Optional"}},
                                    92, 88};
  static const TCheckLayout tarnwellDL = {"Drivers License #", "Check #", "State", "Check Type",
                                          {{"txtCheckNumber", 60, "txtCheckCustID", nullptr},
                                           {"cmbCheckState", 88, "txtCheckNumber", kStateHint},
                                           {"cmbCheckType", 116, "cmbCheckState", nullptr}},
                                          148, 144};
  static const TCheckLayout tarnwellMICR = {"MICR Scan", "Check #", "Check Type", nullptr,
                                            {{"txtCheckNumber", 60, "txtCheckCustID", nullptr},
                                             {"cmbCheckType", 88, "cmbCheckState", nullptr}},
                                            120, 116};
  static const TCheckLayout license = {"Drivers License #", "DOB (MMDDYY)", "State", nullptr,
                                       {{"txtCheckDate", 60, "txtCheckCustID", nullptr},
                                        {"cmbCheckState", 88, "txtCheckDate", kStateHint}},
                                       120, 116};
  // EFSNet is tested first and overrides the type: type 8 with EFSNet gets the MICR layout, not
  // the drivers license one.
  if (efsnet || type == 1 || type == 3) return micr;
  if (type == 8) return tarnwellDL;
  if (type == 9) return tarnwellMICR;
  return license;
}

}  // namespace

// Meant to run once for a window: Qt would keep a second set of connections beside the first, and
// each click would then run its handler twice.
void TfrmTerminal::WireNavigation() {
  for (const TTransactionPage& page : TransactionPages()) {
    // A copy that the lambda captures by value, so the slot still has its name after the loop has
    // ended.
    const std::string name = page.menuItem;
    connect(Item(name.c_str()), &QAction::triggered, this, [this, name] { mnuTransactionClick(name); });
  }
  // Both lists share one handler, which finds out from the bar's current page whether the caption
  // belongs to credit or gift.
  for (const char* list : kBarLists) {
    connect(Control<QListWidget>(list), &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { DCOBVertListViewCreditButtonClick(item->text().toStdString()); });
  }
  auto* bar = Control<QToolBox>("DCOutBar");
  // Qt also emits currentChanged when the code sets the index, so SelectPage triggers this as well
  // as the clerk does.
  connect(bar, &QToolBox::currentChanged, this, [this] { DCOutBarChange(); });
  // Whatever else comes into a card box a picked row filled (typed, swiped,
  // cleared) is taken instead of the row's kept number.
  for (const char* card : kPickedCardBoxes) {
    // textChanged fires for setText too, not only for typing. The search buttons therefore call
    // Keep before they fill the box, so that the kept number is in place when Changed runs.
    connect(Control<QLineEdit>(card), &QLineEdit::textChanged, this,
            [this, card](const QString& text) { keptCards_.Changed(card, text.toStdString()); });
  }
  // The keyboard never rests on the bar.
  bar->setFocusPolicy(Qt::NoFocus);
  // The focus policy of the bar does not pass to its children, so the buttons that Qt makes for
  // its headings are set one by one.
  for (QAbstractButton* button : bar->findChildren<QAbstractButton*>()) button->setFocusPolicy(Qt::NoFocus);
  connect(Control<QAbstractButton>("btnItemBrowse"), &QAbstractButton::clicked, this,
          &TfrmTerminal::btnItemBrowseClick);
  connect(Control<QAbstractButton>("btnForceSearch"), &QAbstractButton::clicked, this,
          &TfrmTerminal::btnForceSearchClick);
  connect(Item("mnuTransLookup"), &QAction::triggered, this, &TfrmTerminal::mnuTransLookupClick);
  connect(Item("mnuQuorlenServer"), &QAction::triggered, this, &TfrmTerminal::mnuQuorlenServerClick);
  connect(Item("QuorlenHelp1"), &QAction::triggered, this, &TfrmTerminal::QuorlenHelp1Click);
  WirePageHandlers();
}

// The checked menu item is the record of the current page; no separate index is read here. With
// nothing checked the result is -1, which SubmitCurrentPage refuses.
int TfrmTerminal::CurrentPage() const {
  for (const TTransactionPage& page : TransactionPages()) {
    if (TransactionItem(page.index)->isChecked()) return page.index;
  }
  return -1;
}

// The index is used as a position in TransactionPages, while callers such as mnuTransactionClick
// pass the entry's own index member, so the two must agree in that table.
void TfrmTerminal::SelectPage(int index) {
  // This comes before the range check, so an index such as -1 still clears the menu marks and then
  // changes nothing else.
  UncheckTransactionItems();
  if (index < 0 || index >= static_cast<int>(TransactionPages().size())) return;
  const TTransactionPage& page = TransactionPages()[static_cast<std::size_t>(index)];
  // A group change runs DCOutBarChange first; this page wins afterwards.
  Control<QToolBox>("DCOutBar")->setCurrentIndex(page.group);
  // In a visible window the group change may have run DCOutBarChange, which selected and checked
  // the first enabled page of the new group. Without this second clearing, two items could be
  // checked and CurrentPage would return whichever comes first. The nested call ends because its
  // page belongs to the group the bar already shows, and Qt emits no change for an equal index.
  UncheckTransactionItems();
  header_->SetImageIndex(index);
  header_->SetCaption(Q(page.headerCaption));
  TransactionItem(index)->setChecked(true);
  HighlightOutbarItem(page.barCaption);
  pageControl_->setCurrentWidget(TabSheet(index));

  const std::string validation = PageBoxEndingIn(page, "Validation");
  if (!validation.empty()) {
    // The validation box belongs to EFSNet gift cards; with another processor, or before the
    // settings exist, it and its label are hidden.
    const bool shown = Settings && Settings->GiftCardProcessor == kEFSNetProcessor;
    Control(validation.c_str())->setVisible(shown);
    // The label's name is derived from the box's by swapping the three-letter prefix:
    // txtSampleValidation would give lblSampleValidation. A new validation box needs a label named
    // to match.
    Control(("lbl" + validation.substr(3)).c_str())->setVisible(shown);
  }
  std::string focus = page.focusBox;
  if (index == kCheckPage) {
    // The check page has two panels and shows one of them, so the focus goes to the first field of
    // the panel in use instead of the table's focus box.
    focus = Settings && Settings->CheckVerificationType == kElectronicCheckType ? "cmbECheckCheckType" : "txtCheckAmt";
  }
  if (index != kMultipleIssuePage && !focus.empty()) Control(focus.c_str())->setFocus();
  // Last, because the button's place depends on whether the validation box was shown or hidden
  // above.
  PlaceProcessButtonUnder(index);
}

// The button goes below the lowest field: the validation box if it is shown, otherwise the clerk
// box. The index is not checked here, so callers must pass a valid page.
void TfrmTerminal::PlaceProcessButtonUnder(int index) {
  const TTransactionPage& page = TransactionPages()[static_cast<std::size_t>(index)];
  std::string anchor = PageBoxEndingIn(page, "Clerk");
  const std::string validation = PageBoxEndingIn(page, "Validation");
  // isVisibleTo asks whether the box would show if its tab sheet did. Plain isVisible would be
  // false while the window is still hidden, and the button would then cover the validation row.
  if (!validation.empty() && Control(validation.c_str())->isVisibleTo(TabSheet(index))) anchor = validation;
  if (index == kCheckPage) {
    const int type = Settings ? Settings->CheckVerificationType : 0;
    // Without a known check type there is no panel to measure from, and the button stays where it
    // was.
    if (type < 1 || type > kElectronicCheckType) return;
    anchor = type == kElectronicCheckType ? "cmbECheckClerk" : "cmbCheckClerk";
  }
  // The left edge comes from the amount label and the top from the anchor: an anchor at 88 on the
  // page puts the button at 88 + 150 = 238.
  PlaceProcessButton(TabSheet(index), PagePosition(Control("lblTransAmount")).x() + kProcessLeft,
                     PagePosition(Control(anchor.c_str())).y() + kProcessBelow);
}

// A name that FindPage does not know is ignored and the current page stays.
void TfrmTerminal::mnuTransactionClick(const std::string& itemName) {
  if (const TTransactionPage* page = FindPage(itemName)) SelectPage(page->index);
}

// Serves the gift list as well as the credit list. The lookup needs the group besides the caption,
// and takes it from the bar page that is open.
void TfrmTerminal::DCOBVertListViewCreditButtonClick(const std::string& caption) {
  const QWidget* active = Control<QToolBox>("DCOutBar")->currentWidget();
  for (int group = 0; group < 2; ++group) {
    if (active->objectName() != kGroupNames[group]) continue;
    const int page = PageOfBarCaption(group, caption);
    // A negative result means that no page of the group has this caption; the click then changes
    // nothing.
    if (page >= 0) SelectPage(page);
  }
}

void TfrmTerminal::DCOutBarChange() {
  // While the window is hidden a group change selects no page of its own, so a SelectPage call
  // made before showing goes straight to its page.
  if (!Settings || !isVisible()) return;
  const int group = Control<QToolBox>("DCOutBar")->currentIndex();
  for (const int page : GroupPageOrder(group)) {
    // Pages are tried in the group's own order. If none is enabled, the page shown before stays
    // current.
    if (TransactionItem(page)->isEnabled()) {
      SelectPage(page);
      break;
    }
  }
  // The header takes the colours of the open group, so it is repainted even when no page could be
  // selected.
  ApplyColors();
}

// Both lists are walked, not just the open one, so that the mark left in the other group is
// removed. A caption found in both lists is marked in both.
void TfrmTerminal::HighlightOutbarItem(const std::string& caption) {
  for (const char* name : kBarLists) {
    auto* list = Control<QListWidget>(name);
    for (int row = 0; row < list->count(); ++row) {
      QListWidgetItem* item = list->item(row);
      item->setSelected(item->text() == Q(caption));
      // Moves the keyboard's current row along with the mark. NoUpdate keeps this call from
      // altering the selection just set.
      if (item->isSelected()) list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    }
  }
}

void TfrmTerminal::ApplyColors() {
  if (!Settings) return;
  const QColor ccStart = ColorFromNumber(ColorSetting(Settings->CCStartColor, kDefaultCCStartColor));
  const QColor ccEnd = ColorFromNumber(ColorSetting(Settings->CCEndColor, kDefaultCCEndColor));
  const QColor gfStart = ColorFromNumber(ColorSetting(Settings->GFStartColor, kDefaultGFStartColor));
  const QColor gfEnd = ColorFromNumber(ColorSetting(Settings->GFEndColor, kDefaultGFEndColor));
  // Only the page header follows the open group; the two menu headers and the two lists keep the
  // colours of their own group.
  const bool gift = Control<QToolBox>("DCOutBar")->currentIndex() == 1;
  header_->SetColors(gift ? gfStart : ccStart, gift ? gfEnd : ccEnd);
  Control<THeaderPanel>("hdrMenuCredit")->SetColors(ccStart, ccEnd);
  Control<THeaderPanel>("hdrMenuGift")->SetColors(gfStart, gfEnd);
  // The selected row is drawn in the button colour of the palette with black text, so it stands
  // out from the white text on the gradient.
  const QColor face = palette().color(QPalette::Button);
  const std::pair<QColor, QColor> pairs[] = {{ccStart, ccEnd}, {gfStart, gfEnd}};
  for (int group = 0; group < 2; ++group) {
    // The start colour is at the top of the list and the end colour at the bottom. The names go in
    // with a single arg call, so the text of one cannot be taken for the place of another.
    Control(kBarLists[group])
        ->setStyleSheet(QString("QListWidget { color: white; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                "stop:0 %1, stop:1 %2); } QListWidget::item:selected { background: %3; color: black; }")
                            .arg(pairs[group].first.name(), pairs[group].second.name(), face.name()));
  }
}

// The order matters: settings are loaded first, required captions are set before they are copied,
// and debit and check pages are withdrawn before a start page is looked for.
void TfrmTerminal::ConfigurePages() {
  if (!Settings) return;
  Settings->Load();

  QAction* server = Item("mnuQuorlenServer");
  server->setVisible(Settings->UseLocalModem);
  if (!Settings->UseLocalModem && TransactionItem(0)->isEnabled() && !TransactionItem(0)->isChecked()) SelectPage(0);

  for (const TRequiredField& field : kRequiredFields) {
    // With RequireZip on, the purchase page reads "ZIP Code" and "Customer ZIP code"; with it off,
    // "* ZIP Code" and "Customer ZIP Code - *Optional".
    const bool required = (*Settings).*field.setting;
    const std::string optionalHint = field.optionalHint ? field.optionalHint : field.hint;
    Control<QLabel>(field.label)->setText(Q(required ? field.caption : std::string("* ") + field.caption));
    Control(field.box)->setToolTip(Q(required ? field.hint : optionalHint + " - *Optional"));
  }

  // Only taken away here; the log-in rebuilds the items and the bar.
  std::vector<std::pair<int, bool>> withdrawn = {{2, !Settings->UseDebit}, {3, !Settings->UseDebit},
                                                  {kCheckPage, !Settings->UseCheckVerification}};
  // Only the credit list is searched, as the debit and check pages have their entries there.
  auto* credit = Control<QListWidget>(kBarLists[0]);
  for (const auto& [page, off] : withdrawn) {
    QAction* item = TransactionItem(page);
    // An item that is already disabled is left alone, so repeated calls do no harm, and a setting
    // switched back on does not enable the item here.
    if (!off || !item->isEnabled()) continue;
    item->setEnabled(false);
    const QString caption = Q(TransactionPages()[static_cast<std::size_t>(page)].barCaption);
    // Runs from the last row up, because taking a row out shifts the rows after it and a forward
    // loop would skip one.
    for (int row = credit->count() - 1; row >= 0; --row) {
      // takeItem hands the item over to the caller, so it must be deleted here.
      if (credit->item(row)->text() == caption) delete credit->takeItem(row);
    }
  }

  OpenCheckImager();

  // Must follow the loop over kRequiredFields, since it reads the finished texts back from the
  // source widgets. With RequireClerkID off, lblPurchaseClerk reads "* Clerk ID", and so do the
  // eight labels copied from it.
  for (const TCopiedField& copy : CopiedFields()) {
    const QString caption = Control<QLabel>(copy.sourceLabel)->text();
    const QString hint = Control(copy.sourceBox)->toolTip();
    for (const auto& [label, box] : copy.targets) {
      Control<QLabel>(label)->setText(caption);
      Control(box)->setToolTip(hint);
    }
  }

  LayOutCheckPanel();

  if (isVisible()) {
    // Credit pages are tried before gift pages, and the first enabled one wins. This moves the
    // clerk off a page that was withdrawn above.
    for (int group = 0; group < 2; ++group) {
      for (const int page : GroupPageOrder(group)) {
        if (!TransactionItem(page)->isEnabled()) continue;
        SelectPage(page);
        // The break leaves only the inner loop; setting the group to 2 ends the outer one, so a
        // gift page does not replace the credit page just selected.
        group = 2;
        break;
      }
    }
  }

  std::string title = std::string("Quorlen ") + VersionShort;
  if (!Settings->StoreName.empty()) title += "  -  " + Settings->StoreName;
  setWindowTitle(Q(title));
  ApplyColors();
}

// Settings must exist; ConfigurePages has checked that before the call. Fields are moved and
// relabelled in place, so each layout has to undo what an earlier one left behind.
void TfrmTerminal::LayOutCheckPanel() {
  QWidget* paper = Control("pnlCheck");
  QWidget* electronic = Control("pnlECheck");
  const int type = Settings->CheckVerificationType;
  // Both panels lie at the same spot and exactly one is shown.
  for (QWidget* panel : {paper, electronic}) panel->move(28, 0);
  electronic->setVisible(type == kElectronicCheckType);
  paper->setVisible(type != kElectronicCheckType);
  // The Process button is moved only if the check page is current, because another page has placed
  // the button for itself.
  const bool current = TransactionItem(kCheckPage)->isChecked();
  if (type == kElectronicCheckType) {
    if (current) PlaceProcessButtonUnder(kCheckPage);
    return;
  }
  const bool efsnet = Settings->CreditCardProcessor == kEFSNetProcessor;
  // An unknown type leaves the paper panel's fields as they were. EFSNet passes with any type,
  // since its layout does not depend on it.
  if (!efsnet && (type < 1 || type > kElectronicCheckType)) return;
  const TCheckLayout& layout = CheckLayoutFor(type, efsnet);
  // All four boxes are hidden first and the rows show those they need; otherwise a box of the
  // previous layout would stay on top of the new rows.
  for (const char* box : {"txtCheckDate", "txtCheckNumber", "cmbCheckType", "cmbCheckState"}) Control(box)->hide();
  Control<QLabel>("lblCheck2")->setText(layout.check2);
  Control<QLabel>("lblCheck3")->setText(layout.check3);
  Control("lblCheck3")->show();
  // A null caption hides the label and leaves its old text, which is not seen until a layout sets
  // a new one.
  for (const auto& [label, caption] : {std::pair{"lblCheck4", layout.check4}, std::pair{"lblCheck5", layout.check5}}) {
    Control(label)->setVisible(caption != nullptr);
    if (caption) Control<QLabel>(label)->setText(caption);
  }
  // The row order matters, as each row's box is put in the tab order behind a box named by the
  // row. For type 8 this gives customer ID, check number, state, check type.
  for (const TCheckRow& row : layout.rows) {
    QWidget* box = Control(row.box);
    box->move(box->x(), row.top);
    box->show();
    QWidget::setTabOrder(Control(row.after), box);
    if (row.hint) box->setToolTip(row.hint);
    // Lists that only offer choices go back to their first entry; an editable one keeps what was
    // typed.
    if (auto* list = qobject_cast<QComboBox*>(box); list && !list->isEditable()) list->setCurrentIndex(0);
  }
  QWidget* clerkLabel = Control("lblCheckClerk");
  QWidget* clerk = Control("cmbCheckClerk");
  clerkLabel->move(clerkLabel->x(), layout.clerkLabelTop);
  clerk->move(clerk->x(), layout.clerkTop);
  // Comes after the clerk box has moved, because that box is the button's anchor on the paper
  // panel.
  if (current) PlaceProcessButtonUnder(kCheckPage);
}

// ---- Search buttons and commands -------------------------------------------------

void TfrmTerminal::btnItemBrowseClick() {
  TTransactionPick pick;
  // If nothing was picked the page stays as it is, and the focus goes to the Process button just
  // as after a complete pick.
  if (TerminalEntryPoints().SelectTransactionItem("V", pick)) {
    // Keep stores the whole number and returns the text to show. It is a named variable because
    // the table below holds a pointer to it.
    const std::string shownCard = keptCards_.Keep("txtVoidCC", pick.cardNumber);
    const std::pair<const char*, const std::string*> fills[] = {{"txtVoidItem", &pick.itemNumber},
                                                                {"txtVoidAmt", &pick.amount},
                                                                {"txtVoidCC", &shownCard},
                                                                {"txtVoidExp", &pick.expiry},
                                                                {"txtVoidMerchantID", &pick.merchantId},
                                                                {"txtVoidPickedRow", &pick.pickedRow}};
    for (const auto& [box, value] : fills) Control<QLineEdit>(box)->setText(Q(*value));
    // A call of unknown outcome comes without an item number: the owner types
    // the one the processor's statement gives.
    auto* item = Control<QLineEdit>("txtVoidItem");
    // Set on each pick, so a pick with an item number locks the box again after an earlier one
    // without a number had opened it.
    item->setReadOnly(!pick.itemNumber.empty());
    if (pick.itemNumber.empty()) {
      item->setFocus();
      // Leaves before the focus goes to the Process button, which would take the owner away from
      // the number still to be typed.
      return;
    }
  }
  btnProcess_->setFocus();
}

void TfrmTerminal::btnForceSearchClick() {
  TTransactionPick pick;
  // The approval code and card already on the page go into the pick, so the picker gets them as
  // its starting values.
  pick.approvalCode = Control<QLineEdit>("txtForceAuth")->text().toStdString();
  pick.cardNumber = TWindowPage(*this).Text("txtForceCC");
  // Without a pick the typed fields and the focus stay untouched.
  if (!TerminalEntryPoints().SelectTransactionItem("F", pick)) return;
  // The card is shown masked, as the picker showed it; its whole number
  // stays in memory for the completion.
  const std::string shownCard = keptCards_.Keep("txtForceCC", pick.cardNumber);
  // The fields are overwritten even where the picked value is empty; the receipt is left out of
  // this table because an empty one must not clear the box.
  const std::pair<const char*, const std::string*> fills[] = {{"txtForceAmt", &pick.amount},
                                                              {"txtForceCC", &shownCard},
                                                              {"txtForceExp", &pick.expiry},
                                                              {"txtForceAuth", &pick.approvalCode},
                                                              {"txtForcePickedRow", &pick.pickedRow}};
  for (const auto& [box, value] : fills) Control<QLineEdit>(box)->setText(Q(*value));
  // The completion is booked under the pre-authorisation's receipt, not the
  // default one; a row without one leaves what the clerk typed.
  if (!pick.receipt.empty()) Control<QLineEdit>("txtForceRcpt")->setText(Q(pick.receipt));
  // A call of unknown outcome comes without an approval number: the statement's goes there.
  Control(pick.approvalCode.empty() ? "txtForceAuth" : "txtForceAmt")->setFocus();
}

void TfrmTerminal::mnuTransLookupClick() {
  // Qt does not trigger a disabled action, but the method can also be called directly, and then
  // this check keeps the lookup closed.
  if (!Item("mnuTransLookup")->isEnabled()) return;
  // Without settings the general lookup is shown; the Concord one needs EFSNet as the credit card
  // processor.
  if (Settings && Settings->CreditCardProcessor == kEFSNetProcessor) {
    TerminalEntryPoints().ShowConcordTranLookupDialog();
  } else {
    TerminalEntryPoints().ShowTranLookupDialog();
  }
}

// Started detached, so the terminal does not wait for the server program to end.
void TfrmTerminal::mnuQuorlenServerClick() { StartDetached({ProgramPath("QorlnSrv.exe"), "/S"}, ""); }

void TfrmTerminal::QuorlenHelp1Click() { ShellOpenInInstallDir("QUORLEN Help.HLP"); }

}  // namespace quorlen
