#pragma once
// What the look-up windows show, recorded instead of shown: the text viewer's
// texts and the pages of the screen device (with a PDF of each page for a
// look at it when QUORLEN_SCREENSHOT_DIR is set).
#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QWidget>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/forms/qt_text.h"
#include "terminal/reports/band_report.h"
#include "terminal/reports/detail_text.h"
#include "terminal/reports/forms/report_devices.h"
#include "terminal/reports/recording_painter.h"

namespace quorlen::testing {

// Records what the text viewer was asked to show.
class RecordingViewer : public TDetailTextViewer {
 public:
  void Show(const std::vector<std::string>& lines, const std::string& caption, TWindowState) override {
    shown.push_back({caption, lines});
  }
  struct TShown {
    std::string caption;
    std::vector<std::string> lines;
  };
  std::vector<TShown> shown;
};

// Prints a previewed report onto the recording painter and keeps what it drew
// and which file it read.
class RecordingDevice : public TReportDevice {
 public:
  void Print(TBandReport& report) override { Preview(report); }
  void Preview(TBandReport& report) override {
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOT_DIR")) {
      QPdfWriter pdf(ToQString(std::string(folder) + "/" + report.Name() + ".pdf"));
      pdf.setPageSize(QPageSize(QPageSize::Letter));
      QPainter canvas(&pdf);
      TQtReportPainter pagePainter(canvas, pdf);
      report.PrintTo(pagePainter);
    }
    report.PrintTo(painter);
    reports.push_back(report.Name());
    files.push_back(report.Pipeline().FileName());
  }
  std::vector<std::string> Drawn() const {
    std::vector<std::string> texts;
    for (const TReportText& text : painter.texts) texts.push_back(text.text);
    return texts;
  }
  TRecordingPainter painter;
  std::vector<std::string> reports;
  std::vector<std::string> files;
};

// Saves a picture of the window for a look at it (QUORLEN_SCREENSHOT_DIR).
inline void Screenshot(QWidget& form, const std::string& name) {
  const char* folder = std::getenv("QUORLEN_SCREENSHOT_DIR");
  if (folder == nullptr) return;
  form.show();
  QApplication::processEvents();
  form.grab().save(ToQString(std::string(folder) + "/" + name + ".png"));
}

}  // namespace quorlen::testing
