/*
 * Builds the lines of a card or check receipt once, then shows them in the text viewer or prints
 * them copy by copy. PrintReceipt hands check records on to PrintECheckReceipt, and both end in
 * PreviewOrPrint with the printer name read from the settings. Two atomic flags carry the note of
 * an unprinted receipt from there to ShowNoReceiptNote, which shows it later.
 */
#include "terminal/receipts/print_receipt.h"

#include <atomic>

#include "common/base/text_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/receipt_printing.h"
#include "platform/prompt.h"
#include "terminal/receipts/receipt_lines.h"
#include "terminal/reports/detail_text.h"

namespace quorlen {

namespace {

// Whether the note of a receipt not printed is due, and whether it was said.
std::atomic<bool> g_noReceiptDue{false};
std::atomic<bool> g_noReceiptTold{false};

void PreviewOrPrint(const std::vector<std::string>& lines, bool preview, int copies, const std::string& printerName) {
  if (preview) {
    ShowDetailText(lines, "Receipt Preview", TWindowState::Normal);
    return;
  }
  if (copies < 1) {
    // With no receipt printer set either, the store prints its receipts
    // elsewhere (the point of sale), as a new installation does: nothing to say.
    if (!Trim(printerName).empty() && !g_noReceiptTold.load()) g_noReceiptDue = true;
    return;
  }
  for (int copy = 0; copy < copies; ++copy) {
    if (copy > 0) ShowWarning("Press Enter to print next receipt", "Print Receipt");
    // Each copy starts from the bare lines, so the label of the copy before is not carried along.
    std::vector<std::string> page = lines;
    page.emplace_back(" ");
    page.push_back(CopyLabel(copy, copies));
    PrintStringListWithReceiptSettings(page, printerName);
  }
}

}  // namespace

void ShowNoReceiptNote() {
  // The due flag is taken first: with nothing due, the told flag stays false and a later note can
  // still show. Once told, PreviewOrPrint no longer sets the due flag.
  if (!g_noReceiptDue.exchange(false) || g_noReceiptTold.exchange(true)) return;
  ShowInformation(kNoReceiptPrinted, "Print Receipt");
}

std::string CopyLabel(int copy, int copies) {
  if (copies >= 2 && copy == 0) return CenterText("Merchant Copy");
  if (copies >= 2 && copy == 1) return CenterText("Customer Copy");
  // A third copy gets the 20 blanks of an empty centred text.
  return CenterText("");
}

void PrintReceipt(bool preview, int copies, bool reprint, Rcpt_Data receipt) {
  if (receipt.IsCheck) {
    if (!receipt.CheckResult.empty()) PrintECheckReceipt(preview, copies, reprint, std::move(receipt));
    return;
  }
  const TVSKKDRini settings(false);
  PreviewOrPrint(CardReceiptLines(receipt, reprint, TReceiptHeading::FromSettings(settings), LocalNow()), preview,
                 copies, settings.ReceiptPrinter);
}

void PrintECheckReceipt(bool preview, int copies, bool reprint, Rcpt_Data receipt) {
  const TVSKKDRini settings(false);
  PreviewOrPrint(ECheckReceiptLines(receipt, reprint, TReceiptHeading::FromSettings(settings)), preview, copies,
                 settings.ReceiptPrinter);
}

}  // namespace quorlen
