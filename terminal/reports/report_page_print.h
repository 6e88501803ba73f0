#pragma once
// Printing the report of a reports-window page: as 40-column text for a
// receipt printer ([REPORTS] REPORT40COLUMNFORMAT) or as a page report of the
// data module over a temporary report file, on the printer or on the screen.
// The window hands over the page's report object as two operations; the rest
// is the same for every page.
#include <functional>
#include <string>
#include <vector>

namespace quorlen {

class TdmReports;

// Where the report goes: the report engine's device names.
inline constexpr const char* kDevicePrinter = "Printer";
inline constexpr const char* kDeviceScreen = "Screen";

inline constexpr const char* kNoPrinterMessage = "A default printer must be defined before a report can be previewed.";
inline constexpr const char* kTextPreviewCaption = "Print Preview";
inline constexpr const char* kNoGrouping = "<No Grouping>";

// A page that prints and the layout of the data module it prints with.
struct TPrintPage {
  const char* page;        // the tab sheet
  bool hasText;            // has a 40-column text
  const char* layout;      // report and pipeline of the data module
  const char* pipeline;
  const char* groupLabel;  // the grouping caption's label, or nullptr
  const char* groupList;   // the page's grouping list, or nullptr
};

// nullptr for a page that prints nothing (the request-file log).
const TPrintPage* FindPrintPage(const std::string& page);

// The page's report object: its 40-column lines (appended, with the
// subtitle) and its report file (written with the subtitle; its full name).
struct TPageReport {
  std::function<void(std::vector<std::string>& lines, const std::string& subtitle)> text;
  std::function<std::string(const std::string& subtitle)> writeFile;
};

// False when the platform has no printer to print or preview on. A failure
// while asking counts as a printer, so that the print itself says what is
// wrong.
bool PrinterAvailable();

// The caption of a grouping label: empty for "<No Grouping>" (the list's
// first entry), else the list's text and "  - ".
std::string GroupingCaption(int listIndex, const std::string& listText);

// One print or preview of a page. `confirmPrint` asks before 40-column text
// goes to the printer; `unattended` switches the engine's print dialog off.
// The report file is deleted on every path, also when writing or printing
// raises (which passes on).
struct TPagePrintJob {
  const TPrintPage* page = nullptr;
  TPageReport report;
  std::string device = kDeviceScreen;
  std::string subtitle;
  std::string groupCaption;
  bool fortyColumns = false;
  bool unattended = false;
  std::function<bool()> confirmPrint;
};
void PrintPageReport(const TPagePrintJob& job, TdmReports& module);

// A report file that is deleted when the scope that asked for it ends.
class TTemporaryReportFile {
 public:
  TTemporaryReportFile() = default;
  ~TTemporaryReportFile();
  TTemporaryReportFile(const TTemporaryReportFile&) = delete;
  TTemporaryReportFile& operator=(const TTemporaryReportFile&) = delete;
  void Keep(std::string path) { path_ = std::move(path); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace quorlen
