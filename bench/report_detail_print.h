#pragma once
// The print stage of the detail benchmark: the detail report file of the
// seeded rows laid out by the report engine into a PDF, against a bare
// baseline that draws the same texts of each row with QPainter on a PDF
// writer, a fixed number of rows a page. Each runs in a child of its own.
#include <functional>
#include <string>

#include "bench/bench_report.h"

namespace quorlen::bench {

// What a print child found: seconds, peak kB, PDF bytes and pages.
struct TPrintFigures {
  double seconds = 0;
  long peakKb = 0;
  long long bytes = 0;
  long long pages = 0;
};

// True for the names of the children below.
bool IsPrintStage(const std::string& name);
// In the child: prints `root`/detail.csv into a PDF beside it; the PDF's
// bytes and pages (seconds and peak are the caller's).
TPrintFigures RunPrintStage(const std::string& name, const std::string& root);

// The stage: `writeFile` leaves the detail file at `root`/detail.csv (a child
// of the benchmark's own), `child` runs one of the stages above in a child.
void MeasurePrintStages(const std::function<void()>& writeFile,
                        const std::function<TPrintFigures(const std::string&)>& child, const std::string& root,
                        TBenchReport& report);

}  // namespace quorlen::bench
