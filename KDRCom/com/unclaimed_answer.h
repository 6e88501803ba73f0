#pragma once
// What KdrCom makes of a host frame that no request took: one that waited on
// the held line before a request, or one passed over as another request's
// answer. Where the frame says the host moved money (it carries an approval
// code or an item number, or it confirms a reversal) the owner must learn of
// it from more than the traffic log: the error log gets one line and the
// audit one warning, each with what the host did, the item, the amount and
// the card's last four of the request before it, never more of the card.
#include <optional>
#include <string>
#include <string_view>

namespace quorlen {

// What a host frame says the host did, read as the host's answer of any
// kind (card, pre-authorisation, debit, check, reversal): what it did
// ("approved", "reversed"), its words and the item, amount and approval code
// it names, as the host wrote them (ShownHostValue for a log).
struct THostAction {
  const char* Did = "";
  std::string Verbiage, BatchNo, ItemNo, Amount, ApprovalCode;
};
// A value of the host's as the logs may show it: masked and printable.
std::string ShownHostValue(const std::string& value);
// None where it says the host moved no money (a decline, a frame that cannot be read).
std::optional<THostAction> HostMovedMoney(std::string_view frame);

// A request as a frame no request took shows it: "CC Purchase of $10.00,
// card ending 1111". `account`: the card's number or its mask.
std::string UnclaimedSummary(const std::string& description, const std::string& cents, const std::string& account);

// The text of the report on `frame`, read as the host's answer of any kind
// (card, debit, reversal, check); empty when it says the host moved no money
// (a decline, or a frame that cannot be read). `before`: the summary of the
// request before on the line (empty: none). `heldAmount`: the amount of the
// row the store holds of a batch's item number, none where it holds none. A
// frame naming an item the store holds is the host's answer again only where
// a request went before it on the line and the frame's amount is the row's;
// otherwise it may be the answer to the request in hand under an item number
// given again (a host that started its items again), and the words say a
// charge may stand at the host.
std::string UnclaimedAnswerText(std::string_view frame, std::string_view before,
                                std::optional<std::string> (*heldAmount)(const std::string& batchNo,
                                                                         const std::string& itemNo));

// Writes the report of UnclaimedAnswerText, looked up in the store, to the
// error log and the audit; nothing for a frame that moved no money.
void ReportUnclaimedAnswer(std::string_view frame, std::string_view before);

}  // namespace quorlen
