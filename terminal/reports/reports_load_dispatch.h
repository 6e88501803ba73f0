#pragma once
// The "Load" button of the reports window as a table: the active page picks
// the loader it runs with reload. A page without a row (the request-file log)
// loads nothing. The table names the window's loaders by member, so it holds
// for any class that has them (the window, or a test's recording one).
#include <array>
#include <utility>

#include "terminal/reports/reports_window_pages.h"

namespace quorlen {

template <class Window>
using TPageLoaderMember = void (Window::*)(bool reload);

template <class Window>
constexpr std::array<std::pair<TReportPage, TPageLoaderMember<Window>>, 13> PageLoaders() {
  using P = TReportPage;
  return {{
      {P::Detail, &Window::LoadDetailPage},
      {P::TranTotals, &Window::LoadTranTotalsPage},
      {P::CCTotals, &Window::LoadCCTotalsPage},
      {P::CCTotalsByDay, &Window::LoadCCTotalsByDayPage},
      {P::TWLChecks, &Window::LoadChecksPage},
      {P::Analyze, &Window::LoadAnalysisPage},
      {P::GFDetail, &Window::LoadGFDetailPage},
      {P::GFActivity, &Window::LoadGFActivityPage},
      {P::GFLiability, &Window::LoadGFLiabilityPage},
      {P::ConcordDetail, &Window::LoadConcordDetailPage},
      {P::ConcordTranTotals, &Window::LoadConcordTranTotalsPage},
      {P::ConcordCCTotals, &Window::LoadConcordCCTotalsPage},
      {P::ConcordCCTotalsByDay, &Window::LoadConcordCCTotalsByDayPage},
  }};
}

// Runs the page's loader; false when the page has none.
template <class Window>
bool DispatchPageLoader(Window& window, TReportPage page, bool reload) {
  for (const auto& [loaded, loader] : PageLoaders<Window>()) {
    if (loaded != page) continue;
    (window.*loader)(reload);
    return true;
  }
  return false;
}

}  // namespace quorlen
