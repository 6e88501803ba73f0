// The name of each field of a host request as a refusal of it is told to
// the server and written to the error log: the parameter to mend, in words.
#include <array>
#include <cstddef>

#include "KDRCom/messages/request_layout.h"

namespace quorlen {

namespace {

// The field stands beside its name only so that the order of the table can be checked at compile
// time. The lookup itself goes by position and reads just the name.
struct TFieldName {
  TField field;
  const char* name;
};

// In the order of TField, every field once.
constexpr auto kFieldNames = std::to_array<TFieldName>({
    {TField::None, "no field"},
    {TField::Routing, "routing data"},
    {TField::BankId, "bank id"},
    {TField::MerchantId, "merchant id"},
    {TField::TranCode, "transaction code"},
    {TField::PosCode, "POS condition code"},
    {TField::Track, "card track"},
    {TField::Account, "account number"},
    {TField::Expiry, "expiry date"},
    {TField::Shift, "shift id"},
    {TField::Clerk, "clerk id"},
    {TField::MarketType, "market type"},
    {TField::BrandData, "brand data"},
    {TField::AdditionalData, "additional data"},
    {TField::Amount, "amount"},
    {TField::Amount2, "second amount"},
    {TField::ZipCode, "ZIP code"},
    {TField::Address, "address"},
    {TField::AvsData, "AVS data"},
    {TField::Receipt, "receipt number"},
    {TField::CustomerCode, "customer code"},
    {TField::Cvv2Presence, "CVV2 presence indicator"},
    {TField::Cvv2Value, "CVV2 value"},
    {TField::Cvv2Field, "CVV2 field"},
    {TField::BatchNo, "batch number"},
    {TField::ItemNo, "item number"},
    {TField::OrigDate, "original date"},
    {TField::OrigTime, "original time"},
    {TField::OrigApproval, "original approval code"},
    {TField::OrigAuthAmount, "original authorised amount"},
    {TField::AvsResult, "AVS result"},
    {TField::OrigAuthData, "original authorisation data"},
    {TField::Cvv2Result, "CVV2 result"},
    {TField::PosEntryMode, "POS entry mode"},
    {TField::MerchantType, "merchant type"},
    {TField::AcquirerRef, "acquirer reference"},
    {TField::MarketData, "market data"},
    {TField::SentPosCode, "POS code sent"},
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
    {TField::CustId, "customer id"},
    {TField::Date, "date"},
    {TField::StateCode, "state code"},
    {TField::PersonalOrBusiness, "personal or business"},
    {TField::CheckNo, "check number"},
    {TField::AddCustId, "additional customer id"},
    {TField::CheckType, "check type"},
    {TField::MICR, "MICR"},
    {TField::State, "state"},
    {TField::MIDLocation, "check MID (CHECKMID)"},
    {TField::CheckAmount, "check amount"},
    {TField::SaleAmount, "sale amount"},
    {TField::IDType, "id type"},
    {TField::ID, "id"},
    {TField::AuthCount, "authorisation count"},
    {TField::AuthAmount, "authorisation amount"},
    {TField::VoidCount, "void count"},
    {TField::VoidAmount, "void amount"},
    {TField::PinBlock, "PIN block"},
    {TField::KeySerialNo, "key serial number"},
    {TField::CashBack, "cash back"},
    {TField::DebitRouting, "debit routing data"},
    {TField::Time, "time"},
    {TField::TraceNo, "trace number"},
    {TField::ReferenceNo, "reference number"},
    {TField::ApplicationId, "application id"},
    {TField::SysInfo, "system information"},
});

// The size of the table comes from its rows, and kCount, as the last enumerator, equals the number
// of fields before it. A field added to TField without a row here therefore stops the build.
static_assert(kFieldNames.size() == static_cast<std::size_t>(TField::kCount), "every field has its name");

// Compares the value of the field in each row with the row's index. Routing has the value 1 and
// must stand in row 1; if it changed places with BankId, the loop would return false at index 1.
constexpr bool InFieldOrder() {
  for (std::size_t at = 0; at < kFieldNames.size(); ++at) {
    if (static_cast<std::size_t>(kFieldNames[at].field) != at) return false;
  }
  return true;
}
// Together with the size check this proves that no field is left out or named twice. Without it, a
// field inserted in the middle of TField but added at the end of the table would compile and give
// its neighbours the wrong names.
static_assert(InFieldOrder(), "the names are in the order of the fields");

}  // namespace

// Indexes the table directly by the enum value: MerchantId is 3, and row 3 holds "merchant id".
// The result points to a string literal, so it stays valid for the whole run and must not be
// freed.
const char* RequestFieldName(TField field) {
  const auto at = static_cast<std::size_t>(field);
  // The bound is needed because kCount, or a number cast to TField, can lie past the last row.
  return at < kFieldNames.size() ? kFieldNames[at].name : "unknown field";
}

}  // namespace quorlen
