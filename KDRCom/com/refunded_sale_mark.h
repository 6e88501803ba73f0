#pragma once
// The sale a return by reference refunds, handed by the server before the
// return's call (IGeneral's SetRefundedSale) as "item/batch" (the store's
// RefundedSaleKey). The return's journal entry and its row carry it from the
// moment they are written, whatever becomes of the server meanwhile: a
// return stored while the server was killed, one that waits in the spool,
// and one of unknown outcome all count against their sale. Kept per thread,
// as the request line is, and taken by the next call whatever its method, so
// that it never names the sale of a call it was not meant for.
#include <string>
#include <string_view>

namespace quorlen {

// Whether `sale` has the form of a sale's key: digits, '/', digits, that fit
// the row's column. Anything else is never marked.
bool IsRefundedSaleKey(std::string_view sale);
// Marks the next call of this thread with the sale (an empty text clears
// the mark); false, the mark cleared, when the text is not a sale's key.
bool MarkRefundedSale(std::string_view sale);
// The sale this thread's next call was marked with; the mark is taken.
std::string TakeRefundedSale();

}  // namespace quorlen
