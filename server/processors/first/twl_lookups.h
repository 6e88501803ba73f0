#pragma once
// The first processor's look-ups of earlier transactions in the table where
// KdrCom stored them. Candidate rows are chosen by the masked account and
// count only when their decrypted account equals the request's. Each look-up
// opens its own database; a database error raises to the calling operation.
#include <cstdint>
#include <string>

#include "common/store/original_rule.h"

namespace quorlen {

// What a completion takes from its pre-authorisation.
struct TPreAuthorization {
  bool Swiped = false;
  std::string AMT;
  std::string AUTHCHAR;
  std::string AUTHTRANSID;
  std::string POSENTRYMODE;
  std::string ACQUIRERREFDATA;
  std::string MARKETDATA;
  std::string CVVRESULT;
  std::string AVSRESULT;
  std::string RECEIPTNO;
  std::string MerchantType;
  std::string APPROVALCODE;
};

// The transaction of the last 2 days that a void, an adjustment or a return
// by reference names (kind), by what the request carries (ask: item, or
// "item/batch", approval code, receipt as sent, amount in cents): a chain of
// rows (kChainRows), found by any identity the point of sale was told for
// any row of it. `found` is filled when the outcome is Found.
//   Closed         - the chain's batch was settled since (a void or an
//                    adjustment would reach another item of the open batch);
//   OtherKind      - only a transaction of another kind fits (a void sale
//                    naming a return);
//   HeldForAnother - nothing of the card fits, and the item named is
//                    another card's in the open batch, or the batch named
//                    is not the open one.
enum class TItemOutcome : std::uint8_t { Found, NotFound, Ambiguous, Taken, Closed, OtherKind, HeldForAnother };
struct TOriginalItem {
  std::string ItemNo;
  std::string BatchNo;
  std::string PosEntryMode;
  std::string Cents;  // what the transaction holds now
  // What the standing returns that name it refunded already.
  std::int64_t RefundedCents = 0;
  // What the returns of unknown outcome that name it may have refunded.
  std::int64_t UnknownRefundCents = 0;
};
TItemOutcome FindOriginalItem(TFollowUp kind, const std::string& account, const TOriginalAsk& ask,
                              const std::string& merchantId, const std::string& bankId, TOriginalItem& found);

// Names in the approved return's row `qvid` the sale it refunds (`sale`, as
// RefundedSaleKey gives it), so that the sale's later returns count it. The
// host gets no sale with a return: only the row keeps it.
void NameRefundedSale(const std::string& qvid, const std::string& sale);

// The approved pre-authorisation of the last 60 days that a completion names
// (kind Completion: by approval code; ForceLookup: by the raw receipt and the
// amount). Found: an open one; Taken: the one already completed, `found`
// filled for its second completion.
TOriginalOutcome FindPreAuthorization(TFollowUp kind, const std::string& account, const TOriginalAsk& ask,
                                      const std::string& merchantId, const std::string& bankId,
                                      TPreAuthorization& found);

// A completion of the pre-authorisation with this approval code in the
// merchant's current batch that no void cancelled: its item number and its
// amount in dollars. The completion row keeps the approval code it completed
// (ORIGHOSTTRANSID), whatever approval code the host gave the completion.
bool FindCompletionInBatch(const std::string& account, const std::string& approval, const std::string& merchantId,
                           const std::string& bankId, std::string& itemNo, std::string& amount);

// Whether the pre-authorisation with this approval code has a completion
// that no void took back in a batch the merchant settled since: completing
// it again would capture it twice.
bool CompletedInClosedBatch(const std::string& account, const std::string& approval, const std::string& merchantId,
                            const std::string& bankId);

}  // namespace quorlen
