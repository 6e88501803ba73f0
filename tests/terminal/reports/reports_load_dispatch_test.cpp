// The "Load" button's dispatch: each page runs its own loader with reload,
// the request-file log page none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/reports/reports_load_dispatch.h"

namespace quorlen {
namespace {

// Records which loader ran, and with what.
struct RecordingWindow {
  // A list and not a single name, so that a loader run twice, or two loaders run for one page,
  // shows up.
  std::vector<std::string> ran;
  // Joins name and flag into one text such as "LoadDetailPage(true)", so a lost reload flag fails
  // the same comparison as a wrong loader.
  void Record(const char* name, bool reload) { ran.push_back(std::string(name) + (reload ? "(true)" : "(false)")); }
  // The class has no base, so the dispatch must accept any window type with these method names. A
  // loader it calls by another name would not compile here.
  void LoadDetailPage(bool r) { Record("LoadDetailPage", r); }
  void LoadTranTotalsPage(bool r) { Record("LoadTranTotalsPage", r); }
  void LoadCCTotalsPage(bool r) { Record("LoadCCTotalsPage", r); }
  void LoadCCTotalsByDayPage(bool r) { Record("LoadCCTotalsByDayPage", r); }
  void LoadChecksPage(bool r) { Record("LoadChecksPage", r); }
  void LoadAnalysisPage(bool r) { Record("LoadAnalysisPage", r); }
  void LoadGFDetailPage(bool r) { Record("LoadGFDetailPage", r); }
  void LoadGFActivityPage(bool r) { Record("LoadGFActivityPage", r); }
  void LoadGFLiabilityPage(bool r) { Record("LoadGFLiabilityPage", r); }
  void LoadConcordDetailPage(bool r) { Record("LoadConcordDetailPage", r); }
  void LoadConcordTranTotalsPage(bool r) { Record("LoadConcordTranTotalsPage", r); }
  void LoadConcordCCTotalsPage(bool r) { Record("LoadConcordCCTotalsPage", r); }
  void LoadConcordCCTotalsByDayPage(bool r) { Record("LoadConcordCCTotalsByDayPage", r); }
};

TEST(ReportsLoadDispatchTest, EachPageRunsItsOwnLoaderAndTheLogPageNone) {
  using P = TReportPage;
  // One entry per page with a loader, paired with the name that loader records.
  const std::pair<P, const char*> cases[] = {
      {P::Detail, "LoadDetailPage"},
      {P::TranTotals, "LoadTranTotalsPage"},
      {P::CCTotals, "LoadCCTotalsPage"},
      {P::CCTotalsByDay, "LoadCCTotalsByDayPage"},
      {P::TWLChecks, "LoadChecksPage"},
      {P::Analyze, "LoadAnalysisPage"},
      {P::GFDetail, "LoadGFDetailPage"},
      {P::GFActivity, "LoadGFActivityPage"},
      {P::GFLiability, "LoadGFLiabilityPage"},
      {P::ConcordDetail, "LoadConcordDetailPage"},
      {P::ConcordTranTotals, "LoadConcordTranTotalsPage"},
      {P::ConcordCCTotals, "LoadConcordCCTotalsPage"},
      {P::ConcordCCTotalsByDay, "LoadConcordCCTotalsByDayPage"},
  };
  for (const auto& [page, loader] : cases) {
    // A fresh window for each page, so the list holds this page's calls alone.
    RecordingWindow window;
    EXPECT_TRUE(DispatchPageLoader(window, page, true));
    // Comparing the whole list demands exactly one call, with reload passed on as true.
    EXPECT_EQ(window.ran, std::vector<std::string>{std::string(loader) + "(true)"}) << GridName(page);
  }
  RecordingWindow window;
  // The return value tells whether the page has a loader; false must also mean that none ran.
  EXPECT_FALSE(DispatchPageLoader(window, P::RequestFileLog, true));
  EXPECT_TRUE(window.ran.empty());
}

}  // namespace
}  // namespace quorlen
