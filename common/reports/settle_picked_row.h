#pragma once
// The row of unknown outcome the owner picked in the prior transaction picker
// and settled with a void or force. The picker names the row by what it
// shows of it, its date and time, and the terminal sends that name with the
// void or force (after the fields of the point of sale's layout, which no
// point of sale has to send). Once the host approved the void or force, the
// server writes the settling note into the picked row (SettledNote), so the
// reports read it SETTLED with what settled it and its reversal is no longer
// due; the reports then let that void or force settle no other row
// (open_unknown_outcomes.h). The name only chooses among the rows the void or
// force could settle anyway: an open row of unknown outcome of the same card,
// amount and merchant, of a kind the void takes back or the force stands
// for, made before it; a void of an item the store holds an approved row of
// voided that row and settles none.
#include <cstdint>
#include <string>

namespace quorlen {

class TQVDatabase;

// How the terminal's notice of a picked row that changed since the pick ends
// (the void is not sent then).
inline constexpr const char* kPickedVoidNotSent = "The void is not sent.";

// The name of a picked row: the date and time the picker shows it with
// ("03/14/26 10:30:00").
std::string PickedRowMark(const std::string& shownDate, const std::string& shownTime);

// The approved void or plain force made for a picked row.
struct TPickedRowSettle {
  std::string Mark;  // PickedRowMark of the row picked
  bool IsVoid = true;
  std::string Account;  // the card, in clear
  int64_t Cents = 0;    // the amount, its sign left off
  std::string MerchantID;
  // The void's item number and batch, or the force's approval code, as its row holds them.
  std::string ItemNo;
  std::string BatchNo;
  std::string ApprovalCode;
  // The row claimed for it (ClaimPickedRow); empty: the first open row it names.
  std::string QVID;
};

// The picked row the void or force is sent for, claimed before it goes: the
// reversal runner passes over a row while the claim is on it, so a reversal
// and the owner's void never both take the sale back.
struct TPickedRowClaim {
  std::string QVID;  // empty: nothing claimed
  // What the row's REVERSALNO held before the claim, given back when the
  // void or force does not settle the row.
  std::string PriorReversalNo;
  std::string Claim;
};

enum class TPickedRowCheck {
  // The row is claimed: the void or force goes.
  Claimed,
  // No row of unknown outcome fits the name: nothing to claim; the void or
  // force goes as any other would.
  NoRow,
  // The row was reversed or settled since it was listed, or its reversal is
  // at the processor now: the void or force is not sent (`why` says which).
  Closed,
};

// Looks at the row the settle names (all but the void's item or force's
// approval, which come with the answer) again at the moment the void or force
// goes, and claims it in the same write that reads it: only while it is still
// of unknown outcome, not reversed, not settled and no reversal of it out.
// Held at the picked-settle-read instant. A database error raises.
TPickedRowCheck ClaimPickedRow(TQVDatabase& database, const TPickedRowSettle& settle, TPickedRowClaim& claim,
                               std::string& why);
// Gives the row back as it was before the claim, when the claim is still on
// it (the void or force was declined, not sent, or its outcome is unknown).
void ReleasePickedRow(TQVDatabase& database, const TPickedRowClaim& claim);

// Writes the settling note into the first processor's row the settle names
// and returns that row's id; empty when no row fits (none has the name, the
// named one is not open, another card, amount or merchant, a kind the void
// or force does not settle, or the void's item is a row of the store's own).
// Traced. A database error raises.
std::string SettlePickedRow(TQVDatabase& database, const TPickedRowSettle& settle);

}  // namespace quorlen
