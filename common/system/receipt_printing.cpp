/*
 * Copies four receipt settings into the options that PrintStringList takes, so callers pass only
 * the lines and a printer name.
 */
#include "common/system/receipt_printing.h"

#include "common/settings/vskkdr_ini.h"

namespace quorlen {

TReceiptPrintOptions ReceiptPrintOptionsFromSettings() {
  const TVSKKDRini settings(false);
  TReceiptPrintOptions options;
  options.windowsPrinting = settings.WindowsRcptPrinting;
  options.lineFeedAfterLine = settings.LineFeedAfterLine;
  options.pageFeedAtEnd = settings.PageFeedAtEnd;
  options.numberFeedLines = settings.NumberFeedLines;
  return options;
}

// The lines and printer name go through unchanged; an empty list is not filtered out here.
void PrintStringListWithReceiptSettings(const std::vector<std::string>& lines,
                                        const std::string& printerName) {
  PrintStringList(lines, printerName, ReceiptPrintOptionsFromSettings());
}

}  // namespace quorlen
