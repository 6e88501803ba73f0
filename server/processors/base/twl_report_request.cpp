/*
 * Turns the report fields of a transaction record into a TReportRequest, and a report's lines into
 * the record's answer. ReportRequestOf fills the request, ReportWriterOf picks by kind the
 * function that loads and prints the report, and AnswerWithReport stores the lines. An unknown
 * kind or grouping word falls back to a default value, while a date that does not convert raises
 * before a request is returned.
 */
#include "server/processors/base/twl_report_request.h"

#include <cctype>
#include <utility>

#include "common/base/qv_exception.h"
#include "common/reports/report_cc_totals.h"
#include "common/reports/report_detail_items.h"
#include "common/reports/report_tran_totals.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

struct TReportKindName {
  const char* name;
  TReportKind kind;
};

constexpr TReportKindName kKinds[] = {
    {"TRANDETAILS", TReportKind::TranDetails},
    {"TRANTOTALS", TReportKind::TranTotals},
    {"CCTOTALS", TReportKind::CCTotals},
};

struct TGroupByName {
  const char* name;
  int column;
};

// Keep the names in upper case: ReportGroupByColumn upper-cases its argument before it compares,
// so a lower-case entry would not match.
constexpr TGroupByName kGroupBy[] = {{"NA", -1}, {"CCENTRY", 2}, {"CLERK", 25}, {"REGISTER", 27}};

// One to `most` digits from `at`; false when there are none.
bool Digits(const std::string& text, std::size_t& at, std::size_t most, int& value) {
  const std::size_t first = at;
  value = 0;
  // The cast keeps isdigit defined for negative char values. With `most` 2, "123/" gives 12 and
  // leaves `at` on the 3, so the caller's test for the slash fails.
  while (at < text.size() && at - first < most && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
    value = value * 10 + (text[at++] - '0');
  }
  return at > first;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, since it indexes kDays; ReportDate tests that range before it calls.
int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

TReportKind ReportKindOf(const std::string& reportType) {
  for (const TReportKindName& k : kKinds) {
    if (reportType == k.name) return k.kind;
  }
  return TReportKind::Unknown;
}

int ReportGroupByColumn(const std::string& groupBy) {
  const std::string upper = UpperCase(groupBy);
  for (const TGroupByName& g : kGroupBy) {
    if (upper == g.name) return g.column;
  }
  return -1;
}

LocalDateTime ReportDate(const std::string& text) {
  LocalDateTime date;
  std::size_t at = 0;
  // The && chain stops at the first failure, so text[at++] runs only after its bounds check.
  // "2/29/2023" reads in full and is refused below, as that February has 28 days.
  const bool read = Digits(text, at, 2, date.month) && at < text.size() && text[at++] == '/' &&
                    Digits(text, at, 2, date.day) && at < text.size() && text[at++] == '/' &&
                    Digits(text, at, 4, date.year) && at == text.size();
  if (!read || date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > DaysInMonth(date.year, date.month)) {
    throw EQuorlenError("'" + text + "' is not a valid date");
  }
  return date;
}

TReportRequest ReportRequestOf(const TQVTran& tran) {
  TReportRequest request;
  request.kind = ReportKindOf(tran.REPORTTYPE);
  request.merchantId = tran.MERCHANTID;
  request.groupBy = ReportGroupByColumn(tran.REPORTGROUPBY);
  request.start = ReportDate(tran.REPORTSTARTDATE);
  request.end = ReportDate(tran.REPORTENDDATE);
  // The heading keeps the dates as they were sent: "1/5/2024" gains no leading zeros.
  request.heading = tran.REPORTSTARTDATE + " - " + tran.REPORTENDDATE;
  return request;
}

namespace {

// The 40-column detail report of the request's merchant over its period.
std::vector<std::string> TranDetailsText(const TReportRequest& request) {
  TReportDetailItems report;
  report.MerchantID = request.merchantId;
  report.Load("Date Range", {}, request.start, request.end);
  std::vector<std::string> lines;
  report.PrintToStrings(lines, request.heading);
  return lines;
}

// A totals report of the request's merchant over its period, grouped as asked.
template <typename TTotals>
std::vector<std::string> TotalsText(const TReportRequest& request) {
  TTotals report;
  report.MerchantID = request.merchantId;
  report.GroupingColumn = request.groupBy;
  report.Load("Date Range", {}, request.start, request.end);
  std::vector<std::string> lines;
  report.BuildTextReport(lines, request.heading);
  return lines;
}

}  // namespace

// Unknown gives an empty function, and calling one raises std::bad_function_call, so test the
// result first.
TReportWriter ReportWriterOf(TReportKind kind) {
  switch (kind) {
    case TReportKind::TranDetails:
      return TranDetailsText;
    case TReportKind::TranTotals:
      return TotalsText<TReportTranTotals>;
    case TReportKind::CCTotals:
      return TotalsText<TReportCCTotals>;
    case TReportKind::Unknown:
      break;
  }
  return nullptr;
}

// The lines "A" and "B" become "A\r\nB\r\n"; no lines at all still answer success, with an empty
// report.
void AnswerWithReport(TQVTran& tran, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  tran.RESULT_SUCCESS = true;
  tran.RESULT_APPROVALCODE = "REPORT";
  tran.RESULT_DESCRIPTION = "Success";
  tran.RESULT_REPORT = std::move(text);
}

}  // namespace quorlen
