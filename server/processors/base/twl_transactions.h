#pragma once
// The link to the first processor through its local server KdrCom. Every
// operation takes the working record, writes the host's answer into it and
// catches and traces its own failures; the caller relies on nothing else.
// The IRetail argument is a counted copy of the reference the processing
// object holds; it is empty when the server object could not be created.
#include <atomic>
#include <memory>

#include "common/com/com_iretail.h"
#include "server/core/qv_tran.h"

namespace quorlen {

using IRetailRef = std::shared_ptr<IRetail>;

class TTWLTransactions {
 public:
  virtual ~TTWLTransactions() = default;

  // `isOverride`: the host is told to accept a duplicate. Callers pass false;
  // the link repeats the call once with true when the host answers a
  // duplicate and the server settings accept duplicates.
  virtual void PurchaseTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) = 0;
  virtual void ReturnTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) = 0;
  virtual void DebitPurchaseTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) = 0;
  virtual void DebitReturnTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) = 0;
  virtual void ForceTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) = 0;
  virtual void PreAuthTransaction(TQVTran& tran, IRetailRef retail) = 0;
  // Void sale, void return and debit void.
  virtual void VoidTransaction(TQVTran& tran, IRetailRef retail) = 0;
  // Both check types; the record's type code tells them apart.
  virtual void CheckVerificationTransaction(TQVTran& tran, IRetailRef retail) = 0;
  virtual void AdjustmentTransaction(TQVTran& tran, IRetailRef retail) = 0;
  virtual void BalanceRequest(TQVTran& tran, IRetailRef retail) = 0;
  virtual void ForceBalanceRequest(TQVTran& tran, IRetailRef retail) = 0;
  virtual void ECheckVerifyTransaction(TQVTran& tran, IRetailRef retail) = 0;
  virtual void ECheckVoidTransaction(TQVTran& tran, IRetailRef retail) = 0;
  virtual void ECheckOverrideTransaction(TQVTran& tran, IRetailRef retail) = 0;
  virtual void ECheckDepositTransaction(TQVTran& tran, IRetailRef retail) = 0;
  // `requested` false is the hold-line keep-alive: on an IP connection it
  // only pings the host and gives 1.
  virtual int TotalsReview(TQVTran& tran, bool requested, IRetailRef retail) = 0;
  // The report text, built from the transaction database into RESULT_REPORT.
  virtual void GetReport(TQVTran& tran) = 0;
  // Sends the reversals due to stored rows of unknown outcome, one try each
  // (due_reversals.h; a link without them has nothing to send). False when a
  // try met no host.
  virtual bool ReverseDueCalls(IRetailRef retail, const std::atomic<bool>* stopping) {
    (void)retail;
    (void)stopping;
    return true;
  }
};

}  // namespace quorlen
