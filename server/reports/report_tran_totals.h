#pragma once
// The transaction totals report. So far only the card-type names that its
// groups are headed with; the report itself joins them here.
#include <string>

namespace quorlen {

class TReportTranTotals {
 public:
  // The name of a card type number of TReportUtility::GetCardType:
  // 1 "MasterCard" ... 7 "JCB"; "Unknown" for any other number.
  static std::string GetCardTypeName(int cardType);
};

}  // namespace quorlen
