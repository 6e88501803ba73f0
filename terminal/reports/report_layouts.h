#pragma once
// The printed layouts of the terminal's reports, one table each, in the
// order of the report data module.
#include <vector>

#include "terminal/reports/report_layout.h"

namespace quorlen {

std::vector<TReportLayout> TerminalReportLayouts();

// The EFSNet transaction look-up's one-transaction page over its item file.
TReportLayout ConcordTranLookupLayout();

}  // namespace quorlen
