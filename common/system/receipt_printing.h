#pragma once
// Printing a list of lines the way this machine's receipt printer is set up:
// the four options of [RECEIPTS] in the merchant settings' local file.
#include <string>
#include <vector>

#include "common/system/windows_integration.h"

namespace quorlen {

// "WINDOWS_RCPT_PRINTING", "LINE_FEED_AFTER_LINE", "PAGE_FEED_AT_END" and
// "NUMBER_FEED_LINES" as the merchant settings read them now.
TReceiptPrintOptions ReceiptPrintOptionsFromSettings();

// PrintStringList with the options of the merchant settings, read anew for
// every call so that a changed setting takes effect at once.
void PrintStringListWithReceiptSettings(const std::vector<std::string>& lines,
                                        const std::string& printerName);

}  // namespace quorlen
