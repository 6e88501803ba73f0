#pragma once
// Services of the desktop and of the installed components, for the rest of the
// system: raw printing, printing a list of lines with the receipt-printer
// settings, the name of the running Windows version, the system's text for the
// last error, the modem devices, the check for the XML and SOAP components, the
// text of the last local-server error and the refresh of the server's
// auto-start entry. None keeps state.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quorlen {

// Sends the bytes unchanged to the printer as one job. Each failing step is
// shown in a warning box captioned "Print" and gives false; never raises.
bool RawPrint(const std::string& printerName, const char* data, std::size_t length);
bool RawPrint(const std::string& printerName, const std::string& data);

// The receipt-printer settings of [RECEIPTS] of the merchant settings that
// printing a list of lines obeys, with their defaults.
struct TReceiptPrintOptions {
  bool windowsPrinting = false;    // "WINDOWS_RCPT_PRINTING": print as a document, not raw
  bool lineFeedAfterLine = true;   // "LINE_FEED_AFTER_LINE": a CR after each line's LF
  bool pageFeedAtEnd = true;       // "PAGE_FEED_AT_END": a form feed at the end
  int numberFeedLines = 0;         // "NUMBER_FEED_LINES": further line feeds at the end
};

// Prints the lines on the named printer (or the current one when the name is
// empty; a name that is not a printer means the default printer). Raw: each
// line, LF and, when set, CR; then the feed lines; then, when set, FF. As a
// document: the lines in "Courier New" 10 through the document printer, titled
// "Quorlen". The current printer is the same afterwards in every case.
void PrintStringList(const std::vector<std::string>& lines, const std::string& printerName,
                     const TReceiptPrintOptions& options = {});

// Prints lines as a document; the programs with windows install one (Qt).
class TTextDocumentPrinter {
 public:
  virtual ~TTextDocumentPrinter() = default;
  virtual void Print(const std::vector<std::string>& lines, const std::string& printerName,
                     const std::string& fontName, int pointSize, const std::string& title) = 0;
};
std::shared_ptr<TTextDocumentPrinter> TextDocumentPrinter();
// Gives the previous one.
std::shared_ptr<TTextDocumentPrinter> SetTextDocumentPrinter(std::shared_ptr<TTextDocumentPrinter> printer);

enum class TWindowsPlatform { None, Win32s, Windows9x, WindowsNT };
// The name of a Windows version by platform and version number: "Win32s",
// "Windows 95", "Windows 98", "Windows NT", "Windows 2000", "Windows XP" or "Unknown".
std::string WindowsVersionName(TWindowsPlatform platform, int major, int minor);
// The running system's: "Unknown", as it is no Windows.
std::string WindowsVersionName();

// The system's text for the calling thread's last error (errno), trimmed;
// empty when there is none.
std::string LastErrorText();

// Replaces the list by the names of the modem lines the modem stand-in knows
// (the sections of <root>/etc/modems.ini).
void TapiDeviceList(std::vector<std::string>& list);

// The XML and SOAP libraries the EFSNet link needs are linked into every
// program, so they are always present: true, and an empty message.
bool SoapXmlInstalled(std::string& message);

// The description of the calling thread's last failed local-server call, or
// "No extended error description available". Never raises.
std::string OleErrorText();

// Refreshes the server's auto-start entry: every value of the Run key of
// HKEY_LOCAL_MACHINE whose data is the server program's path is deleted and,
// only when one was, "ORVMonitor" is written with that path. Failures of the
// registry are passed to the caller.
void RegisterAutoStart();

}  // namespace quorlen
