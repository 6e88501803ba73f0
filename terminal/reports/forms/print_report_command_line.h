#pragma once
// One report printed or previewed from the command line, the way the
// server's scheduled reports start the terminal: the reports window made
// and prepared but never shown, the page of the report chosen and set, then
// loaded and printed (or previewed with "/PREVIEW"), and everything freed.
#include "terminal/shell/terminal_entry_points.h"

namespace quorlen {

// True when the report was printed or previewed; false when it was refused
// or failed, with the reason in the event log. Never raises.
bool PrintReportFromCommandLine();

// The report mode's entry point, printing through the above.
class TReportPrintEntryPoints : public TForwardingEntryPoints {
 public:
  using TForwardingEntryPoints::TForwardingEntryPoints;
  bool PrintReportFromCommandLine() override { return quorlen::PrintReportFromCommandLine(); }
};

// Installs the report printing over the entry points installed now.
void InstallReportPrintEntryPoints();

}  // namespace quorlen
