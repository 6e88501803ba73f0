#pragma once
// The band-report engine: a layout (report_layout.h) over a pipeline that
// reads a report file. Printing runs two passes over the file, row by row: the
// first finds the column widths, the page breaks and the page count, the
// second draws each page from its first row on. No pass holds all rows.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "terminal/reports/report_file_reader.h"
#include "terminal/reports/report_layout.h"
#include "terminal/reports/report_painter.h"

namespace quorlen {

// A text pipeline: a report file read field by position under its field names.
class TReportPipeline {
 public:
  TReportPipeline(std::string name, std::vector<std::string> fieldNames)
      : name_(std::move(name)), fieldNames_(std::move(fieldNames)) {}
  const std::string& Name() const { return name_; }
  const std::vector<std::string>& FieldNames() const { return fieldNames_; }
  // -1 for a name the pipeline does not have.
  int FieldIndex(const std::string& fieldName) const;

  void SetFileName(const std::string& fileName) { fileName_ = fileName; }
  const std::string& FileName() const { return fileName_; }
  // Raises EQuorlenError when the file cannot be opened.
  void Open();
  void Close() { reader_.Close(); }
  bool Active() const { return reader_.IsOpen(); }
  TReportFileReader& Reader() { return reader_; }

 private:
  std::string name_;
  std::vector<std::string> fieldNames_;
  std::string fileName_;
  TReportFileReader reader_;
};

class TBandReport;

// The handlers of a module's layouts, called by name.
class TReportHandlers {
 public:
  virtual ~TReportHandlers() = default;
  // Text handler `handler` of the item `itemName`: the text to draw instead of `text`.
  virtual std::string GetText(const std::string& handler, const std::string& itemName, const std::string& text,
                              TBandReport& report) = 0;
  // Band handler (or the report's before-print handler).
  virtual void BeforePrint(const std::string& handler, TBandReport& report) = 0;
  // The totals that the bands of a pass build up, kept at each page start so
  // that a page can be drawn again from its first row.
  virtual std::vector<int64_t> SaveTotals() const = 0;
  virtual void RestoreTotals(const std::vector<int64_t>& totals) = 0;
};

// Where a report goes: the printer and screen devices of the program. The Qt
// forms install them; the core only names them.
class TReportDevice {
 public:
  virtual ~TReportDevice() = default;
  virtual void Print(TBandReport& report) = 0;
  // Modal: returns when the preview closes.
  virtual void Preview(TBandReport& report) = 0;
};
std::shared_ptr<TReportDevice> SetReportDevice(std::shared_ptr<TReportDevice> device);

// Letter paper and its margins, in millimetres.
inline constexpr double kLetterWidth = 215.9;
inline constexpr double kLetterHeight = 279.4;
inline constexpr double kPageMargin = 6.35;

class TBandReport {
 public:
  TBandReport(TReportLayout layout, TReportHandlers* handlers);

  const TReportLayout& Layout() const { return layout_; }
  const std::string& Name() const { return layout_.report; }
  TReportPipeline& Pipeline() { return pipeline_; }
  double PaperWidth() const { return layout_.landscape ? kLetterHeight : kLetterWidth; }
  double PaperHeight() const { return layout_.landscape ? kLetterWidth : kLetterHeight; }

  // "Printer" or "Screen" (the default).
  void SetDeviceType(const std::string& device) { deviceType_ = device; }
  const std::string& DeviceType() const { return deviceType_; }
  // The printer's name; empty: the current printer.
  void SetPrinterName(const std::string& printer) { printerName_ = printer; }
  const std::string& PrinterName() const { return printerName_; }
  void SetShowPrintDialog(bool show) { showPrintDialog_ = show; }
  bool ShowPrintDialog() const { return showPrintDialog_; }
  // The caption of a label by its component name (the grouping labels).
  void SetLabelCaption(const std::string& name, const std::string& caption) { captions_[name] = caption; }
  std::string LabelCaption(const std::string& name) const;

  // Prints on the device type through the installed device. Raises
  // EQuorlenError when the program has no report device.
  void Print();

  // Both passes onto a painter; the page count.
  int PrintTo(TReportPainter& painter);
  // 1 or 2 while printing, 0 otherwise.
  int Pass() const { return pass_; }
  int PageCount() const { return static_cast<int>(pages_.size()); }
  // The current row's value of a field; empty when the row lacks it.
  std::string FieldValue(const std::string& fieldName) const;

 private:
  struct TBandRef {
    enum Kind { Header, Detail, Footer } kind;
    int group;
  };
  // Where a page starts: the row whose bands are printing, the bands of it
  // still to print and the state of the run before them.
  struct TCursor {
    uint64_t nextRow = 0;
    std::vector<std::string> row;
    std::vector<TBandRef> pending;
    std::vector<std::string> groupValues;
    bool hasRow = false;
    bool ended = false;
    std::vector<int64_t> totals;
  };

  bool Advance(TCursor& cursor);
  std::vector<TBandRef> BandsBefore(const std::vector<std::string>& row, const TCursor& cursor) const;
  const TReportBand& BandOf(const TBandRef& ref) const;
  std::string BandName(const TBandRef& ref) const;
  double BandHeight(const TReportBand& band);
  double GroupHeight(const TCursor& cursor, int group);
  double HeaderHeight();
  double BodyTop() { return kPageMargin + HeaderHeight(); }
  double BodyBottom();
  int CaptionGroup() const;
  bool RunPage(TCursor& cursor, int page, TReportPainter* painter);
  void DrawPageFrame(const std::vector<std::string>& row);
  void DrawPageFooter(int page);
  double DrawBand(const TReportBand& band, const std::string& bandName, double y, bool runHandler);
  // Lays out one line of a band at y (draws it when `place`); its height.
  double LayLine(const TReportLine& line, const std::string& bandName, double y, bool place);
  std::string ItemText(const TReportItem& item);
  void Place(const TReportItem& item, const std::string& text, const std::string& band, double x, double y,
             double width);
  std::vector<std::string> WrapWords(const TReportFont& font, const std::string& text, double width);
  std::vector<std::string> WrapChars(const TReportFont& font, const std::string& text, double width);
  double ColumnX(int column) const;
  void FixColumns();

  TReportLayout layout_;
  TReportHandlers* handlers_;
  TReportPipeline pipeline_;
  std::string deviceType_ = "Screen";
  std::string printerName_;
  bool showPrintDialog_ = true;
  std::map<std::string, std::string> captions_;
  std::vector<int> groupFields_;

  // While printing.
  int pass_ = 0;
  TReportPainter* painter_ = nullptr;  // null while measuring
  TReportPainter* metrics_ = nullptr;
  int page_ = 0;
  std::vector<std::string> row_;
  std::vector<double> widths_;  // per column, measured in the first pass
  std::vector<double> x_;       // per column, fixed after it
  double columnScale_ = 1;      // below 1 when the columns were narrowed to fit
  std::vector<TCursor> pages_;
  std::string printDate_;
};

}  // namespace quorlen
