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
};

// Writes the settling note into the first processor's row the settle names
// and returns that row's id; empty when no row fits (none has the name, the
// named one is not open, another card, amount or merchant, a kind the void
// or force does not settle, or the void's item is a row of the store's own).
// Traced. A database error raises.
std::string SettlePickedRow(TQVDatabase& database, const TPickedRowSettle& settle);

}  // namespace quorlen
