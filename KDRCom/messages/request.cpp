#include "KDRCom/messages/request.h"

#include <algorithm>

#include "KDRCom/storage/settings_file.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

constexpr char kSTX = 0x02;
constexpr char kETX = 0x03;
constexpr std::size_t kRoutingCapacity = 20;

// The capacities of the fields every request holds.
constexpr TTextLimit kCommonLimits[] = {
    {TField::Track, 149},        {TField::Account, 24},     {TField::Expiry, 11},
    {TField::Shift, 1},          {TField::Clerk, 4},        {TField::PosCode, 12},
    {TField::MarketType, 4},     {TField::MerchantId, 15},  {TField::BankId, 6},
    {TField::BrandData, 99},     {TField::AdditionalData, 130},
};

// Each field in the words a refusal names it by: what it holds, and the
// argument of the method it comes from where it comes from one.
struct TFieldName {
  TField Field;
  const char* Name;
};
constexpr TFieldName kFieldNames[] = {
    {TField::Routing, "routing data (bstrRoutData)"},
    {TField::BankId, "bank id (bstrBankID)"},
    {TField::MerchantId, "merchant id (bstrMerchantID)"},
    {TField::TranCode, "transaction code"},
    {TField::PosCode, "POS condition code"},
    {TField::Track, "track data (bstrTrackData)"},
    {TField::Account, "account number (bstrAccNo)"},
    {TField::Expiry, "expiry date (bstrExpDt)"},
    {TField::Shift, "shift id (bstrShiftId)"},
    {TField::Clerk, "clerk id (bstrClerkId)"},
    {TField::MarketType, "market type (bstrMarketType)"},
    {TField::BrandData, "brand data"},
    {TField::AdditionalData, "additional data"},
    {TField::Amount, "amount (lTransAmt)"},
    {TField::Amount2, "second amount (lAmount2)"},
    {TField::ZipCode, "ZIP code (bstrZipCode)"},
    {TField::Address, "address (bstrAddress)"},
    {TField::AvsData, "address verification data"},
    {TField::Receipt, "receipt number (bstrReceiptNo)"},
    {TField::CustomerCode, "customer code (bstrCustCode)"},
    {TField::Cvv2Presence, "CVV2 presence (bstrCVV2Presence)"},
    {TField::Cvv2Value, "CVV2 value (bstrCVV2Value)"},
    {TField::Cvv2Field, "CVV2 data"},
    {TField::BatchNo, "batch number (bstrBatchNo)"},
    {TField::ItemNo, "item number (lItemNo)"},
    {TField::OrigDate, "original date"},
    {TField::OrigTime, "original time"},
    {TField::OrigApproval, "original approval code (bstrOrgAppCode)"},
    {TField::OrigAuthAmount, "original authorised amount (lOrgAuthAmt)"},
    {TField::AvsResult, "AVS result code (bstrAVSResultCode)"},
    {TField::OrigAuthData, "original authorisation data"},
    {TField::Cvv2Result, "CVV2 result (bstrCVV2Result)"},
    {TField::PosEntryMode, "POS entry mode (bstrPOSEntryMode)"},
    {TField::MerchantType, "merchant type (bstrMerchantType)"},
    {TField::AcquirerRef, "acquirer reference data (bstrAcquirerRefData)"},
    {TField::MarketData, "market data (bstrMarketData)"},
    {TField::SentPosCode, "POS condition code"},
    {TField::CrPurCount, "credit purchase count"},
    {TField::CrPurAmount, "credit purchase amount"},
    {TField::CrRetCount, "credit return count"},
    {TField::CrRetAmount, "credit return amount"},
    {TField::DbPurCount, "debit purchase count"},
    {TField::DbPurAmount, "debit purchase amount"},
    {TField::DbRetCount, "debit return count"},
    {TField::DbRetAmount, "debit return amount"},
    {TField::ItemCount, "item count"},
    {TField::ReviewData, "review data"},
    {TField::CustId, "customer id (bstrCustId)"},
    {TField::Date, "date (bstrDate)"},
    {TField::StateCode, "state code (lStCode)"},
    {TField::PersonalOrBusiness, "personal or business (nPerOrBus)"},
    {TField::CheckNo, "check number (bstrCheckNo)"},
    {TField::AddCustId, "additional customer id (bstrAddCustId)"},
    {TField::CheckType, "check type (CheckType)"},
    {TField::MICR, "MICR line (MICR)"},
    {TField::State, "state (State)"},
    {TField::MIDLocation, "merchant location (MID_Location)"},
    {TField::CheckAmount, "check amount (CheckAmount)"},
    {TField::SaleAmount, "sale amount (SaleAmount)"},
    {TField::IDType, "ID type (IDType)"},
    {TField::ID, "ID (ID)"},
    {TField::AuthCount, "authorisation count (Auth_Count)"},
    {TField::AuthAmount, "authorisation amount (Auth_Amount)"},
    {TField::VoidCount, "void count (Void_Count)"},
    {TField::VoidAmount, "void amount (Void_Amount)"},
    {TField::PinBlock, "PIN block (bstrPINBlock)"},
    {TField::KeySerialNo, "key serial number (bstrKeySerialNo)"},
    {TField::CashBack, "cash back amount (lCashBackAmt)"},
    {TField::DebitRouting, "debit routing data"},
    {TField::Time, "time"},
    {TField::TraceNo, "trace number (bstrTraceNo)"},
    {TField::ReferenceNo, "reference number (bstrReferenceNo)"},
    {TField::ApplicationId, "application id"},
    {TField::SysInfo, "system info"},
};
static_assert(std::size(kFieldNames) == static_cast<std::size_t>(TField::kCount) - 1,
              "every field but None has its name");

std::string WhyNotFits(TField field, const std::string& text, const TTextLimit& limit) {
  const std::string name = FieldName(field);
  if (text.size() > static_cast<std::size_t>(limit.Capacity)) {
    return "the " + name + " has " + std::to_string(text.size()) + " characters; the host's field holds " +
           std::to_string(limit.Capacity);
  }
  if (text.size() < static_cast<std::size_t>(limit.Minimum)) {
    return "the " + name + " has " + std::to_string(text.size()) + " characters; the host's field needs " +
           std::to_string(limit.Minimum);
  }
  const std::size_t at = text.find_first_of(limit.Forbidden);
  return "the " + name + " holds a character the host's field does not take (\"" +
         (at == std::string::npos ? std::string() : text.substr(at, 1)) + "\")";
}

bool Fits(const std::string& text, const TTextLimit& limit) {
  return text.size() <= static_cast<std::size_t>(limit.Capacity) &&
         text.size() >= static_cast<std::size_t>(limit.Minimum) &&
         text.find_first_of(limit.Forbidden) == std::string::npos;
}

// Routing data is either absent or at least 6 characters.
bool IsShortRouting(const std::string& routing) { return !routing.empty() && routing.size() < 6; }

bool StartsWithAny(const std::string& text, std::initializer_list<const char*> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* p) { return text.starts_with(p); });
}

}  // namespace

std::string FieldName(TField field) {
  for (const TFieldName& row : kFieldNames) {
    if (row.Field == field) return row.Name;
  }
  return "field";
}

int CRequest::GetMessage(std::span<char, kMessageSize> buffer, std::int32_t& length) {
  message_.clear();
  refusal_.clear();
  PackPrefix();
  if (const int result = PackMessage(); result != 0) return result;
  if (message_.size() > kMessageSize) {
    refusal_ = "the message has " + std::to_string(message_.size()) + " characters; the host takes " +
               std::to_string(kMessageSize);
    return kInvalidParameter;
  }
  std::copy(message_.begin(), message_.end(), buffer.begin());
  length = static_cast<std::int32_t>(message_.size());
  return 0;
}

int CRequest::PackPrefix() {
  message_ += "*02";
  return 0;
}

int CRequest::PackMessage() {
  if (const int result = CheckTexts(); result != 0) return result;
  CIniFile settings;
  std::string rows;
  AppendRows(spec_->Head, settings, rows);
  AppendRows(spec_->Body, settings, rows);
  if (spec_->Framing == TFraming::Fields) {
    message_ += rows;
    return 0;
  }
  char lrc = kETX;
  for (const char c : rows) lrc = static_cast<char>(lrc ^ c);
  message_ = kSTX + rows + kETX + lrc;
  return 0;
}

int CRequest::CheckTexts() {
  if (IsShortRouting(Text(TField::Routing)) || IsShortRouting(Text(TField::DebitRouting))) {
    refusal_ = "the routing data has fewer than 6 characters";
    return kErrorInRoutingData;
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (HasControlCharacter(fields_[i])) {
      refusal_ = "the " + FieldName(static_cast<TField>(i)) + " holds a control character";
      return kInvalidParameter;
    }
  }
  for (const auto& limits : {std::span<const TTextLimit>(kCommonLimits), spec_->Limits}) {
    for (const TTextLimit& limit : limits) {
      if (!Fits(Text(limit.Field), limit)) {
        refusal_ = WhyNotFits(limit.Field, Text(limit.Field), limit);
        return kInvalidParameter;
      }
    }
  }
  return 0;
}

bool CRequest::Holds(TWhen when, const std::string& value) const {
  switch (when) {
    case TWhen::Always: return true;
    case TWhen::KeyedForm: return flags_.KeyedForm;
    case TWhen::SwipedForm: return !flags_.KeyedForm;
    case TWhen::PurchaseCard: return flags_.PurchaseCard;
    case TWhen::NotZero: return value != "0";
    case TWhen::Positive: return !value.empty() && value != "0" && value[0] != '-';
    case TWhen::Scanned: return flags_.Scanned;
    case TWhen::NotScanned: return !flags_.Scanned;
    case TWhen::IdTypeGiven: return Text(TField::IDType) != "N";
    case TWhen::FullCheck: return flags_.FullCheck;
  }
  return false;
}

std::string CRequest::SentValue(TField field, CIniFile& settings) const {
  switch (field) {
    case TField::None: return "";
    case TField::BankId: return Text(field).empty() ? settings.GetBankId() : Text(field);
    case TField::MerchantId: return Text(field).empty() ? settings.GetMerchantId() : Text(field);
    case TField::ApplicationId: return settings.GetApplicationId(GetMarketTypeCode());
    case TField::SysInfo: return settings.GetSysInfo();
    default: return Text(field);
  }
}

void CRequest::AppendRows(std::span<const TFieldRow> rows, CIniFile& settings, std::string& out) const {
  for (const TFieldRow& row : rows) {
    const std::string value = SentValue(row.Source, settings);
    const bool present = Holds(row.When, value);
    if (!present && (row.When == TWhen::KeyedForm || row.When == TWhen::SwipedForm)) continue;
    if (present) out.append(row.Literal).append(value);
    if (row.Separator) out += kFS;
  }
}

void CRequest::SetCommon(const std::string& routing, const std::string& shift, const std::string& clerk,
                         const std::string& merchantId, const std::string& bankId, const std::string& marketType) {
  Text(TField::Routing) = routing.substr(0, kRoutingCapacity);
  Text(TField::Shift) = shift;
  Text(TField::Clerk) = clerk;
  Text(TField::MerchantId) = merchantId;
  Text(TField::BankId) = bankId;
  Text(TField::MarketType) = marketType;
}

std::string CRequest::GetAccountFromTrack() {
  const std::string& track = Text(TField::Track);
  std::string account;
  if (track.starts_with('B')) {
    account = track.substr(1, track.find('^') - 1);
  } else {
    account = track.substr(0, track.find('='));
  }
  Text(TField::Account) = account;
  return account;
}

const std::string& CRequest::GetAccountNo() {
  if (Text(TField::Account).empty()) GetAccountFromTrack();
  return Text(TField::Account);
}

const std::string& CRequest::GetExpDate() {
  std::string& expiry = Text(TField::Expiry);
  if (!expiry.empty()) return expiry;
  const std::string& track = Text(TField::Track);
  std::size_t separator = std::string::npos;
  if (track.starts_with('B')) {
    const std::size_t first = track.find('^');
    if (first != std::string::npos) separator = track.find('^', first + 1);
  } else {
    separator = track.find('=');
  }
  if (separator != std::string::npos) expiry = track.substr(separator + 1, 4);
  return expiry;
}

bool CRequest::IsVisaCard() { return GetAccountNo().starts_with('4'); }

bool CRequest::IsMasterCard() {
  const std::string& account = GetAccountNo();
  return account.size() >= 2 && account[0] == '5' && account[1] >= '0' && account[1] <= '5';
}

bool CRequest::IsDiscoverCard() { return StartsWithAny(GetAccountNo(), {"6011", "650"}); }

bool CRequest::IsAmexCard() { return StartsWithAny(GetAccountNo(), {"34", "37"}); }

char CRequest::GetMarketTypeCode() const {
  const std::string& marketType = Text(TField::MarketType);
  return marketType.empty() ? 'R' : marketType[0];
}

}  // namespace quorlen
