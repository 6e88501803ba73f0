#include "server/processors/efsnet/concord_chains.h"

#include "common/store/qv_database.h"
#include "server/core/qv_tran.h"

namespace quorlen {

namespace {

// The calls that, approved, lead a request of a kind on to another, by the
// method name its row is stored under.
struct TLeadingCall {
  int requestType;
  const char* method;
};
constexpr TLeadingCall kLeadingCalls[] = {
    {ttGiftReplace, "GiftCardBalanceInquiry"}, {ttGiftReplace, "GiftCardActivate"},
    {ttGiftCombine, "GiftCardBalanceInquiry"}, {ttGiftCombine, "GiftCardBalanceIncrease"},
    {ttForce, "CreditCardVoiceAuthorize"},
};

}  // namespace

bool ConcordCallLeadsOn(int requestType, const std::string& rowType) {
  for (const TLeadingCall& call : kLeadingCalls) {
    if (call.requestType == requestType && TQVDatabase::TranTypeCode(call.method) == rowType) return true;
  }
  return false;
}

}  // namespace quorlen
