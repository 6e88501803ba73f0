/*
 * Turns command-line arguments into a checked plan for one unattended report. ParseReportPrintArgs
 * collects the raw switch texts without judging them; PlanCommandLineReport then resolves the
 * dates and the report row and either fills the plan or gives a reason for refusing.
 * CommandLineReportEntry words the log line from a plan that passed. The parser and
 * IsReportPrintSwitch share kValueSwitches, so a switch added there is known to both.
 */
#include "terminal/reports/report_print_args.h"

#include "platform/ascii_text.h"

namespace quorlen {

namespace {

// The switches that carry a value, and where it goes.
struct TValueSwitch {
  const char* name;
  // Points to the member of TReportPrintArgs that receives the value, so one loop can fill them
  // all.
  std::string TReportPrintArgs::*value;
  // True stores the value as typed; otherwise it is stored upper-cased, which the exact comparison
  // of report names relies on.
  bool keepCase;
};

constexpr TValueSwitch kValueSwitches[] = {
    {"/REPORT", &TReportPrintArgs::reportName, false},
    {"/STARTDATE", &TReportPrintArgs::startDateText, false},
    {"/ENDDATE", &TReportPrintArgs::endDateText, false},
    {"/PRINTER", &TReportPrintArgs::printerName, true},
    {"/MERCHANTID", &TReportPrintArgs::merchantId, false},
};

// Tested in this order: the first processor's pages, EFSNet's, then the gift pages.
constexpr TCommandLineReport kReports[] = {
    {"CCDETAIL", "TabDetail", "cmbDetailStart", "cmbDetailEnd", "cmbDetailMerchant", "rptDetail", false},
    {"CCTOTALS", "TabCCTotals", "cmbCCTotalsStart", "cmbCCTotalsEnd", "cmbCCTotalsMerchant", "rptCCTotals", false},
    {"CCTRANTOTALS", "TabTranTotals", "cmbTranTotalsStart", "cmbTranTotalsEnd", "cmbTranTotalsMerchant",
     "rptTranTotals", false},
    {"CCTOTALSBYDAY", "TabCCTotalsByDay", "cmbCCTotalsByDayStart", "cmbCCTotalsByDayEnd",
     "cmbCCTotalsByDayMerchant", "rptCCTotalsByDay", false},
    {"CCDETAIL", "TabConcordDetail", "cmbConcordDetailStart", "cmbConcordDetailEnd", "cmbConcordDetailMerchant",
     "rptConcordDetail", true},
    {"CCTOTALS", "TabConcordCCTotals", "cmbConcordCCTotalsStart", "cmbConcordCCTotalsEnd",
     "cmbConcordCCTotalsMerchant", "rptConcordCCTotals", true},
    {"CCTRANTOTALS", "TabConcordTransTotals", "cmbConcordTranTotalsStart", "cmbConcordTranTotalsEnd",
     "cmbConcordTranTotalsMerchant", "rptConcordTranTotals", true},
    {"CCTOTALSBYDAY", "TabConcordCCTotalsByDay", "cmbConcordCCTotalsByDayStart", "cmbConcordCCTotalsByDayEnd",
     "cmbConcordCCTotalsByDayMerchant", "rptConcordCCTotalsByDay", true},
    {"GIFTDETAIL", "TabGFDetail", "cmbGFDetailStart", "cmbGFDetailEnd", nullptr, "rptGFDetail", false},
    {"GIFTACTIVITY", "TabGFActivity", "cmbGFActivityStart", "cmbGFActivityEnd", nullptr, "rptGFActivity", false},
};

// A missing merchant list is what marks a gift row, so a card page added without one would be
// filtered by the gift-card processor instead.
bool IsGiftReport(const TCommandLineReport& report) { return report.merchantList == nullptr; }

// A part of a date text: its number, or today's when it is missing or not all digits.
int DatePart(const std::string& text, size_t from, size_t length, int today) {
  // A part cut short counts as missing as a whole: "20241" gives the year 2024 and today's month
  // and day.
  if (text.size() < from + length) return today;
  int value = 0;
  for (size_t i = from; i < from + length; ++i) {
    if (text[i] < '0' || text[i] > '9') return today;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::string DateText(const LocalDateTime& date) { return FormatDateTime("mm/dd/yyyy", date); }

}  // namespace

TReportPrintArgs ParseReportPrintArgs(const std::vector<std::string>& arguments) {
  TReportPrintArgs args;
  for (const std::string& argument : arguments) {
    const std::string upper = UpperCase(argument);
    const size_t colon = upper.find(':');
    // The value starts after the first colon: in "/STARTDATE:20240131" the colon is at 10 and the
    // value starts at 11. Without a colon the whole argument becomes the value, so a bare
    // "/REPORT" gives the report name "/REPORT", which no row matches. A colon at the very end
    // gives an empty value.
    const size_t from = colon == std::string::npos ? 0 : colon + 1;
    for (const TValueSwitch& option : kValueSwitches) {
      if (upper.find(option.name) == std::string::npos) continue;
      // The offset was found in the upper-cased copy but may be applied to the original, so both
      // must have the same length.
      args.*option.value = (option.keepCase ? argument : upper).substr(from);
    }
    if (upper.find("/PREVIEW") != std::string::npos) args.preview = true;
  }
  return args;
}

bool IsReportPrintSwitch(const std::string& argument) {
  const std::string upper = UpperCase(argument);
  for (const TValueSwitch& option : kValueSwitches) {
    // Matches without a colon as well, just as the parser does.
    if (upper.find(option.name) != std::string::npos) return true;
  }
  return upper.find("/PREVIEW") != std::string::npos;
}

bool ReportArgDate(const std::string& text, const LocalDateTime& today, LocalDateTime& date) {
  // Characters past the eighth are ignored, and an empty text gives today's date.
  const int year = DatePart(text, 0, 4, today.year);
  const int month = DatePart(text, 4, 2, today.month);
  const int day = DatePart(text, 6, 2, today.day);
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  // For "20240230" the date becomes March 1, and the comparison below fails on the month. The same
  // happens to "202402" when today is the 30th or 31st, because the missing day is taken from
  // today.
  date = DateOf(year, month, day);
  // A day past the month's end rolls into the next month: no calendar date.
  return date.year == year && date.month == month && date.day == day;
}

const TCommandLineReport* FindCommandLineReport(const std::string& reportName, bool creditCardIsEFSNet,
                                                bool giftCardIsEFSNet) {
  for (const TCommandLineReport& report : kReports) {
    if (reportName != report.name) continue;
    // Card names stand in the table twice, and the efsnet flag picks the row of the processor in
    // force. For gift rows that flag is not looked at.
    if (IsGiftReport(report) ? giftCardIsEFSNet : report.efsnet != creditCardIsEFSNet) continue;
    return &report;
  }
  return nullptr;
}

bool PlanCommandLineReport(const TReportPrintArgs& args, const LocalDateTime& today, bool creditCardIsEFSNet,
                           bool giftCardIsEFSNet, TCommandLinePlan& plan, std::string& reason) {
  // Cleared first, so nothing of an earlier plan survives a refusal. The dates are checked before
  // the name, so when both are wrong the reason names the date.
  plan = TCommandLinePlan{};
  const std::string refused = "Report not printed: ";
  if (!ReportArgDate(args.startDateText, today, plan.startDate)) {
    reason = refused + "the start date \"" + args.startDateText + "\" is no calendar date";
    return false;
  }
  if (!ReportArgDate(args.endDateText, today, plan.endDate)) {
    reason = refused + "the end date \"" + args.endDateText + "\" is no calendar date";
    return false;
  }
  plan.report = FindCommandLineReport(args.reportName, creditCardIsEFSNet, giftCardIsEFSNet);
  if (plan.report == nullptr) {
    // The look-up returns nullptr both for an unknown name and for a gift report that is not
    // offered, so the gift names are repeated here to tell the two apart. A new gift row needs its
    // name here too, or its refusal would call it no report name.
    const bool gift = args.reportName == "GIFTDETAIL" || args.reportName == "GIFTACTIVITY";
    reason = refused + (gift ? "the gift-card reports are not offered while EFSNet is the gift-card processor"
                             : "\"" + args.reportName + "\" is no report name");
    return false;
  }
  plan.printerName = args.printerName;
  plan.merchantId = args.merchantId;
  plan.preview = args.preview;
  return true;
}

int FindListedId(const std::vector<std::string>& entries, const std::string& id) {
  const std::string wanted = UpperCase(id);
  for (size_t i = 0; i < entries.size(); ++i) {
    // The first match wins when entries differ only in case, and an empty id matches only an empty
    // entry.
    if (UpperCase(entries[i]) == wanted) return static_cast<int>(i);
  }
  return -1;
}

std::string CommandLineReportEntry(const TCommandLinePlan& plan, const std::string& merchantOrStore) {
  // Needs a plan whose report is set. A merchant page gives, for example, "Unattended report
  // CCDETAIL 01/31/2024 to 02/01/2024, merchant 12".
  std::string entry = std::string("Unattended report ") + plan.report->name + " " + DateText(plan.startDate) +
                      " to " + DateText(plan.endDate);
  if (plan.report->merchantList != nullptr) {
    entry += (plan.report->efsnet ? ", store " : ", merchant ") + merchantOrStore;
  }
  return entry;
}

}  // namespace quorlen
