#pragma once
// The processors' names as the about boxes show them, by the selectors of the
// settings (credit: 0 first processor, 1 EFSNet; gift: 0 Fennick, 1 EFSNet,
// 2 none). An unknown selector names none.
#include <string>

namespace quorlen {

inline std::string CreditCardProcessorName(int selector) {
  static const char* const kNames[] = {"TWL", "Concord"};
  return selector >= 0 && selector < 2 ? kNames[selector] : "";
}

inline std::string GiftCardProcessorName(int selector) {
  static const char* const kNames[] = {"Fennick", "Concord", "N/A"};
  return selector >= 0 && selector < 3 ? kNames[selector] : "";
}

}  // namespace quorlen
