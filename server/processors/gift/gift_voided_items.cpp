#include "server/processors/gift/gift_voided_items.h"

#include "common/base/text_helpers.h"
#include "common/settings/settings_helpers.h"
#include "common/store/qv_database.h"

namespace quorlen {

bool GiftTransactionVoided(const std::string& hostTransId) {
  const std::string id = Trim(hostTransId);
  if (id.empty()) return false;
  TQVDatabase database;
  // Each link's void row keeps the host transaction id of what it voided.
  database.ExecWaiting("select resultcode from qvtransaction where qvprocessor = 3 and trantype = ?"
                       " and trim(origHostTransId) = ?",
                       {TQVDatabase::TranTypeCode("SV TRANSACTION VOID"), id});
  while (database.Next()) {
    if (IsGiftApprovalCode(Trim(database.FieldByName("RESULTCODE").AsString()))) return true;
  }
  return false;
}

}  // namespace quorlen
