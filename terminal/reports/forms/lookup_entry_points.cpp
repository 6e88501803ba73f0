/*
 * Forwards five of the main window's entry points to the free functions that open the look-up
 * windows or ask about a picked row, unpacking the pick structures into separate arguments.
 * InstallLookupEntryPoints puts this class over the entry points in force, so it has to run after
 * the installation of those it should cover.
 */
#include "terminal/reports/forms/lookup_entry_points.h"

#include "terminal/reports/forms/Fconcord_tran_lookup.h"
#include "terminal/reports/forms/Fgift_item_no_lookup.h"
#include "terminal/reports/forms/Ftermitemnolookup.h"
#include "terminal/reports/forms/Ftran_lookup.h"

namespace quorlen {

// The namespace qualifier is needed: the plain name would find this method itself and recurse
// without end.
void TLookupEntryPoints::ShowTranLookupDialog() { quorlen::ShowTranLookupDialog(); }

void TLookupEntryPoints::ShowConcordTranLookupDialog() { quorlen::ShowConcordTranLookupDialog(); }

bool TLookupEntryPoints::SelectGiftTransactionItem(TGiftTransactionPick& pick) {
  return quorlen::SelectGiftTransactionItem(pick.itemNumber, pick.amount, pick.account, pick.batchNumber,
                                            pick.batchReferenceNumber);
}

bool TLookupEntryPoints::SelectTransactionItem(const std::string& kind, TTransactionPick& pick) {
  return quorlen::SelectTransactionItem(kind, pick.itemNumber, pick.amount, pick.cardNumber, pick.expiry,
                                        pick.approvalCode, pick.merchantId, &pick.pickedRow, &pick.receipt);
}

std::string TLookupEntryPoints::PickedRowChanged(const std::string& kind, const TTransactionPick& pick) {
  // The braces fill TPickedItem by position, so the order must follow its fields.
  return quorlen::PickedRowChanged(kind, {pick.itemNumber, pick.amount, pick.cardNumber, pick.expiry,
                                          pick.approvalCode, pick.merchantId, pick.pickedRow, pick.receipt});
}

void InstallLookupEntryPoints() {
  InstallOverCurrentEntryPoints<TLookupEntryPoints>();
}

}  // namespace quorlen
