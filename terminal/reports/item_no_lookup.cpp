/*
 * Collects the recent transactions that an adjustment, force or void may refer to and answers the
 * picker's questions about them. The constructor settles the processor and the merchant, then Load
 * fills Rows and MarkedKeys from one of two sources; the row methods read only what was loaded, so
 * Load has to run first. A call of unknown outcome carries the name of its state in its result
 * cell, and PickState reads that name back to tell whether the row is still open. Marks are found
 * by comparing key texts, so whatever fills MarkedKeys must build them exactly as RowKey does.
 */
#include "terminal/reports/item_no_lookup.h"

#include <algorithm>

#include "common/base/text_helpers.h"
#include "common/reports/open_unknown_outcomes.h"
#include "common/reports/settle_picked_row.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/report_utility.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

bool OneOf(const std::string& text, std::initializer_list<const char*> texts) {
  return std::any_of(texts.begin(), texts.end(), [&text](const char* t) { return text == t; });
}

bool AdjustOrVoid(const std::string& kind) { return kind == "A" || kind == "V"; }

// Days back from today that a kind's candidates reach; -1: none.
int DaysBack(const std::string& kind) {
  // A force reaches today and the 30 days before it, an adjustment or void only today and
  // yesterday.
  if (kind == "F") return 30;
  if (AdjustOrVoid(kind)) return 1;
  return -1;
}

// A call of unknown outcome waits for the processor's statement, which may
// come days later: the void offers those of the force's days too.
int UnknownOutcomeDaysBack(const std::string& kind) { return kind == "V" ? DaysBack("F") : DaysBack(kind); }

// An account whose brand lookup throws is shown as "Unknown", so one odd row does not end the
// whole load.
std::string CardBrand(const std::string& account) {
  try {
    return CardTypeName(account);
  } catch (const std::exception&) {
    return "Unknown";
  }
}

}  // namespace

// The order must follow TPickColumn, since headings and cells are both addressed by those indexes.
const std::array<const char*, pcColumnCount>& PickHeadings() {
  static const std::array<const char*, pcColumnCount> headings = {
      "Item #", "Batch #", "Type",   "Result",     "CC #",      "CC Type", "Exp",
      "Date",   "Time",    "Amount", "Approval #", "Receipt #", "Merch ID"};
  return headings;
}

// EFSNet is fixed here and later decides which source Load reads and how marks are built. The
// first merchant listed becomes the chosen one; with an empty list MerchantID stays empty.
TItemNoLookup::TItemNoLookup(std::string kind, const TMerchantLister& merchants) : Kind(std::move(kind)) {
  EFSNet = TVSKKDRini().CreditCardProcessor == 1;
  if (EFSNet) {
    Merchants = merchants(true, true);
    // Only a list of exactly one entry is hidden; an empty one stays visible.
    MerchantListVisible = Merchants.size() != 1;
    // A stored void keeps the id of what it voided: the void's list marks it.
    LegendVisible = Kind == "V";
  } else {
    // A force or adjustment asks for this terminal's merchants only and hides the list, so the
    // first entry stands unless the caller sets MerchantID. A void gets them all and shows the
    // list unless there is just one.
    Merchants = merchants(false, Kind == "F" || Kind == "A");
    MerchantListVisible = Merchants.size() != 1 && !(Kind == "F" || Kind == "A");
  }
  // An adjustment shares the void's legend because its marked rows are voided ones too.
  Legend = Kind == "F" ? "Forced Transaction" : "Voided Transaction";
  if (!Merchants.empty()) MerchantID = Merchants.front();
}

std::string TItemNoLookup::AuditMessage() const {
  if (Kind == "A") return "Transaction Lookup - Adjustment";
  if (Kind == "F") return "Transaction Lookup - Force";
  if (Kind == "V") return "Transaction Lookup - Void";
  return "";
}

void TItemNoLookup::Load() {
  if (EFSNet) {
    LoadEFSNetCandidates();
  } else {
    LoadCandidates();
  }
}

// Fills Rows in two steps: the detail rows are loaded over the widest range the kind needs, then
// each is tested by its date, type and result. A kind without a range loads nothing and ends with
// an empty list.
void TItemNoLookup::LoadCandidates() {
  Rows.clear();
  settledBy_.clear();
  detailItems_.ClearRows();
  const int days = DaysBack(Kind);
  const std::string firstDay = FormatDateTime("yyyymmdd", AddDays(TodayDate(), -days));
  if (days >= 0) {
    detailItems_.MerchantID = MerchantID;
    if (AdjustOrVoid(Kind)) detailItems_.HideAdjustments = detailItems_.HidePartialReversals = true;
    // For a void this loads 30 days although its ordinary candidates reach back one day; the
    // inRange test below drops the older ones and leaves the calls of unknown outcome.
    detailItems_.Load("Date Range", {}, AddDays(TodayDate(), -UnknownOutcomeDaysBack(Kind)), TodayDate());
  }
  // Works on the detail rows, not on Rows: an approved "CC Void" is no candidate itself, yet it is
  // what marks another row.
  BuildMarkedKeys();
  for (int i = 0; i < detailItems_.Count(); ++i) {
    const TReportDetailItemsColumn& row = detailItems_.GetColumn(i);
    if (Trim(row[dcTRANTYPE]).empty()) continue;
    // A call of unknown outcome of a kind the void or force settles: its
    // amount is the one it went with, its result its state; the item or
    // approval number comes from the processor's statement.
    const bool unknownOutcome =
        IsUnknownOutcome(row[dcACTIONCODE]) && IsUnknownOutcomeCandidate(Kind, row[dcTRANTYPE]);
    const std::string_view stored = detailItems_.Row(i).Slot(rsLocalDate);
    // The stored local date wins over the row's date column when there is one. Year, month and day
    // stand in that order, so comparing the texts compares the days.
    const bool inRange = (stored.empty() ? std::string_view(row[dcDATE]) : stored) >= firstDay;
    // A call of unknown outcome skips the day test, as it may be older than firstDay while the
    // statement is awaited.
    if (!unknownOutcome && (!inRange || !IsCandidate(Kind, row[dcTRANTYPE], row[dcACTIONCODE]))) continue;
    // The cells stand in TPickColumn order. Dates, times and amounts are stored as shown, and
    // RowKey, IsMarked and Picked work on these shown texts.
    Rows.push_back({row[dcITEMNUM], row[dcBATCHNUM], row[dcTRANTYPE],
                    unknownOutcome ? PickStateName(row, i) : row[dcACTIONCODE], row[dcACCOUNT], row[dcCCTYPE],
                    row[dcEXP], FormatDateMMDDYY(row[dcDATE]), FormatTimeHHNNSS(row[dcTIME]),
                    FormatPennies(unknownOutcome ? DetailUnknownAmount(row) : row[dcAPPROVEDAMOUNT]),
                    row[dcAPPROVALCODE], row[dcCUSTOMRCPT], row[dcMERCHANTID]});
    settledBy_.push_back(row.SettledBy);
  }
}

std::string TItemNoLookup::PickStateName(const TReportDetailItemsColumn& row, int index) const {
  // The state the reports show (the load marked the rows settled), or
  // REVERSING for a due reversal at the processor now.
  const std::string state = DetailResultText(row);
  if (state == UnknownOutcomeStateName(TUnknownOutcomeState::ReversalDue) &&
      ClaimInFlight(std::string(detailItems_.Row(index).Slot(rsReversalNumber)))) {
    return kReversingState;
  }
  return state;
}

// The EFSNet counterpart of LoadCandidates. It builds the marks itself, from the ids the stored
// voids name, and leaves settledBy_ empty because no row here gets a state as its result.
void TItemNoLookup::LoadEFSNetCandidates() {
  Rows.clear();
  settledBy_.clear();
  MarkedKeys.clear();
  const int days = DaysBack(Kind);
  if (days >= 0) {
    efsnetItems_.StartDate = FormatDateTime("yymmdd", AddDays(TodayDate(), -days));
    efsnetItems_.EndDate = FormatDateTime("yymmdd", TodayDate());
  }
  if (!MerchantID.empty()) efsnetItems_.MerchantID = MerchantID;
  efsnetItems_.LoadTransactions();
  // The voided ids are gathered in a pass of their own, so a void marks its transaction whichever
  // of the two comes first in the list.
  std::vector<std::string> voided;
  for (int i = 0; i < efsnetItems_.Count; ++i) {
    const TConcordLocalTransRptColumn& row = efsnetItems_.GetItem(i);
    // Only a void with result "00" that names an original transaction counts; any other void
    // leaves its transaction unmarked.
    if (row[cfTRANSACTIONTYPE] == "Void" && row[cfRETURN_RESULTCODE] == "00" && !row[cfORIGTRANSACTIONID].empty())
      voided.push_back(row[cfORIGTRANSACTIONID]);
  }
  for (int i = 0; i < efsnetItems_.Count; ++i) {
    const TConcordLocalTransRptColumn& row = efsnetItems_.GetItem(i);
    if (row[cfTRANSACTIONTYPE].empty() ||
        !IsEFSNetCandidate(Kind, row[cfTRANSACTIONTYPE], row[cfRETURN_RESULTCODE]))
      continue;
    // There is no batch number here, so that cell is empty and a void's key has nothing between
    // its two dashes.
    Rows.push_back({row[cfRETURN_TRANSACTIONID], "", row[cfTRANSACTIONTYPE], row[cfRETURN_RESULTCODE],
                    row[cfACCOUNTNUMBER], CardBrand(row[cfACCOUNTNUMBER]),
                    row[cfEXPIRATIONMONTH] + row[cfEXPIRATIONYEAR], FormatDateMMDDYY(row[cfDATE]),
                    FormatTimeHHNNSS(row[cfTIME]), FormatPennies(row[cfTRANSACTIONAMOUNT]),
                    row[cfRETURN_APPROVALNUMBER], row[cfREFERENCENUMBER], row[cfSTOREID]});
    // The key is taken from the row just added, so IsMarked will build the same text for it.
    if (Kind == "V" && std::find(voided.begin(), voided.end(), row[cfRETURN_TRANSACTIONID]) != voided.end())
      MarkedKeys.push_back(RowKey(Rows.back()));
  }
}

// The result codes differ by kind: a "CC Purchase" with "0P1" is offered to a void but not to an
// adjustment, and with "0NC" only to a force. A "CC Pre-Auth" is offered to a force alone, and
// only with "000".
bool TItemNoLookup::IsCandidate(const std::string& kind, const std::string& type, const std::string& result) {
  const bool adjustable = OneOf(type, {"CC Purchase", "CC Force", "CC Pre-Auth Completion", "CC Return",
                                       "CC Purchase Override", "CC Return Override"});
  if (kind == "A") return adjustable && result == "000";
  if (kind == "V") return adjustable && (result == "000" || result == "0P1");
  if (kind == "F") return (type == "CC Pre-Auth" && result == "000") || (type == "CC Purchase" && result == "0NC");
  return false;
}

// An adjustment never takes a call of unknown outcome, whatever its type.
bool TItemNoLookup::IsUnknownOutcomeCandidate(const std::string& kind, const std::string& type) {
  if (kind == "V") return VoidTakesBack(type);
  if (kind == "F") return ForceStandsFor(type);
  return false;
}

bool TItemNoLookup::IsEFSNetCandidate(const std::string& kind, const std::string& method,
                                      const std::string& result) {
  if (kind == "V")
    return result == "00" && OneOf(method, {"CreditCardCharge", "CreditCardSettle", "CreditCardCapture",
                                            "CreditCardRefund", "CreditCardCredit", "DebitCardCharge",
                                            "DebitCardCredit", "DebitCardChargePINless"});
  if (kind == "F")
    return result == "00" && OneOf(method, {"CreditCardAuthorize", "CreditCardAuthorizationWithAuthentication"});
  return true;
}

// Finds the rows already voided or forced among the loaded detail rows. For a void or adjustment,
// a void marks the item, batch and merchant it carries; for a force, each earlier force is paired
// with one earlier row.
void TItemNoLookup::BuildMarkedKeys() {
  MarkedKeys.clear();
  if (EFSNet) return;
  // A force or completion forced the nearest row before it of its approval
  // code and card that none forced yet; a host may give one approval code
  // again, so a later pre-authorisation of the card is not marked by it.
  std::vector<bool> forced(static_cast<size_t>(detailItems_.Count()), false);
  // "Nearest before" has a meaning only in stored order, which need not be the order of the loaded
  // rows, so the loops go through these indexes.
  const std::vector<int> order = InStoredOrder(detailItems_);
  for (size_t at = 0; at < order.size(); ++at) {
    // A copy: GetColumn fills one column object for every row.
    const TReportDetailItemsColumn row = detailItems_.GetColumn(order[at]);
    const std::string& type = row[dcTRANTYPE];
    // Only rows with "000" or "0P1" can mark another; a void or force with another result changes
    // nothing.
    if (Trim(type).empty() || !(row[dcACTIONCODE] == "000" || row[dcACTIONCODE] == "0P1")) continue;
    if (AdjustOrVoid(Kind) && type == "CC Void")
      MarkedKeys.push_back(row[dcITEMNUM] + "-" + row[dcBATCHNUM] + "-" + row[dcMERCHANTID]);
    if (Kind != "F" || !(type == "CC Force" || type == "CC Pre-Auth Completion")) continue;
    // Walks back from the row just before this one to the first; for the first row of all the loop
    // does not run. With two matching pre-authorisations followed by two forces, the first force
    // marks the later pre-authorisation and the second force the earlier one.
    for (size_t back = at; back-- > 0;) {
      const TReportDetailItemsColumn& before = detailItems_.GetColumn(order[back]);
      if (forced[static_cast<size_t>(order[back])] || !IsCandidate(Kind, before[dcTRANTYPE], before[dcACTIONCODE]) ||
          before[dcAPPROVALCODE] != row[dcAPPROVALCODE] || before[dcACCOUNT] != row[dcACCOUNT]) {
        continue;
      }
      forced[static_cast<size_t>(order[back])] = true;
      // Date and time are formatted as in Rows, because RowKey builds its key from the shown
      // cells; raw values would never match.
      MarkedKeys.push_back(before[dcAPPROVALCODE] + "-" + before[dcACCOUNT] + "-" + FormatDateMMDDYY(before[dcDATE]) +
                           " " + FormatTimeHHNNSS(before[dcTIME]));
      break;
    }
  }
}

// The text by which a row is looked up in MarkedKeys. Its parts, their order and the separators
// must stay the same as in BuildMarkedKeys, or marks are silently lost.
std::string TItemNoLookup::RowKey(const TPickRow& row) const {
  if (AdjustOrVoid(Kind)) return row[pcItem] + "-" + row[pcBatch] + "-" + row[pcMerchant];
  // The row's date and time too: only the row a force forced is marked.
  if (Kind == "F") return row[pcApproval] + "-" + row[pcAccount] + "-" + row[pcDate] + " " + row[pcTime];
  return "";
}

bool TItemNoLookup::IsMarked(int row) const {
  if (row < 0 || row >= static_cast<int>(Rows.size())) return false;
  const std::string key = RowKey(Rows[static_cast<size_t>(row)]);
  return std::find(MarkedKeys.begin(), MarkedKeys.end(), key) != MarkedKeys.end();
}

// Amounts need the currency comparison: as text "$10.00" would come before "$9.00". Marks survive
// the sort because they are held as keys, not as row numbers.
void TItemNoLookup::SortByColumn(int column, const TCellCompare& compare) {
  SortPickRows(Rows, column, column == pcAmount ? 'C' : 'T', compare);
}

int TItemNoLookup::SearchGrid(int column, std::string text) const {
  return SearchPickRows(Rows, column, std::move(text), column == pcAmount,
                        [this](size_t row) { return !IsClosed(static_cast<int>(row)); });
}

namespace {

// The states of a call of unknown outcome the picker shows, and whether the
// void or force may settle the row.
struct TPickState {
  std::string name;
  bool open;
};

// Recognises a call of unknown outcome by the text of its result cell. An ordinary result code
// such as "000" gives null; a pointer returned stays valid, as the table is static.
const TPickState* PickState(const std::string& result) {
  using S = TUnknownOutcomeState;
  static const TPickState states[] = {
      {UnknownOutcomeStateName(S::Unknown), true},   {UnknownOutcomeStateName(S::ReversalDeclined), true},
      {UnknownOutcomeStateName(S::ReversalDue), true}, {kReversingState, false},
      {UnknownOutcomeStateName(S::Reversed), false}, {UnknownOutcomeStateName(S::Settled), false},
  };
  for (const TPickState& state : states) {
    if (result == state.name) return &state;
  }
  return nullptr;
}

// Compares whole cents rather than spelling; a text that does not parse on either side counts as
// no match.
bool SameAmount(const std::string& a, const std::string& b) {
  int64_t x = 0, y = 0;
  return ParseAmountToCents(a, x) && ParseAmountToCents(b, y) && x == y;
}

std::string Verb(const std::string& kind) { return kind == "V" ? "void" : "force"; }

}  // namespace

// The range is checked before the row is read, so -1 for "no row" simply gives false.
bool TItemNoLookup::IsUnknownOutcomeRow(int row) const {
  return row >= 0 && row < static_cast<int>(Rows.size()) && PickState(Rows[static_cast<size_t>(row)][pcResult]);
}

// PickState cannot be null on the right-hand side, since IsUnknownOutcomeRow has just found the
// state.
bool TItemNoLookup::IsClosed(int row) const {
  return IsUnknownOutcomeRow(row) && !PickState(Rows[static_cast<size_t>(row)][pcResult])->open;
}

// Builds the sentence shared by RefusalText and ChangedSincePicked, which differ only in how it
// starts and what they add. Once reversing and settled are dealt with, the one closed state left
// is reversed.
std::string TItemNoLookup::ClosedText(int row, const std::string& start) const {
  if (!IsClosed(row)) return "";
  const TPickRow& cells = Rows[static_cast<size_t>(row)];
  const std::string& state = cells[pcResult];
  const std::string named = start + " (" + cells[pcDate] + " " + cells[pcTime] + ", " + cells[pcAmount] + ", card " +
                            MaskAccountMiddle(cells[pcAccount]) + ")";
  if (state == kReversingState) {
    return named + " is being reversed: its reversal is at the processor now, and its answer decides whether the " +
           "sale stands.";
  }
  if (state == kSettledState) {
    const std::string& what = static_cast<size_t>(row) < settledBy_.size() ? settledBy_[static_cast<size_t>(row)] : "";
    const std::string by = what.empty() ? "" : ", by " + what;
    return named + " is settled already" + by + ": nothing is left to " + Verb(Kind) + ".";
  }
  return named + " was reversed: the processor approved its reversal, so it moved no money and nothing is left to " +
         Verb(Kind) + ".";
}

std::string TItemNoLookup::RefusalText(int row) const {
  const std::string closed = ClosedText(row, "The selected transaction");
  if (closed.empty()) return "";
  return closed + "  Only a transaction whose result is UNKNOWN, REV DECLINED or REVERSAL DUE can be " +
         (Kind == "V" ? "voided" : "forced") + " here.";
}

// The unknown outcome is asked about first, so such a row gets that question even when it is
// marked as well.
std::string TItemNoLookup::ConfirmQuestion(int row) const {
  if (IsUnknownOutcomeRow(row)) {
    if (Kind == "V") return kVoidUnknownQuestion;
    if (Kind == "F") return kForceUnknownQuestion;
  }
  if (!IsMarked(row)) return "";
  if (Kind == "V") return "The selected transaction was previously voided.  Void the transaction again?";
  if (Kind == "A") return "The selected transaction was previously voided.  Adjust the transaction?";
  if (Kind == "F") return "The selected transaction was previously Forced.  Force the transaction?";
  return "";
}

// Amounts lose their display signs here, "($5.00)" becoming "5.00". The row mark is filled only
// for a call of unknown outcome, and ChangedSincePicked relies on that to pass over every other
// pick. A row out of range gives an item with all fields empty.
TPickedItem TItemNoLookup::Picked(int row) const {
  if (row < 0 || row >= static_cast<int>(Rows.size())) return {};
  const TPickRow& cells = Rows[static_cast<size_t>(row)];
  return {cells[pcItem],
          PickedAmount(cells[pcAmount]),
          cells[pcAccount],
          cells[pcExpiry],
          cells[pcApproval],
          cells[pcMerchant],
          IsUnknownOutcomeRow(row) ? PickedRowMark(cells[pcDate], cells[pcTime]) : std::string(),
          cells[pcReceipt]};
}

// Expects rows loaded after the pick. The row is found again by date and time, card and amount
// together, because its number in the list may have changed.
std::string TItemNoLookup::ChangedSincePicked(const TPickedItem& picked) const {
  if (picked.pickedRow.empty()) return "";
  for (int row = 0; row < static_cast<int>(Rows.size()); ++row) {
    const TPickRow& cells = Rows[static_cast<size_t>(row)];
    if (!IsUnknownOutcomeRow(row) || PickedRowMark(cells[pcDate], cells[pcTime]) != picked.pickedRow ||
        cells[pcAccount] != picked.cardNumber || !SameAmount(PickedAmount(cells[pcAmount]), picked.amount)) {
      continue;
    }
    const std::string closed = ClosedText(row, "Since you picked it, the transaction");
    if (closed.empty()) return "";
    // The server sends the void of a picked row only while no reversal of it
    // is out or done: nothing to choose.
    if (Kind == "V") return closed + "  " + kPickedVoidNotSent;
    return closed + "  Send the " + Verb(Kind) + " anyway?";
  }
  return "";
}

// Uses a lookup of its own, so the picker's rows stay as they are. The picked merchant must be set
// before Load, which otherwise reads the first merchant's rows.
std::string PickedRowChangedQuestion(const std::string& kind, const TPickedItem& picked,
                                     const TMerchantLister& merchants) {
  // An ordinary pick returns here, before any setting or transaction is read.
  if (picked.pickedRow.empty()) return "";
  TItemNoLookup lookup(kind, merchants);
  if (!picked.merchantId.empty()) lookup.MerchantID = picked.merchantId;
  lookup.Load();
  return lookup.ChangedSincePicked(picked);
}

}  // namespace quorlen
