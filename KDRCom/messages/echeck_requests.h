#pragma once
// The electronic-check requests: verification, void, override and deposit.
// Their message is a colon-separated body that frames itself (STX, body, ETX,
// LRC) in place of the "*" "02" prefix; they take no routing data, bank or
// merchant id, shift or clerk. A colon inside any of their texts, and a comma
// inside the deposit's counts and amounts, would move the body's fields and
// is refused.
#include <string>

#include "KDRCom/messages/request.h"

namespace quorlen {

// The getters the response side reads; each class publishes those of its own texts.
class CECheckReqBase : public CRequest {
 protected:
  using CRequest::CRequest;

  std::string GetCheckType() const { return Text(TField::CheckType); }
  std::string GetMICR() const { return Text(TField::MICR); }
  std::string GetCheckNumber() const { return Text(TField::CheckNo); }
  std::string GetState() const { return Text(TField::State); }
  std::string GetMIDLocation() const { return Text(TField::MIDLocation); }
  std::string GetCheckAmount() const { return Text(TField::CheckAmount); }
  std::string GetSaleAmount() const { return Text(TField::SaleAmount); }
  std::string GetIDType() const { return Text(TField::IDType); }
  std::string GetID() const { return Text(TField::ID); }
  std::string GetAuthCount() const { return Text(TField::AuthCount); }
  std::string GetAuthAmount() const { return Text(TField::AuthAmount); }
  std::string GetVoidCount() const { return Text(TField::VoidCount); }
  std::string GetVoidAmount() const { return Text(TField::VoidAmount); }

  // The texts of a check (MICR line and amounts) and the merchant's location.
  void SetCheck(const std::string& micr, const std::string& checkAmount, const std::string& saleAmount,
                const std::string& midLocation);
  void SetIdentification(const std::string& idType, const std::string& id, const std::string& state);
};

class ECheckVerTranReq : public CECheckReqBase {
 public:
  // Check types "P" and "A" verify a check, "I" the customer's identification;
  // any other type sends the location and ":SPKT:" only.
  ECheckVerTranReq(const std::string& checkType, bool scanned, const std::string& micr,
                   const std::string& checkNumber, const std::string& checkAmount, const std::string& saleAmount,
                   const std::string& idType, const std::string& id, const std::string& state,
                   const std::string& midLocation);
  bool GetScanned() const { return flags_.Scanned; }
  using CECheckReqBase::GetCheckAmount;
  using CECheckReqBase::GetCheckNumber;
  using CECheckReqBase::GetCheckType;
  using CECheckReqBase::GetID;
  using CECheckReqBase::GetIDType;
  using CECheckReqBase::GetMICR;
  using CECheckReqBase::GetMIDLocation;
  using CECheckReqBase::GetSaleAmount;
  // Kept for the transaction row; not sent.
  using CECheckReqBase::GetState;
};

class ECheckVoidTranReq : public CECheckReqBase {
 public:
  ECheckVoidTranReq(const std::string& micr, const std::string& checkAmount, const std::string& saleAmount,
                    const std::string& midLocation);
  using CECheckReqBase::GetCheckAmount;
  using CECheckReqBase::GetMICR;
  using CECheckReqBase::GetMIDLocation;
  using CECheckReqBase::GetSaleAmount;
};

class ECheckOverrideTranReq : public CECheckReqBase {
 public:
  ECheckOverrideTranReq(const std::string& micr, const std::string& checkAmount, const std::string& saleAmount,
                        const std::string& idType, const std::string& id, const std::string& state,
                        const std::string& midLocation);
  using CECheckReqBase::GetCheckAmount;
  using CECheckReqBase::GetID;
  using CECheckReqBase::GetIDType;
  using CECheckReqBase::GetMICR;
  using CECheckReqBase::GetMIDLocation;
  using CECheckReqBase::GetSaleAmount;
  using CECheckReqBase::GetState;
};

class ECheckDepositTranReq : public CECheckReqBase {
 public:
  ECheckDepositTranReq(const std::string& authCount, const std::string& authAmount, const std::string& voidCount,
                       const std::string& voidAmount, const std::string& midLocation);
  using CECheckReqBase::GetAuthAmount;
  using CECheckReqBase::GetAuthCount;
  using CECheckReqBase::GetMIDLocation;
  using CECheckReqBase::GetVoidAmount;
  using CECheckReqBase::GetVoidCount;
};

}  // namespace quorlen
