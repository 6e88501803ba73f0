// The numbers the merchant settings give the processors: the credit card
// processor (CreditCardProcessor) and the gift card processor
// (GiftCardProcessor) are stored as these.
#pragma once

namespace quorlen {

inline constexpr int kFirstProcessor = 0;
inline constexpr int kConcordEFSNet = 1;
inline constexpr int kFennick = 0;

}  // namespace quorlen
