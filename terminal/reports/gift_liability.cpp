/*
 * Turns approved gift detail rows into one row of totals per account and writes them, masked, as a
 * report file or as 40-column text. Load relies on its sort: it walks the detail once, keeps a
 * single open account and moves it to rows_ when the account changes. The sums are built as whole
 * cents in numbers and stored as decimal text, which both outputs only format or copy.
 */
#include "terminal/reports/gift_liability.h"

#include <cstdint>
#include <limits>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/reports/report_text_line.h"
#include "common/settings/settings_helpers.h"
#include "terminal/reports/gift_report_text.h"
#include "terminal/reports/report_file_reader.h"

namespace quorlen {

namespace {

// Column ids of the detail sort: account, date, time.
constexpr int kByAccount = 2, kByDate = 9, kByTime = 10;

// The sum each type caption adds its amount to.
struct TGiftSum {
  const char* Caption;
  TGCLiabilityText Sum;
};
// Issuance and activation share one sum. An approved row whose caption is not listed here adds to
// no sum, yet Load still takes its balance.
constexpr TGiftSum kSums[] = {
    {kGiftIssuance, glIssued}, {kGiftActivation, glIssued}, {kGiftRedemption, glRedeemed},
    {kGiftVoid, glVoided},     {kGiftAdjustment, glAdjusted}, {kGiftReturn, glReturned},
};

// One account's sums while its rows are walked.
struct TOpenAccount {
  std::string Account;
  std::string IssueDate;
  // Indexed by TGCLiabilityText, so the slots of the account and the issue date stay unused. 64
  // bits leave room for sums of amounts that may each fill 32 bits.
  std::array<int64_t, glTextCount> Cents{};

  TGCLiabilityRow Row() const {
    TGCLiabilityRow row;
    row[glAccount] = Account;
    row[glIssueDate] = IssueDate;
    for (int t = glIssued; t < glTextCount; ++t) row[static_cast<size_t>(t)] = std::to_string(Cents[t]);
    return row;
  }
};

}  // namespace

int TReportGCLiability::SignedCents(const std::string& amount) {
  if (amount.empty()) return 0;
  std::string digits = amount;
  bool negative = false;
  // Only one sign is taken off: "1250-" and "-1250" both give -1250, while "-1250-" keeps a '-'
  // and is refused below.
  if (digits.back() == '+' || digits.back() == '-') {
    negative = digits.back() == '-';
    digits.pop_back();
  } else if (digits.front() == '-') {
    negative = true;
    digits.erase(0, 1);
  }
  // Ten digits cover the 32-bit range and keep stoll from overflowing; "3000000000" passes here
  // and fails the range test. A lone sign leaves no digits and raises.
  const bool number = !digits.empty() && digits.size() <= 10 &&
                      digits.find_first_not_of("0123456789") == std::string::npos;
  const int64_t value = number ? (negative ? -std::stoll(digits) : std::stoll(digits)) : 0;
  if (!number || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    throw EQuorlenError("'" + amount + "' is not a valid amount");
  }
  return static_cast<int>(value);
}

void TReportGCLiability::Load(const std::string& selectionKind, const std::vector<std::string>& batchList,
                              const LocalDateTime& from, const LocalDateTime& to) {
  detail_.Load(selectionKind, batchList, from, to);
  // Sorting by account first brings its rows together, without which one account would make
  // several rows. Date and time then make the first issue date the earliest and the last balance
  // the latest.
  detail_.SortBy(kByAccount, kByDate, kByTime);
  Clear();
  TOpenAccount open;
  bool isOpen = false;
  for (int i = 0; i < detail_.Count(); ++i) {
    const auto& text = detail_.Row(i).Texts;
    if (!IsGiftApprovalCode(text[gcRESPONSECODE])) continue;
    // A change of account closes the open one, also toward an empty account,
    // whose rows belong to no account and make no row.
    if (isOpen && text[gcACCOUNT] != open.Account) {
      rows_.push_back(open.Row());
      open = TOpenAccount();
      isOpen = false;
    }
    if (text[gcACCOUNT].empty()) continue;
    isOpen = true;
    open.Account = text[gcACCOUNT];
    for (const TGiftSum& sum : kSums) {
      if (text[gcREQTYPE] != sum.Caption) continue;
      if (sum.Sum == glIssued && open.IssueDate.empty()) open.IssueDate = text[gcDATE];
      open.Cents[sum.Sum] += SignedCents(text[gcAMOUNT]);
    }
    // The balance is replaced, not added. An issuance of "5000" with balance "5000", then a
    // redemption of "1250-" with balance "3750", gives 5000 issued, -1250 redeemed and a balance
    // of 3750.
    open.Cents[glBalance] = SignedCents(text[gcCURRBALANCE]);
  }
  // No change of account follows the last one, so it is closed here.
  if (isOpen) rows_.push_back(open.Row());
}

std::string TReportGCLiability::WriteCsvFile(const std::string& selection) {
  return WriteReportFile(Count(), [&](int i) -> std::vector<std::string> {
    const TGCLiabilityRow& row = Row(i);
    std::vector<std::string> fields = {MaskAccountMiddle(row[glAccount]),
                                       row[glIssueDate].empty() ? "n/a" : FormatDateMMDDYY(row[glIssueDate])};
    // Copies the six amounts from glIssued to glBalance, still in whole cents; another enum value
    // before glTextCount would add a field to the file.
    fields.insert(fields.end(), row.begin() + glIssued, row.end());
    fields.push_back(selection);
    return fields;
  });
}

bool TReportGCLiability::BuildTextReport(std::vector<std::string>& lines, const std::string& selection) {
  AppendReportHead(lines, "Gift Card Liability", selection);
  lines.push_back("");
  lines.push_back(TReportTextLine().Put(1, 20, "Account").Put(23, 8, "Issue").PutRight(32, 9, 9, "Balance$").Text());
  lines.push_back(kReportDashLine);
  for (const TGCLiabilityRow& row : rows_) {
    lines.push_back(TReportTextLine()
                        .Put(1, 20, MaskAccountMiddle(row[glAccount]))
                        .Put(23, 8, row[glIssueDate].empty() ? "n/a" : FormatDateMMDDYY(row[glIssueDate]))
                        .PutMoney(32, 9, FormatPennies(row[glBalance]))
                        .Text());
  }
  return true;
}

}  // namespace quorlen
