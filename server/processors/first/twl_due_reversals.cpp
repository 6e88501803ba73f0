// The reversals due to sales of unknown outcome, sent through KdrCom as after
// a time-out; only over a connection that takes sales back (IP/SSL). A link
// a failed call moved to its modem back-up takes nothing back: while a
// reversal is due, the pass brings the IP link back as soon as its host
// answers, as the re-connect does, not only at the re-connect a sale's end
// schedules.
#include <exception>
#include <string>

#include "common/base/qv_constants.h"
#include "server/processors/base/requests_first.h"
#include "server/processors/first/twl_ip_utils.h"

#include "common/com/link_failures.h"
#include "common/system/transact_log.h"
#include "server/processors/base/due_reversals.h"
#include "server/processors/first/twl_lookups.h"
#include "server/processors/first/twl_transactions.h"

namespace quorlen {

TDueReversalLink TTWLRetailTransactions::DueReversalLink(IRetailRef retail) {
  return {.Operation = "ReverseDueCalls",
          .Kind = "sale",
          .Processor = kFirstProcessorLink,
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

namespace {

bool OnIPLinksModemBackUp(const TVSKKDRiniValues& merchant) {
  return merchant.CommTypePrimary == ConnTypeModem && merchant.CommTypeSecondary == ConnTypeIP &&
         merchant.IPType == ConnTypeIPSSL;
}

}  // namespace

bool TTWLRetailTransactions::ReverseDueCalls(IRetailRef retail, const std::atomic<bool>* stopping) {
  try {
    ReloadSettings();
    if (OnIPLinksModemBackUp(FMerchantIni)) {
      if (!AnyReversalDue(1)) return true;
      // The hosts are asked between the requests, which see the link switched
      // only once it answers.
      if (!GiveWayToRequests(kFirstProcessorLink, stopping)) return true;
      if (!TTWLIPUtils().PingGatewayHosts(true)) return false;
      TVSKKDRini merchant;
      if (!OnIPLinksModemBackUp(merchant)) return true;
      TransactLog(false, 0, "ReverseDueCalls- IP host pinged successfully - Switching back to IP");
      merchant.CommTypePrimary = ConnTypeIP;
      merchant.CommTypeSecondary = ConnTypeModem;
      merchant.Save();
      ReloadSettings();
    }
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ReverseDueCalls- ") + e.what());
    return true;
  }
  return quorlen::ReverseDueCalls(DueReversalLink(std::move(retail)), stopping);
}

}  // namespace quorlen
