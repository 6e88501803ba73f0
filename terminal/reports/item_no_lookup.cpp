#include "terminal/reports/item_no_lookup.h"

#include <algorithm>

#include "common/base/text_helpers.h"
#include "common/reports/open_unknown_outcomes.h"
#include "common/reports/settle_picked_row.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/report_utility.h"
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
  if (kind == "F") return 30;
  if (AdjustOrVoid(kind)) return 1;
  return -1;
}

// A call of unknown outcome waits for the processor's statement, which may
// come days later: the void offers those of the force's days too.
int UnknownOutcomeDaysBack(const std::string& kind) { return kind == "V" ? DaysBack("F") : DaysBack(kind); }

std::string CardBrand(const std::string& account) {
  try {
    return CardTypeName(account);
  } catch (const std::exception&) {
    return "Unknown";
  }
}

}  // namespace

const std::array<const char*, pcColumnCount>& PickHeadings() {
  static const std::array<const char*, pcColumnCount> headings = {
      "Item #", "Batch #", "Type",   "Result",     "CC #",      "CC Type", "Exp",
      "Date",   "Time",    "Amount", "Approval #", "Receipt #", "Merch ID"};
  return headings;
}

TItemNoLookup::TItemNoLookup(std::string kind, const TMerchantLister& merchants) : Kind(std::move(kind)) {
  EFSNet = TVSKKDRini().CreditCardProcessor == 1;
  if (EFSNet) {
    Merchants = merchants(true, true);
    MerchantListVisible = Merchants.size() != 1;
    LegendVisible = false;
  } else {
    Merchants = merchants(false, Kind == "F" || Kind == "A");
    MerchantListVisible = Merchants.size() != 1 && !(Kind == "F" || Kind == "A");
  }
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

void TItemNoLookup::LoadCandidates() {
  Rows.clear();
  detailItems_.ClearRows();
  const int days = DaysBack(Kind);
  const std::string firstDay = FormatDateTime("yyyymmdd", AddDays(TodayDate(), -days));
  if (days >= 0) {
    detailItems_.MerchantID = MerchantID;
    if (AdjustOrVoid(Kind)) detailItems_.HideAdjustments = detailItems_.HidePartialReversals = true;
    detailItems_.Load("Date Range", {}, AddDays(TodayDate(), -UnknownOutcomeDaysBack(Kind)), TodayDate());
  }
  BuildMarkedKeys();
  const TOpenUnknownOutcomes unknown(detailItems_);
  for (int i = 0; i < detailItems_.Count(); ++i) {
    const TReportDetailItemsColumn& row = detailItems_.GetColumn(i);
    if (Trim(row[dcTRANTYPE]).empty()) continue;
    // A call of unknown outcome that the owner has yet to settle: its amount
    // is the one it went with; the item or approval number comes from the
    // processor's statement.
    const bool open = unknown.IsOpen(i) && IsUnknownOutcomeCandidate(Kind, row[dcTRANTYPE]);
    const std::string_view stored = detailItems_.Row(i).Slot(rsLocalDate);
    const bool inRange = (stored.empty() ? std::string_view(row[dcDATE]) : stored) >= firstDay;
    if (!open && (!inRange || !IsCandidate(Kind, row[dcTRANTYPE], row[dcACTIONCODE]))) continue;
    Rows.push_back({row[dcITEMNUM], row[dcBATCHNUM], row[dcTRANTYPE], row[dcACTIONCODE], row[dcACCOUNT],
                    row[dcCCTYPE], row[dcEXP], FormatDateMMDDYY(row[dcDATE]), FormatTimeHHNNSS(row[dcTIME]),
                    FormatPennies(open ? DetailUnknownAmount(row) : row[dcAPPROVEDAMOUNT]), row[dcAPPROVALCODE],
                    row[dcCUSTOMRCPT], row[dcMERCHANTID]});
  }
}

void TItemNoLookup::LoadEFSNetCandidates() {
  Rows.clear();
  MarkedKeys.clear();
  const int days = DaysBack(Kind);
  if (days >= 0) {
    efsnetItems_.StartDate = FormatDateTime("yymmdd", AddDays(TodayDate(), -days));
    efsnetItems_.EndDate = FormatDateTime("yymmdd", TodayDate());
  }
  if (!MerchantID.empty()) efsnetItems_.MerchantID = MerchantID;
  efsnetItems_.LoadTransactions();
  for (int i = 0; i < efsnetItems_.Count; ++i) {
    const TConcordLocalTransRptColumn& row = efsnetItems_.GetItem(i);
    if (row[cfTRANSACTIONTYPE].empty() ||
        !IsEFSNetCandidate(Kind, row[cfTRANSACTIONTYPE], row[cfRETURN_RESULTCODE]))
      continue;
    Rows.push_back({row[cfRETURN_TRANSACTIONID], "", row[cfTRANSACTIONTYPE], row[cfRETURN_RESULTCODE],
                    row[cfACCOUNTNUMBER], CardBrand(row[cfACCOUNTNUMBER]),
                    row[cfEXPIRATIONMONTH] + row[cfEXPIRATIONYEAR], FormatDateMMDDYY(row[cfDATE]),
                    FormatTimeHHNNSS(row[cfTIME]), FormatPennies(row[cfTRANSACTIONAMOUNT]),
                    row[cfRETURN_APPROVALNUMBER], row[cfREFERENCENUMBER], row[cfSTOREID]});
  }
}

bool TItemNoLookup::IsCandidate(const std::string& kind, const std::string& type, const std::string& result) {
  const bool adjustable = OneOf(type, {"CC Purchase", "CC Force", "CC Pre-Auth Completion", "CC Return",
                                       "CC Purchase Override", "CC Return Override"});
  if (kind == "A") return adjustable && result == "000";
  if (kind == "V") return adjustable && (result == "000" || result == "0P1");
  if (kind == "F") return (type == "CC Pre-Auth" && result == "000") || (type == "CC Purchase" && result == "0NC");
  return false;
}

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

void TItemNoLookup::BuildMarkedKeys() {
  MarkedKeys.clear();
  if (EFSNet) return;
  for (int i = 0; i < detailItems_.Count(); ++i) {
    const TReportDetailItemsColumn& row = detailItems_.GetColumn(i);
    const std::string& type = row[dcTRANTYPE];
    if (Trim(type).empty() || !(row[dcACTIONCODE] == "000" || row[dcACTIONCODE] == "0P1")) continue;
    if (AdjustOrVoid(Kind) && type == "CC Void")
      MarkedKeys.push_back(row[dcITEMNUM] + "-" + row[dcBATCHNUM] + "-" + row[dcMERCHANTID]);
    if (Kind == "F" && (type == "CC Force" || type == "CC Pre-Auth Completion"))
      MarkedKeys.push_back(row[dcAPPROVALCODE] + "-" + row[dcACCOUNT]);
  }
}

std::string TItemNoLookup::RowKey(const TPickRow& row) const {
  if (AdjustOrVoid(Kind)) return row[pcItem] + "-" + row[pcBatch] + "-" + row[pcMerchant];
  if (Kind == "F") return row[pcApproval] + "-" + row[pcAccount];
  return "";
}

bool TItemNoLookup::IsMarked(int row) const {
  if (row < 0 || row >= static_cast<int>(Rows.size())) return false;
  const std::string key = RowKey(Rows[static_cast<size_t>(row)]);
  return std::find(MarkedKeys.begin(), MarkedKeys.end(), key) != MarkedKeys.end();
}

void TItemNoLookup::SortByColumn(int column, const TCellCompare& compare) {
  SortPickRows(Rows, column, column == pcAmount ? 'C' : 'T', compare);
}

int TItemNoLookup::SearchGrid(int column, std::string text) const {
  return SearchPickRows(Rows, column, std::move(text), column == pcAmount);
}

bool TItemNoLookup::IsUnknownOutcomeRow(int row) const {
  return row >= 0 && row < static_cast<int>(Rows.size()) &&
         IsUnknownOutcome(Rows[static_cast<size_t>(row)][pcResult]);
}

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

TPickedItem TItemNoLookup::Picked(int row) const {
  if (row < 0 || row >= static_cast<int>(Rows.size())) return {};
  const TPickRow& cells = Rows[static_cast<size_t>(row)];
  return {cells[pcItem],
          PickedAmount(cells[pcAmount]),
          cells[pcAccount],
          cells[pcExpiry],
          cells[pcApproval],
          cells[pcMerchant],
          IsUnknownOutcomeRow(row) ? PickedRowMark(cells[pcDate], cells[pcTime]) : std::string()};
}

}  // namespace quorlen
