#pragma once
// The credit-card host requests: purchase, return, force and pre-authorisation
// completion, void, adjustment, pre-authorisation and partial reversal. Each
// constructor takes its arguments in the order the IRetail methods pass them
// (flags 0 or 1, amounts and numbers in whole units, texts possibly empty) and
// fills the request's fields; the message is then packed by its class's table.
#include <cstdint>
#include <string>
#include <utility>

#include "KDRCom/messages/request.h"

namespace quorlen {

// What the card requests share: the card itself and the codes chosen from
// how it was read.
class CCreditReqBase : public CRequest {
 protected:
  using CRequest::CRequest;

  void SetCard(const std::string& track, const std::string& account, const std::string& expiry);
  // The purchase's and pre-authorisation's fields beyond their codes: the POS
  // condition code, brand data, AVS data and CVV2 field.
  void SetCardholderFields(const std::string& zipCode, const std::string& address, const std::string& cvv2Presence,
                           const std::string& cvv2Value);
  // A swiped card's POS condition code, with the contactless edit.
  std::string SwipedPosCode(const std::string& given) const;
};

class CCPurTranReq : public CCreditReqBase {
 public:
  CCPurTranReq(bool override, const std::string& routing, bool keyed, bool cardPresent, bool recurring,
               bool purchaseCard, bool contactless, const std::string& zipCode, const std::string& address,
               const std::string& receiptNo, const std::string& track, std::int32_t amount, std::int32_t amount2,
               const std::string& customerCode, const std::string& account, const std::string& expiry,
               const std::string& cvv2Presence, const std::string& cvv2Value, const std::string& shift,
               const std::string& clerk, const std::string& merchantId, const std::string& bankId,
               const std::string& marketType);
  using CRequest::GetContactless;
  using CRequest::GetEntryMode;
  using CRequest::GetReceiptNo;
  using CRequest::GetRecurring;
};

class CCRetTranReq : public CCreditReqBase {
 public:
  // The return message carries no customer code.
  CCRetTranReq(bool override, const std::string& routing, bool keyed, bool purchaseCard, bool contactless,
               const std::string& track, std::int32_t amount, std::int32_t amount2, const std::string& customerCode,
               const std::string& account, const std::string& expiry, const std::string& batchNo, std::int32_t itemNo,
               std::int32_t origDate, std::int32_t origTime, const std::string& shift, const std::string& clerk,
               const std::string& merchantId, const std::string& bankId, const std::string& marketType);
  using CRequest::GetContactless;
  using CRequest::GetEntryMode;
  // The sale ("item/batch") a return by reference refunds: never sent, kept
  // in the row (and the journal's row) that the return's call writes.
  void SetRefundedSale(std::string sale) { refundedSale_ = std::move(sale); }
  const std::string& GetRefundedSale() const { return refundedSale_; }

 private:
  std::string refundedSale_;
};

// The force and the pre-authorisation completion take the same arguments and
// differ only in their codes and layout.
enum class TCapture : std::uint8_t { Force, Completion };

template <TCapture Kind>
class TCaptureTranReq : public CCreditReqBase {
 public:
  TCaptureTranReq(bool override, const std::string& routing, bool keyed, bool cardPresent, bool recurring,
                  bool purchaseCard, bool contactless, const std::string& origApprovalCode,
                  const std::string& receiptNo, const std::string& avsResultCode, const std::string& authCharIndicator,
                  const std::string& transOrTraceId, const std::string& validationCode,
                  const std::string& authSource, const std::string& responseCode, const std::string& track,
                  std::int32_t amount, std::int32_t origAuthAmount, std::int32_t amount2,
                  const std::string& customerCode, const std::string& account, const std::string& expiry,
                  const std::string& cvv2Result, const std::string& shift, const std::string& clerk,
                  const std::string& merchantId, const std::string& bankId, const std::string& marketType,
                  bool offline, const std::string& posEntryMode, const std::string& acquirerRefData,
                  const std::string& marketData, const std::string& merchantType);
  using CRequest::GetContactless;
  using CRequest::GetEntryMode;
  using CRequest::GetReceiptNo;
  using CRequest::GetRecurring;
  // The approval code of the authorisation this force or completion settles,
  // which its row keeps so the next completion of it finds it.
  const std::string& GetOrigApprovalCode() const { return Text(TField::OrigApproval); }
};

using CCForceTranReq = TCaptureTranReq<TCapture::Force>;
using CCPreAuthCompletionTranReq = TCaptureTranReq<TCapture::Completion>;
extern template class TCaptureTranReq<TCapture::Force>;
extern template class TCaptureTranReq<TCapture::Completion>;

class CCVoidTranReq : public CCreditReqBase {
 public:
  CCVoidTranReq(const std::string& routing, std::int32_t amount, const std::string& account, const std::string& expiry,
                std::int32_t itemNo, const std::string& shift, const std::string& clerk, const std::string& merchantId,
                const std::string& bankId, const std::string& marketType, const std::string& posEntryMode);
  // The item the void takes out, which the host's answer echoes.
  const std::string& GetItemNo() const { return Text(TField::ItemNo); }
};

class CCAdjTranReq : public CCreditReqBase {
 public:
  CCAdjTranReq(bool purchaseCard, const std::string& routing, std::int32_t amount, std::int32_t amount2,
               const std::string& account, const std::string& expiry, std::int32_t itemNo, const std::string& shift,
               const std::string& clerk, const std::string& merchantId, const std::string& bankId,
               const std::string& marketType);
  // The item the adjustment changes, which the host's answer echoes.
  const std::string& GetItemNo() const { return Text(TField::ItemNo); }
};

class CCPreAuthTranReq : public CCreditReqBase {
 public:
  CCPreAuthTranReq(const std::string& routing, bool keyed, bool cardPresent, bool recurring, bool purchaseCard,
                   bool contactless, const std::string& zipCode, const std::string& address, const std::string& track,
                   std::int32_t amount, const std::string& account, const std::string& expiry,
                   const std::string& cvv2Presence, const std::string& cvv2Value, const std::string& shift,
                   const std::string& clerk, const std::string& merchantId, const std::string& bankId,
                   const std::string& marketType);
  using CRequest::GetContactless;
  using CRequest::GetEntryMode;
  using CRequest::GetRecurring;
};

class CCParRevTranReq : public CCreditReqBase {
 public:
  CCParRevTranReq(std::int32_t typeToReverse, const std::string& account, const std::string& expiry,
                  std::int32_t newAmount, std::int32_t origAuthAmount, const std::string& origApprovalCode,
                  const std::string& origAuthCharIndicator, const std::string& origTransId,
                  const std::string& origAcquirerRefData, bool origKeyed, bool origCardPresent, bool origRecurring,
                  bool origPurchaseCard, const std::string& routing, const std::string& shift,
                  const std::string& clerk, const std::string& merchantId, const std::string& bankId,
                  const std::string& marketType);
  // A partial reversal always counts as keyed.
  std::string GetEntryMode() const { return "Keyed"; }
  using CRequest::GetRecurring;
};

}  // namespace quorlen
