/*
 * Runs payment transactions against a SOAP service over HTTPS. Initialize has to succeed first: it
 * reads the service description that names the endpoint, the methods and their parameters. Call
 * then queues credentials, inputs and outputs in that order, and CallMethod checks them against
 * the description, sends the request and copies the reply into the bound output members. Query
 * adds a step, loading the file the reply points to into XMLReader. The outcome stays in
 * ResponseCode, LastHResult and FaultText, from which GetResultText picks its message, so it must
 * be read before the next call.
 */
#include "common/efsnet/efsnet_concord.h"

#include <cctype>

#include "common/base/qv_exception.h"
#include "common/efsnet/efsnet_envelope.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "platform/error_info.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kServiceName = "EFSnet2";
// AddOutParam puts this text into an output and CallMethod sends it as the parameter's value. An
// output the reply does not name still holds these 37 blanks afterwards.
const std::string kOutputPreset(37, ' ');

// "/..." or a Windows path "C:\..." (or "C:/..."), which the path layer maps.
bool IsAbsoluteFilePath(const std::string& location) {
  if (!location.empty() && location[0] == '/') return true;
  // The length test guards the three index reads, so "C:" alone is not a path. The cast is needed
  // because isalpha is undefined for negative values.
  return location.size() >= 3 && std::isalpha(static_cast<unsigned char>(location[0])) &&
         location[1] == ':' && (location[2] == '\\' || location[2] == '/');
}

bool StartsWithNoCase(const std::string& text, const std::string& start) {
  // substr stops at the end of a short text, so a text shorter than start simply compares unequal.
  return UpperCase(text.substr(0, start.size())) == UpperCase(start);
}

// The description at `location`: an absolute file path, or an https address
// fetched within the call limit. The reason when it cannot be had.
std::string ReadDescriptionDocument(const std::string& location, const TEfsNetTransport& transport,
                                    std::string& document) {
  if (IsAbsoluteFilePath(location)) {
    return ReadWholeFile(MapPath(location), document)
               ? std::string()
               : "The EFSNet service description file could not be read";
  }
  // Tested before the general address check so that plain http gets a reason of its own. An
  // "https:" location does not match, since its fifth character is "s" and not the colon.
  if (StartsWithNoCase(location, "http:")) {
    return "The EFSNet service location is refused: plain http is not used, only https";
  }
  if (!IsHttpsAddress(location)) {
    return "The EFSNet service location is neither an https address nor an absolute file path";
  }
  const THttpsResult fetched = HttpsTransfer(location, nullptr, {}, transport, transport.callLimit);
  // A transfer that never completed and an answer with a status other than 200 are told apart, and
  // document is left untouched in both cases.
  if (!fetched.transferred) return "The EFSNet service description could not be fetched: " + fetched.error;
  if (fetched.status != 200) {
    return "The EFSNet service description could not be fetched: HTTP status " +
           std::to_string(fetched.status);
  }
  document = fetched.body;
  return {};
}

}  // namespace

TConcord::TConcord() : XMLReader(std::make_unique<TXMLRead>(this)) {
  ClearOutputs();
  ResetParams();
}

TConcord::~TConcord() = default;

// The values are stored before Connect reads them. A missing store id, store key or location
// leaves as an exception, while other connection failures come back as a code with the description
// set for the thread; an empty application id is accepted.
HRESULT TConcord::Initialize(const std::string& storeId, const std::string& storeKey,
                             const std::string& applicationId, const std::string& serverLocation) {
  storeId_ = storeId;
  storeKey_ = storeKey;
  applicationId_ = applicationId;
  serverLocation_ = serverLocation;
  if (Connect()) return S_OK;
  SetThreadErrorInfo(LastHResult.description);
  return LastHResult.code;
}

bool TConcord::Connect() {
  Clear(true);
  // The old connection is dropped before anything can fail, so after an exception or a refused
  // description CallMethod reports that it is not connected instead of using the earlier endpoint.
  service_.reset();
  XMLReader->AllowedHost.clear();
  if (storeId_.empty() || storeKey_.empty() || serverLocation_.empty()) {
    throw EQuorlenError("Initialization information has not been provided");
  }
  transport_ = ReadEfsNetTransport();

  std::string document;
  std::string reason = ReadDescriptionDocument(serverLocation_, transport_, document);
  // Filled locally and moved into service_ only once every check has passed. An empty reason means
  // success throughout, so each step runs only while it is still empty.
  TServiceDescription description;
  if (reason.empty()) (void)ReadServiceDescription(document, kServiceName, description, reason);
  // Later calls send the store id and key to this endpoint, so it is held to https even when the
  // description itself came from a local file.
  if (reason.empty() && !IsHttpsAddress(description.endpoint)) {
    reason = "The EFSNet service description is refused: its endpoint is not an https address";
  }
  if (!reason.empty()) {
    Fail(efsnet_status::NotConnected, reason);
    return false;
  }
  // The host is taken before the move below, which leaves the endpoint in description unspecified.
  XMLReader->AllowedHost = AddressHost(description.endpoint);
  XMLReader->Transport = transport_;
  service_ = std::move(description);
  LastHResult = {};
  FaultText.clear();
  return true;
}

void TConcord::ClearOutputs() {
  for (std::string* text : {&ResultCode, &ResultMessage, &TransactionID, &BalanceAmount, &AVSResponseCode,
                            &CVVResponseCode, &ApprovalNumber, &AuthorizationNumber, &TransactionDate,
                            &TransactionTime, &ProcessedAmount, &discarded_}) {
    text->clear();
  }
  QueryOutput1.reset();
  QueryOutput2.reset();
  FileLocation.reset();
}

// Without reset the parameter list keeps its length and order and only the values are emptied;
// with reset the list itself goes, and ResponseCode returns to 0.
void TConcord::Clear(bool reset) {
  for (TSoapParam& p : params_) {
    if (!p.byReference) p.value.clear();
  }
  ClearOutputs();
  if (reset) ResetParams();
}

void TConcord::ResetParams() {
  params_.clear();
  ResponseCode = 0;
  QueryOutput1.reset();
  QueryOutput2.reset();
  FileLocation.reset();
}

void TConcord::AddParam(const std::string& text) {
  if (ParamCount() >= kMaxParams) throw EQuorlenError("Maximum parameters exceeded!");
  // Position matters: CallMethod gives the parameter at index i the i-th name from the service
  // description, so parameters must be added in that order.
  params_.push_back({false, text, TEfsNetOutput::Discarded});
}

void TConcord::AddOutParam(TEfsNetOutput output) {
  if (ParamCount() >= kMaxParams) throw EQuorlenError("Maximum parameters exceeded!");
  // The limit is tested first, so a refused parameter leaves its output member unchanged.
  Bound(output) = kOutputPreset;
  params_.push_back({true, {}, output});
}

void TConcord::AddCredentials() {
  AddParam(storeId_);
  AddParam(storeKey_);
  AddParam(applicationId_);
}

// Asking for one of the three optional outputs creates it as an empty text when it is absent.
// Discarded outputs share one scratch string, so their values overwrite each other.
std::string& TConcord::Bound(TEfsNetOutput output) {
  using O = TEfsNetOutput;
  switch (output) {
    case O::ResultCode: return ResultCode;
    case O::ResultMessage: return ResultMessage;
    case O::TransactionID: return TransactionID;
    case O::BalanceAmount: return BalanceAmount;
    case O::AVSResponseCode: return AVSResponseCode;
    case O::CVVResponseCode: return CVVResponseCode;
    case O::ApprovalNumber: return ApprovalNumber;
    case O::AuthorizationNumber: return AuthorizationNumber;
    case O::TransactionDate: return TransactionDate;
    case O::TransactionTime: return TransactionTime;
    case O::ProcessedAmount: return ProcessedAmount;
    case O::QueryOutput1: return QueryOutput1 ? *QueryOutput1 : QueryOutput1.emplace();
    case O::QueryOutput2: return QueryOutput2 ? *QueryOutput2 : QueryOutput2.emplace();
    case O::FileLocation: return FileLocation ? *FileLocation : FileLocation.emplace();
    case O::Discarded: break;
  }
  return discarded_;
}

// The optional outputs are read with value_or because Bound would create them, changing a const
// object. The cast is harmless for the rest, where Bound only returns a reference.
std::string TConcord::OutputValue(TEfsNetOutput output) const {
  using O = TEfsNetOutput;
  switch (output) {
    case O::QueryOutput1: return QueryOutput1.value_or("");
    case O::QueryOutput2: return QueryOutput2.value_or("");
    case O::FileLocation: return FileLocation.value_or("");
    default: return const_cast<TConcord*>(this)->Bound(output);
  }
}

void TConcord::Fail(HRESULT code, std::string description) {
  // The copy has to come before the next line moves description away.
  FaultText = description;
  LastHResult = {code, std::move(description)};
}

bool TConcord::CallMethod(const std::string& methodName) {
  // Both are reset before the first check, so a call refused here shows no response code and no
  // request sent, and GetResultText goes on to the fault text.
  ResponseCode = 0;
  RequestSent = false;
  if (!service_) {
    Fail(efsnet_status::NotConnected, "Not connected to the EFSNet service");
    return false;
  }
  const auto operation = service_->operations.find(methodName);
  if (operation == service_->operations.end()) {
    Fail(efsnet_status::UnknownName, "The EFSNet service has no method " + methodName);
    return false;
  }
  const std::vector<std::string>& names = operation->second.parameterNames;
  // The count covers credentials, inputs and outputs together: three credentials, two inputs and
  // four outputs need exactly nine names.
  if (names.size() != params_.size()) {
    Fail(efsnet_status::BadParamCount, methodName + " takes " + std::to_string(names.size()) +
                                           " parameters, " + std::to_string(params_.size()) + " given");
    return false;
  }

  std::vector<TSoapValue> parameters;
  for (std::size_t i = 0; i < params_.size(); ++i) {
    const TSoapParam& p = params_[i];
    parameters.push_back({names[i], p.byReference ? Bound(p.output) : p.value});
  }
  const std::string body = BuildSoapRequest(service_->targetNamespace, methodName, parameters);
  const THttpsResult http = HttpsTransfer(service_->endpoint, &body,
                                          {"Content-Type: text/xml; charset=utf-8",
                                           "SOAPAction: \"" + operation->second.soapAction + "\"", "Expect:"},
                                          transport_, transport_.callLimit);
  // Recorded before the reply is judged, so that after a fault the caller can still tell a request
  // that never left from one whose answer was lost.
  RequestSent = http.requestSent;
  const TSoapReply reply = ReadSoapReply(http, service_->targetNamespace, methodName);
  if (reply.fault) {
    // No answer, or one that cannot be taken: the call's outcome is unknown.
    TransactLog(true, 0, "ERROR: " + methodName + "- " + reply.description);
    Fail(efsnet_status::Exception, reply.description);
    return false;
  }

  ResponseCode = reply.responseCode;
  // Outputs are matched by name, so the reply may list them in any order; names that belong to no
  // by-reference parameter are ignored.
  for (const TSoapValue& output : reply.outputs) {
    for (std::size_t i = 0; i < params_.size(); ++i) {
      if (params_[i].byReference && names[i] == output.name) Bound(params_[i].output) = output.value;
    }
  }
  LastHResult = {};
  FaultText.clear();
  // A non-zero code returns false although LastHResult shows no failure: the service answered, and
  // its code is the result.
  return ResponseCode == 0;
}

bool TConcord::Call(const std::string& methodName, const TSoapTexts& inputs) {
  Clear(true);
  const TEfsNetMethodRow* row = FindEfsNetMethod(methodName);
  if (row == nullptr) {
    Fail(efsnet_status::UnknownName, "The EFSNet client has no method " + methodName);
    return false;
  }
  // The table's count leaves out the credentials, which are added below, so callers pass only
  // their own inputs.
  if (static_cast<int>(inputs.size()) != row->inputs) {
    Fail(efsnet_status::BadParamCount, methodName + " takes " + std::to_string(row->inputs) + " inputs, " +
                                           std::to_string(inputs.size()) + " given");
    return false;
  }
  AddCredentials();
  for (const std::string& input : inputs) AddParam(input);
  for (const TEfsNetOutput output : row->outputs) AddOutParam(output);
  return CallMethod(methodName);
}

bool TConcord::Query(const char* methodName, const TSoapTexts& criteria) {
  // This fixed first input counts towards the table's number: three criteria make four inputs, or
  // seven leading parameters with the credentials.
  TSoapTexts inputs = {"FileDelivery"};
  inputs.insert(inputs.end(), criteria.begin(), criteria.end());
  if (!Call(methodName, inputs)) return false;
  std::string location = FileLocation.value_or("");
  // The service may name the plain web scheme; the file is fetched over its
  // secure variant, the other letters keeping their case.
  if (StartsWithNoCase(location, "HTTP:")) location.insert(4, "s");
  return XMLReader->Load(location);
}

std::string TConcord::GetResultText() const {
  // The order matters: a non-zero response code comes with a cleared LastHResult, and a file that
  // failed to load follows a call that itself succeeded, so testing only the last would hide the
  // earlier causes.
  if (ResponseCode != 0) return ResultCodeText(ResponseCode);
  if (LastHResult.Failed()) return FaultText;
  if (XMLReader->LoadFailed) return XMLReader->GetParseErrorReason();
  return "APPROVED";
}

// The name each wrapper passes must be found both in the client's method table and in the service
// description, or the call fails before anything is sent.
bool TConcord::SystemCheck() { return Call("SystemCheck", {}); }
bool TConcord::CreditCardCharge(const TSoapTexts& in) { return Call("CreditCardCharge", in); }
bool TConcord::CreditCardAuthorize(const TSoapTexts& in) { return Call("CreditCardAuthorize", in); }
bool TConcord::CreditCardVoiceAuthorize(const TSoapTexts& in) { return Call("CreditCardVoiceAuthorize", in); }
bool TConcord::CreditCardSettle(const TSoapTexts& in) { return Call("CreditCardSettle", in); }
bool TConcord::CreditCardCredit(const TSoapTexts& in) { return Call("CreditCardCredit", in); }
bool TConcord::DebitCardCharge(const TSoapTexts& in) { return Call("DebitCardCharge", in); }
bool TConcord::DebitCardCredit(const TSoapTexts& in) { return Call("DebitCardCredit", in); }
bool TConcord::GiftCardCharge(const TSoapTexts& in) { return Call("GiftCardCharge", in); }
bool TConcord::GiftCardCredit(const TSoapTexts& in) { return Call("GiftCardCredit", in); }
bool TConcord::GiftCardBalanceInquiry(const TSoapTexts& in) { return Call("GiftCardBalanceInquiry", in); }
bool TConcord::GiftCardActivate(const TSoapTexts& in) { return Call("GiftCardActivate", in); }
bool TConcord::GiftCardDeactivate(const TSoapTexts& in) { return Call("GiftCardDeactivate", in); }
bool TConcord::GiftCardBalanceIncrease(const TSoapTexts& in) { return Call("GiftCardBalanceIncrease", in); }
bool TConcord::STARChek(const TSoapTexts& in) { return Call("STARChek", in); }
bool TConcord::VoidTransaction(const TSoapTexts& in) { return Call("VoidTransaction", in); }
bool TConcord::TimeOutReversal(const TSoapTexts& in) { return Call("TimeOutReversal", in); }
bool TConcord::GetProcessorTotals(const TSoapTexts& in) { return Call("GetProcessorTotals", in); }
// The two queries go through Query, so true also means that the result file was loaded, not just
// that the service answered with code 0.
bool TConcord::QueryTransactions(const TSoapTexts& criteria) { return Query("QueryTransactions", criteria); }
bool TConcord::QueryTransactionTotals(const TSoapTexts& criteria) {
  return Query("QueryTransactionTotals", criteria);
}

}  // namespace quorlen
