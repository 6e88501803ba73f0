#pragma once
// CStoreValue, FennickCom's IStoreValue: one gift-card transaction per call,
// stored as one QVTRANSACTION row (fz_transaction.h). In the redemption,
// `bstrUsrParam1` "TIP" or "tip" (exactly) marks a tip redemption; the
// transaction code and the record name stay those of a redemption.
#include "FZCom/link/fz_link.h"
#include "common/com/com_istorevalue.h"

namespace quorlen {

class CStoreValue final : public IStoreValue {
 public:
  explicit CStoreValue(CFZApi& api = CFZApi::Instance()) : api_(api) {}

  QUORLEN_ISTOREVALUE_METHODS(QUORLEN_COM_OVERRIDE)

 private:
  CFZApi& api_;
};

}  // namespace quorlen
