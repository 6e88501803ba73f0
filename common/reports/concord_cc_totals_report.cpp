/*
 * Turns the rows of one transaction query into totals per card group and kind of transaction. Load
 * runs the query and then walks the same rows once for each entry of kGroups, summing into
 * totals_, whose slots run parallel to kKinds, before the kinds with a count are appended to
 * rows_. The cursor, the text report and the CSV fields read rows_ alone, so they have nothing to
 * give until Load has run. Amounts stay whole cents, held as text in the rows.
 */
#include "common/reports/concord_cc_totals_report.h"

#include <array>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/reports/concord_report_amounts.h"
#include "common/reports/concord_report_text.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

// The kinds of a group's rows, in their order; the last is the void
// counter-entry, which no type selects.
struct TKind {
  const char* type;
  // Multiplied into the amount; the 0 of the void entry is not read, because the summing loop
  // stops before it.
  int sign;
  // Marks the kinds left out of a group whose withDebitKinds is false.
  bool debit;
};
constexpr std::array<TKind, 8> kKinds = {{
    {"CreditCardCharge", 1, false},
    {"CreditCardCapture", 1, false},
    {"CreditCardCredit", -1, false},
    {"CreditCardRefund", -1, false},
    {"CreditCardSettle", 1, false},
    {"DebitCardCharge", 1, true},
    {"DebitCardCredit", -1, true},
    {"Void", 0, false},
}};
// Serves both as the index of the void totals and as the end of the type search, so "Void" has to
// stay the last entry.
constexpr std::size_t kVoid = kKinds.size() - 1;

bool IsDebitType(const std::string& type) { return type == "DebitCardCharge" || type == "DebitCardCredit"; }

bool AnyCard(const TConcordTransRptColumn&, const char*) { return true; }
bool VisaOrMasterCard(const TConcordTransRptColumn& row, const char*) {
  const std::string logo = UpperCase(row.CardLogo);
  return logo == "MASTERCARD" || logo == "VISA";
}
// The caption doubles as the logo to match, without regard to case, so rewording a brand's caption
// changes which rows it collects.
bool OfBrand(const TConcordTransRptColumn& row, const char* group) {
  return UpperCase(row.CardLogo) == UpperCase(group);
}
// Either sign is enough: a DebitCardCharge with the logo VISA counts here and in the VISA group
// too.
bool Debit(const TConcordTransRptColumn& row, const char*) {
  return UpperCase(row.CardLogo) == "DEBIT" || IsDebitType(row.TransactionType);
}

struct TGroup {
  const char* caption;
  bool (*member)(const TConcordTransRptColumn&, const char*);
  bool withDebitKinds;
};
// Groups overlap on purpose of the table: an approved VISA charge is summed under "All Cards",
// "VISA & MasterCard" and "VISA", so group totals must not be added together.
constexpr std::array<TGroup, 9> kGroups = {{
    {"All Cards", AnyCard, true},
    {"VISA & MasterCard", VisaOrMasterCard, false},
    {"VISA", OfBrand, true},
    {"MasterCard", OfBrand, true},
    {"Discover", OfBrand, true},
    {"AmericanExpress", OfBrand, true},
    {"JCB", OfBrand, true},
    {"Diners", OfBrand, true},
    {"Debit", Debit, true},
}};

}  // namespace

bool TConcordCCTotalsReport::Load(const LocalDateTime& start, const LocalDateTime& end) {
  PrepareTransactionQuery(Report, StoreId, Clerk, start, end, ShowStatus);
  const bool queried = Report.Run();
  Clear();
  try {
    for (const TGroup& group : kGroups) AddGroup(group.caption, group.withDebitKinds, group.member);
  } catch (const EQuorlenError& error) {
    // An amount that does not read fails the report as a whole: no totals
    // that silently leave a transaction out.
    Clear();
    ErrorText = error.what();
    return false;
  }
  RowCount = static_cast<int>(rows_.size());
  if (!queried) ErrorText = Report.ResultText;
  return queried;
}

void TConcordCCTotalsReport::AddGroup(const char* group, bool withDebitKinds,
                                      bool (*member)(const TConcordTransRptColumn&, const char*)) {
  // Starts each group from zero, with one slot per kind.
  totals_.assign(kKinds.size(), TPair{});
  for (int i = 0; i < Report.RowCount; ++i) {
    const TConcordTransRptColumn& row = *Report.GetTransItem(i);
    if (member(row, group)) AddTransaction(row);
  }
  AddRow(group, withDebitKinds);
}

// A voided charge of 12.50 adds 1250 to its own kind and -1250 to Void, so the pair cancels out in
// the group's total. Other statuses return before the amount is read, so an unreadable amount on a
// declined row does not fail the report.
void TConcordCCTotalsReport::AddTransaction(const TConcordTransRptColumn& row) {
  const std::string status = UpperCase(row.TransactionStatus);
  if (status != "APPROVED" && status != "VOID") return;
  const int64_t cents = AmountTextToCents(row.TransactionAmount);
  for (std::size_t k = 0; k < kVoid; ++k) {
    if (row.TransactionType != kKinds[k].type) continue;
    ++totals_[k].count;
    totals_[k].cents += kKinds[k].sign * cents;
  }
  if (status == "VOID") {
    // Credits and refunds were summed as negative, so voiding one has to add its amount back.
    const bool credit = row.TransactionType == "CreditCardCredit" || row.TransactionType == "CreditCardRefund" ||
                        row.TransactionType == "DebitCardCredit";
    ++totals_[kVoid].count;
    totals_[kVoid].cents += credit ? cents : -cents;
  }
}

void TConcordCCTotalsReport::AddRow(const char* group, bool withDebitKinds) {
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    const TPair& pair = totals_[k];
    // Skipping empty kinds also keeps the average below from dividing by zero.
    if (pair.count == 0 || (kKinds[k].debit && !withDebitKinds)) continue;
    // The average is an integer division that drops the fraction: 1000 cents over 3 transactions
    // give 333.
    rows_.push_back({group, kKinds[k].type, std::to_string(pair.count), std::to_string(pair.cents),
                     std::to_string(pair.cents / pair.count), Clerk});
  }
}

TReportConcordCCTotalsColumn* TConcordCCTotalsReport::GetItem(int index) {
  return FillCursor(Cursor, rows_, static_cast<int>(rows_.size()), index);
}

void TConcordCCTotalsReport::Clear() {
  rows_.clear();
  RowCount = 0;
}

bool TConcordCCTotalsReport::BuildTextReport(std::vector<std::string>& lines, const std::string& header) {
  AppendReportHead(lines, "Quorlen Credit Card Totals", header);
  int64_t count = 0;
  int64_t cents = 0;
  // Closes the group before; the zero check covers the first group, which has none before it, and
  // a report without rows.
  const auto totalLine = [&] {
    if (count == 0) return;
    lines.push_back(FixedLine({{1, 6, "Total:"},
                               {8, 7, PadLeft(std::to_string(count), ' ', 7)},
                               {15, 13, PennyColumn(cents)},
                               {28, 13, PennyColumn(cents / count)}}));
  };
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const ReportConcordCCTotalsRecord& row = rows_[i];
    // Relies on the rows of a group standing next to each other, as Load appends them.
    if (i == 0 || row.Group != rows_[i - 1].Group) {
      totalLine();
      count = 0;
      cents = 0;
      lines.emplace_back();
      lines.push_back(row.Group);
      lines.push_back(Dashes());
      lines.push_back(FixedLine({{1, 4, "Card"}, {10, 5, "Count"}, {22, 6, "Total$"}, {33, 8, "Average$"}}));
    }
    lines.push_back(FixedLine({{1, 40, TConcordReport::ShortTypeText(row.TransactionType)},
                               {9, 6, PadLeft(row.Count, ' ', 6)},
                               {15, 13, PennyColumn(WholeValue(row.Total))},
                               {28, 13, PennyColumn(WholeValue(row.Average))}}));
    count += WholeValue(row.Count);
    cents += WholeValue(row.Total);
  }
  totalLine();
  return true;
}

// Amounts go out in cents, and the average comes before count and total. An index outside the rows
// raises std::out_of_range, a negative one included, since it turns into a huge unsigned value.
std::vector<std::string> TConcordCCTotalsReport::CsvFields(int index, const std::string& header) const {
  const ReportConcordCCTotalsRecord& row = rows_.at(static_cast<std::size_t>(index));
  return {row.TransactionType, row.Group, row.Average, row.Count, row.Total,
          Clerk.empty() ? std::string() : "Clerk - " + Clerk, header};
}

}  // namespace quorlen
