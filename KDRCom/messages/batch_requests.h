#pragma once
// The batch balance (settlement) and the administrative requests: item
// reviews, totals review, force balance and clear host. Both carry the
// application id and the system info of the settings file.
#include <cstdint>
#include <string>

#include "KDRCom/messages/request.h"

namespace quorlen {

class CBalTranReq : public CRequest {
 public:
  CBalTranReq(const std::string& routing, std::int32_t creditPurchaseCount, std::int32_t creditPurchaseAmount,
              std::int32_t creditReturnCount, std::int32_t creditReturnAmount, std::int32_t debitPurchaseCount,
              std::int32_t debitPurchaseAmount, std::int32_t debitReturnCount, std::int32_t debitReturnAmount,
              std::int32_t itemCount, const std::string& batchNo, const std::string& shift, const std::string& clerk,
              const std::string& merchantId, const std::string& bankId, const std::string& marketType);
};

class CAdminTranReq : public CRequest {
 public:
  // The kind is one of "Single Item Review", "Thru Item Review", "Last Item
  // Review", "Force Balance", "Clear Host" and "Totals Review", compared
  // exactly; any other kind has no code and its message is refused.
  CAdminTranReq(const std::string& kind, const std::string& routing, std::int32_t itemNo, const std::string& shift,
                const std::string& clerk, const std::string& merchantId, const std::string& bankId,
                const std::string& marketType);
};

}  // namespace quorlen
