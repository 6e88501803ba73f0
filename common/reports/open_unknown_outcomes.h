#pragma once
// Which rows of unknown outcome in a detail the owner still has to settle
// with the processor. A reversed row moved no money. A row the owner has
// settled is named by what settled it: an approved void or force made after
// it for the same card, amount and merchant, where the void's item number is
// none of the store's own approved rows (it is the item the processor's
// statement gave for this call) and the force is a plain force (no
// pre-authorisation of the store's). A void or force the owner made for a
// row picked in the picker wrote so into that row (SettledNote): the row is
// settled by it, and that void or force settles no other. Every other void
// or force settles one row, the nearest open one before it, so two calls of
// the same card and amount need two. What is left is what the totals say
// they did not count and what the prior transaction picker offers the owner
// to void or force.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/reports/report_detail_items.h"

namespace quorlen {

// The kinds of call of unknown outcome a void takes back, and those a force
// stands for: what settles a row here is what the picker offers to settle.
bool VoidTakesBack(std::string_view tranType);
bool ForceStandsFor(std::string_view tranType);

// The cents of an amount text without their sign; -1 for a text that is none.
int64_t UnsignedCents(std::string_view text);

// When a row was stored (its local date and time, else the host's), and the
// detail's rows in that order, whatever order the detail is sorted in.
std::string StoredAt(const ReportRecord& row);
std::vector<int> InStoredOrder(const TReportDetailItems& detail);

// What settled a row, as the reports and the row's note name it: "a void,
// item 1234" or "a force, approval 123456".
std::string SettledByText(bool isVoid, std::string_view number);

class TOpenUnknownOutcomes {
 public:
  explicit TOpenUnknownOutcomes(const TReportDetailItems& detail);

  // The row is of unknown outcome, not reversed and not settled.
  bool IsOpen(int index) const;
  // The row is of unknown outcome and a later void or force settled it.
  bool IsSettled(int index) const;
  // The index of the void or force that settled the row; -1 for a row not
  // settled, or settled by one the detail does not hold.
  int SettledBy(int index) const;
  // What settled the row ("a void, item 1234"); empty for a row not settled.
  std::string SettledWhat(int index) const;
  // How many rows are open.
  int64_t Count() const { return count_; }

 private:
  enum class TMark : char { None, Open, Settled };
  std::vector<TMark> marks_;
  std::vector<int> settlers_;
  std::vector<std::string> what_;
  int64_t count_ = 0;
};

}  // namespace quorlen
