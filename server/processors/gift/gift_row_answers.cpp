#include "server/processors/gift/gift_row_answers.h"

#include <charconv>
#include <cstdint>

#include "common/base/text_helpers.h"
#include "common/settings/settings_helpers.h"
#include "common/store/last_tran_records.h"
#include "server/processors/gift/fz_transaction.h"
#include "server/processors/gift/gift_web_response.h"

namespace quorlen {

namespace {

// The web link's answer: an approval gives the balance the host sent, which
// its row keeps in cents; a decline the code, four digits, and its text.
void WebAnswerFromRow(const TQVTransactionValues& row, TQVTran& tran) {
  tran.RESULT_SUCCESS = IsGiftApprovalCode(row.RESULTCODE);
  if (!tran.RESULT_SUCCESS) {
    tran.RESULT_APPROVALCODE = PadLeft(row.RESULTCODE, '0', 4);
    tran.RESULT_DESCRIPTION = TFZWebResponse::ResponseText(row.RESULTCODE);
    return;
  }
  tran.RESULT_DESCRIPTION = "Approved";
  const std::string& balance = row.GIFT_BALANCEAMT;
  int64_t cents = 0;
  const auto [end, error] = std::from_chars(balance.data(), balance.data() + balance.size(), cents);
  if (!balance.empty() && error == std::errc() && end == balance.data() + balance.size()) {
    tran.RESULT_BALANCE = CentsToAmountText(cents);
  }
}

}  // namespace

void GiftAnswerFromRow(const TQVTransactionValues& row, TQVTran& tran) {
  if (TFZStoreValueTransactions::KnowsCode(row.RESULTCODE)) {
    TFZStoreValueTransactions::ResultOfRow(TLastGFTranFileRecord(row), tran);
  } else {
    WebAnswerFromRow(row, tran);
  }
}

}  // namespace quorlen
