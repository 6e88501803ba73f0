#pragma once
// The reports window plugged into the main window's entry points; the other
// entry points keep the ones installed before.
#include <memory>

#include "terminal/shell/terminal_entry_points.h"

namespace quorlen {

class TReportsEntryPoints : public TTerminalEntryPoints {
 public:
  explicit TReportsEntryPoints(std::shared_ptr<TTerminalEntryPoints> others) : others_(std::move(others)) {}

  void ShowReportsDialog() override;
  bool PrintReportFromCommandLine() override { return others_->PrintReportFromCommandLine(); }
  void ShowTranLookupDialog() override { others_->ShowTranLookupDialog(); }
  void ShowConcordTranLookupDialog() override { others_->ShowConcordTranLookupDialog(); }
  bool SelectTransactionItem(const std::string& kind, TTransactionPick& pick) override {
    return others_->SelectTransactionItem(kind, pick);
  }
  bool SelectGiftTransactionItem(TGiftTransactionPick& pick) override {
    return others_->SelectGiftTransactionItem(pick);
  }

 private:
  std::shared_ptr<TTerminalEntryPoints> others_;
};

// Installs the reports window over the entry points installed now.
void InstallReportsEntryPoints();

}  // namespace quorlen
