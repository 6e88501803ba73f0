#include "terminal/reports/forms/lookup_entry_points.h"

#include "terminal/reports/forms/Ftermitemnolookup.h"
#include "terminal/reports/forms/Ftran_lookup.h"

namespace quorlen {

void TLookupEntryPoints::ShowTranLookupDialog() { quorlen::ShowTranLookupDialog(); }

bool TLookupEntryPoints::SelectTransactionItem(const std::string& kind, TTransactionPick& pick) {
  return quorlen::SelectTransactionItem(kind, pick.itemNumber, pick.amount, pick.cardNumber, pick.expiry,
                                        pick.approvalCode, pick.merchantId);
}

void InstallLookupEntryPoints() {
  std::shared_ptr<TTerminalEntryPoints> previous = SetTerminalEntryPoints(nullptr);
  SetTerminalEntryPoints(std::make_shared<TLookupEntryPoints>(previous));
}

}  // namespace quorlen
