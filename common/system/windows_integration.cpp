/*
 * Runs raw and document prints through the printer backend, and answers small questions about the
 * desktop: version names, error texts, modem names, the auto-start entry. PrintStringList selects
 * the printer, then either hands the lines to the installed document printer or builds one block
 * of bytes for RawPrint, which takes a job through open, document, page, write and the matching
 * ends. The document printer is the one object shared between callers; it sits behind a mutex and
 * has to be installed with SetTextDocumentPrinter before document printing can work.
 */
#include "common/system/windows_integration.h"

#include <cerrno>
#include <mutex>

#include "common/system/ou_reg.h"
#include "common/base/qv_exception.h"
#include "common/system/system_helpers.h"
#include "common/base/text_helpers.h"
#include "platform/error_info.h"
#include "platform/ini_file.h"
#include "platform/printer.h"
#include "platform/prompt.h"
#include "platform/registry_store.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// Guards g_documentPrinter. Both accessors hold it just long enough to copy or swap the pointer,
// so it is not held while a document prints.
std::mutex g_documentPrinterMutex;
std::shared_ptr<TTextDocumentPrinter> g_documentPrinter;

void ShowPrintError(const char* step, const std::string& error) {
  ShowWarning(std::string(step) + error, "Print");
}

// One row of the version table. A row with `above` set needs real numbers in major and minor: with
// -1 in both it would match any version of its platform.
struct VersionName {
  TWindowsPlatform platform;
  int major;  // -1: any
  int minor;  // -1: any
  bool above;  // true: this version or any later one
  const char* name;
};

// Walked in order; the first row that matches names the version.
constexpr VersionName kVersionNames[] = {
    {TWindowsPlatform::Win32s, -1, -1, false, "Win32s"},
    {TWindowsPlatform::Windows9x, 4, 1, true, "Windows 98"},
    {TWindowsPlatform::Windows9x, -1, -1, false, "Windows 95"},
    {TWindowsPlatform::WindowsNT, 4, -1, false, "Windows NT"},
    {TWindowsPlatform::WindowsNT, 5, 0, false, "Windows 2000"},
    {TWindowsPlatform::WindowsNT, 5, 1, false, "Windows XP"},
};

// With the row 4, 1, above: 4.10 matches because 10 >= 1, and 5.0 matches on the major number
// alone, but 4.0 does not and falls through to the "Windows 95" row.
bool Matches(const VersionName& row, int major, int minor) {
  if (row.above) return major > row.major || (major == row.major && minor >= row.minor);
  return (row.major < 0 || row.major == major) && (row.minor < 0 || row.minor == minor);
}

// The name the refreshed entry is written under. Old entries are found by their data, so one kept
// under another name ends up under this one.
constexpr const char* kAutoStartValue = "ORVMonitor";

}  // namespace

// The backend is held in a local for the whole call, so the folder check at the end looks at the
// same backend the job ran on, even if another one is installed meanwhile.
bool RawPrint(const std::string& printerName, const char* data, std::size_t length) {
  const std::shared_ptr<TPrinterBackend> backend = PrinterBackend();
  TRawPrintJob job(backend);
  std::string error;
  // A job that did not open needs no Close. From here on, each failing step closes the job before
  // showing its box, so the job is not kept open while the user reads the message.
  if (!job.Open(printerName, error)) {
    ShowPrintError("OpenPrinter ERROR \n\n ", error);
    return false;
  }
  if (!job.StartDocument("My Document", error)) {
    job.Close();
    ShowPrintError("StartDocPrinter ERROR\n\n ", error);
    return false;
  }
  if (!job.StartPage(error)) {
    job.Close();
    ShowPrintError("StartPagePrinter ERROR\n\n ", error);
    return false;
  }
  size_t written = 0;
  // A failed job is dropped as a whole: nothing half-written reaches the printer.
  if (!job.Write(std::string(data, length), written, error)) {
    job.Close();
    ShowPrintError("WritePrinter ERROR\n\n ", error);
    return false;
  }
  if (!job.EndPage(error)) {
    job.Close();
    ShowPrintError("EndPagePrinter ERROR\n\n ", error);
    return false;
  }
  if (!job.EndDocument(error)) {
    job.Close();
    ShowPrintError("EndDocPrinterPrinter ERROR\n\n ", error);
    return false;
  }
  job.Close();
  // The job must be closed by now, as the message names the file it was written to. Other
  // backends, and a folder backend that is not to be announced, finish without a message.
  if (const auto* folder = dynamic_cast<const TFolderPrinterBackend*>(backend.get()); folder && folder->Announced()) {
    ShowInformation("No printer is installed; the print was written to " + folder->LastJobFile(), "Print");
  }
  // A write that reported no error but took fewer bytes than given still counts as a failed print.
  return written == length;
}

bool RawPrint(const std::string& printerName, const std::string& data) {
  return RawPrint(printerName, data.data(), data.size());
}

void PrintStringList(const std::vector<std::string>& lines, const std::string& printerName,
                     const TReceiptPrintOptions& options) {
  // Read before anything changes the selection. Both the normal end and the catch block put this
  // index back, so a throwing print does not leave the caller on another printer.
  const int remembered = PrinterIndex();
  try {
    if (!printerName.empty()) SetPrinterIndex(PrinterIndexOf(printerName));
    // The PDF printer that stands in for a missing print system makes a
    // document of a text print too: a PDF page, not raw bytes in a file.
    const std::shared_ptr<TPrinterBackend> backend = PrinterBackend();
    // A borrowed pointer, valid because `backend` stays in scope. It is null when the backend is
    // not a folder one, and then options.windowsPrinting alone decides.
    const auto* files = dynamic_cast<const TFolderPrinterBackend*>(backend.get());
    if (options.windowsPrinting || (files != nullptr && files->Announced() && TextDocumentPrinter())) {
      const std::shared_ptr<TTextDocumentPrinter> printer = TextDocumentPrinter();
      if (!printer) throw EQuorlenError("Document printing is not available in this program");
      printer->Print(lines, CurrentPrinterName(), "Courier New", 10, "Quorlen");
    } else {
      // The lines "A" and "B" with the default options become A LF CR B LF CR FF. The block goes
      // out in a single RawPrint call, so it forms one job; a failure there is shown by RawPrint
      // and not raised here.
      std::string block;
      for (const std::string& line : lines) {
        block += line;
        block += '\n';
        if (options.lineFeedAfterLine) block += '\r';
      }
      for (int i = 0; i < options.numberFeedLines; ++i) block += '\n';
      if (options.pageFeedAtEnd) block += '\f';
      RawPrint(CurrentPrinterName(), block);
    }
  } catch (...) {
    SetPrinterIndex(remembered);
    throw;
  }
  SetPrinterIndex(remembered);
}

// Gives a shared pointer of its own, so a printer replaced by another thread lives on until the
// print using it is done. Null when none is installed.
std::shared_ptr<TTextDocumentPrinter> TextDocumentPrinter() {
  std::lock_guard<std::mutex> lock(g_documentPrinterMutex);
  return g_documentPrinter;
}

std::shared_ptr<TTextDocumentPrinter> SetTextDocumentPrinter(std::shared_ptr<TTextDocumentPrinter> printer) {
  std::lock_guard<std::mutex> lock(g_documentPrinterMutex);
  // Keeping the old pointer here means the replaced printer is not destroyed while the mutex is
  // held.
  std::shared_ptr<TTextDocumentPrinter> previous = g_documentPrinter;
  g_documentPrinter = std::move(printer);
  return previous;
}

// The order of rows matters: the "Windows 95" row accepts any 9x version and would hide "Windows
// 98" if it came first. NT 5.2 matches no row and gives "Unknown".
std::string WindowsVersionName(TWindowsPlatform platform, int major, int minor) {
  for (const VersionName& row : kVersionNames) {
    if (row.platform == platform && Matches(row, major, minor)) return row.name;
  }
  return "Unknown";
}

std::string WindowsVersionName() { return WindowsVersionName(TWindowsPlatform::None, 0, 0); }

std::string LastErrorText() {
  // Read first, because a later library call may overwrite errno.
  const int code = errno;
  return code == 0 ? std::string() : Trim(SystemErrorMessage(code));
}

void TapiDeviceList(std::vector<std::string>& list) {
  list = TMemIniFile(JoinPath(JoinPath(QuorlenRoot(), "etc"), "modems.ini")).ReadSections();
}

bool SoapXmlInstalled(std::string& message) {
  message.clear();
  return true;
}

std::string OleErrorText() {
  try {
    std::string description;
    if (!TakeThreadErrorInfo(description)) return "No extended error description available";
    if (description.find('\0') != std::string::npos) {
      return "ERROR: GetOLEErrorDescription- Null characters found in OLE Error Description";
    }
    return description;
  } catch (...) {
    return "An Quorlen error has occurred while reading the transaction error message";
  }
}

void RegisterAutoStart() {
  TOUReg reg;
  reg.RootKey = hkey_LOCAL_MACHINE;
  reg.SetKey(kRunKeyPath);
  // A machine whose Run key was never written has no entry to refresh; a key
  // that exists but cannot be opened for writing fails below, to the caller.
  if (!reg.OpenKey(false) && !reg.KeyExists(std::string("HKEY_LOCAL_MACHINE\\") + kRunKeyPath)) return;
  const std::string path = ProgramPath("QorlnSrv.exe");
  // The entry is written only if a value holding this exact path was deleted, so a machine where
  // auto-start was removed does not get it back.
  if (reg.DeleteValuesByData(path)) reg.WriteString(kAutoStartValue, path);
  reg.CloseKey();
}

}  // namespace quorlen
