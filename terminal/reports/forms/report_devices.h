#pragma once
// The devices of the page reports: "Printer" prints through QPrinter on the
// report's printer (the current printer unless the caller named another),
// after the print dialog unless the caller switched it off; with the folder
// back end of the printers (tests, headless runs) the job is a PDF file in
// the printer's folder. "Screen" shows the pages in a modal print preview,
// maximised and zoomed to the page width.
#include <QPagedPaintDevice>
#include <QPainter>

#include "terminal/reports/band_report.h"

namespace quorlen {

// Draws a report onto a paged device through a QPainter (millimetres to the
// device's dots, fonts in points at the device's resolution).
class TQtReportPainter : public TReportPainter {
 public:
  TQtReportPainter(QPainter& painter, QPagedPaintDevice& device) : painter_(painter), device_(device) {}
  double TextWidth(const TReportFont& font, const std::string& text) override;
  double LineHeight(const TReportFont& font) override;
  void BeginPage(int page) override;
  void DrawText(const TReportText& text) override;
  void DrawRule(double x1, double x2, double y, double weight) override;

 private:
  double Dots(double millimetres) const;
  QPainter& painter_;
  QPagedPaintDevice& device_;
};

class TQtReportDevice : public TReportDevice {
 public:
  void Print(TBandReport& report) override;
  void Preview(TBandReport& report) override;

 private:
  // Shows the preview; true when its Print button was pressed.
  bool PreviewAsksToPrint(TBandReport& report);
};

// Makes the reports print and preview through Qt; called once by the terminal
// after its QApplication exists.
void InstallReportDevice();

}  // namespace quorlen
