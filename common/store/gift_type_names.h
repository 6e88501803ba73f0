#pragma once
// The caption of a stored gift-card transaction type, as the gift records and
// reports show it: 400 to 414 the gift operation names, 415 "Deactivate",
// 416 "Balance Increase", empty for any other code. Codes compare as texts.
#include <string>

namespace quorlen {

std::string GiftTypeCaption(const std::string& code);

}  // namespace quorlen
