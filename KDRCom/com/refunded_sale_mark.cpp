/*
 * Holds one sale key per thread between the call that sets it and the call that takes it, and lets
 * only a well-formed key into that slot.
 */
#include "KDRCom/com/refunded_sale_mark.h"

#include <algorithm>
#include <utility>

namespace quorlen {

namespace {

// The width of the row's ORIGHOSTTRANSID column.
constexpr std::size_t kSaleKeyWidth = 20;

thread_local std::string refundedSaleMark;

bool SaleKeyDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// "12/3" passes; "12/", "/3" and "1/2/3" fail, since both sides of the first slash must be digits
// and not empty.
bool IsRefundedSaleKey(std::string_view sale) {
  const std::size_t slash = sale.find('/');
  return sale.size() <= kSaleKeyWidth && slash != std::string_view::npos && SaleKeyDigits(sale.substr(0, slash)) &&
         SaleKeyDigits(sale.substr(slash + 1));
}

bool MarkRefundedSale(std::string_view sale) {
  const bool valid = sale.empty() || IsRefundedSaleKey(sale);
  refundedSaleMark = valid ? std::string(sale) : std::string();
  return valid;
}

std::string TakeRefundedSale() { return std::exchange(refundedSaleMark, std::string()); }

}  // namespace quorlen
