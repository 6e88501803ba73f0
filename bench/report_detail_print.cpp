/*
 * Times two ways of turning one detail.csv into a PDF. MeasurePrintStages has the data file
 * written, hands each stage name to the caller's `child` callback, and turns the two sets of
 * figures into report lines and ratios. RunPrintStage is the other end: it sets up Qt, prints
 * through EnginePrint or BaselinePrint, and returns the pages and the size of the PDF. Both prints
 * share the input path, the paper set-up and the engine's layout, so their figures compare like
 * with like.
 */
#include "bench/report_detail_print.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "terminal/reports/dm_reports.h"
#include "terminal/reports/forms/report_devices.h"
#include "terminal/reports/report_file_reader.h"
#include "terminal/reports/report_layouts.h"

namespace quorlen::bench {

namespace {

constexpr const char* kEngineStage = "pdf";
constexpr const char* kBaselineStage = "pdf_baseline";

std::string DetailFile(const std::string& root) { return root + "/detail.csv"; }

// The layout the engine prints the detail with: its orientation and columns.
TReportLayout DetailLayout() {
  for (TReportLayout& layout : TerminalReportLayouts()) {
    if (layout.report == "rptDetail") return layout;
  }
  throw std::runtime_error("no detail layout");
}

// Letter paper in the layout's orientation, the whole sheet addressable, as
// the printer device sets it up.
void SetUpWriter(QPdfWriter& writer, bool landscape) {
  // With zero margins the writer's width and height span the sheet, 5100 by 6600 dots for portrait
  // Letter at 600 dpi; BaselinePrint takes its own margin off them.
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter),
                                   landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                   QMarginsF(0, 0, 0, 0)));
  writer.setResolution(600);
}

long long FileBytes(const std::string& path) {
  // The error_code overload does not throw, so a PDF that cannot be measured gives -1.
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<long long>(size);
}

// `report` belongs to the reports module, so it is valid only between CreateReportsModule and
// FreeReportsModule. The painter is ended before the module is freed and before the caller
// measures the PDF.
long long EnginePrint(const std::string& root, const std::string& pdf) {
  CreateReportsModule();
  TBandReport& report = dmReports->rptDetail;
  QPdfWriter writer(QString::fromStdString(pdf));
  SetUpWriter(writer, report.Layout().landscape);
  QPainter painter(&writer);
  TQtReportPainter pages(painter, writer);
  report.Pipeline().SetFileName(DetailFile(root));
  report.Pipeline().Close();
  report.Pipeline().Open();
  const int count = report.PrintTo(pages);
  report.Pipeline().Close();
  painter.end();
  FreeReportsModule();
  return count;
}

// The same texts of each row in evenly spaced columns, Arial 8, as many rows
// a page as fit between the margins.
long long BaselinePrint(const std::string& root, const std::string& pdf) {
  const TReportLayout layout = DetailLayout();
  std::vector<size_t> fields;
  // Turns each printed column into its position in a row of the file: fields A, B, C with columns
  // C, A give 2, 0. A column that matches no field takes no space on the page.
  for (const TReportColumn& column : layout.columns) {
    for (size_t i = 0; i < layout.fields.size(); ++i) {
      if (layout.fields[i] == column.field) fields.push_back(i);
    }
  }
  QPdfWriter writer(QString::fromStdString(pdf));
  SetUpWriter(writer, layout.landscape);
  QPainter painter(&writer);
  QFont font("Arial");
  font.setPointSizeF(8);
  painter.setFont(font);
  // Dots per millimetre, about 23.6 at 600 dpi; the page margin is scaled by it.
  const double dots = writer.resolution() / 25.4;
  const double margin = kPageMargin * dots;
  const double width = writer.width() - 2 * margin;
  const double line = painter.fontMetrics().height();
  const double columnWidth = width / static_cast<double>(fields.size());
  // Rounded down, so that a partly fitting row never runs into the bottom margin.
  const int rowsPerPage = static_cast<int>((writer.height() - 2 * margin) / line);
  std::ifstream in(DetailFile(root), std::ios::binary);
  std::string text;
  // The first page exists once painting begins, so even an empty file counts as one.
  long long pages = 1;
  int onPage = 0;
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) continue;
    // Checked only when another row is waiting, so a full last page adds no blank one: at 60 rows
    // a page, 120 rows make 2 pages and the 121st starts a third.
    if (onPage == rowsPerPage) {
      writer.newPage();
      ++pages;
      onPage = 0;
    }
    const std::vector<std::string> row = SplitReportLine(text);
    const double y = margin + onPage * line;
    for (size_t c = 0; c < fields.size(); ++c) {
      // A row shorter than the layout leaves its missing cells blank.
      if (fields[c] >= row.size()) continue;
      painter.drawText(QRectF(margin + static_cast<double>(c) * columnWidth, y, columnWidth, line),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(row[fields[c]]));
    }
    ++onPage;
  }
  painter.end();
  return pages;
}

}  // namespace

bool IsPrintStage(const std::string& name) { return name == kEngineStage || name == kBaselineStage; }

TPrintFigures RunPrintStage(const std::string& name, const std::string& root) {
  // A benchmark has no display; the fonts need the platform all the same.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // QGuiApplication keeps references to these, so they must outlive it.
  int argc = 1;
  char program[] = "bench_report_detail";
  char* argv[] = {program, nullptr};
  const QGuiApplication application(argc, argv);
  const std::string pdf = root + "/" + name + ".pdf";
  TPrintFigures figures;
  // Any name other than the engine's runs the baseline; IsPrintStage tells the valid names apart
  // beforehand.
  figures.pages = name == kEngineStage ? EnginePrint(root, pdf) : BaselinePrint(root, pdf);
  figures.bytes = FileBytes(pdf);
  std::remove(pdf.c_str());
  return figures;
}

void MeasurePrintStages(const std::function<void()>& writeFile,
                        const std::function<TPrintFigures(const std::string&)>& child, const std::string& root,
                        TBenchReport& report) {
  writeFile();
  const TPrintFigures baseline = child(kBaselineStage);
  const TPrintFigures engine = child(kEngineStage);
  // Removed only after both children have run, since each reads it.
  std::remove(DetailFile(root).c_str());
  // Zero is also the default of figures never filled in; stopping here keeps the division by pages
  // below valid.
  if (engine.pages <= 0 || baseline.pages <= 0) throw EBenchMismatch("print: no pages");
  report.Add("pdf_baseline_s", "bare QPainter onto a PDF: the same texts", baseline.seconds, "s");
  report.Add("pdf_baseline_pages", "bare QPainter onto a PDF: pages", static_cast<double>(baseline.pages), "");
  report.Add("pdf_baseline_peak_mb", "bare QPainter onto a PDF: peak memory", baseline.peakKb / 1024.0, "MB");
  report.Add("pdf_s", "detail file laid out by the engine into a PDF", engine.seconds, "s");
  report.Add("pdf_pages", "engine PDF: pages", static_cast<double>(engine.pages), "");
  report.Add("pdf_mb", "engine PDF: bytes", engine.bytes / 1e6, "MB");
  report.Add("pdf_peak_mb", "engine PDF: peak memory", engine.peakKb / 1024.0, "MB");
  report.Add("pdf_time_ratio", "engine PDF: time / bare QPainter time", engine.seconds / baseline.seconds, "x");
  report.Add("pdf_peak_ratio", "engine PDF: peak / bare QPainter peak",
             static_cast<double>(engine.peakKb) / static_cast<double>(baseline.peakKb), "x");
  report.Add("pdf_page_seconds_ms", "engine PDF: milliseconds a page", engine.seconds * 1000 / engine.pages, "ms");
}

}  // namespace quorlen::bench
