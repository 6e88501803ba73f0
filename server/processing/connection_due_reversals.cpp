// The server's pass of the reversals due, on the runner's thread: its own
// settings objects, KdrCom's object shared with the request loop (one call
// at a time on its connection) and EFSNet store links of its own. A link
// that cannot reverse costs the pass no read of the rows; the first
// processor's link on its modem back-up looks whether one is due, to bring
// its IP link back for it at the re-connect. The late answers KdrCom read go
// to the trace first: one may have made a reversal due again.
#include "common/base/qv_constants.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/late_answer_notices.h"
#include "server/processing/connection_manager.h"
#include "server/processing/processor_numbers.h"
#include "server/processors/base/due_reversals.h"
#include "server/processors/base/processor_link_factory.h"

namespace quorlen {

bool TConnectionManager::ReverseDueCalls(const std::atomic<bool>& stopping) {
  TraceLateAnswerNotices();
  StartDueReversalPass();
  bool reached = true;
  const TVSKKDRini merchant(false);
  std::shared_ptr<IRetail> retail;
  {
    std::lock_guard lock(runnerRetailLock_);
    retail = runnerRetail_;
  }
  // A modem with no IP link behind it takes nothing back: not even the link is made for it.
  const bool mayReverse = ReversesTimedOutSales(merchant) || merchant.CommTypeSecondary == ConnTypeIP;
  if (merchant.CreditCardProcessor == kFirstProcessor && retail && mayReverse) {
    reached = ProcessorLinkFactory().MakeTWLTransactions()->ReverseDueCalls(retail, &stopping);
  }
  return ReverseDueConcordCalls(&stopping) && reached;
}

}  // namespace quorlen
