#pragma once
// Printing a transaction's receipt on the receipt printer, or previewing it.
// The settings are read anew at each call. Only the masked card number is
// ever printed, and nothing of a receipt is traced or logged.
#include <string>
#include <vector>

#include "terminal/receipts/rcpt_data.h"

namespace quorlen {

inline constexpr const char* kNoReceiptPrinted =
    "No receipt was printed: a receipt printer is set, but the number of receipt copies is 0.  The manager can set "
    "the number of copies in Setup, General Options, Receipts.";

// The label line below a copy: "Merchant Copy" and "Customer Copy" for the
// first two of two or more copies, a centred blank otherwise.
std::string CopyLabel(int copy, int copies);

// `preview`: the lines in the text viewer as "Receipt Preview", nothing
// printed. Otherwise `copies` copies on [RECEIPTS] RECEIPT_PRINTER, each with
// its label; the clerk confirms each copy after the first. Fewer than one
// copy prints nothing; where a receipt printer is set it notes that it must
// say so, once in the program's run (the clerk would otherwise wait for a
// receipt that never comes): ShowNoReceiptNote says it, after the
// transaction's answer. With no receipt printer set either (the settings'
// defaults), the store prints its receipts elsewhere and nothing is said. A printer
// failure is shown per copy and the next copy is still tried. A check record
// without a result kind gives no receipt at all.
void PrintReceipt(bool preview, int copies, bool reprint, Rcpt_Data receipt);

// Shows kNoReceiptPrinted when a PrintReceipt of this run printed nothing
// for want of copies and it was not shown yet; else nothing.
void ShowNoReceiptNote();

// The electronic-check receipt, as PrintReceipt prints it.
void PrintECheckReceipt(bool preview, int copies, bool reprint, Rcpt_Data receipt);

}  // namespace quorlen
