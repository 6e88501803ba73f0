/*
 * Holds the one process-wide set of entry points and the default answers used until another set is
 * installed. Callers reach the current set through a reference, while installing swaps the shared
 * pointer behind it and hands the old one back, which lets a forwarding set keep its predecessor
 * alive.
 */
#include "terminal/shell/terminal_entry_points.h"

#include <iostream>

#include "platform/prompt.h"
#include "terminal/shell/terminal_start.h"

namespace quorlen {

namespace {

void NotInThisBuild() { ShowMessage(kNotInThisBuild, kTerminalTitle); }

std::shared_ptr<TTerminalEntryPoints>& Installed() {
  static std::shared_ptr<TTerminalEntryPoints> entryPoints = std::make_shared<TTerminalEntryPoints>();
  return entryPoints;
}

}  // namespace

void TTerminalEntryPoints::ShowReportsDialog() { NotInThisBuild(); }

bool TTerminalEntryPoints::PrintReportFromCommandLine() {
  // A scheduled report run has nobody to read a box: the failure goes to
  // standard error and into the exit status.
  std::cerr << "Report printing is not in this build" << std::endl;
  return false;
}

void TTerminalEntryPoints::ShowTranLookupDialog() { NotInThisBuild(); }

void TTerminalEntryPoints::ShowConcordTranLookupDialog() { NotInThisBuild(); }

bool TTerminalEntryPoints::SelectTransactionItem(const std::string& /*kind*/, TTransactionPick& pick) {
  NotInThisBuild();
  pick.itemNumber.clear();
  pick.amount.clear();
  return false;
}

std::string TTerminalEntryPoints::PickedRowChanged(const std::string& /*kind*/, const TTransactionPick& /*pick*/) {
  // The default never picks a row, so there is no change to ask about.
  return "";
}

bool TTerminalEntryPoints::SelectGiftTransactionItem(TGiftTransactionPick& pick) {
  NotInThisBuild();
  pick.itemNumber.clear();
  pick.amount.clear();
  return false;
}

// The reference lasts only while someone owns the object; do not keep it across an installation.
TTerminalEntryPoints& TerminalEntryPoints() { return *Installed(); }

std::shared_ptr<TTerminalEntryPoints> SetTerminalEntryPoints(std::shared_ptr<TTerminalEntryPoints> entryPoints) {
  // Replacing null before the swap keeps the installed pointer non-null, which the dereference in
  // TerminalEntryPoints relies on.
  if (!entryPoints) entryPoints = std::make_shared<TTerminalEntryPoints>();
  std::swap(Installed(), entryPoints);
  return entryPoints;
}

}  // namespace quorlen
