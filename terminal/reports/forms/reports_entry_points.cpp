/*
 * Forwards the reports entry point to the free function and installs that override.
 */
#include "terminal/reports/forms/reports_entry_points.h"

#include "terminal/reports/forms/Freports.h"

namespace quorlen {

// The qualified name is needed: a bare call would find this method again and recurse.
void TReportsEntryPoints::ShowReportsDialog() { quorlen::ShowReportsDialog(); }

void InstallReportsEntryPoints() {
  InstallOverCurrentEntryPoints<TReportsEntryPoints>();
}

}  // namespace quorlen
