#include "terminal/receipts/print_receipt.h"

#include <atomic>

#include "common/settings/vskkdr_ini.h"
#include "common/system/receipt_printing.h"
#include "platform/prompt.h"
#include "terminal/receipts/receipt_lines.h"
#include "terminal/reports/detail_text.h"

namespace quorlen {

namespace {

void PreviewOrPrint(const std::vector<std::string>& lines, bool preview, int copies, const std::string& printerName) {
  if (preview) {
    ShowDetailText(lines, "Receipt Preview", TWindowState::Normal);
    return;
  }
  if (copies < 1) {
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) ShowInformation(kNoReceiptPrinted, "Print Receipt");
    return;
  }
  for (int copy = 0; copy < copies; ++copy) {
    if (copy > 0) ShowWarning("Press Enter to print next receipt", "Print Receipt");
    std::vector<std::string> page = lines;
    page.emplace_back(" ");
    page.push_back(CopyLabel(copy, copies));
    PrintStringListWithReceiptSettings(page, printerName);
  }
}

}  // namespace

std::string CopyLabel(int copy, int copies) {
  if (copies >= 2 && copy == 0) return CenterText("Merchant Copy");
  if (copies >= 2 && copy == 1) return CenterText("Customer Copy");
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
