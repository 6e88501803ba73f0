#pragma once
// What the row of a call of unknown outcome keeps of its request, one row per
// IRetail method that sends one. The owner checks such a row with the
// processor by its amount, card and kind, and the clerk and receipt tell
// whose sale it was: the row holds whatever of these the request carried,
// for every kind, taken the same way. The frame builds the row by this table
// (CRetailFrame's request row), and its test walks every method of the table
// of what each answer echoes, so that a kind that sends and has no row here
// is found.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "linkservers/support/tran_data.h"

namespace quorlen {

// Where the row's amount comes from: the request's amount as sent (whole
// cents), the e-check's check amount (given in dollars, stored as cents), or
// none (a batch or administrative request carries no amount of its own).
enum class TKeptAmount : std::uint8_t { None, Request, CheckAmount };

struct TUnknownRowKeeps {
  const char* Method;  // the IRetail method
  // The call keeps no row of its own (a reversal: its sale's row says what came of it).
  bool NoRow;
  TKeptAmount Amount;
  // The second amount: the e-check's sale amount.
  bool Amount2;
  // The card: its number encrypted, masked in ACCOUNTX.
  bool Account;
  // The clerk (CLERK: the request's clerk id, or the last four characters of
  // the caller's clerk text where the request carries none) and the receipt
  // (RECEIPTNO: the request's, or the caller's receipt text as the host gets
  // receipts); the caller's own texts stay in CLERK_RAW and RECEIPTNO_RAW.
  bool Clerk;
  bool Receipt;
};

std::span<const TUnknownRowKeeps> UnknownRowKeepsTable();
// The row of `method`; null when it has none.
const TUnknownRowKeeps* UnknownRowKeepsOf(std::string_view method);

// The row of unknown outcome's request values, from `row` (the request's row
// as an answer built from nothing gives it) and the request's own amount
// (`requestAmount`), as `keeps` says. With no row for the method, everything
// the request row holds stays, its amount the request's.
void KeepRequestValues(const TUnknownRowKeeps* keeps, const std::string& requestAmount, CTranData& row);

}  // namespace quorlen
