#pragma once
// The items of the host's open batch that the store already holds. The host
// numbers the items of a batch one by one, and a settled batch (an approved
// balance or force balance) starts its numbers again: an approval that gives
// a new sale an item number the store holds for another row of the batch
// names that row's request, not the sale's (a copy of an earlier answer).
#include <optional>
#include <string>

namespace quorlen {

// Whether a first-processor row stored since the last approved balance
// carries item `itemNo` of batch `batchNo` (compared as numbers where both
// are digits: "0003" is item 3). False for an empty batch or item number.
// Opens its own connection; a database that cannot be read raises.
bool BatchHoldsItem(const std::string& batchNo, const std::string& itemNo);
// The amount (in cents, as the row holds it) of the row BatchHoldsItem
// finds; none where it finds none.
std::optional<std::string> HeldItemAmount(const std::string& batchNo, const std::string& itemNo);

// The amount (in cents, as the row holds it) the store's row of item
// `itemNo` of the open batch was booked at, where an approved partial
// reversal of the store's own brought that row down to `cents` since: what
// the host may still give as the item's amount, as it was captured. None
// where the store changed no amount of that item to `cents`. The reversal is
// the row's by its card, its merchant and the original amount it names, or,
// where the host gave no original amount, by being stored right after it
// (as the server's look-up of a partial reversal's item reads it).
// Opens its own connection; a database that cannot be read raises.
std::optional<std::string> ReducedItemBooking(const std::string& itemNo, const std::string& cents);

}  // namespace quorlen
