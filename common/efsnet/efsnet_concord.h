#pragma once
// TConcord, the system's one client of the Concord EFSNet web service: it
// reads the service description, calls the service's methods by name with the
// store's credentials and positional parameters, keeps the method's response
// code and outputs, describes the last call, and fetches the result files of
// the two query methods through its XML reader. The wire shape is described in
// efsnet-soap.md. One client is used by one thread at a time; calls block.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/efsnet/efsnet_methods.h"
#include "common/efsnet/efsnet_service_description.h"
#include "common/efsnet/efsnet_transport.h"
#include "common/efsnet/xml_read.h"
#include "platform/local_server/hresult.h"

namespace quorlen {

// How the last step of Connect or CallMethod ended, valued as the automation
// results the store object and the setup dialog know.
namespace efsnet_status {
inline constexpr HRESULT NotConnected = MakeHResult(0x80004005);   // description refused, or none
inline constexpr HRESULT UnknownName = MakeHResult(0x80020006);    // the description lacks the method
inline constexpr HRESULT BadParamCount = MakeHResult(0x8002000E);  // refused before sending
inline constexpr HRESULT Exception = MakeHResult(0x80020009);      // the fault case
}  // namespace efsnet_status

struct TSoapStatus {
  HRESULT code = S_OK;
  std::string description;  // empty when the step succeeded
  bool Failed() const { return quorlen::Failed(code); }
};

// One parameter of the next call: an input text, or an output bound to a member.
struct TSoapParam {
  bool byReference = false;
  std::string value;
  TEfsNetOutput output = TEfsNetOutput::Discarded;
};

using TSoapTexts = std::vector<std::string>;

class TConcord {
 public:
  static constexpr int kMaxParams = 50;
  static constexpr int kResponseTimedOut = 11001;

  TConcord();
  virtual ~TConcord();
  TConcord(const TConcord&) = delete;
  TConcord& operator=(const TConcord&) = delete;

  // Keeps the four texts and connects: 0, or the failing step's negative code,
  // whose description also goes into the calling thread's error slot. Raises
  // "Initialization information has not been provided" without a store id,
  // store key or service location.
  HRESULT Initialize(const std::string& storeId, const std::string& storeKey,
                     const std::string& applicationId, const std::string& serverLocation);
  // Reads the service description: from an https address, or from an
  // absolute file path. False, with the reason in LastHResult and FaultText.
  bool Connect();

  void Clear(bool reset);
  void ResetParams();
  // Both raise "Maximum parameters exceeded!" when 50 are already there.
  void AddParam(const std::string& text);
  void AddOutParam(TEfsNetOutput output);  // bound output, preset to 37 blanks
  void AddCredentials();                   // store id, store key, application id
  int ParamCount() const { return static_cast<int>(params_.size()); }

  // Calls the method with the parameters added so far: true when the call
  // succeeded and the method's response code is 0.
  bool CallMethod(const std::string& methodName);

  // A method of the service by its row: the inputs as texts in SOAP order; a
  // wrong number of inputs is refused without a call. Tests may stand in for it.
  virtual bool Call(const std::string& methodName, const TSoapTexts& inputs);

  bool SystemCheck();
  bool CreditCardCharge(const TSoapTexts& inputs);
  bool CreditCardAuthorize(const TSoapTexts& inputs);
  bool CreditCardVoiceAuthorize(const TSoapTexts& inputs);
  bool CreditCardSettle(const TSoapTexts& inputs);
  bool CreditCardCredit(const TSoapTexts& inputs);
  bool DebitCardCharge(const TSoapTexts& inputs);
  bool DebitCardCredit(const TSoapTexts& inputs);
  bool GiftCardCharge(const TSoapTexts& inputs);
  bool GiftCardCredit(const TSoapTexts& inputs);
  bool GiftCardBalanceInquiry(const TSoapTexts& inputs);
  bool GiftCardActivate(const TSoapTexts& inputs);
  bool GiftCardDeactivate(const TSoapTexts& inputs);
  bool GiftCardBalanceIncrease(const TSoapTexts& inputs);
  bool STARChek(const TSoapTexts& inputs);
  bool VoidTransaction(const TSoapTexts& inputs);
  bool TimeOutReversal(const TSoapTexts& inputs);
  bool GetProcessorTotals(const TSoapTexts& inputs);
  // The 42 criteria; "FileDelivery" goes first. True when the result file loaded.
  bool QueryTransactions(const TSoapTexts& criteria);
  bool QueryTransactionTotals(const TSoapTexts& criteria);

  static std::string ResultCodeText(std::int32_t code);
  // The response code's text; else the failed step's description; else the
  // reader's reason for a failed load; else "APPROVED".
  std::string GetResultText() const;

  std::string GetStoreID() const { return storeId_; }
  std::string GetStoreKey() const { return storeKey_; }
  std::string GetApplicationID() const { return applicationId_; }

  // An output member by its slot; the query outputs read empty while absent.
  std::string OutputValue(TEfsNetOutput output) const;

  std::unique_ptr<TXMLRead> XMLReader;
  TSoapStatus LastHResult;

  std::string ResultCode;
  std::string ResultMessage;
  std::string TransactionID;
  std::string BalanceAmount;
  std::string AVSResponseCode;
  std::string CVVResponseCode;
  std::string ApprovalNumber;
  std::string AuthorizationNumber;
  std::string TransactionDate;
  std::string TransactionTime;
  std::optional<std::string> QueryOutput1;
  std::optional<std::string> QueryOutput2;
  std::optional<std::string> FileLocation;
  std::string ProcessedAmount;
  // The description of the last failed call or connect; empty after a success.
  std::string FaultText;
  // Whether the last call's request reached the connection (the service may
  // have acted on it, answered or not).
  bool RequestSent = false;
  std::int32_t ResponseCode = 0;

 private:
  std::string& Bound(TEfsNetOutput output);
  void ClearOutputs();
  void Fail(HRESULT code, std::string description);
  bool Query(const char* methodName, const TSoapTexts& criteria);

  std::string storeId_;
  std::string storeKey_;
  std::string applicationId_;
  std::string serverLocation_;
  std::optional<TServiceDescription> service_;
  TEfsNetTransport transport_;
  std::vector<TSoapParam> params_;
  std::string discarded_;
};

}  // namespace quorlen
