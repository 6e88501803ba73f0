/*
 * Builds the result as ordered name and value pairs and writes them as NAME=value lines. The
 * builders may leave values empty, because the writer drops those lines. A failed write is thrown,
 * and the message for it is put together separately.
 */
#include "terminal/shell/result_file.h"

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/store/report_utility.h"
#include "platform/system_root.h"

namespace quorlen {

TResultLines CompletedResultLines(const Rcpt_Data& receipt) {
  const std::string& account = receipt.IsGift ? receipt.GiftAccount : receipt.CardNumber;
  std::string amount = receipt.Amount;
  // The gift test comes first, so a receipt with both flags set reports the gift amount.
  if (receipt.IsGift) {
    amount = receipt.GiftAmount;
  } else if (receipt.IsDebit) {
    amount = receipt.DebitTotal;
  }
  return {{"RESULT", "SUCCESS"},
          {"TYPE", receipt.TranType},
          {"APPROVALCODE", receipt.Approval},
          {"ACCOUNT", MaskAccount(account)},
          {"ACCOUNTTYPE", receipt.IsGift ? std::string() : CardTypeName(receipt.CardNumber)},
          {"AMOUNT", amount},
          {"AVSRESULT", receipt.AvsResult},
          {"CVRESULT", receipt.CvResult}};
}

TResultLines NotCompletedResultLines() { return {{"RESULT", kNotCompletedText}}; }

void WriteResultFile(const std::string& path, const TResultLines& lines) {
  std::string text;
  for (const auto& [name, value] : lines) {
    if (!value.empty()) text += name + "=" + value + "\r\n";
  }
  const std::string file = MapPath(path);
  const std::size_t slash = file.find_last_of('/');
  // A bare name belongs to the current folder, and "/r.txt" keeps its "/" as the folder instead of
  // an empty text.
  const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
  // The caller names the folder; a missing one is its mistake, not ours to make.
  if (!DirectoryExists(folder) || !WriteFileAtomic(file, text)) {
    throw EQuorlenError("Cannot create file \"" + path + "\".");
  }
}

std::string ResultFileErrorMessage(const std::string& error, const std::string& path) {
  return kResultFileErrorText + error + "\n\nResultFile=" + path;
}

}  // namespace quorlen
