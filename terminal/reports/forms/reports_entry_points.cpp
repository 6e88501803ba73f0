#include "terminal/reports/forms/reports_entry_points.h"

#include "terminal/reports/forms/Freports.h"

namespace quorlen {

void TReportsEntryPoints::ShowReportsDialog() { quorlen::ShowReportsDialog(); }

void InstallReportsEntryPoints() {
  std::shared_ptr<TTerminalEntryPoints> previous = SetTerminalEntryPoints(nullptr);
  SetTerminalEntryPoints(std::make_shared<TReportsEntryPoints>(previous));
}

}  // namespace quorlen
