/*
 * Turns a request's stored texts and flags into the bytes sent to the host, and reads card details
 * back out of them. GetMessage starts an empty message, adds the prefix and calls PackMessage,
 * which checks the texts, walks the head and body tables row by row, and either appends the rows
 * or wraps them in a frame. The tables name fields, conditions and separators, so the packing code
 * knows no single message. The account and expiry getters fill their fields from the track when
 * these are empty, so they change the request they are called on.
 */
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

// Both bounds are inclusive: a clerk id of 4 characters fits its capacity of 4, one of 5 does not.
// With the default Minimum of 0 an empty text passes.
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

// The prefix goes in first because PackMessage either appends to it or replaces it. No terminating
// null is written, so the length is the caller's only measure of the message.
int CRequest::GetMessage(std::span<char, kMessageSize> buffer, std::int32_t& length) {
  message_.clear();
  PackPrefix();
  if (const int result = PackMessage(); result != 0) return result;
  // Must come before the copy, which does not check the size of the fixed buffer itself.
  if (message_.size() > kMessageSize) return kInvalidParameter;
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
  // The check character is the XOR of the rows and the ETX, without the STX. For the rows "A" it
  // is 0x41 ^ 0x03 = 0x42.
  char lrc = kETX;
  for (const char c : rows) lrc = static_cast<char>(lrc ^ c);
  // An assignment, not an append: it drops the "*02" that PackPrefix has already written.
  message_ = kSTX + rows + kETX + lrc;
  return 0;
}

int CRequest::CheckTexts() const {
  if (IsShortRouting(Text(TField::Routing)) || IsShortRouting(Text(TField::DebitRouting))) return kErrorInRoutingData;
  for (const std::string& text : fields_) {
    if (HasControlCharacter(text)) return kInvalidParameter;
  }
  for (const auto& limits : {std::span<const TTextLimit>(kCommonLimits), spec_->Limits}) {
    for (const TTextLimit& limit : limits) {
      if (!Fits(Text(limit.Field), limit)) return kInvalidParameter;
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
    // An empty value passes here, so the row's literal is still written; under Positive it would
    // not be.
    case TWhen::NotZero: return value != "0";
    case TWhen::Positive: return !value.empty() && value != "0" && value[0] != '-';
    case TWhen::Scanned: return flags_.Scanned;
    case TWhen::NotScanned: return !flags_.Scanned;
    case TWhen::IdTypeGiven: return Text(TField::IDType) != "N";
    case TWhen::FullCheck: return flags_.FullCheck;
  }
  return false;
}

// A settings value goes only into the message, never into the stored field, so GetMerchantId and
// GetBankId still return empty afterwards.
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
    // The rows of the form not in use must vanish with their separator, or the fields behind them
    // would shift by one.
    if (!present && (row.When == TWhen::KeyedForm || row.When == TWhen::SwipedForm)) continue;
    if (present) out.append(row.Literal).append(value);
    if (row.Separator) out += kFS;
  }
}

// Only the routing data is cut. The other texts are kept whole, and CheckTexts refuses them later
// if they are too long.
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
    // The count leaves out the skipped "B": in "B4111^DOE^2512" the "^" is at 5, so 4 characters,
    // "4111", are taken. Without a "^" the count stays huge and the rest of the track is taken.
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
  // For "4111=2512101" this gives "2512". A separator at the very end gives an empty text, since
  // substr accepts a start equal to the size.
  if (separator != std::string::npos) expiry = track.substr(separator + 1, 4);
  return expiry;
}

// The card tests go through GetAccountNo, so they work for a swiped card too and are not const.
bool CRequest::IsVisaCard() { return GetAccountNo().starts_with('4'); }

bool CRequest::IsMasterCard() {
  const std::string& account = GetAccountNo();
  // Accepts the prefixes 50 to 55. The size test comes first so that the second character exists
  // when it is read.
  return account.size() >= 2 && account[0] == '5' && account[1] >= '0' && account[1] <= '5';
}

bool CRequest::IsDiscoverCard() { return StartsWithAny(GetAccountNo(), {"6011", "650"}); }

bool CRequest::IsAmexCard() { return StartsWithAny(GetAccountNo(), {"34", "37"}); }

char CRequest::GetMarketTypeCode() const {
  const std::string& marketType = Text(TField::MarketType);
  return marketType.empty() ? 'R' : marketType[0];
}

}  // namespace quorlen
