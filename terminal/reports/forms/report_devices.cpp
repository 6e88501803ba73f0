#include "terminal/reports/forms/report_devices.h"

#include <QAction>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>
#include <exception>
#include <memory>

#include "common/base/qv_exception.h"
#include "common/forms/qt_text.h"
#include "platform/printer.h"
#include "platform/prompt.h"
#include "platform/system_root.h"
#include "terminal/reports/forms/Fdisplay_detail.h"
#include "terminal/reports/forms/Freports.h"
#include "terminal/reports/report_command_line.h"

namespace quorlen {

namespace {

QFont ArialFont(const TReportFont& font) {
  QFont qt("Arial");
  qt.setStyleHint(QFont::SansSerif);
  qt.setPointSizeF(font.size);
  qt.setBold(font.bold);
  qt.setItalic(font.italic);
  return qt;
}

// Letter paper in the report's orientation, the whole sheet addressable (the
// report keeps its own margins); a PDF file in the printer's folder with the
// folder back end, else the printer by its CUPS name.
void SetUpPrinter(QPrinter& printer, TClaimedJobFile& job, TBandReport& report, const std::string& printerName) {
  printer.setDocName(ToQString(report.Layout().title));
  printer.setFullPage(true);
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter),
                                    report.Layout().landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0)));
  const std::shared_ptr<TPrinterBackend> backend = PrinterBackend();
  if (auto* folder = dynamic_cast<TFolderPrinterBackend*>(backend.get())) {
    const std::string name = printerName.empty() ? std::string("default") : printerName;
    if (!job.Claim(folder->Folder(), name, "pdf")) throw EQuorlenError("Printer selected is not valid");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(ToQString(job.OutputName()));
  } else if (!printerName.empty()) {
    printer.setPrinterName(ToQString(printerName));
  }
  if (!printer.isValid()) throw EQuorlenError("Printer selected is not valid");
}

// Qt centres the whole preview in its window each time it fits the page to
// the width, so a page taller than the window opened at its middle, past the
// report's heading. Until the user scrolls, pages, zooms or types a page
// number, every fit shows the top of the first page.
void KeepFirstPageTopInSight(QPrintPreviewDialog& dialog) {
  auto* preview = dialog.findChild<QPrintPreviewWidget*>();
  auto* view = preview == nullptr ? nullptr : preview->findChild<QGraphicsView*>();
  if (view == nullptr) return;
  QScrollBar* bar = view->verticalScrollBar();
  auto moved = std::make_shared<bool>(false);
  const auto byUser = [moved] { *moved = true; };
  QObject::connect(bar, &QAbstractSlider::actionTriggered, preview, byUser);
  for (QAction* action : dialog.findChildren<QAction*>()) QObject::connect(action, &QAction::triggered, preview, byUser);
  for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
    QObject::connect(edit, &QLineEdit::returnPressed, preview, byUser);
  }
  QObject::connect(preview, &QPrintPreviewWidget::previewChanged, bar, [bar, moved] {
    if (!*moved) bar->setValue(bar->minimum());
  });
}

void PaintReport(TBandReport& report, QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) throw EQuorlenError("The printer could not start the report");
  TQtReportPainter pages(painter, printer);
  report.PrintTo(pages);
  painter.end();
}

}  // namespace

// ---- The painter ------------------------------------------------------------

double TQtReportPainter::Dots(double millimetres) const { return millimetres * device_.logicalDpiX() / 25.4; }

double TQtReportPainter::TextWidth(const TReportFont& font, const std::string& text) {
  const QFontMetricsF metrics(ArialFont(font), &device_);
  return metrics.horizontalAdvance(ToQString(text)) * 25.4 / device_.logicalDpiX();
}

double TQtReportPainter::LineHeight(const TReportFont& font) {
  const QFontMetricsF metrics(ArialFont(font), &device_);
  return metrics.height() * 25.4 / device_.logicalDpiY();
}

void TQtReportPainter::BeginPage(int page) {
  if (page > 1) device_.newPage();
}

void TQtReportPainter::DrawText(const TReportText& text) {
  const QFont font = ArialFont(text.font);
  painter_.setFont(font);
  painter_.setPen(Qt::black);
  const QString value = ToQString(text.text);
  const double width = Dots(text.width);
  const double height = QFontMetricsF(font, &device_).height();
  const double needed = QFontMetricsF(font, &device_).horizontalAdvance(value);
  const double y = text.y * device_.logicalDpiY() / 25.4;
  const Qt::Alignment align = (text.align == TReportAlign::Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
  // The report's own scale, the same for every cell; a text that still does
  // not fit its column (the device measures a hair wider) is narrowed
  // further, never cut.
  double scale = text.scale > 0 && text.scale < 1 ? text.scale : 1;
  if (needed * scale > width + 0.5) scale = width / needed;
  if (scale == 1) {
    painter_.drawText(QRectF(Dots(text.x), y, width, height), static_cast<int>(align) | Qt::TextSingleLine, value);
    return;
  }
  painter_.save();
  painter_.translate(Dots(text.x), y);
  painter_.scale(scale, 1);
  painter_.drawText(QRectF(0, 0, width / scale, height), static_cast<int>(align) | Qt::TextSingleLine, value);
  painter_.restore();
}

void TQtReportPainter::DrawRule(double x1, double x2, double y, double weight) {
  const double thickness = weight * device_.logicalDpiY() / 72;
  const double top = y * device_.logicalDpiY() / 25.4;
  painter_.fillRect(QRectF(Dots(x1), top, Dots(x2) - Dots(x1), thickness), Qt::black);
}

// ---- The devices ------------------------------------------------------------

void TQtReportDevice::Print(TBandReport& report) {
  std::string printerName = report.PrinterName().empty() ? CurrentPrinterName() : report.PrinterName();
  if (report.ShowPrintDialog() && !DetailDialogs()->ChoosePrinter(nullptr, printerName)) return;
  QPrinter printer(QPrinter::HighResolution);
  TClaimedJobFile job;
  SetUpPrinter(printer, job, report, printerName);
  PaintReport(report, printer);
  const std::shared_ptr<TPrinterBackend> backend = PrinterBackend();
  if (const auto* folder = dynamic_cast<const TFolderPrinterBackend*>(backend.get()); folder && folder->Announced()) {
    const std::string written = "No printer is installed; the report was written to " + job.Path();
    // A report printed from the command line has nobody at the screen: where
    // it went is the run's event log note, no box, which would count as a
    // report not printed.
    if (TfrmReports::Unattended) {
      LogCommandLineReport(written, false);
    } else {
      ShowInformation(written, report.Layout().title);
    }
  }
}

void TQtReportDevice::Preview(TBandReport& report) {
  if (PreviewAsksToPrint(report)) {
    report.SetShowPrintDialog(true);
    Print(report);
  }
}

bool TQtReportDevice::PreviewAsksToPrint(TBandReport& report) {
  // The preview's printer and its claimed file are gone before a print
  // claims its own: the print takes the next name, not one after a gap.
  QPrinter printer(QPrinter::HighResolution);
  TClaimedJobFile job;
  SetUpPrinter(printer, job, report, report.PrinterName().empty() ? CurrentPrinterName() : report.PrinterName());
  QPrintPreviewDialog dialog(&printer);
  dialog.setObjectName(ToQString(report.Name() + "Preview"));
  dialog.setWindowTitle(ToQString(report.Layout().title));
  std::exception_ptr failure;
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
    if (failure) return;
    try {
      PaintReport(report, *target);
    } catch (...) {
      failure = std::current_exception();
      QTimer::singleShot(0, &dialog, &QDialog::reject);
    }
  });
  // The preview's form: maximised, the page at the zoom that fits its width.
  dialog.setWindowState(Qt::WindowMaximized);
  bool zoomed = false;
  for (QAction* action : dialog.findChildren<QAction*>()) {
    if (action->objectName() == "fitWidthAction") {
      action->trigger();
      zoomed = true;
    }
  }
  if (auto* preview = dialog.findChild<QPrintPreviewWidget*>(); preview != nullptr && !zoomed)
    preview->setZoomMode(QPrintPreviewWidget::FitToWidth);
  KeepFirstPageTopInSight(dialog);
  // The preview's Print button prints as the Print command does: through the
  // one printer choice, saying where a PDF went.
  bool print = false;
  for (QAction* action : dialog.findChildren<QAction*>()) {
    if (action->text().remove(QLatin1Char('&')) != QLatin1String("Print")) continue;
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    QObject::connect(action, &QAction::triggered, &dialog, [&] {
      print = true;
      dialog.accept();
    });
  }
  dialog.exec();
  if (failure) std::rethrow_exception(failure);
  return print;
}

void InstallReportDevice() { SetReportDevice(std::make_shared<TQtReportDevice>()); }

}  // namespace quorlen
