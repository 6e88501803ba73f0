// The outputs of the EFSNet host report: the 40-column text report and the
// fields of the comma-separated file, of transaction rows or of totals rows.
// Account numbers leave the report only masked.
#include <array>
#include <utility>

#include "common/base/text_helpers.h"
#include "common/reports/concord_report.h"
#include "common/reports/concord_report_text.h"
#include "common/settings/settings_helpers.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

// Each replaces the first occurrence only, in this order: the combined
// settlement row must be shortened before its parts.
constexpr std::array<std::pair<const char*, const char*>, 9> kShortTypes = {{
    {"CreditCard", "CC"},
    {"GiftCard", "GF"},
    {"DebitCard", "DB"},
    {"Authorization", "Auth"},
    {"Authorize", "Auth"},
    {"Balance", "Bal"},
    {"Credit + Debit Settlement Totals", "CC+DB Settle Tot"},
    {"Credit Settlement", "CC Settle"},
    {"Debit Settlement", "DB Settle"},
}};

// The names are in upper case because CardLogoName raises its text to upper case before comparing.
constexpr std::array<std::pair<const char*, const char*>, 5> kCardLogoNames = {{
    {"VISA", "VISA"},
    {"MASTERCARD", "MC"},
    {"DISCOVER", "DISC"},
    {"AMERICANEXPRESS", "AMEX"},
    {"DINERS", "DIN"},
}};

// Dollars without "$", blanks in front up to 7 characters.
std::string AmountText(const std::string& amount) {
  // Seven characters fill the amount column, which runs from 34 to 40 in both layouts.
  return PadLeft(RemoveCharacter(FormatDollars(amount), '$'), ' ', 7);
}

// Sets counts flush right in their columns of four.
std::string Padded4(const std::string& count) { return PadLeft(count, ' ', 4); }

}  // namespace

// Runs through the whole table, so several entries can apply to one text: "CreditCardAuthorize"
// becomes "CCAuthorize" and then "CCAuth". "Credit + Debit Settlement Totals" becomes "CC+DB
// Settle Tot", 16 characters, which fits the 17 of the totals report's type column. The card
// totals report shortens its types here too.
std::string TConcordReport::ShortTypeText(const std::string& text) {
  std::string shortened = text;
  for (const auto& [search, replacement] : kShortTypes) shortened = StringReplaceFirst(shortened, search, replacement);
  return shortened;
}

// A logo without a short name comes back in upper case, so "jcb" gives "JCB".
std::string TConcordReport::CardLogoName(const std::string& cardLogo) {
  const std::string logo = UpperCase(cardLogo);
  for (const auto& [name, shortName] : kCardLogoNames) {
    if (logo == name) return shortName;
  }
  return logo;
}

// RowKind picks the layout. Before a query, or after Clear, it is 0: nothing is appended and the
// result is still true.
bool TConcordReport::BuildTextReport(std::vector<std::string>& lines, const std::string& description) {
  if (RowKind == 1) {
    AppendReportHead(lines, "Quorlen Transaction Detail", description);
    lines.emplace_back();
    lines.push_back(Dashes());
    // Each cell gives its first column, its width and its text, so the last one, 4 wide from
    // column 37, ends at column 40. A transaction takes two lines, and the two heading lines must
    // keep the same columns as the cells below.
    lines.push_back(FixedLine({{1, 11, "Tran"}, {13, 19, "Account"}, {33, 1, "A"}, {35, 1, "C"}, {37, 4, "Type"}}));
    lines.push_back(FixedLine({{3, 8, "Status"}, {12, 12, "TransID"}, {25, 8, "Date"}, {34, 7, PadLeft("Amt$", ' ', 7)}}));
    lines.push_back(Dashes());
    for (int i = 0; i < RowCount; ++i) {
      // Refers to the shared cursor, which the next call overwrites, so both lines are built
      // before the loop moves on.
      const TConcordTransRptColumn& row = *GetTransItem(i);
      lines.push_back(FixedLine({{1, 11, ShortTypeText(row.TransactionType)},
                                 {13, 19, MaskAccountMiddle(row.AccountNumber)},
                                 {33, 1, row.AVSResponseCode},
                                 {35, 1, row.CVVResponseCode},
                                 {37, 4, CardLogoName(row.CardLogo)}}));
      lines.push_back(FixedLine({{3, 8, row.TransactionStatus},
                                 {12, 12, row.TransactionID},
                                 {25, 8, FormatDateMMDDYY(row.TransactionDate)},
                                 {34, 7, AmountText(row.TransactionAmount)}}));
    }
  } else if (RowKind == 2) {
    AppendReportHead(lines, "Quorlen Transaction Totals", description);
    // Taken from the search criterion as it stands now, not from the rows; changing it after the
    // query changes this line.
    if (!SearchCashierNumber.empty()) lines.push_back("Clerk - " + SearchCashierNumber);
    lines.emplace_back();
    lines.push_back(Dashes());
    lines.push_back(FixedLine({{1, 17, "Type"}, {19, 4, Padded4("Cnt")}, {24, 4, "Appr"}, {29, 4, "Decl"},
                               {34, 7, PadLeft("Total$", ' ', 7)}}));
    lines.push_back(Dashes());
    for (int i = 0; i < RowCount; ++i) {
      const TConcordTotalsRptColumn& row = *GetTotalsItem(i);
      // Sets the row over all types apart with a blank line.
      if (UpperCase(row.TransactionType) == "ALL") lines.emplace_back();
      lines.push_back(FixedLine({{1, 17, ShortTypeText(row.TransactionType)},
                                 {19, 4, Padded4(row.TransactionCount)},
                                 {24, 4, Padded4(row.ApprovedCount)},
                                 {29, 4, Padded4(row.DeclinedCount)},
                                 {34, 7, AmountText(row.ApprovedAmount)}}));
    }
  }
  return true;
}

// The order of the list is the order of the columns, so a field put in between moves those behind
// it. It cannot be const, because reading a row fills the cursor. An index outside the rows does
// not raise an error: the fields are then made from a cleared cursor.
std::vector<std::string> TConcordReport::CsvFields(int index, const std::string& description) {
  if (RowKind == 1) {
    const TConcordTransRptColumn& row = *GetTransItem(index);
    // The type and the card logo are shortened as in the text report, and the account number is
    // masked here as well, so a new field that carries account data needs the same masking.
    return {row.TransactionID,
            row.TerminalID,
            ShortTypeText(row.TransactionType),
            row.TransactionStatus,
            FormatDateMMDDYY(row.TransactionDate),
            FormatTimeHHNNSS(row.TransactionTime),
            row.ReferenceNumber,
            row.CashierNumber,
            FormatDollars(row.TransactionAmount),
            FormatDollars(row.SalesTaxAmount),
            FormatDollars(row.CashBackAmount),
            row.Currency,
            MaskAccountMiddle(row.AccountNumber),
            CardLogoName(row.CardLogo),
            row.RoutingNumber,
            row.CheckNumber,
            row.ClientIPAddress,
            row.OriginalTransactionID,
            FormatDollars(row.OriginalTransactionAmount),
            FormatDateMMDDYY(row.SettlementDate),
            row.AVSResponseCode,
            row.CVVResponseCode,
            description};
  }
  // Here the type goes out in full, unlike in the transaction rows, and the counts go without
  // padding. The clerk field is present but empty when the query was not limited to a clerk, which
  // keeps the number of columns the same.
  if (RowKind == 2) {
    const TConcordTotalsRptColumn& row = *GetTotalsItem(index);
    return {row.TransactionType,
            row.TransactionCount,
            row.ApprovedCount,
            row.UsedCount,
            row.DeclinedCount,
            row.ErrorCount,
            row.PendingCount,
            FormatDollars(row.ApprovedAmount),
            SearchCashierNumber.empty() ? std::string() : "Clerk - " + SearchCashierNumber,
            description};
  }
  // Without a query's rows there are no fields, not even the description.
  return {};
}

}  // namespace quorlen
