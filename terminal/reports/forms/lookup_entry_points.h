#pragma once
// The look-up windows plugged into the main window's entry points: the
// transaction look-ups (first processor and EFSNet), the prior transaction
// picker and the gift transaction picker. The other entry points
// keep the ones installed before.
#include <memory>

#include "terminal/shell/terminal_entry_points.h"

namespace quorlen {

class TLookupEntryPoints : public TForwardingEntryPoints {
 public:
  using TForwardingEntryPoints::TForwardingEntryPoints;

  void ShowTranLookupDialog() override;
  void ShowConcordTranLookupDialog() override;
  bool SelectTransactionItem(const std::string& kind, TTransactionPick& pick) override;
  std::string PickedRowChanged(const std::string& kind, const TTransactionPick& pick) override;
  bool SelectGiftTransactionItem(TGiftTransactionPick& pick) override;
};

// Installs the look-ups over the entry points installed now.
void InstallLookupEntryPoints();

}  // namespace quorlen
