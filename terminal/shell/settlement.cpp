/*
 * Turns a settlement answer into twelve text fields and lays those out as a printout. The fields
 * are addressed by fixed position throughout: the parser fills them in order, and the line table
 * and the net sum pick them by index. The other functions derive the dialog's choices from the
 * settings and count image files, keeping no state between calls.
 */
#include "terminal/shell/settlement.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "common/base/text_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "terminal/devices/check_image_folder.h"

namespace quorlen {

namespace {

const std::string kRule(40, '-');

// A printout label and the total it shows; 20 characters wide, the amounts'
// '$' in column 21.
struct TTotalLine {
  const char* label;
  // An index into TSettlementTotals, so 0 to 11 for a line with a label; it is used without a
  // range check.
  int total;  // -1: an empty line
};
constexpr TTotalLine kTotalLines[] = {
    {"CC Purchases:       ", 4},  {"CC Purchase Amt:    $", 5}, {nullptr, -1},
    {"CC Returns:         ", 6},  {"CC Return Amt:      $", 7}, {nullptr, -1},
    {"Debit Purchases:    ", 8},  {"Debit Purchase Amt: $", 9}, {nullptr, -1},
    {"Debit Returns:      ", 10}, {"Debit Return Amt:   $", 11}, {nullptr, -1},
    {"Total Items:        ", 2},
};

// Credit purchases less credit returns plus debit purchases less debit
// returns, in exact cents; empty when one of them is not a decimal number.
std::string NetTotal(const TSettlementTotals& totals) {
  int64_t net = 0;
  // Each pair is a field index and its sign. Amounts of 100.00, 20.00, 50.00 and 5.00 give 10000 -
  // 2000 + 5000 - 500 = 12500 cents. One unreadable amount gives up the whole sum, so a partial
  // total is never printed as if it were the net.
  const int signs[][2] = {{5, 1}, {7, -1}, {9, 1}, {11, -1}};
  for (const auto& [index, sign] : signs) {
    int64_t cents = 0;
    if (!DecimalTextToCents(totals[static_cast<size_t>(index)], TCentsRounding::HalfAwayFromZero, cents)) return {};
    net += sign * cents;
  }
  return FormatCentsForDisplay(net);
}

}  // namespace

TSettlementTotals ParseSettlementTotals(const std::vector<std::string>& answerLines) {
  TSettlementTotals totals{};
  if (answerLines.size() < 2) return totals;
  const std::vector<std::string> fields = SplitCommaText(answerLines[1]);
  // Both bounds are needed: a short answer leaves the remaining fields empty, and fields after the
  // twelfth are dropped.
  for (size_t i = 0; i < totals.size() && i < fields.size(); ++i) totals[i] = fields[i];
  return totals;
}

std::vector<std::string> SettlementTotalsLines(const std::string& title, const TSettlementTotals& totals,
                                               const std::string& merchantId) {
  std::vector<std::string> lines = {title, totals[0], kRule, "", "Merchant ID:        " + merchantId,
                                    "Batch Number:       " + totals[1], ""};
  // The null label must be tested first, because its total is -1 and would index outside the
  // array.
  for (const TTotalLine& line : kTotalLines)
    lines.push_back(line.label == nullptr ? std::string() : line.label + totals[static_cast<size_t>(line.total)]);
  lines.push_back("Total Amt:          " + NetTotal(totals));
  lines.push_back("");
  return lines;
}

std::vector<std::string> BatchTotalLines(const std::string& title, const std::string& batchTotal,
                                         const LocalDateTime& now) {
  return {title, FormatDateTime("mm-dd-yyyy hh:nn:ss", now), kRule, "", "Batch Total:          " + batchTotal, ""};
}

bool EFSNetCredit(const TVSKKDRini& settings) { return settings.CreditCardProcessor == kEFSNetProcessor; }

bool HostSettlesCredit(const TVSKKDRini& settings) { return settings.HostInitSettlement || EFSNetCredit(settings); }

std::vector<TSettleCategory> SettleCategories(const TVSKKDRini& settings) {
  std::vector<TSettleCategory> categories;
  if (settings.GiftCardProcessor == kEFSNetProcessor) {
    categories.push_back({"Credit/Gift Cards", TSettlePage::Credit});
  } else {
    categories.push_back({"Credit Cards", TSettlePage::Credit});
    categories.push_back({"Gift Cards", TSettlePage::Gift});
  }
  if (settings.CheckVerificationType == kElectronicCheckType) categories.push_back({"Checks", TSettlePage::Check});
  return categories;
}

int CountImagesReady() {
  const std::string folder = CheckImageFolder();
  if (folder.empty()) return 0;
  int count = 0;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty range and so a count of 0
  // instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    if (name.empty() || name.front() == '.' || !entry.is_regular_file(ignored)) continue;
    // The length test keeps the subtraction from wrapping round for names shorter than the
    // extension.
    if (name.size() >= 4 && UpperCase(name.substr(name.size() - 4)) == ".TIF") ++count;
  }
  return count;
}

}  // namespace quorlen
