// The server's pass of the reversals due, on the runner's thread: its own
// settings objects, KdrCom's object shared with the request loop (one call
// at a time on its connection) and EFSNet store links of its own. A link
// that cannot reverse costs the pass no read of the rows.
#include "common/settings/vskkdr_ini.h"
#include "server/processing/connection_manager.h"
#include "server/processing/processor_numbers.h"
#include "server/processors/base/processor_link_factory.h"

namespace quorlen {

bool TConnectionManager::ReverseDueCalls(const std::atomic<bool>& stopping) {
  bool reached = true;
  const TVSKKDRini merchant(false);
  std::shared_ptr<IRetail> retail;
  {
    std::lock_guard lock(runnerRetailLock_);
    retail = runnerRetail_;
  }
  // Over the modem nothing goes back: not even the link is made for it.
  if (merchant.CreditCardProcessor == kFirstProcessor && retail && ReversesTimedOutSales(merchant)) {
    reached = ProcessorLinkFactory().MakeTWLTransactions()->ReverseDueCalls(retail, &stopping);
  }
  return ReverseDueConcordCalls(&stopping) && reached;
}

}  // namespace quorlen
