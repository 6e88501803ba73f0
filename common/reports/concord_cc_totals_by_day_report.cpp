/*
 * Turns a transaction query into net card totals per date and prints them as text lines or CSV
 * fields. Load runs the query and has BuildDayRows add each transaction's signed cents to the sums
 * of its date, which are then stored as text. BuildTextReport and CsvFields read those stored
 * rows, so Load must come first. One table of amount lines ties labels, row fields and categories
 * together, and its order is shared by the sums and the printout.
 */
#include "common/reports/concord_cc_totals_by_day_report.h"

#include <map>
#include <utility>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/reports/concord_report_amounts.h"
#include "common/reports/concord_report_text.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

using Category = TConcordCCTotalsByDayReport::TCardCategory;
using Day = TConcordCCTotalsByDayColumn;

// Compared with the upper-cased logo, so the names here must be in capitals.
constexpr std::array<std::pair<const char*, Category>, 6> kLogos = {{
    {"VISA", Category::Visa},
    {"MASTERCARD", Category::MasterCard},
    {"DISCOVER", Category::Discover},
    {"DINERS", Category::Diners},
    {"AMERICANEXPRESS", Category::AmericanExpress},
    {"JCB", Category::JCB},
}};

// Also matched in upper case. A transaction type outside this list adds nothing to any sum.
constexpr std::array<std::pair<const char*, int>, 7> kSigns = {{
    {"CREDITCARDCHARGE", 1},
    {"CREDITCARDSETTLE", 1},
    {"CREDITCARDCAPTURE", 1},
    {"DEBITCARDCHARGE", 1},
    {"CREDITCARDREFUND", -1},
    {"CREDITCARDCREDIT", -1},
    {"DEBITCARDCREDIT", -1},
}};

// The amount lines of a day, in print order; `always` lines print even at 0.
struct TAmountLine {
  const char* label;
  // A pointer to member, so that one loop can fill or read every amount field of a day.
  std::string Day::*amount;
  Category category;
  bool always;
};
constexpr std::array<TAmountLine, 9> kAmountLines = {{
    {"VISA", &Day::Visa, Category::Visa, false},
    {"MasterCard", &Day::MasterCard, Category::MasterCard, false},
    {"Discover", &Day::Discover, Category::Discover, false},
    {"AMEX", &Day::AmericanExpress, Category::AmericanExpress, false},
    {"Diners", &Day::Diners, Category::Diners, false},
    {"JCB", &Day::JCB, Category::JCB, false},
    {"Debit", &Day::Debit, Category::Debit, false},
    {"VISA & MasterCard", &Day::VisaMasterCard, Category::None, false},
    {"All Cards", &Day::AllCards, Category::None, true},
}};
// Positions of the two combined lines in kAmountLines; they must be changed with the table's
// order, or the sums land under the wrong label.
constexpr std::size_t kVisaMasterCard = 7;
constexpr std::size_t kAllCards = 8;

std::string AmountLine(const char* label, int64_t cents) {
  return FixedLine({{1, 27, label}, {28, 13, PennyColumn(cents)}});
}

}  // namespace

// The debit types are tested before the logo, so a debit charge on a card with a VISA logo counts
// as Debit and not as Visa.
Category TConcordCCTotalsByDayReport::CardCategory(const TConcordTransRptColumn& row) {
  if (row.TransactionType == "DebitCardCharge" || row.TransactionType == "DebitCardCredit") return Category::Debit;
  const std::string logo = UpperCase(row.CardLogo);
  for (const auto& [name, category] : kLogos) {
    if (logo == name) return category;
  }
  return Category::None;
}

// The status and type are checked before the amount is parsed, so a bad amount in a declined row
// raises nothing. An approved refund of 500 cents gives -500.
int64_t TConcordCCTotalsByDayReport::SignedAmount(const TConcordTransRptColumn& row) {
  if (UpperCase(row.TransactionStatus) != "APPROVED") return 0;
  const std::string type = UpperCase(row.TransactionType);
  for (const auto& [name, sign] : kSigns) {
    if (type == name) return sign * AmountTextToCents(row.TransactionAmount);
  }
  return 0;
}

bool TConcordCCTotalsByDayReport::Load(const LocalDateTime& start, const LocalDateTime& end) {
  PrepareTransactionQuery(Report, StoreId, Clerk, start, end, Report.ShowStatus);
  const bool queried = Report.Run();
  // The old rows go even when the query failed, so a failed load does not leave the previous
  // range's figures on show.
  Clear();
  try {
    BuildDayRows();
  } catch (const EQuorlenError& error) {
    Clear();
    ErrorText = error.what();
    return false;
  }
  RowCount = static_cast<int>(rows_.size());
  if (!queried) ErrorText = Report.ResultText;
  return queried;
}

// One row per date however the service orders its rows, in ascending date
// order; "All Cards" holds every approved transaction, also of brands that
// have no column.
void TConcordCCTotalsByDayReport::BuildDayRows() {
  // The map sorts by the date text, which gives the rows their order.
  std::map<std::string, std::array<int64_t, kAmountLines.size()>> days;
  for (int i = 0; i < Report.RowCount; ++i) {
    const TConcordTransRptColumn& row = *Report.GetTransItem(i);
    // A new date starts with all sums at zero. It gets its row even if none of its transactions
    // was approved.
    auto& sums = days.try_emplace(row.TransactionDate).first->second;
    const int64_t cents = SignedAmount(row);
    const Category category = CardCategory(row);
    for (std::size_t l = 0; l < kAmountLines.size(); ++l) {
      // The combined lines carry Category::None in the table; without the first test, a card of
      // unknown brand would be added to them here.
      if (category != Category::None && kAmountLines[l].category == category) sums[l] += cents;
    }
    if (category == Category::Visa || category == Category::MasterCard) sums[kVisaMasterCard] += cents;
    // With a Visa sale of 2500 cents and a MasterCard refund of 500 on one date, Visa holds 2500,
    // MasterCard -500, and both combined sums 2000.
    sums[kAllCards] += cents;
  }
  for (const auto& [date, sums] : days) {
    Day& day = rows_.emplace_back();
    day.Day = date;
    // Stored as whole cents, "2000" and not "20.00"; the text report converts them back with
    // WholeValue.
    for (std::size_t l = 0; l < kAmountLines.size(); ++l) day.*kAmountLines[l].amount = std::to_string(sums[l]);
  }
}

TConcordCCTotalsByDayColumn* TConcordCCTotalsByDayReport::GetItem(int index) {
  return FillCursor(Cursor, rows_, static_cast<int>(rows_.size()), index);
}

void TConcordCCTotalsByDayReport::Clear() {
  rows_.clear();
  RowCount = 0;
}

bool TConcordCCTotalsByDayReport::BuildTextReport(std::vector<std::string>& lines, const std::string& header) {
  AppendReportHead(lines, "Quorlen Credit Card Totals By Day", header);
  lines.emplace_back();
  std::array<int64_t, kAmountLines.size()> totals{};
  for (const Day& day : rows_) {
    lines.emplace_back();
    lines.push_back(FormatDateMMDDYY(day.Day));
    lines.push_back(Dashes());
    for (std::size_t l = 0; l < kAmountLines.size(); ++l) {
      const std::string& amount = day.*kAmountLines[l].amount;
      totals[l] += WholeValue(amount);
      // A zero amount's line is left out of a day except for "All Cards", so each day shows at
      // least one amount.
      if (kAmountLines[l].always || (amount != "0" && !amount.empty())) {
        lines.push_back(AmountLine(kAmountLines[l].label, WholeValue(amount)));
      }
    }
  }
  lines.emplace_back();
  lines.push_back("Totals");
  lines.push_back(Dashes());
  // The totals print every line, zeros included, unlike the days above.
  for (std::size_t l = 0; l < kAmountLines.size(); ++l) {
    lines.push_back(AmountLine(kAmountLines[l].label, totals[l]));
  }
  return true;
}

// The index counts from 0, and at() throws std::out_of_range beyond the rows. Amounts go out as
// the stored cents text, and the clerk field stays empty when no clerk is set, which keeps the
// number of fields constant.
std::vector<std::string> TConcordCCTotalsByDayReport::CsvFields(int index, const std::string& header) const {
  const Day& day = rows_.at(static_cast<std::size_t>(index));
  return {FormatDateMMDDYY(day.Day), day.AllCards,   day.VisaMasterCard, day.Visa,
          day.MasterCard,            day.Discover,   day.AmericanExpress, day.Diners,
          day.JCB,                   day.Debit,      Clerk.empty() ? std::string() : "Clerk - " + Clerk,
          header};
}

}  // namespace quorlen
