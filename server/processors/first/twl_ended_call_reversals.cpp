// The reversals of sales whose outcome KdrCom's end left unknown: once
// KdrCom is back each goes, once, as after a time-out.
#include <exception>
#include <string>

#include "common/store/call_journal.h"
#include "common/system/transact_log.h"
#include "server/processors/base/ended_call_reversals.h"
#include "server/processors/first/twl_lookups.h"
#include "server/processors/first/twl_transactions.h"

namespace quorlen {

void TTWLRetailTransactions::ReverseEndedCalls(IRetailRef retail) {
  try {
    ReloadSettings();
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ReverseEndedCalls- ") + e.what());
    return;
  }
  const std::string typeOne = ReversalDueNote("1");
  quorlen::ReverseEndedCalls(
      {.Operation = "ReverseEndedCalls",
       .Kind = "sale",
       .Processor = 1,
       .Merchant = {},
       .DueNotes = {typeOne, ReversalDueNote("2")},
       .CanReverse = ReversesTimedOutSales(),
       .Send = [&](TDueReversal& due, std::string& answer) {
         TQVTran& sale = due.Call;
         PartialReversalTransaction(sale, retail, SaleReversal(sale, due.Note == typeOne ? 1 : 2, due.Cents));
         answer = sale.RESULT_APPROVALCODE;
         return sale.RESULT_SUCCESS;
       }});
}

}  // namespace quorlen
