#pragma once
// The check verification request: a check guarantee or verification service
// of types 1 to 8, type 8 being the processor's own check service, which alone
// sends whether the check is personal or business, its number and an
// additional customer id.
#include <cstdint>
#include <string>

#include "KDRCom/messages/request.h"

namespace quorlen {

class CCHVerTranReq : public CRequest {
 public:
  // A check type outside 1 to 8 has no code and its message is refused.
  // Personal-or-business: 1 personal, any other value business.
  CCHVerTranReq(std::int32_t checkType, const std::string& customerId, const std::string& date, std::int32_t amount,
                const std::string& stateCode, std::int32_t personalOrBusiness, const std::string& checkNo,
                const std::string& additionalCustomerId, const std::string& routing, const std::string& shift,
                const std::string& clerk, const std::string& merchantId, const std::string& bankId,
                const std::string& marketType);

  const std::string& GetCustId() const { return Text(TField::CustId); }
  // Two digits: a one-digit state code is sent with a leading "0".
  const std::string& GetStateCode() const { return Text(TField::StateCode); }
};

}  // namespace quorlen
