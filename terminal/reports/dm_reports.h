#pragma once
// The report data module: the printed layouts of the terminal's reports, each
// a band report over a pipeline, and the handlers that format and total their
// fields. One instance exists while a report can be printed (`dmReports`);
// the reports window and the unattended printing create it before their
// printing and free it afterwards.
//
// The printing code's use of a layout: point its pipeline at a report file,
// close and open the pipeline, set the device type, set the grouping caption
// of the two totals layouts, switch the print dialog off when unattended,
// print, close the pipeline.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/settings/vskkdr_ini.h"
#include "terminal/reports/band_report.h"

namespace quorlen {

class TdmReports : public TReportHandlers {
  std::vector<std::unique_ptr<TBandReport>> reports_;

 public:
  TdmReports();
  ~TdmReports() override;
  TdmReports(const TdmReports&) = delete;
  TdmReports& operator=(const TdmReports&) = delete;

  // nullptr for a name the module does not have.
  TBandReport* Report(const std::string& name);
  TReportPipeline* Pipeline(const std::string& name);
  const std::vector<std::unique_ptr<TBandReport>>& Reports() const { return reports_; }

  TBandReport& rptDetail;
  TBandReport& rptCCTotals;
  TBandReport& rptTranTotals;
  TBandReport& rptAnalysis;
  TBandReport& rptCCTotalsByDay;
  TBandReport& rptGFDetail;
  TBandReport& rptGFActivity;
  TBandReport& rptGFLiability;
  TBandReport& rptConcordDetail;
  TBandReport& rptConcordTranTotals;
  TBandReport& rptConcordCCTotals;
  TBandReport& rptConcordCCTotalsByDay;
  TBandReport& rptTWLChecks;
  TReportPipeline& pipeDetail;
  TReportPipeline& pipeCCTotals;
  TReportPipeline& pipeTranTotals;
  TReportPipeline& pipeAnalysis;
  TReportPipeline& pipeCCTotalsByDay;
  TReportPipeline& pipeGFDetail;
  TReportPipeline& pipeGFActivity;
  TReportPipeline& pipeGFLiability;
  TReportPipeline& pipeConcordDetail;
  TReportPipeline& pipeConcordTranTotals;
  TReportPipeline& pipeConcordCCTotals;
  TReportPipeline& pipeConcordCCTotalsByDay;
  TReportPipeline& pipeTWLChecks;

  // The handlers, called by the layouts by name.
  std::string GetText(const std::string& handler, const std::string& itemName, const std::string& text,
                      TBandReport& report) override;
  void BeforePrint(const std::string& handler, TBandReport& report) override;
  std::vector<int64_t> SaveTotals() const override;
  void RestoreTotals(const std::vector<int64_t>& totals) override;

  // Read by the tests: the by-day totals in the order VISA, MasterCard,
  // Discover, AMEX, Diners, JCB, Debit, VISA & MC, All Cards.
  const std::array<int64_t, 9>& ByDayTotals() const { return byDayTotals_; }

 private:
  std::unique_ptr<TVSKKDRini> settings_;
  // Totals in cents and counts, 64-bit: a year of a busy store passes 32 bits.
  int64_t groupAmount_ = 0;
  int64_t groupCount_ = 0;
  std::array<int64_t, 9> byDayTotals_{};
  int64_t activitySummary_ = 0;
};

// The process's module; nullptr while none exists.
extern TdmReports* dmReports;
// Creates the module (freeing one left over) / frees it.
void CreateReportsModule();
void FreeReportsModule();

}  // namespace quorlen
