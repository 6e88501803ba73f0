/*
 * Builds the fixed table of transaction pages and answers lookups on it by name, caption, group
 * and menu order. Small builder functions make boxes with the filter, limit and exit handler of
 * their role, and the page table chains setters on them for whatever differs. MakePages then sets
 * the grid's height and numbers the rows left open, so the order of boxes within a panel decides
 * their layout as well as their tab order. The table is built once, on the first call of
 * TransactionPages, and is read-only from then on; FindPage points straight into it.
 */
#include "terminal/shell/transaction_pages.h"

#include <map>

namespace quorlen {

namespace {

using K = TBoxKind;
using F = TKeyFilter;

// The label of a box unless the form names it otherwise: "lbl" in place of
// the box's three-letter prefix.
std::string LabelOf(const std::string& box) { return "lbl" + box.substr(3); }

// The other box builders go through this one, which sets what follows from the kind alone. Only
// edit boxes turn typed letters into capitals, which Lower() undoes. The row stays kAutoRow until
// a Row() call gives one or MakePages numbers it.
TPageBox Box(const std::string& name, K kind, const std::string& caption, int width) {
  TPageBox box;
  box.name = name;
  box.kind = kind;
  box.caption = caption;
  box.width = width;
  box.upperCase = kind == K::Edit;
  // Edit boxes, pick lists and drop lists get a separate label named after them, so txtRetAmt gets
  // lblRetAmt. The kinds excluded here carry their own caption or none. A new kind gets a label
  // unless it is added to this test, and its name must then have at least three characters, or
  // substr throws.
  if (kind != K::Button && kind != K::Panel && kind != K::GroupBox && kind != K::Grid && kind != K::Label) {
    box.label = LabelOf(name);
  }
  return box;
}

TPageBox Field(const std::string& name, const std::string& caption, int width = 150) {
  return Box(name, K::Edit, caption, width);
}
// No request may carry more than 999999.99 (ValidateMaxAmount): a sign, six
// digits, the point and two decimals. An amount box takes no more, so a card
// number typed or swiped into one by mistake is never taken as an amount
// (and never quoted whole in the answer and the trace as the refused amount).
constexpr int kAmountBoxLength = 10;

// The setters return a reference to the temporary box that Field made. Returning by value copies
// that box before the temporary ends, so the builders must not be changed to return references.
TPageBox Amount(const std::string& name, const std::string& caption = "Amount") {
  return Field(name, caption, 90).Filter(F::NumericOnly).OnExit(TExitHandler::FormatAmount).Limit(kAmountBoxLength);
}
TPageBox Card(const std::string& name, const std::string& caption = "Card Number") {
  return Field(name, caption, 180).Filter(F::CardBox);
}
// Four characters hold MMYY exactly, such as 1227; a form with a slash would need five.
TPageBox Expiry(const std::string& name) {
  return Field(name, "Expiration (MMYY)", 50).Filter(F::FullNumericOnly).Limit(4);
}
TPageBox Receipt(const std::string& name) { return Field(name, "* Receipt #").Filter(F::NoCommas); }
TPageBox Address(const std::string& name) { return Field(name, "* Address", 220).Filter(F::NoCommas); }
TPageBox Cvv2(const std::string& name) { return Field(name, "* CVV2/CVC2", 50).Filter(F::FullNumericOnly); }
TPageBox Account(const std::string& name, const std::string& caption = "Account #") {
  return Field(name, caption, 180).Filter(F::NumericOnly);
}
// The name of the call of unknown outcome picked for the page's void or
// force, which its request carries; nobody types it, and it is cleared with
// the page.
TPageBox PickedRow(const std::string& name) { return Field(name, "", 0).ReadOnly().Label("").Hidden(); }
TPageBox Validation(const std::string& name) { return Field(name, "Validation Code", 100).Filter(F::NumericOnly); }
// Records which list the box offers beside its kind. The items stay empty for ZIP codes and
// clerks; States is the one caller that fills them.
TPageBox Pick(const std::string& name, TPickListKind kind, const std::string& caption, int width = 150) {
  TPageBox box = Box(name, K::PickList, caption, width);
  box.pickList = kind;
  return box;
}
TPageBox Zip(const std::string& name) { return Pick(name, TPickListKind::Zip, "* ZIP Code", 100); }
TPageBox Clerk(const std::string& name) { return Pick(name, TPickListKind::Clerk, "* Clerk ID"); }
TPageBox States(const std::string& name, const std::string& caption) {
  TPageBox box = Pick(name, TPickListKind::States, caption, 60);
  box.items = StateCodes();
  return box;
}
// Unlike a pick list, a drop list carries its entries in the table and leaves pickList at None.
// The entries are taken by value so that they can be moved into the box.
TPageBox Drop(const std::string& name, const std::string& caption, std::vector<std::string> items, int width = 170) {
  TPageBox box = Box(name, K::DropList, caption, width);
  box.items = std::move(items);
  return box;
}
TPageBox Button(const std::string& name, const std::string& caption) { return Box(name, K::Button, caption, 90); }
// A panel is placed in pixels, not rows: left goes into column, and top is what Top() returns in
// place of a row position. The height must hold the last row put in the panel. The electronic
// check panel ends with row 9, whose box runs from 4 + 28 * 9 = 256 to 277, within its 290.
TPageBox Panel(const std::string& name, K kind, const std::string& caption, int left, int top, int width,
               int height) {
  TPageBox box = Box(name, kind, caption, width);
  box.column = left;
  box.row = 0;
  box.top = top;
  box.height = height;
  return box;
}
// A label that is a box in its own right, so it can be placed and hidden apart from any input. It
// stands in the label column and, being of kind Label, gets no second label from Box.
TPageBox FreeLabel(const std::string& name, const std::string& caption) {
  TPageBox box = Box(name, K::Label, caption, 0);
  box.column = kLabelColumn;
  return box;
}

// Gift pages of the same shape: amount, account, receipt, clerk, validation.
std::vector<TPageBox> GiftPage(const std::string& stem) {
  // The stem must match the page's focusBox in the table: "Purch" gives txtGFPurchAmount, the box
  // the Redeem page names for its focus.
  return {Amount("txtGF" + stem + "Amount"), Account("txtGF" + stem + "Account"), Receipt("txtGF" + stem + "Receipt"),
          Clerk("cmbGF" + stem + "Clerk"), Validation("txtGF" + stem + "Validation")};
}

// Works in two passes: the table is written out first, then the loops below fill in what depends
// on a box's neighbours. Boxes must not be used before the second pass, since their rows may still
// be kAutoRow.
std::vector<TTransactionPage> MakePages() {
  // Each name serves twice, for the panel itself and for the In() calls of its boxes. A box whose
  // panel name differs by a letter would be numbered as part of another panel.
  const std::string check = "pnlCheck";
  const std::string echeck = "pnlECheck";
  const std::string count = "pnlGFMultiCount";
  const std::string range = "pnlGFMultiRange";
  const std::string list = "pnlGFMultiList";
  // The position of a page must equal its index, because the grid loop below reaches the multiple
  // issue page as pages[18]. The two numbers after the shortcut are tag and group, in that order;
  // only page 18 has them differ. In the paper check panel boxes share rows on purpose, such as
  // the date and the hidden check number on row 2, so each has its row given.
  std::vector<TTransactionPage> pages = {
      {0, "tabPurchase", "mnuPurchase", "&Purchase", "F2", 0, 0, "[F2] Purchase", "Credit Card - Purchase",
       "txtPurchAmt",
       {Amount("txtPurchAmt").Label("lblTransAmount"), Card("txtPurchCC"), Expiry("txtPurchExp"),
        Zip("cmbPurchZip").Label("lblZipCode"), Address("txtPurchAddress"), Cvv2("txtPurchCVV2"),
        Receipt("txtPurchRcpt").Limit(25).Label("lblReceiptNo"), Clerk("cmbPurchClerk").Label("lblPurchaseClerk")}},
      {1, "tabReturn", "mnuReturn", "&Return", "F3", 0, 0, "[F3] Return", "Credit Card - Return", "txtRetAmt",
       {Amount("txtRetAmt"), Card("txtRetCC"), Expiry("txtRetExp"), Receipt("txtRetRcpt").Limit(25),
        Clerk("cmbRetClerk")}},
      {2, "tabDebitPurchase", "mnuDebitPurchase", "Debit Purc&hase", "F4", 0, 0, "[F4] Debit Purchase",
       "Credit Card - Debit Purchase", "txtDebitPurchAmt",
       {Amount("txtDebitPurchAmt"), Amount("txtDebitPurchCashBack", "Cash Back"),
        Card("txtDebitPurchCardScan", "Card Swipe"), Receipt("txtDebitPurchReceipt").Label("lblDebitPurchRcpt"),
        Clerk("cmbDebitPurchClerk")}},
      {3, "tabDebitReturn", "mnuDebitReturn", "De&bit Return", "F5", 0, 0, "[F5] Debit Return",
       "Credit Card - Debit Return", "txtDebitReturnAmt",
       {Amount("txtDebitReturnAmt"), Card("txtDebitReturnCardScan", "Card Swipe"),
        Receipt("txtDebitReturnReceipt").Label("lblDebitReturnRcpt"), Clerk("cmbDebitReturnClerk")}},
      {4, "tabForce", "mnuForce", "&Force", "F6", 0, 0, "[F6] Force", "Credit Card - Force", "txtForceAmt",
       {Amount("txtForceAmt"), Card("txtForceCC"), Expiry("txtForceExp"), Field("txtForceAuth", "Approval Code", 90),
        Receipt("txtForceRcpt"), Clerk("cmbForceClerk"), Button("btnForceSearch", "Search..."),
        PickedRow("txtForcePickedRow")}},
      {5, "tabPreAuth", "mnuPreAuth", "Pre-&Authorization", "F7", 0, 0, "[F7] Pre-Authorization",
       "Credit Card - Pre-Authorization", "txtPreAuthAmt",
       {Amount("txtPreAuthAmt"), Card("txtPreAuthCCNum"), Expiry("txtPreAuthExpiration"),
        Zip("cmbPreAuthZip").Label("lblPreAuthZip"), Address("txtPreAuthAddress"), Cvv2("txtPreAuthCVV2"),
        Receipt("txtPreAuthRcpt"), Clerk("cmbPreAuthClerk")}},
      {6, "tabAdjustment", "mnuAdjustment", "Ad&justment", "F8", 0, 0, "[F8] Adjustment",
       "Credit Card - Adjustment", "btnAdjustmentSearch",
       {Button("btnAdjustmentSearch", "Search..."), Field("txtAdjustItemNo", "Item #", 90).ReadOnly(),
        Amount("txtAdjustAmt", "New Amount"), Card("txtAdjustCC").ReadOnly(), Expiry("txtAdjustExp").ReadOnly(),
        Clerk("cmbAdjustClerk")}},
      {7, "tabVoid", "mnuVoid", "&Void", "F9", 0, 0, "[F9] Void", "Credit Card - Void", "btnItemBrowse",
       {Field("txtVoidItem", "Item #", 90).ReadOnly(), Amount("txtVoidAmt").ReadOnly(), Card("txtVoidCC").ReadOnly(),
        Expiry("txtVoidExp").ReadOnly(), Button("btnItemBrowse", "Search..."),
        Field("txtVoidMerchantID", "Merchant ID", 120).ReadOnly().Limit(4), Clerk("cmbVoidClerk"),
        PickedRow("txtVoidPickedRow")}},
      {8, "tabCheck", "mnuCheckVerification", "Chec&k Verification", "F10", 0, 0, "[F10] Check",
       "Credit Card - Check Verification", "",
       {Panel(check, K::Panel, "", 28, 0, 460, 180),
        Clerk("cmbCheckClerk").In(check).Row(4),
        Amount("txtCheckAmt").In(check).Row(0).Label("lblCheckAmount"),
        Field("txtCheckCustID", "Drivers License #").In(check).Row(1).Label("lblCheck2"),
        Field("txtCheckDate", "DOB (MMDDYY)", 70).Filter(F::NumericOnly).Limit(6).In(check).Row(2).Label("lblCheck3"),
        States("cmbCheckState", "State").In(check).Row(3).Label("lblCheck4"),
        Drop("cmbCheckType", "", {"Personal", "Business"}, 110).In(check).Row(4).Label("").Hidden(),
        Field("txtCheckNumber", "", 90).Filter(F::NumericOnly).In(check).Row(2).Label("").Hidden(),
        FreeLabel("lblCheck5", "Check Type").In(check).Row(4).Hidden(),
        Panel(echeck, K::Panel, "", 28, 0, 460, 290).Hidden(),
        Drop("cmbECheckCheckType", "Check Type", {"Personal Check ", "Payroll Check", "ID-Based Verification"})
            .In(echeck),
        Amount("txtECheckAmount", "Check Amount").Lower().In(echeck),
        Amount("txtECheckSaleAmount", "Sale Amount").Lower().In(echeck),
        Field("txtECheckMICR", "MICR", 200).Lower().In(echeck),
        Button("btnECheckMICRScan", "Scan").In(echeck).Row(3).At(360, 60),
        Field("txtECheckRoutingNo", "Routing #", 120).Lower().In(echeck),
        Field("txtECheckCheckNo", "Check #", 90).Lower().In(echeck),
        Drop("cmbECheckIDType", "ID Type", {"<None>", "Drivers License #", "Social Security Number"}).In(echeck),
        Field("txtECheckID", "ID #").Lower().In(echeck),
        States("cmbECheckState", "State").Limit(2).In(echeck),
        Clerk("cmbECheckClerk").In(echeck)}},
      {9, "tabGiftActivate", "mnuGiftActivate", "Ac&tivate", "", 1, 1, "Activate", "Gift Card - Activate",
       "txtGFActivateAmount", GiftPage("Activate")},
      {10, "tabGiftIssue", "mnuGiftIssue", "&Issue", "Alt+I", 1, 1, "Issue", "Gift Card - Issue", "txtGFIssueAmount",
       GiftPage("Issue")},
      {11, "tabGiftPurchase", "mnuGiftPurchase", "Rede&em", "Alt+P", 1, 1, "Redeem", "Gift Card - Redeem",
       "txtGFPurchAmount", GiftPage("Purch")},
      {12, "tabGiftReturn", "mnuGiftReturn", "Ret&urn", "Alt+R", 1, 1, "Return", "Gift Card - Return",
       "txtGFReturnAmount", GiftPage("Return")},
      {13, "tabGiftAdjustment", "mnuGiftAdjustment", "A&djustment", "Alt+D", 1, 1, "Adjustment",
       "Gift Card - Adjustment", "txtGFAdjAmount",
       {Field("txtGFAdjAmount", "Amount (+/-)", 90).OnExit(TExitHandler::FormatPosNegAmount).Limit(kAmountBoxLength),
        Account("txtGFAdjAccount"), Receipt("txtGFAdjReceipt"), Clerk("cmbGFAdjClerk")}},
      {14, "tabGiftVoid", "mnuGiftVoid", "V&oid", "Alt+V", 1, 1, "Void", "Gift Card - Void", "btnGFVoidSearch",
       {Button("btnGFVoidSearch", "Search..."), Field("txtGFVoidItemNo", "Item #", 60).ReadOnly().Limit(4),
        Field("txtGFVoidBatch", "Batch #", 60).ReadOnly().Limit(4),
        Field("txtGFVoidBatchRefNo", "Batch Reference #", 120).ReadOnly(),
        Amount("txtGFVoidAmount").ReadOnly(), Account("txtGFVoidAccount").ReadOnly(), Clerk("cmbGFVoidClerk")}},
      {15, "tabGiftBalance", "mnuGiftBalance", "Balance In&quiry", "Alt+B", 1, 1, "Balance Inquiry",
       "Gift Card - Balance", "txtGFBalanceAccount",
       {Account("txtGFBalanceAccount"), Clerk("cmbGFBalanceClerk"), Validation("txtGFBalanceValidation")}},
      {16, "tabGiftReplaceAccount", "mnuGiftReplaceAccount", "Rep&lace Account", "Alt+E", 1, 1, "Replace Account",
       "Gift Card - Replace Account", "txtGFReplaceAccount1",
       {Account("txtGFReplaceAccount1", "Old Account #"), Account("txtGFReplaceAccount2", "New Account #"),
        Receipt("txtGFReplaceReceipt"), Clerk("cmbGFReplaceClerk"), Validation("txtGFReplaceValidation")}},
      {17, "tabGiftCombineAccounts", "mnuGiftCombineAccounts", "Combi&ne Accounts", "Alt+C", 1, 1,
       "Combine Accounts", "Gift Card - Combine Accounts", "txtGFCombineAccount1",
       {Account("txtGFCombineAccount1", "Old Account #"), Account("txtGFCombineAccount2", "New Account #"),
        Receipt("txtGFCombineReceipt"), Clerk("cmbGFCombineClerk"), Validation("txtGFCombineValidation")}},
      {18, "tabGiftMultiIssueValue", "mnuGiftMultiIssueValue", "&Multiple Issue", "Alt+M", 0, 1, "Multiple Issue",
       "Gift Card - Multiple Issue", "",
       {Drop("cmbGFMultiType", "Issue Type", {"Count", "List", "Range"}, 100),
        Panel(count, K::GroupBox, "Count", 8, 32, 460, 120).Hidden(),
        Amount("txtGFMultiCountAmount").Lower().In(count).Row(1),
        Account("txtGFMultiCountStart", "Start Account #").Lower().In(count),
        Field("txtGFMultiCountCnt", "Number of Accounts", 40).Filter(F::FullNumericOnly).Limit(2).Text("0").Lower()
            .In(count),
        Panel(range, K::GroupBox, "Range", 8, 32, 460, 120).Hidden(),
        Amount("txtGFMultiRangeAmount").Lower().In(range).Row(1),
        Account("txtGFMultiRangeStart", "Start Account #").Lower().In(range),
        Account("txtGFMultiRangeEnd", "End Account #").Lower().In(range),
        Panel(list, K::GroupBox, "List", 8, 32, 460, 185),
        Account("txtGFMultiAddAccount").Lower().In(list).Row(1),
        Amount("txtGFMultiAddAmount").Lower().In(list),
        Button("btnGFMultiListAdd", "Add...").In(list).Row(1).At(350, 90),
        Button("btnGFMultiListDelete", "Delete").In(list).Row(2).At(350, 90),
        Box("gridGFMultiList", K::Grid, "", 430).In(list).Row(3).At(kLabelColumn + 2, 430),
        Receipt("txtGFMultiReceipt").Row(8), Clerk("cmbGFMultiClerk")}},
  };
  // The grid shows its heading row and up to four rows.
  for (TPageBox& box : pages[18].boxes) {
    // The grid sits on row 3 of the list panel, at 4 + 28 * 3 = 88, and so ends at 178 within the
    // panel's height of 185. More height here needs a taller panel, and then a lower receipt row:
    // the panel ends at 32 + 185 = 217 and row 8 starts at 228.
    if (box.kind == K::Grid) box.height = 90;
  }
  // Rows not given follow the previous box of the same panel.
  for (TTransactionPage& page : pages) {
    // Holds the last row used for each panel name, with the empty name standing for the page
    // itself. It starts afresh for each page.
    std::map<std::string, int> lastRow;
    for (TPageBox& box : page.boxes) {
      // Panels are placed by their pixel top, so they neither take a row nor move the count of the
      // page that holds them.
      if (box.kind == K::Panel || box.kind == K::GroupBox) continue;
      auto last = lastRow.find(box.panel);
      // The first open row of a panel becomes 0, later ones follow the box before them. A row that
      // was given is kept, even when it goes back or repeats one.
      if (box.row == kAutoRow) box.row = last == lastRow.end() ? 0 : last->second + 1;
      // Given rows count too: the MICR box gets row 3, the Scan button beside it is set to row 3,
      // and the routing number after them gets row 4. Hidden boxes also use up a row, which is why
      // the picked-row boxes stand last on their pages.
      lastRow[box.panel] = box.row;
    }
  }
  return pages;
}

}  // namespace

// A top of 0 or more wins over the row. Otherwise the row must already be numbered: row 3 gives
// 88, while kAutoRow would give -24, above the panel's edge.
int TPageBox::Top() const {
  if (top >= 0) return top;
  return kRowTop + kRowHeight * row;
}

// The local static is built on the first call and lives until the program ends, so references and
// pointers into the table stay valid for callers that keep them.
const std::vector<TTransactionPage>& TransactionPages() {
  static const std::vector<TTransactionPage> pages = MakePages();
  return pages;
}

// This order is kept by hand apart from the table: Issue (10) comes before Activate (9), and Void
// (14) before Return (12). A new page must be entered here as well as in MakePages.
const std::vector<int>& TransactionMenuOrder() {
  static const std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 11, 13, 14, 12, 15, 16, 17, 18};
  return order;
}

// MakePages calls this while the page table is being built, so it must not use TransactionPages in
// turn. The state boxes take copies of the list.
const std::vector<std::string>& StateCodes() {
  static const std::vector<std::string> codes = {
      "AB", "AK", "AL", "AR", "AZ", "BC", "CA", "CO", "CT", "DC", "DE", "FL", "GA", "HI", "IA", "ID", "IL",
      "IN", "KS", "KY", "LA", "MA", "MB", "MD", "ME", "MI", "MN", "MO", "MR", "MS", "MT", "NB", "NC", "ND",
      "NE", "NF", "NH", "NJ", "NM", "NS", "NT", "NV", "NY", "OC", "OH", "OK", "ON", "OR", "PA", "PE", "PQ",
      "PR", "RI", "SC", "SD", "SK", "SS", "TN", "TX", "UT", "VA", "VI", "VT", "WA", "WI", "WV", "WY", "YT"};
  return codes;
}

// Compares whole names, case included. Tab sheets start with "tab" and menu items with "mnu", so
// one search over both cannot confuse them.
const TTransactionPage* FindPage(const std::string& name) {
  for (const TTransactionPage& page : TransactionPages()) {
    if (page.tabSheet == name || page.menuItem == name) return &page;
  }
  return nullptr;
}

std::string PageBoxEndingIn(const TTransactionPage& page, const std::string& suffix) {
  for (const TPageBox& box : page.boxes) {
    // The length test must come first, since the sizes are unsigned and a shorter name would wrap
    // the subtraction round. On the check page "Clerk" finds cmbCheckClerk, which is listed ahead
    // of cmbECheckClerk.
    if (box.name.size() >= suffix.size() && box.name.compare(box.name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return box.name;
    }
  }
  return {};
}

// The caption must match in full, key prefix included: "[F3] Return" in group 0 gives page 1,
// "Return" in group 1 gives page 12.
int PageOfBarCaption(int group, const std::string& caption) {
  for (const TTransactionPage& page : TransactionPages()) {
    if (page.group == group && page.barCaption == caption) return page.index;
  }
  return -1;
}

// The gift order is not the menu's: here Return (12) comes before Void (14). Any group other than
// 0 gets the gift list.
const std::vector<int>& GroupPageOrder(int group) {
  static const std::vector<int> credit = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  static const std::vector<int> gift = {10, 9, 11, 13, 12, 14, 15, 16, 17, 18};
  return group == 0 ? credit : gift;
}

}  // namespace quorlen
