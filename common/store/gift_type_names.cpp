#include "common/store/gift_type_names.h"

#include "common/base/qv_constants.h"

namespace quorlen {

std::string GiftTypeCaption(const std::string& code) {
  // "400" .. "414" follow the order of the gift operation names.
  for (size_t i = 0; i < GiftTypeNames.size(); ++i) {
    if (code == std::to_string(400 + i)) return GiftTypeNames[i];
  }
  if (code == "415") return "Deactivate";
  if (code == "416") return "Balance Increase";
  return "";
}

}  // namespace quorlen
