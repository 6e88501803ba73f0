// The reversals due to sales of unknown outcome, sent through KdrCom as after
// a time-out; only over a connection that takes sales back (IP/SSL).
#include <exception>
#include <string>

#include "common/com/link_failures.h"
#include "common/system/transact_log.h"
#include "server/processors/base/due_reversals.h"
#include "server/processors/first/twl_lookups.h"
#include "server/processors/first/twl_transactions.h"

namespace quorlen {

TDueReversalLink TTWLRetailTransactions::DueReversalLink(IRetailRef retail) {
  return {.Operation = "ReverseDueCalls",
          .Kind = "sale",
          .Processor = 1,
          .Merchant = {},
          // A sale sent with neither zip code nor address, as most are.
          .DefaultType = "1",
          .CanReverse = ReversesTimedOutSales(),
          .Send = [this, retail](TDueReversal& due) {
            return ReverseSale(due.Call, retail, due.Type == "2" ? 2 : 1, due.Cents);
          }};
}

TReversalTry TTWLRetailTransactions::ReverseSale(TQVTran& sale, const IRetailRef& retail, int type,
                                                 const std::string& cents) {
  TReversalTry answer;
  answer.Reversed = PartialReversalTransaction(sale, retail, SaleReversal(sale, type, cents), &answer.Answered);
  answer.Code = sale.RESULT_APPROVALCODE.empty() ? sale.RESULT_DESCRIPTION : sale.RESULT_APPROVALCODE;
  // KdrCom says so of a request that went out without an answer.
  answer.Sent = answer.Answered || SaysOutcomeUnknown(sale.RESULT_DESCRIPTION);
  return answer;
}

bool TTWLRetailTransactions::ReverseDueCalls(IRetailRef retail, const std::atomic<bool>* stopping) {
  try {
    ReloadSettings();
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ReverseDueCalls- ") + e.what());
    return true;
  }
  return quorlen::ReverseDueCalls(DueReversalLink(std::move(retail)), stopping);
}

}  // namespace quorlen
