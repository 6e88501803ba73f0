/*
 * Queries the EFSNet service and keeps the answer as rows. Run and RunTotals drop the old rows,
 * connect if needed, send the search texts and copy what the client's XML reader returns into
 * transRows_ or totalsRows_, with RowKind telling which of the two is in use. The connection is
 * reused from query to query until another store is set or ResetConnection replaces the client.
 * Store and criteria have to be set before a run, since they are read when it starts.
 */
#include "common/reports/concord_report.h"

#include <array>
#include <utility>

#include "common/reports/concord_report_amounts.h"
#include "common/reports/report_busy_cursor.h"
#include "common/settings/concord_ini.h"
#include "common/system/concord_status.h"
#include "common/system/windows_integration.h"
#include "platform/ascii_text.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

using R = TConcordReport;

// The criteria held as members, by their position among the 42 search
// texts; every other position goes out empty.
struct TSearchPosition {
  // Counted from 1, as the service's parameters are; SearchTexts subtracts 1 for the index.
  int position;
  std::string R::*text;
};
constexpr std::array<TSearchPosition, 26> kSearchPositions = {{
    {1, &R::SearchTransactionID},     {2, &R::SearchText2},          {3, &R::SearchTransactionType},
    {4, &R::SearchTransactionStatus}, {5, &R::BeginDate},            {6, &R::EndDate},
    {7, &R::SearchText7},             {8, &R::SearchText8},          {9, &R::SearchText9},
    {10, &R::SearchText10},           {11, &R::SearchText11},        {12, &R::SearchReferenceNumber},
    {13, &R::SearchCashierNumber},    {14, &R::SearchTransactionAmount}, {15, &R::SearchText15},
    {16, &R::SearchText16},           {17, &R::SearchText17},        {18, &R::SearchAccountNumber},
    {19, &R::SearchText19},           {20, &R::SearchText20},        {21, &R::SearchText21},
    {22, &R::SearchText22},           {39, &R::SearchApprovalCode},  {40, &R::SearchText40},
    {41, &R::SearchText41},           {42, &R::SearchText42},
}};

constexpr const char* kLostObject = "The system cannot locate the object specified.";
constexpr const char* kQueryLimitKey = "REPORTQUERYTIMEOUT";

// Keeps the order of the element table, because the answer's texts are matched back to the row's
// fields by that same index.
template <typename Row, std::size_t N>
std::vector<std::string> ElementNames(const std::array<TConcordElement<Row>, N>& elements) {
  std::vector<std::string> names;
  for (const auto& element : elements) names.emplace_back(element.name);
  return names;
}

// Read again for each query, so an edited limit applies from the next query on.
std::chrono::seconds QueryLimit() {
  const TConcordINI settings;
  const TMemIniFile ini(MapPath(settings.FileName()));
  return ReadTransportLimit(ini, "SETUP", kQueryLimitKey, TConcordReport::kDefaultQueryLimit);
}

// Bounds the wait for a query's result file: past the limit, measured on the
// monotonic clock from the query's start, the reader makes no further try and
// the load fails as one whose file never came. The reader's own waits and
// attempt limit are given back afterwards.
class TQueryTimeLimit {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // The reader's own wait and attempt limit are saved by the initializers before the body replaces
  // them.
  TQueryTimeLimit(TXMLRead& reader, const Clock& clock, std::chrono::seconds limit)
      : reader_(reader), wait_(reader.Wait), attempts_(reader.MaxLoadAttempts) {
    const auto deadline = clock() + limit;
    // The wait, clock and deadline are copied into the function, while the reader is held by
    // reference and must outlive it. The clock is checked after the pause, so a query may run past
    // its limit by up to one pause: with a limit of 300 seconds and pauses of one second, the last
    // try may fall near second 301.
    reader.Wait = [&reader, wait = wait_, clock, deadline](std::chrono::milliseconds pause) {
      wait(pause);
      if (clock() >= deadline) reader.MaxLoadAttempts = 0;
    };
  }
  // Runs on an exception as well; otherwise the reader would be left with no attempts for the next
  // query.
  ~TQueryTimeLimit() {
    reader_.Wait = std::move(wait_);
    reader_.MaxLoadAttempts = attempts_;
  }
  TQueryTimeLimit(const TQueryTimeLimit&) = delete;
  TQueryTimeLimit& operator=(const TQueryTimeLimit&) = delete;

 private:
  TXMLRead& reader_;
  std::function<void(std::chrono::milliseconds)> wait_;
  int attempts_;
};

// The status window, when the report shows it, for the life of the scope.
class TStatusWindowScope {
 public:
  // Keeps its own copy of the flag, so that the window is hidden exactly when it was shown, even
  // if the report's ShowStatus changes meanwhile.
  explicit TStatusWindowScope(bool shown) : shown_(shown) {
    if (shown_) ShowConcordStatus("");
  }
  ~TStatusWindowScope() {
    if (shown_) HideConcordStatus();
  }
  TStatusWindowScope(const TStatusWindowScope&) = delete;
  TStatusWindowScope& operator=(const TStatusWindowScope&) = delete;

 private:
  bool shown_;
};

// A count sent with decimals ("12.0000") as its integer part.
std::string IntegerPart(const std::string& text) { return text.substr(0, text.find('.')); }

// The settlement sums of the totals: which types count, on which side, with
// which sign of their amount.
enum class TSettlementSide { Credit, Debit };
struct TSettlementType {
  const char* type;
  TSettlementSide side;
  // Applied to the amount alone; the counts of refunds and credits are added like those of
  // charges.
  int sign;
};
constexpr std::array<TSettlementType, 7> kSettlementTypes = {{
    {"CreditCardCharge", TSettlementSide::Credit, 1},
    {"CreditCardSettle", TSettlementSide::Credit, 1},
    {"CreditCardCapture", TSettlementSide::Credit, 1},
    {"CreditCardRefund", TSettlementSide::Credit, -1},
    {"CreditCardCredit", TSettlementSide::Credit, -1},
    {"DebitCardCharge", TSettlementSide::Debit, 1},
    {"DebitCardCredit", TSettlementSide::Debit, -1},
}};

// The six counts of a totals row, TransactionCount to PendingCount.
constexpr std::array<std::string TConcordTotalsRptColumn::*, 6> kCounts = {{
    &TConcordTotalsRptColumn::TransactionCount, &TConcordTotalsRptColumn::ApprovedCount,
    &TConcordTotalsRptColumn::UsedCount, &TConcordTotalsRptColumn::DeclinedCount,
    &TConcordTotalsRptColumn::ErrorCount, &TConcordTotalsRptColumn::PendingCount,
}};

// Collects one side of the settlement; `counts` follows the order of kCounts, which Add and Row
// both index.
struct TSettlementSums {
  std::array<int64_t, 6> counts{};
  // In units of 1/10,000 of a dollar, so the sum stays exact.
  int64_t units = 0;

  // Expects the sign to be applied already. A count that does not read adds 0 instead of failing
  // the report.
  void Add(const TConcordTotalsRptColumn& row, int64_t signedUnits) {
    for (std::size_t i = 0; i < kCounts.size(); ++i) counts[i] += CountValue(row.*kCounts[i]);
    units += signedUnits;
  }
  TSettlementSums operator+(const TSettlementSums& other) const {
    TSettlementSums sum = *this;
    for (std::size_t i = 0; i < counts.size(); ++i) sum.counts[i] += other.counts[i];
    sum.units += other.units;
    return sum;
  }
  // Leaves RowIndex to the caller, which knows where the row will stand.
  ReportConcordTotalsRecord Row(const char* type) const {
    ReportConcordTotalsRecord row;
    row.TransactionType = type;
    for (std::size_t i = 0; i < kCounts.size(); ++i) row.*kCounts[i] = std::to_string(counts[i]);
    row.ApprovedAmount = UnitsToText(units);
    return row;
  }
};

}  // namespace

TConcordReport::TConcordReport() : Client(std::make_unique<TConcord>()), MonotonicClock(MonotonicNow) {}

TConcordReport::~TConcordReport() = default;

// Position 39, the approval code, lands at index 38.
TSoapTexts TConcordReport::SearchTexts() const {
  TSoapTexts texts(kSearchTexts);
  for (const TSearchPosition& p : kSearchPositions) texts[p.position - 1] = this->*p.text;
  return texts;
}

// The same id returns early and so keeps the open connection. Another id looks up its key and
// makes the next Connect initialize the client again; the comparison minds case, though the key
// lookup does not.
void TConcordReport::SetStoreId(const std::string& storeId) {
  if (storeId == StoreId) return;
  StoreId = storeId;
  StoreKey = GetStoreKey(storeId);
  Connected = false;
}

std::string TConcordReport::GetStoreKey(const std::string& storeId) const {
  const TConcordINI settings;
  std::string key;
  // Runs to the end without a break, which is what lets the last matching store win.
  for (int i = 0; i < settings.StoreCount; ++i) {
    if (UpperCase(settings.GetStoreID(i)) == UpperCase(storeId)) key = settings.GetStoreKey(i);
  }
  return key;
}

// Does nothing once connected. On failure the reason is left in ResultText for the caller to show.
bool TConcordReport::Connect() {
  if (Connected) return true;
  const TConcordINI settings;
  std::string missing;
  if (!SoapXmlInstalled(missing)) {
    ResultText = missing;
    return false;
  }
  // With no store set, the first one of the settings is adopted and stays set for later queries.
  if (StoreId.empty() && settings.StoreCount > 0) {
    StoreId = settings.GetStoreID(0);
    StoreKey = settings.GetStoreKey(0);
  }
  try {
    if (Client->Initialize(StoreId, StoreKey, settings.ApplicationID, settings.ServerLocation) >= 0) {
      Connected = true;
    } else {
      ResultText = "Error initializing connection with EFSNET: \n\n" + OleErrorText();
    }
  } catch (const std::exception& refused) {
    // Without a store, its key or the service's location there is nothing to
    // connect to: say so rather than keep the text of an earlier query.
    ResultText = refused.what();
  }
  return Connected;
}

// Returns false so that a failing query can end in a single return statement; with RowCount at 0
// the cursors give out no rows.
bool TConcordReport::Fail(std::string text) {
  ResultText = std::move(text);
  RowCount = 0;
  return false;
}

// Turns standard exceptions into ResultText, so callers need only check the result. The old rows
// go first, so that a failed query cannot be shown with the answer of an earlier one.
bool TConcordReport::Run() {
  const TBusyCursorScope cursor;
  try {
    Clear();
    return LoadFromHost();
  } catch (const std::exception& error) {
    ResultText = error.what();
    return false;
  }
}

// RowKind is set before the query, so after a failed one the text report still prints the
// transaction headings, with no rows below them.
bool TConcordReport::LoadFromHost() {
  const TStatusWindowScope status(ShowStatus);
  if (!Connect()) return false;
  RowKind = 1;
  TXMLRead& reader = *Client->XMLReader;
  // Has to come before the time limit, which saves this value and gives it back at the end of its
  // scope.
  reader.MaxLoadAttempts = kMaxLoadAttempts;
  {
    const TQueryTimeLimit limit(reader, MonotonicClock, QueryLimit());
    if (!Client->QueryTransactions(SearchTexts())) {
      std::string text = Client->GetResultText();
      // This message is taken to mean that the result never came, so the text says timeout first;
      // other messages pass unchanged.
      if (Trim(text) == kLostObject) text = "Timeout - " + text;
      return Fail(std::move(text));
    }
  }
  const auto answer = reader.GetRowTexts(ElementNames(kConcordTransElements));
  RowCount = static_cast<int>(answer.size());
  ResultText = "SUCCESS";
  transRows_.reserve(answer.size());
  for (std::size_t i = 0; i < answer.size(); ++i) {
    ReportConcordTransRecord& row = transRows_.emplace_back();
    row.RowIndex = static_cast<int>(i);
    // Text `e` of a row belongs to element `e`, the order in which the names were asked for.
    for (std::size_t e = 0; e < kConcordTransElements.size(); ++e) row.*kConcordTransElements[e].text = answer[i][e];
  }
  return true;
}

// Works like Run, but leaves the reader's attempt limit as it stands and has no handler of its
// own: an exception from the query goes on to the caller.
bool TConcordReport::RunTotals() {
  const TBusyCursorScope cursor;
  const TStatusWindowScope status(ShowStatus);
  Clear();
  if (!Connect()) return false;
  RowKind = 2;
  TXMLRead& reader = *Client->XMLReader;
  {
    const TQueryTimeLimit limit(reader, MonotonicClock, QueryLimit());
    if (!Client->QueryTransactionTotals(SearchTexts())) return Fail(Client->GetResultText());
  }
  // Set before the rows are built, because AppendTotalsRows replaces it with its own message when
  // an amount does not read; the half-built rows are then cleared.
  ResultText = "SUCCESS";
  if (AppendTotalsRows(reader.GetRowTexts(ElementNames(kConcordTotalsElements)))) return true;
  Clear();
  return false;
}

// Keeps the service's rows and adds the settlement sums behind them. Four charges over "100" and
// one refund over "25.5" give 1000000 - 255000 = 745000 units, so the credit row shows 5
// transactions and "74.5".
bool TConcordReport::AppendTotalsRows(const std::vector<std::vector<std::string>>& answer) {
  TSettlementSums credit;
  TSettlementSums debit;
  for (const std::vector<std::string>& texts : answer) {
    ReportConcordTotalsRecord& row = totalsRows_.emplace_back();
    row.RowIndex = static_cast<int>(totalsRows_.size()) - 1;
    for (std::size_t e = 0; e < kConcordTotalsElements.size(); ++e) row.*kConcordTotalsElements[e].text = texts[e];
    for (const auto count : kCounts) row.*count = IntegerPart(row.*count);
    for (const TSettlementType& settlement : kSettlementTypes) {
      // Types outside the table are kept as rows but not summed, so their amounts are not checked.
      if (row.TransactionType != settlement.type) continue;
      int64_t units = 0;
      if (!ParseAmountUnits(row.ApprovedAmount, units)) {
        ResultText = "The EFSNet totals of " + row.TransactionType + " hold an amount that is not a number: " +
                     row.ApprovedAmount;
        return false;
      }
      (settlement.side == TSettlementSide::Credit ? credit : debit).Add(row, settlement.sign * units);
    }
  }
  // Index 0 is TransactionCount: a side without transactions gets no row, even if the service sent
  // its types with zero counts.
  const bool withCredit = credit.counts[0] != 0;
  const bool withDebit = debit.counts[0] != 0;
  // The index is taken before the row is added, so it equals the row's position.
  const auto append = [this](ReportConcordTotalsRecord row) {
    row.RowIndex = static_cast<int>(totalsRows_.size());
    totalsRows_.push_back(std::move(row));
  };
  if (withCredit) append(credit.Row("Credit Settlement Totals"));
  if (withDebit) append(debit.Row("Debit Settlement Totals"));
  // With one side alone, this row would only repeat it.
  if (withCredit && withDebit) append((credit + debit).Row("Credit + Debit Settlement Totals"));
  RowCount = static_cast<int>(totalsRows_.size());
  return true;
}

// Bounded by RowCount and not by the vector's size, so resetting the count is enough to hide the
// rows.
TConcordTransRptColumn* TConcordReport::GetTransItem(int index) {
  return FillCursor(TransCursor, transRows_, RowCount, index);
}

TConcordTotalsRptColumn* TConcordReport::GetTotalsItem(int index) {
  return FillCursor(TotalsCursor, totalsRows_, RowCount, index);
}

// Leaves the connection, the criteria and ResultText alone.
void TConcordReport::Clear() {
  transRows_.clear();
  totalsRows_.clear();
  RowKind = 0;
  RowCount = 0;
}

// 5 March 2024 becomes "240305", whatever the time of day. Criteria not named here keep the values
// they had in the report.
void PrepareTransactionQuery(TConcordReport& report, const std::string& storeId, const std::string& clerk,
                             const LocalDateTime& start, const LocalDateTime& end, bool showStatus) {
  report.SearchCashierNumber = clerk;
  report.BeginDate = FormatDateTime("yymmdd", start);
  report.EndDate = FormatDateTime("yymmdd", end);
  report.SetStoreId(storeId);
  report.ShowStatus = showStatus;
}

// Destroys the old client along with its reader, so no reference to either may be kept across this
// call. Without a connection the present client stays.
void TConcordReport::ResetConnection() {
  if (!Connected) return;
  Connected = false;
  Client = std::make_unique<TConcord>();
}

}  // namespace quorlen
