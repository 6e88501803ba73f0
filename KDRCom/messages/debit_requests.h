#pragma once
// The PIN-debit requests: purchase (with or without cash back) and return, on
// a common debit base that holds the PIN block and the key serial number. The
// account comes from the track data; the routing data travels in the class's
// own field, so GetRoutingData of a debit request is empty; no market type is
// taken, so GetMarketTypeCode answers "R".
#include <cstdint>
#include <string>

#include "KDRCom/messages/request.h"

namespace quorlen {

class CDBReqBase : public CRequest {
 public:
  // The cash-back amount as decimal text; empty when there is none.
  const std::string& GetCashBackAmt() const { return Text(TField::CashBack); }

 protected:
  using CRequest::CRequest;

  // What both debit requests carry. Routing data is kept to its first 20 characters.
  void SetDebitCommon(bool override, const std::string& routing, std::int32_t amount, const std::string& track,
                      const std::string& pinBlock, const std::string& keySerialNo, const std::string& shift,
                      const std::string& clerk, const std::string& merchantId, const std::string& bankId);
  // A date and time are kept only as a pair: with one of them missing both stay empty.
  void KeepPair(TField dateField, TField timeField, const std::string& date, const std::string& time);
};

class CDBPurTranReq : public CDBReqBase {
 public:
  CDBPurTranReq(bool override, const std::string& routing, std::int32_t amount, std::int32_t cashBackAmount,
                const std::string& track, const std::string& pinBlock, const std::string& keySerialNo,
                const std::string& date, const std::string& time, const std::string& shift, const std::string& clerk,
                const std::string& merchantId, const std::string& bankId);
};

class CDBRetTranReq : public CDBReqBase {
 public:
  CDBRetTranReq(bool override, const std::string& routing, std::int32_t amount, const std::string& track,
                const std::string& pinBlock, const std::string& keySerialNo, const std::string& batchNo,
                std::int32_t itemNo, const std::string& traceNo, const std::string& referenceNo,
                const std::string& origDate, const std::string& origTime, const std::string& currentDate,
                const std::string& currentTime, const std::string& shift, const std::string& clerk,
                const std::string& merchantId, const std::string& bankId);
};

}  // namespace quorlen
