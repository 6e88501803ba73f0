#pragma once
// The gift-card host's answers as data: the header every answer begins with,
// the account and amount parts, the result group and each class's tail of
// optional groups. The groups of a tail serve only to find the description;
// a step that passes an account number or a customer's data marks it for the
// traffic log.
#include <cstddef>

#include "FZCom/messages/response_layout.h"

namespace quorlen {

// The answer layouts, one per response class.
enum class TFZAnswer : std::uint8_t {
  SVIssuance,
  SVActivation,
  SVRedemption,
  SVTranVoid,
  SVAccountReplace,
  SVBatchCloseOut,
  SVAdjustment,
  SVMultIssuanceValue,
  SVBalInquiry,
  LoyEnroll,
  LoyPointAcc,
  LoyRedemption,
  LoyAdjustment,
  LoyBalEnquiry,
  LoyTranVoid,
  LoyAccReplacement,
  LoyBatchClose,
  kCount
};

namespace fz_answers {

using namespace fz_steps;
using enum TFZAnswerField;
using G = TFZAnswerGroup;

// ---- The header --------------------------------------------------------------

// Up to the indicator: the message's first two fields, the transaction code,
// the response code, the rest of the header field with the client id, the
// store number and the register, the date and time, the batch number to the
// reconciliation amount, the nine status characters.
inline constexpr TFZStep kSVHeader[] = {Pass(2), Skip(4),    Copy(4, ResponseCode), Pass(3), Skip(14), Pass(5),
                                        Skip(9), fz_steps::Indicator()};
inline constexpr TFZStep kLoyHeader[] = {
    Pass(2), Skip(4), Copy(4, ResponseCode), Pass(3), Copy(8, Date), Copy(6, Time), Pass(5), Skip(9), fz_steps::Indicator()};

// The Account Header group: the stored-value one with its Amount Transaction
// Group (registration data, purchase amount, four status characters and the
// place of the tip marker), the loyalty one with two characters and two status
// characters.
inline constexpr TFZStep kSVAccount[] = {Pass(1, TFZShown::Account), Pass(2), Skip(6)};
inline constexpr TFZStep kLoyAccount[] = {Skip(1), Pass(1, TFZShown::Account), Skip(4)};

// The loyalty Amount Transaction Group with its status characters.
inline constexpr TFZStep kLoyAmount4[] = {Pass(4), Skip(4)};
inline constexpr TFZStep kLoyAmount3[] = {Pass(4), Skip(3)};

// ---- The result group ----------------------------------------------------------

inline constexpr TFZStep kSVResult[] = {CopyTo(HostTransId), CopyTo(Balance), CopyTo(PrevBalance), CopyTo(Amount),
                                        Pass(2)};
inline constexpr TFZStep kLoyResult[] = {CopyTo(HostTransId), CopyTo(Balance), CopyTo(PrevBalance),
                                         CopyTo(Amount),      Pass(1),         CopyTo(SixthField)};
inline constexpr TFZStep kLoyVoidResult[] = {CopyTo(HostTransId), CopyTo(Balance), CopyTo(PrevBalance),
                                             CopyTo(VoidAmount),  Pass(1),         CopyTo(SixthField)};
inline constexpr TFZStep kLoyResultRest6[] = {Pass(6)};
inline constexpr TFZStep kLoyResultRest7[] = {Pass(7)};
inline constexpr TFZStep kLoyVoidResultRest[] = {Pass(9), Skip(3)};

// ---- Groups of the tails ---------------------------------------------------------

inline constexpr TFZStep kSkip1[] = {Skip(1)};
inline constexpr TFZStep kSkip5[] = {Skip(5)};
inline constexpr TFZStep kPass1[] = {Pass(1)};
inline constexpr TFZStep kDescription[] = {Skip(1), CopyTo(Description)};
inline constexpr TFZStep kDescriptionAt2[] = {Skip(2), CopyTo(Description)};
inline constexpr TFZStep kDescriptionHere[] = {CopyTo(Description)};
// The names, addresses, country, phone numbers, e-mail and birth date, then
// the privacy character and seventeen status characters.
inline constexpr TFZStep kDemographics[] = {Pass(11, TFZShown::Customer), Pass(1), Pass(4, TFZShown::Customer),
                                            Skip(18)};
inline constexpr TFZStep kSVVoidDetail[] = {Pass(3), Skip(1), Pass(3)};
inline constexpr TFZStep kSVVoidSpecific[] = {Pass(3), Skip(3)};
inline constexpr TFZStep kSVReplaceAccountDetail[] = {Pass(2, TFZShown::Account), Skip(17), Pass(1), Skip(1)};
inline constexpr TFZStep kSVInquiryAccountDetail[] = {Pass(2, TFZShown::Account), Skip(16)};
inline constexpr TFZStep kSVAdjustment[] = {Skip(6), Pass(1)};
inline constexpr TFZStep kSVMultipleValue[] = {Skip(7), Pass(2, TFZShown::Account), Skip(1)};
inline constexpr TFZStep kAssociation[] = {Pass(1, TFZShown::Account), Skip(1)};
inline constexpr TFZStep kProduct4[] = {Skip(4), Pass(4), Skip(1)};
inline constexpr TFZStep kProduct3[] = {Skip(4), Pass(3), Skip(1)};
inline constexpr TFZStep kLoyAdjustment[] = {Pass(3), Skip(5)};
inline constexpr TFZStep kLoyAccountDetail[] = {Pass(3, TFZShown::Account), Skip(14), Pass(2, TFZShown::Account),
                                                Skip(1)};
inline constexpr TFZStep kLoyVoidDetail[] = {Pass(6), Skip(14)};
inline constexpr TFZStep kNewAccount[] = {Skip(1), Pass(1, TFZShown::Account)};

constexpr std::int8_t kAlways = -1;

// ---- Tails -----------------------------------------------------------------------

inline constexpr TFZTailGroup kSVIssuanceTail[] = {{0, kDemographics}, {1, kSkip5}, {2, kDescription}};
inline constexpr TFZTailGroup kSVActivationTail[] = {{0, kDemographics}, {1, kDescription}};
inline constexpr TFZTailGroup kSVRedemptionTail[] = {{0, kPass1, kSkip1}, {1, kSkip5}, {2, kDescription}};
inline constexpr TFZTailGroup kSVVoidTail[] = {
    {0, kSVVoidDetail, kSkip1}, {1, kSVVoidSpecific, kSkip1}, {2, kDescription}};
inline constexpr TFZTailGroup kSVReplaceTail[] = {{0, kSVReplaceAccountDetail}, {1, kDescription}};
inline constexpr TFZTailGroup kFirstDescriptionTail[] = {{0, kDescription}};
inline constexpr TFZTailGroup kSVAdjustmentTail[] = {{kAlways, kPass1}, {0, kSVAdjustment, kSkip1}, {1, kDescription}};
inline constexpr TFZTailGroup kSVMultValueTail[] = {
    {0, kDemographics}, {kAlways, kSkip1}, {1, kSkip5}, {2, kSVMultipleValue, kSkip1}, {3, kDescriptionAt2}};
inline constexpr TFZTailGroup kSVInquiryTail[] = {{0, kSVInquiryAccountDetail}, {1, kDescription}};

inline constexpr TFZTailGroup kLoyEnrollTail[] = {
    {0, kDemographics}, {kAlways, kSkip1}, {1, kAssociation, kSkip1}, {2, kSkip5}, {3, kDescription}};
inline constexpr TFZTailGroup kLoyPointAccTail[] = {{0, kProduct4, kSkip1}, {kAlways, kSkip1}, {1, kDescriptionHere}};
inline constexpr TFZTailGroup kLoyRedemptionTail[] = {
    {0, kSkip1}, {1, kProduct4, kSkip1}, {kAlways, kSkip1}, {2, kDescriptionHere}};
inline constexpr TFZTailGroup kLoyAdjustmentTail[] = {
    {0, kLoyAdjustment, kSkip1}, {1, kProduct3, kSkip1}, {2, kDescription}};
inline constexpr TFZTailGroup kLoyInquiryTail[] = {{0, kLoyAccountDetail, kSkip1}, {1, kDescription}};
inline constexpr TFZTailGroup kLoyVoidTail[] = {{0, kLoyVoidDetail, kSkip1}, {1, kDescription}};
inline constexpr TFZTailGroup kLoyReplacementTail[] = {
    {0, kLoyAccountDetail, kSkip1}, {1, kNewAccount, kSkip1}, {2, kDescription}};

// ---- The answers, in the order of TFZAnswer ------------------------------------------

// What a stored-value approval must carry: the balance it leaves, and the
// amount it moved where the request names a purchase amount (issuance,
// redemption, multiple issuance); a void, adjustment or activation answer
// may leave its amount empty.
inline constexpr TFZAnswerField kBalanceAndAmount[] = {Balance, Amount};
inline constexpr TFZAnswerField kBalanceOnly[] = {Balance};

inline constexpr TFZAnswerLayout kFZAnswerLayouts[] = {
    // CSVIssuanceResp
    {{kSVHeader, kSVAccount, {}, kSVResult},
     {G::Demographics, G::FiveCharacter, G::Description},
     kSVIssuanceTail,
     true, kBalanceAndAmount},
    // CSVActivationResp
    {{kSVHeader, kSVAccount, {}, kSVResult}, {G::Demographics, G::Description}, kSVActivationTail, true, kBalanceOnly},
    // CSVRedemptionResp
    {{kSVHeader, kSVAccount, {}, kSVResult},
     {G::OneField, G::FiveCharacter, G::Description, G::AfterDescription},
     kSVRedemptionTail,
     true, kBalanceAndAmount},
    // CSVTranVoidResp
    {{kSVHeader, kSVAccount, {}, kSVResult}, {G::VoidDetail, G::VoidSpecific, G::Description}, kSVVoidTail, true, kBalanceOnly},
    // CSVAccountReplaceResp
    {{kSVHeader, kSVAccount, {}, kSVResult}, {G::AccountDetail, G::Description}, kSVReplaceTail, true, kBalanceOnly},
    // CSVBatchCloseOutResp: the result group follows the indicator
    {{kSVHeader, {}, {}, kSVResult}, {G::Description, G::AfterDescription}, kFirstDescriptionTail, true, kBalanceOnly},
    // CSVAdjustmentResp
    {{kSVHeader, kSVAccount, {}, kSVResult}, {G::Adjustment, G::Description}, kSVAdjustmentTail, true, kBalanceOnly},
    // CSVMultIssuanceValueResp
    {{kSVHeader, kSVAccount, {}, kSVResult},
     {G::Demographics, G::FiveCharacter, G::MultipleAccountWithValue, G::Description},
     kSVMultValueTail,
     true, kBalanceAndAmount},
    // CSVBalInquiryResp
    {{kSVHeader, kSVAccount, {}, kSVResult}, {G::AccountDetail, G::Description}, kSVInquiryTail, true, kBalanceOnly},
    // CLoyEnrollResp
    {{kLoyHeader, kLoyAccount, kLoyAmount4, kLoyResult, kLoyResultRest6},
     {G::Demographics, G::Association, G::Preference, G::Description},
     kLoyEnrollTail},
    // CLoyPointAccResp
    {{kLoyHeader, kLoyAccount, kLoyAmount4, kLoyResult, kLoyResultRest6},
     {G::Product, G::Description},
     kLoyPointAccTail},
    // CLoyRedemptionResp
    {{kLoyHeader, kLoyAccount, kLoyAmount4, kLoyResult, kLoyResultRest6},
     {G::RedemptionOption, G::Product, G::Description},
     kLoyRedemptionTail},
    // CLoyAdjustmentResp
    {{kLoyHeader, kLoyAccount, kLoyAmount4, kLoyResult, kLoyResultRest7},
     {G::Adjustment, G::Product, G::Description},
     kLoyAdjustmentTail},
    // CLoyBalEnquiryResp
    {{kLoyHeader, kLoyAccount, {}, kLoyResult, kLoyResultRest6}, {G::AccountDetail, G::Description}, kLoyInquiryTail},
    // CLoyTranVoidResp
    {{kLoyHeader, kLoyAccount, kLoyAmount3, kLoyVoidResult, kLoyVoidResultRest},
     {G::VoidDetail, G::Description},
     kLoyVoidTail},
    // CLoyAccReplacementResp
    {{kLoyHeader, kLoyAccount, {}, kLoyResult, kLoyResultRest6},
     {G::AccountDetail, G::NewAccount, G::Description},
     kLoyReplacementTail},
    // CLoyBatchCloseResp: no account part; the result group ends with its sixth field
    {{kLoyHeader, {}, {}, kLoyResult}, {G::Description}, kFirstDescriptionTail},
};
static_assert(std::size(kFZAnswerLayouts) == static_cast<std::size_t>(TFZAnswer::kCount));

}  // namespace fz_answers

constexpr const TFZAnswerLayout& FZAnswerLayout(TFZAnswer answer) {
  return fz_answers::kFZAnswerLayouts[static_cast<std::size_t>(answer)];
}

// The answer layout of each transaction code the host answers: an answer
// carries its code, so what it holds can be told from the answer alone.
struct TFZAnswerOfCode {
  const char* Code;
  TFZAnswer Answer;
};

inline constexpr TFZAnswerOfCode kFZAnswerOfCode[] = {
    {"0101", TFZAnswer::SVIssuance},       {"0102", TFZAnswer::SVActivation},
    {"0103", TFZAnswer::SVRedemption},     {"0104", TFZAnswer::SVBalInquiry},
    {"0105", TFZAnswer::SVTranVoid},       {"0106", TFZAnswer::SVIssuance},
    {"0108", TFZAnswer::SVAccountReplace}, {"0109", TFZAnswer::SVAccountReplace},
    {"0110", TFZAnswer::SVBatchCloseOut},  {"0111", TFZAnswer::SVAdjustment},
    {"0114", TFZAnswer::SVMultIssuanceValue},
    {"0201", TFZAnswer::LoyEnroll},        {"0202", TFZAnswer::LoyPointAcc},
    {"0203", TFZAnswer::LoyRedemption},    {"0204", TFZAnswer::LoyBalEnquiry},
    {"0205", TFZAnswer::LoyTranVoid},      {"0206", TFZAnswer::LoyPointAcc},
    {"0208", TFZAnswer::LoyAccReplacement}, {"0209", TFZAnswer::LoyAccReplacement},
    {"0210", TFZAnswer::LoyBatchClose},    {"0211", TFZAnswer::LoyAdjustment},
};

}  // namespace quorlen
