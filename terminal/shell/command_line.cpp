/*
 * Turns the process's parameters into plain values, and those into a plan of which page to open,
 * which boxes to fill and where the focus goes. The scan writes into TCommandLine through a table
 * of member pointers, and the planner reads the same fields back through tables that pair them
 * with box names. The two steps share no mutable state. The plan is returned as data for the
 * caller to carry out.
 */
#include "terminal/shell/command_line.h"

#include "platform/ascii_text.h"

namespace quorlen {

namespace {

struct TValueSwitch {
  const char* name;
  std::string TCommandLine::*value;
  bool upperCase;
};

// A name counts wherever it stands in the parameter, so no name here may be part of another: an
// added /EXPIRY, say, would also fill expiry through /EXP. Names must be upper case, since they
// are looked up in the upper-cased parameter.
constexpr TValueSwitch kValueSwitches[] = {
    {"/AMOUNT", &TCommandLine::amount, false},
    {"/ACCOUNT", &TCommandLine::account, false},
    {"/EXP", &TCommandLine::expiry, false},
    {"/ZIP", &TCommandLine::zip, false},
    {"/ADDRESS", &TCommandLine::address, false},
    {"/RECEIPT", &TCommandLine::receipt, false},
    {"/CLERK", &TCommandLine::clerk, false},
    {"/APPROVALCODE", &TCommandLine::approvalCode, false},
    {"/SWIPE", &TCommandLine::swipe, false},
    {"/TRANSACTIONTYPE", &TCommandLine::transactionType, true},
};

constexpr const char* kAutoClose = "/AUTOCLOSE";
constexpr const char* kResultFile = "/RESULTFILE";
// Must equal the length of kResultFile; the prefix comparison and the start of the path both count
// from it.
constexpr std::size_t kResultFileLength = 11;

// A box of a page and the switch value it takes.
struct TBoxFill {
  const char* box;
  std::string TCommandLine::*value;
};

using TFills = std::vector<TBoxFill>;

// The purchase-like types fill the Purchase, Debit Purchase, Force and gift
// Redeem pages at once, whichever of them the type opens.
const TFills& PurchaseGroup() {
  // Built at the first call and kept, so the returned reference stays valid. The debit page has no
  // account entry: an account on the command line reaches the other three pages.
  static const TFills fills = {
      {"txtPurchAmt", &TCommandLine::amount},          {"txtPurchCC", &TCommandLine::account},
      {"txtPurchExp", &TCommandLine::expiry},          {"cmbPurchZip", &TCommandLine::zip},
      {"txtPurchAddress", &TCommandLine::address},     {"txtPurchRcpt", &TCommandLine::receipt},
      {"cmbPurchClerk", &TCommandLine::clerk},         {"txtDebitPurchAmt", &TCommandLine::amount},
      {"txtDebitPurchReceipt", &TCommandLine::receipt}, {"cmbDebitPurchClerk", &TCommandLine::clerk},
      {"txtForceAmt", &TCommandLine::amount},          {"txtForceCC", &TCommandLine::account},
      {"txtForceExp", &TCommandLine::expiry},          {"txtForceAuth", &TCommandLine::approvalCode},
      {"txtForceRcpt", &TCommandLine::receipt},        {"cmbForceClerk", &TCommandLine::clerk},
      {"txtGFPurchAmount", &TCommandLine::amount},     {"txtGFPurchAccount", &TCommandLine::account},
      {"txtGFPurchReceipt", &TCommandLine::receipt},   {"cmbGFPurchClerk", &TCommandLine::clerk},
  };
  return fills;
}

const TFills& ReturnGroup() {
  static const TFills fills = {
      {"txtRetAmt", &TCommandLine::amount},              {"txtRetCC", &TCommandLine::account},
      {"txtRetExp", &TCommandLine::expiry},              {"txtRetRcpt", &TCommandLine::receipt},
      {"cmbRetClerk", &TCommandLine::clerk},             {"txtDebitReturnAmt", &TCommandLine::amount},
      {"txtDebitReturnReceipt", &TCommandLine::receipt}, {"cmbDebitReturnClerk", &TCommandLine::clerk},
      {"txtGFReturnAmount", &TCommandLine::amount},      {"txtGFReturnAccount", &TCommandLine::account},
      {"txtGFReturnReceipt", &TCommandLine::receipt},    {"cmbGFReturnClerk", &TCommandLine::clerk},
  };
  return fills;
}

const TFills& PreAuthBoxes() {
  static const TFills fills = {
      {"txtPreAuthAmt", &TCommandLine::amount},       {"txtPreAuthCCNum", &TCommandLine::account},
      {"txtPreAuthExpiration", &TCommandLine::expiry}, {"cmbPreAuthZip", &TCommandLine::zip},
      {"txtPreAuthAddress", &TCommandLine::address},  {"txtPreAuthRcpt", &TCommandLine::receipt},
      {"cmbPreAuthClerk", &TCommandLine::clerk},
  };
  return fills;
}

const TFills& GiftIssueBoxes() {
  static const TFills fills = {
      {"txtGFIssueAmount", &TCommandLine::amount},
      {"txtGFIssueAccount", &TCommandLine::account},
      {"txtGFIssueReceipt", &TCommandLine::receipt},
      {"cmbGFIssueClerk", &TCommandLine::clerk},
  };
  return fills;
}

const TFills& GiftBalanceBoxes() {
  static const TFills fills = {
      {"txtGFBalanceAccount", &TCommandLine::account},
      {"cmbGFBalanceClerk", &TCommandLine::clerk},
  };
  return fills;
}

// One transaction type: the menu item that stands for the right, the boxes
// it fills, the page it opens and the box that waits for the card.
struct TTypeRule {
  const char* type;
  const char* rightItem;
  const TFills& (*boxes)();
  int page;
  const char* focusBox;
};

// Equal to the default page of TCommandLinePlan, so a rule with it leaves the current page as it
// is.
constexpr int kStartPage = -1;

// In the order the rights are tested.
constexpr TTypeRule kTypeRules[] = {
    {"PURCHASE", "mnuPurchase", PurchaseGroup, kStartPage, "txtPurchCC"},
    {"RETURN", "mnuReturn", ReturnGroup, 1, "txtRetCC"},
    {"DEBITPURCHASE", "mnuDebitPurchase", PurchaseGroup, 2, "txtDebitPurchCardScan"},
    {"DEBITRETURN", "mnuDebitReturn", ReturnGroup, 3, "txtDebitReturnCardScan"},
    {"FORCE", "mnuForce", PurchaseGroup, 4, "txtForceCC"},
    {"PREAUTH", "mnuPreAuth", PreAuthBoxes, 5, "txtPreAuthCCNum"},
    {"GIFTISSUE", "mnuGiftIssue", GiftIssueBoxes, 10, "txtGFIssueAccount"},
    {"GIFTREDEEM", "mnuGiftPurchase", PurchaseGroup, 11, "txtGFPurchAccount"},
    {"GIFTRETURN", "mnuGiftReturn", ReturnGroup, 12, "txtGFReturnAccount"},
    {"GIFTBALANCEINQUIRY", "mnuGiftBalance", GiftBalanceBoxes, 15, "txtGFBalanceAccount"},
};

// Relies on PURCHASE being the first row; moving that row changes the default of PlanCommandLine.
const TTypeRule& PurchaseRule() { return kTypeRules[0]; }

}  // namespace

std::size_t SwitchValueAt(const std::string& parameter, const char* name) {
  if (UpperCase(parameter).find(name) == std::string::npos || IsResultFileSwitch(parameter)) return std::string::npos;
  // The colon is searched from the start of the parameter, not from the switch name. In
  // /AMOUNT:12.50 it stands at 7 and the value starts at 8; when the colon is the last character
  // the result is the parameter's length, from which substr gives an empty value.
  const std::size_t colon = parameter.find(':');
  return colon == std::string::npos ? 0 : colon + 1;
}

TCommandLine ScanCommandLine(const std::vector<std::string>& parameters) {
  TCommandLine line;
  for (const std::string& parameter : parameters) {
    const std::string upper = UpperCase(parameter);
    for (const TValueSwitch& valueSwitch : kValueSwitches) {
      const std::size_t at = SwitchValueAt(parameter, valueSwitch.name);
      if (at == std::string::npos) continue;
      const std::string value = parameter.substr(at);
      // The type is upper-cased because the rules compare it exactly; the other values keep their
      // spelling.
      line.*valueSwitch.value = valueSwitch.upperCase ? UpperCase(value) : value;
    }
    if (upper == kAutoClose) line.autoClose = true;
    if (IsResultFileSwitch(parameter)) {
      // In /RESULTFILE=out.txt the path starts at index 12, past the separator. With 12 characters
      // or fewer there is no path, and the empty result also replaces one from an earlier
      // parameter.
      line.resultFile = parameter.size() > kResultFileLength + 1 ? parameter.substr(kResultFileLength + 1) : "";
    }
  }
  return line;
}

bool IsTerminalSwitch(const std::string& parameter) {
  const std::string upper = UpperCase(parameter);
  for (const TValueSwitch& valueSwitch : kValueSwitches) {
    if (SwitchValueAt(parameter, valueSwitch.name) != std::string::npos) return true;
  }
  return upper == kAutoClose || IsResultFileSwitch(parameter) || upper.find("/REPORT") != std::string::npos;
}

bool IsResultFileSwitch(const std::string& parameter) {
  // For a parameter shorter than eleven characters compare takes what there is and finds it
  // unequal, so no length test is needed.
  return UpperCase(parameter).compare(0, kResultFileLength, kResultFile) == 0;
}

TCommandLinePlan PlanCommandLine(const TCommandLine& line,
                                 const std::function<bool(const std::string& menuItem)>& itemEnabled) {
  TCommandLinePlan plan;
  // An empty type takes the Purchase rule and matches no row, so the callback is not asked. A type
  // that is given but matches no row leaves rule null, and the plan then gets no boxes and no
  // page.
  const TTypeRule* rule = line.transactionType.empty() ? &PurchaseRule() : nullptr;
  for (const TTypeRule& candidate : kTypeRules) {
    if (line.transactionType != candidate.type) continue;
    if (!itemEnabled(candidate.rightItem)) {
      plan.refusedType = line.transactionType;
      return plan;
    }
    rule = &candidate;
  }
  if (rule != nullptr) {
    // Entries for absent switches go in with empty text. With DEBITPURCHASE, an amount of 5.00 and
    // no account, the plan lists the whole purchase group, opens page 2 and puts the focus on
    // txtDebitPurchCardScan.
    for (const TBoxFill& fill : rule->boxes()) plan.boxes.emplace_back(fill.box, line.*fill.value);
    plan.page = rule->page;
  }
  // A type of no page still waits for the card on the Purchase page.
  if (!line.amount.empty() && line.account.empty()) {
    plan.focusBox = (rule != nullptr ? *rule : PurchaseRule()).focusBox;
  }
  return plan;
}

}  // namespace quorlen
