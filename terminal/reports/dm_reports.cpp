/*
 * Owns the terminal's printed reports and serves as their handler: a report calls back by handler
 * name, BeforePrint to add a row's values to running totals and GetText to show them. The group
 * and gift totals follow the bands in print order and are saved and restored at page starts, while
 * the by-day totals are summed in the first pass alone and then stand for the second. An unknown
 * handler name raises EQuorlenError.
 */
#include "terminal/reports/dm_reports.h"

#include <charconv>
#include <cstdlib>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "terminal/reports/report_layouts.h"

namespace quorlen {

TdmReports* dmReports = nullptr;

namespace {

// The by-day columns in the order of the totals, with their footer labels.
struct TByDayTotal {
  const char* field;
  const char* label;
  const char* concordLabel;
};
// An entry's index is also its slot in byDayTotals_. A null concordLabel means the EFSNet layout
// shows no such total, so both the summing and the label search skip it.
constexpr TByDayTotal kByDay[9] = {
    {"fieldCCTranByDayVISA", "pplblCCByDayVISA", "pplblConcordCCByDayVISA"},
    {"fieldCCTranByDayMC", "pplblCCByDayMC", "pplblConcordCCByDayMC"},
    {"fieldCCTranByDayDiscover", "pplblCCByDayDiscover", "pplblConcordCCByDayDiscover"},
    {"fieldCCTranByDayAMEX", "pplblCCByDayAMEX", "pplblConcordCCByDayAMEX"},
    {"fieldCCTranByDayDiners", "pplblCCByDayDiners", "pplblConcordCCByDayDiners"},
    {"fieldCCTranByDayJCB", "pplblCCByDayJCB", nullptr},
    {"fieldCCTranByDayDebit", "pplblCCByDayDebit", "pplblConcordCCByDayDebit"},
    {"fieldCCTranByDayVISAMC", "pplblCCByDayVISAMC", "pplblConcordCCByDayVISAMC"},
    {"fieldCCTranByDayAllCards", "pplblCCByDayALL", "pplblConcordCCByDayALL"},
};

// True only when the whole text is one integer that fits: "+12" gives 12, while "", "12x" and an
// overflow give false, and value must then not be used. from_chars takes a minus but no plus,
// hence the plus is skipped by hand and "+-5" is refused.
bool ParseInteger(const std::string& text, int64_t& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') {
    ++begin;
    if (begin != end && *begin == '-') return false;
  }
  const auto [stop, error] = std::from_chars(begin, end, value);
  return begin != end && error == std::errc() && stop == end;
}

// A value that must be a decimal integer; the conversion error otherwise.
int64_t StrictInteger(const std::string& text) {
  int64_t value = 0;
  if (!ParseInteger(text, value)) throw EQuorlenError("'" + text + "' is not a valid integer value");
  return value;
}

// Adds a field's value when the row has one.
void AddPresent(const std::string& text, int64_t& total) {
  if (!text.empty()) total += StrictInteger(text);
}

// A gift activity amount: empty counts as 0; a trailing 'c', 'C' or '-' makes
// it negative, a trailing '+' is dropped.
int64_t ActivityAmount(const std::string& text) {
  if (text.empty()) return 0;
  const char last = text.back();
  const std::string rest = text.substr(0, text.size() - 1);
  // "1250c" gives -1250 and "1250+" gives 1250. The rest must still be an integer, so a lone "-"
  // raises the conversion error.
  if (last == 'c' || last == 'C' || last == '-') return -StrictInteger(rest);
  if (last == '+') return StrictInteger(rest);
  return StrictInteger(text);
}

std::string CountText(int64_t count) { return FormatCount(std::to_string(count)); }

}  // namespace

TdmReports::TdmReports()
    : reports_([this] {
        // The reference members below refer to these reports, so reports_ must be declared ahead
        // of them in the class: members initialise in declaration order. Each name looked up below
        // must be among the layouts, since Report gives null for an unknown one and the result is
        // dereferenced.
        std::vector<std::unique_ptr<TBandReport>> reports;
        for (TReportLayout& layout : TerminalReportLayouts())
          reports.push_back(std::make_unique<TBandReport>(std::move(layout), this));
        return reports;
      }()),
      rptDetail(*Report("rptDetail")),
      rptCCTotals(*Report("rptCCTotals")),
      rptTranTotals(*Report("rptTranTotals")),
      rptAnalysis(*Report("rptAnalysis")),
      rptCCTotalsByDay(*Report("rptCCTotalsByDay")),
      rptGFDetail(*Report("rptGFDetail")),
      rptGFActivity(*Report("rptGFActivity")),
      rptGFLiability(*Report("rptGFLiability")),
      rptConcordDetail(*Report("rptConcordDetail")),
      rptConcordTranTotals(*Report("rptConcordTranTotals")),
      rptConcordCCTotals(*Report("rptConcordCCTotals")),
      rptConcordCCTotalsByDay(*Report("rptConcordCCTotalsByDay")),
      rptTWLChecks(*Report("rptTWLChecks")),
      pipeDetail(rptDetail.Pipeline()),
      pipeCCTotals(rptCCTotals.Pipeline()),
      pipeTranTotals(rptTranTotals.Pipeline()),
      pipeAnalysis(rptAnalysis.Pipeline()),
      pipeCCTotalsByDay(rptCCTotalsByDay.Pipeline()),
      pipeGFDetail(rptGFDetail.Pipeline()),
      pipeGFActivity(rptGFActivity.Pipeline()),
      pipeGFLiability(rptGFLiability.Pipeline()),
      pipeConcordDetail(rptConcordDetail.Pipeline()),
      pipeConcordTranTotals(rptConcordTranTotals.Pipeline()),
      pipeConcordCCTotals(rptConcordCCTotals.Pipeline()),
      pipeConcordCCTotalsByDay(rptConcordCCTotalsByDay.Pipeline()),
      pipeTWLChecks(rptTWLChecks.Pipeline()),
      settings_(std::make_unique<TVSKKDRini>(false)) {
  // The grouping labels read "GroupBy - " until the printing code sets them.
  rptCCTotals.SetLabelCaption("pplblCCTotalsGroupBy", "GroupBy - ");
  rptTranTotals.SetLabelCaption("pplblTranTotalsGroupBy", "GroupBy - ");
}

TdmReports::~TdmReports() = default;

TBandReport* TdmReports::Report(const std::string& name) {
  for (const auto& report : reports_)
    if (report->Name() == name) return report.get();
  return nullptr;
}

TReportPipeline* TdmReports::Pipeline(const std::string& name) {
  for (const auto& report : reports_)
    if (report->Pipeline().Name() == name) return &report->Pipeline();
  return nullptr;
}

std::string TdmReports::GetText(const std::string& handler, const std::string& itemName, const std::string& text,
                                TBandReport& report) {
  if (handler == "ReportHeader")
    return settings_->StoreName.empty() ? text : text + " - " + settings_->StoreName;
  if (handler == "FormatReportCurrency") return FormatPennies(text);
  if (handler == "pFormatBlankReportCurrency") {
    const std::string formatted = FormatPennies(text);
    // The comparison is on the formatted text, so a zero amount prints as blank.
    return formatted == "$0.00" ? std::string() : formatted;
  }
  if (handler == "ppDBText5GetText") return text.empty() ? text : FormatPennies(text);
  if (handler == "CCTotalsCountGetText") return FormatCount(text);
  if (handler == "CCTotalsCountTotalGetText" || handler == "TranTotalCountGetText") return CountText(groupCount_);
  if (handler == "CCTotalsAmtTotalGetText" || handler == "TranTotalsAmtTotalGetText")
    return FormatCentsForDisplay(groupAmount_);
  if (handler == "CCTotalsAvgTotalGetText")
    return groupCount_ == 0 ? "0.00" : FormatCentsForDisplay(groupAmount_ / groupCount_);
  if (handler == "TranTotalsAvgTotalGetText") {
    if (groupCount_ == 0) return "$0.00";
    // Integer division drops fractions of a cent: 1000 over 3 gives 333. With a negative count the
    // average is forced negative: -900 over -3 is 300 and goes out as -300.
    const int64_t average = groupAmount_ / groupCount_;
    return FormatCentsForDisplay(groupCount_ < 0 ? -std::llabs(average) : average);
  }
  if (handler == "CCTotByDayTotalsGetText" || handler == "ConcordCCTotalsByDayTotalsGetText") {
    const bool concord = handler == "ConcordCCTotalsByDayTotalsGetText";
    for (size_t i = 0; i < byDayTotals_.size(); ++i) {
      const char* label = concord ? kByDay[i].concordLabel : kByDay[i].label;
      // The null check must come first: comparing a std::string with a null pointer is undefined.
      // An item without a match keeps its own text.
      if (label != nullptr && itemName == label) return FormatCentsForDisplay(byDayTotals_[i]);
    }
    return text;
  }
  if (handler == "ppLabel107GetText") {
    const std::string shown = FormatCentsForDisplay(activitySummary_);
    // Reading the sum also clears it, so a second call before more detail rows would show zero.
    activitySummary_ = 0;
    return shown;
  }
  throw EQuorlenError("The report " + report.Name() + " has no text handler " + handler);
}

void TdmReports::BeforePrint(const std::string& handler, TBandReport& report) {
  if (handler == "rptBeforePrint") {
    settings_->Load();
    // Every print starts its by-day totals from 0, the EFSNet layout's too,
    // so a second print or preview shows the same totals.
    byDayTotals_.fill(0);
  } else if (handler == "CCTotalsGroupHeaderBandBeforePrint" || handler == "TranTotalsHeaderBandBeforePrint") {
    // The group's footer texts read these two sums, so they start over at the group header and
    // grow with each detail row.
    groupAmount_ = 0;
    groupCount_ = 0;
  } else if (handler == "CCTotalsDetailBandBeforePrint" || handler == "TranTotalsDetailBandBeforePrint" ||
             handler == "ppDetailBand10BeforePrint") {
    AddPresent(report.FieldValue("FieldCCAmount"), groupAmount_);
    AddPresent(report.FieldValue("FieldCCCount"), groupCount_);
  } else if (handler == "CCTotByDayDetailBandBeforePrint" || handler == "ppDetailBand11BeforePrint") {
    // The second pass handles the same rows again and would double the sums. Counting in the first
    // alone also has the full totals ready before a page is drawn.
    if (report.Pass() != 1) return;
    const bool concord = handler == "ppDetailBand11BeforePrint";
    for (size_t i = 0; i < byDayTotals_.size(); ++i) {
      if (concord && kByDay[i].concordLabel == nullptr) continue;
      int64_t value = 0;
      // Unlike in the group sums, a value that is empty or not an integer is passed over without
      // an error.
      if (ParseInteger(report.FieldValue(kByDay[i].field), value)) byDayTotals_[i] += value;
    }
  } else if (handler == "ppGroupHeaderBand9BeforePrint") {
    activitySummary_ = 0;
  } else if (handler == "ppDetailBand5BeforePrint") {
    activitySummary_ += ActivityAmount(report.FieldValue("FieldGFActivity_Amount"));
  } else {
    throw EQuorlenError("The report " + report.Name() + " has no band handler " + handler);
  }
}

// The by-day totals are left out because the second pass does not change them. RestoreTotals reads
// these three by position, so both must keep the same order.
std::vector<int64_t> TdmReports::SaveTotals() const { return {groupAmount_, groupCount_, activitySummary_}; }

void TdmReports::RestoreTotals(const std::vector<int64_t>& totals) {
  // A list of another length, such as the empty one of a new TCursor, leaves the totals as they
  // are.
  if (totals.size() != 3) return;
  groupAmount_ = totals[0];
  groupCount_ = totals[1];
  activitySummary_ = totals[2];
}

void CreateReportsModule() {
  // Frees an earlier module first, so a second call replaces it; dmReports stays null if the
  // constructor throws.
  FreeReportsModule();
  dmReports = new TdmReports();
}

void FreeReportsModule() {
  delete dmReports;
  dmReports = nullptr;
}

}  // namespace quorlen
