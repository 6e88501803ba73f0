#pragma once
// What FennickCom makes of a gift host frame that no request took: one that
// waited on the held line before a request, or one passed over as another
// request's answer (its echoed fields name another request). Where the frame
// approves a kind that moves value on a card (a redemption, an issuance, a
// reload, an activation, a void, an adjustment...) the owner must learn of it
// from more than the traffic log: the traffic log gets one readable line and
// the audit one warning, each with the kind, the amount and the card's last
// four, and the request before it on the line; never more of the card.
#include <string>
#include <string_view>

namespace quorlen {

// A request as a frame no request took shows it: "SV REDEMPTION of $10.00,
// card ending 1234". `cents`: the purchase amount sent (may be empty).
std::string FZUnclaimedSummary(const std::string& kind, const std::string& cents, const std::string& account);

// Whether the store holds a row of the batch and reference number with that
// response code, amount in cents and card's last four
// (CFZTranHistory::HoldsAnswer).
using TFZStoreHolds = bool (*)(const std::string& batchNo, const std::string& batchRefNo,
                               const std::string& responseCode, const std::string& amountCents,
                               const std::string& lastFour);

// The text of the report on `frame`, read by its own code's layout; empty
// when it says the host moved no value (a decline, an inquiry, a close-out,
// a frame that cannot be read). `before`: the summary of the request before
// it on the line (empty: none). It says the host sent its answer again only
// where the store holds the row of that reference number with the frame's
// amount and card; otherwise that a charge may stand at the host.
std::string FZUnclaimedAnswerText(std::string_view frame, std::string_view before, TFZStoreHolds storeHolds);

// Writes the report of FZUnclaimedAnswerText, looked up in the store, to the
// traffic log and the audit; nothing for a frame that moved no value.
void ReportFZUnclaimedAnswer(std::string_view frame, std::string_view before);

}  // namespace quorlen
