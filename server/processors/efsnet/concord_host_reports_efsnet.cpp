// The host reports of the store object, built on the EFSNet report classes:
// the store speaks of start dates, clerk filters and error texts, the report
// classes of begin dates, cashier numbers and result texts; these adapters
// carry one onto the other.
#include <exception>
#include <memory>

#include "common/reports/concord_cc_totals_report.h"
#include "common/reports/concord_report.h"
#include "server/processors/efsnet/concord_host_reports.h"

namespace quorlen {

namespace {

class TEfsNetHostReport : public TConcordReportInterface {
 public:
  void SetStoreId(const std::string& storeId) override { report_.SetStoreId(storeId); }
  bool Run() override {
    return Query([this] { return report_.Run(); });
  }
  bool RunTotals() override {
    return Query([this] { return report_.RunTotals(); });
  }
  void BuildTextReport(std::vector<std::string>& lines, const std::string& title) override {
    report_.BuildTextReport(lines, title);
  }

 private:
  template <typename Run>
  bool Query(Run run) {
    report_.BeginDate = StartDate;
    report_.EndDate = EndDate;
    report_.SearchCashierNumber = ClerkFilter;
    report_.ShowStatus = ShowStatusWindow;
    try {
      if (run()) return true;
      ErrorText = report_.ResultText;
    } catch (const std::exception& error) {
      ErrorText = error.what();
    }
    return false;
  }

  TConcordReport report_;
};

class TEfsNetCCTotalsReport : public TConcordCCTotalsReportInterface {
 public:
  bool Load(const LocalDateTime& start, const LocalDateTime& end) override {
    report_.StoreId = StoreId;
    report_.Clerk = ClerkFilter;
    report_.ShowStatus = ShowStatusWindow;
    if (report_.Load(start, end)) return true;
    ErrorText = report_.ErrorText;
    return false;
  }
  void BuildTextReport(std::vector<std::string>& lines, const std::string& title) override {
    report_.BuildTextReport(lines, title);
  }

 private:
  TConcordCCTotalsReport report_;
};

}  // namespace

TConcordHostReports ConcordHostReports() {
  return {[] { return std::make_unique<TEfsNetHostReport>(); },
          [] { return std::make_unique<TEfsNetCCTotalsReport>(); }};
}

}  // namespace quorlen
