#pragma once
// CLoyalty, FennickCom's ILoyalty: one loyalty transaction per call, recorded
// as one line of "SV_LOY_TRAN.dat" (fz_transaction.h) and never as a row.
#include "FZCom/link/fz_link.h"
#include "common/com/com_iloyalty.h"

namespace quorlen {

class CLoyalty final : public ILoyalty {
 public:
  explicit CLoyalty(CFZApi& api = CFZApi::Instance()) : api_(api) {}

  QUORLEN_ILOYALTY_METHODS(QUORLEN_COM_OVERRIDE)

 private:
  CFZApi& api_;
};

}  // namespace quorlen
