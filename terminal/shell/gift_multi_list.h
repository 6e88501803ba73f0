#pragma once
// The account list of the gift Multiple Issue page and the three kinds of
// the page. The list is held as the page shows it: row 0 the heading, then
// one to four data rows; an empty list is one data row with both cells
// empty. Each change either applies whole or is refused with the list as it
// was.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "terminal/shell/page_checks.h"

namespace quorlen {

using TGiftMultiList = std::vector<TGiftListRow>;

// The heading and four accounts.
inline constexpr std::size_t kGiftMultiListRows = 5;

inline constexpr const char* kGiftListFull = "A maximum of 4 gift cards can be issued with list multi-issue";
inline constexpr const char* kGiftListDuplicate = "Account number already in list";
inline constexpr const char* kGiftListDeleteQuestion = "Delete the selected account?";

// Adds the account and the amount as typed. Refused, in this order: an empty
// account, an amount that is no amount of 0 or more, a full list, an account
// equal to the account cell of any row (the heading's included). Added: into
// the empty first data row, otherwise as a new last row. Nothing when added;
// otherwise the message and the box to focus.
std::optional<TCheckFailure> AddGiftMultiListAccount(TGiftMultiList& list, const std::string& account,
                                                     const std::string& amount);

// Removes data row `row` (1 the first): the rows below move up. The only
// data row is emptied instead, so the list keeps one. A row that is not a
// data row changes nothing.
void DeleteGiftMultiListRow(TGiftMultiList& list, int row);

// The group box of each kind of the page and its first field.
struct TGiftMultiPanel {
  const char* type;
  const char* panel;
  const char* firstField;
};
std::span<const TGiftMultiPanel> GiftMultiPanels();
// Where the chosen kind's box is placed on the page.
inline constexpr int kGiftMultiPanelLeft = 20;
inline constexpr int kGiftMultiPanelTop = 32;

}  // namespace quorlen
