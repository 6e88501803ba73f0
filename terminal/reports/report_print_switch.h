#pragma once
// Whether an argument holds one of the report switches of the terminal's
// command line ("/REPORT:", "/STARTDATE:", "/ENDDATE:", "/PRINTER:",
// "/MERCHANTID:", "/PREVIEW"), as ParseReportPrintArgs finds them.
#include <string>

namespace quorlen {

bool IsReportPrintSwitch(const std::string& argument);

}  // namespace quorlen
