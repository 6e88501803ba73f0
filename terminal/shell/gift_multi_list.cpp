/*
 * Edits the account list of the multiple-issue page in memory. Adding runs all its tests before
 * the first change, so a refusal leaves the list untouched.
 */
#include "terminal/shell/gift_multi_list.h"

#include <algorithm>
#include <array>

#include "common/cards/field_validators.h"

namespace quorlen {

namespace {

constexpr auto kPanels = std::to_array<TGiftMultiPanel>({
    {"Count", "pnlGFMultiCount", "txtGFMultiCountAmount"},
    {"List", "pnlGFMultiList", "txtGFMultiAddAccount"},
    {"Range", "pnlGFMultiRange", "txtGFMultiRangeAmount"},
});

constexpr const char* kAccountBox = "txtGFMultiAddAccount";
constexpr const char* kAmountBox = "txtGFMultiAddAmount";

}  // namespace

std::optional<TCheckFailure> AddGiftMultiListAccount(TGiftMultiList& list, const std::string& account,
                                                     const std::string& amount) {
  if (account.empty()) return TCheckFailure{"Invalid Gift Card Account", kAccountBox};
  // Only tested: the list keeps the amount as the clerk typed it.
  std::string tested = amount;
  if (!ValidateAmountNotNegative(tested)) return TCheckFailure{"Invalid Amount", kAmountBox};
  if (list.size() >= kGiftMultiListRows) return TCheckFailure{kGiftListFull, kAmountBox};
  if (std::any_of(list.begin(), list.end(), [&](const TGiftListRow& row) { return row.account == account; })) {
    return TCheckFailure{kGiftListDuplicate, kAccountBox};
  }
  // A list without a data row first gets the heading and one empty row. That empty row is then
  // filled; if row 1 is already taken, a new last row is added, so the last row is the one to
  // write either way.
  if (list.size() < 2) list.resize(2);
  if (!list[1].account.empty()) list.emplace_back();
  list.back() = {account, amount};
  return std::nullopt;
}

void DeleteGiftMultiListRow(TGiftMultiList& list, int row) {
  // Row 0 is the heading and is not deleted.
  if (row < 1 || static_cast<std::size_t>(row) >= list.size()) return;
  if (list.size() == 2) {
    list[1] = {};
    return;
  }
  list.erase(list.begin() + row);
}

std::span<const TGiftMultiPanel> GiftMultiPanels() { return kPanels; }

}  // namespace quorlen
