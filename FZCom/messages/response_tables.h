#pragma once
// The gift-card host's answers as data: the header every answer begins with,
// the account and amount parts, the result group and each class's tail of
// optional groups. The groups of a tail serve only to find the description;
// a step that passes an account number or a customer's data marks it for the
// traffic log.
#include <cstddef>
#include <span>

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
// store number and the register, the date and time, the batch number, the
// batch reference number, the sales person number to the reconciliation
// amount, the nine status characters. The code, the register and the two
// batch numbers are kept: they are the request's own, echoed.
inline constexpr TFZStep kSVHeader[] = {Pass(2),         Copy(4, Code),      Copy(4, ResponseCode), Pass(2),
                                        Keep(Register),  Skip(14),           Keep(BatchNo),         Keep(BatchRefNo),
                                        Pass(3),         Skip(9),            fz_steps::Indicator()};
inline constexpr TFZStep kLoyHeader[] = {Pass(2),        Copy(4, Code),  Copy(4, ResponseCode), Pass(2),
                                         Keep(Register), Copy(8, Date),  Copy(6, Time),         Keep(BatchNo),
                                         Keep(BatchRefNo), Pass(3),      Skip(9),               fz_steps::Indicator()};

// The Account Header group: the stored-value one with its Amount Transaction
// Group (registration data, purchase amount, four status characters and the
// place of the tip marker), the loyalty one with two characters and two status
// characters.
// The entry letter and account number, and the purchase amount, are kept as
// echoed.
inline constexpr TFZStep kSVAccount[] = {Keep(Account, TFZShown::Account), Pass(1), Keep(PurchAmt), Skip(6)};
inline constexpr TFZStep kLoyAccount[] = {Keep(Account, TFZShown::LetterAndAccount), Skip(4)};

// The loyalty Amount Transaction Group with its status characters, its
// purchase amount kept as echoed.
inline constexpr TFZStep kLoyAmount4[] = {Pass(1), Keep(PurchAmt), Pass(2), Skip(4)};
inline constexpr TFZStep kLoyAmount3[] = {Pass(1), Keep(PurchAmt), Pass(2), Skip(3)};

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

// Each kind FennickCom sends, by its transaction code: the layout of its
// answer and what that answer echoes of the request. The host mirrors the
// request in its answer (its transaction code, register, batch and batch
// reference numbers, account header and, where the kind sends one, purchase
// amount), so a frame that names another request (a copy of an earlier
// answer on the held line) is told from the request's own answer by these
// fields (answer_echoes.h). The reference number is the request's own (the
// server gives each request the next one), so every kind's answer can be
// told from another's. A method whose code has no row is not sent.
struct TFZEchoRow {
  const char* Code;  // the transaction code the request is packed with
  const char* Kind;  // the kind as the owner reads it (the record name)
  TFZAnswer Answer;
  // The fields the answer echoes of the request, each compared.
  std::span<const TFZAnswerField> Echoes;
  // An approval of this kind says the host moved value on a card: a frame
  // that approves it and that no request took is reported.
  bool MovesValue = true;
};

namespace fz_answers {

// The Account Header group with the stored-value Amount Transaction Group, or
// the loyalty one: the amount the request sends (a void's empty one too).
inline constexpr TFZAnswerField kWithAmount[] = {Code, Register, BatchNo, BatchRefNo, Account, PurchAmt};
// An account and no amount group (the loyalty inquiry and account changes).
inline constexpr TFZAnswerField kWithAccount[] = {Code, Register, BatchNo, BatchRefNo, Account};
// The batch close-outs: no account header; the batch is named.
inline constexpr TFZAnswerField kOfBatch[] = {Code, Register, BatchNo, BatchRefNo};

}  // namespace fz_answers

inline constexpr TFZEchoRow kFZAnswerEchoes[] = {
    {"0101", "SV ISSUANCE", TFZAnswer::SVIssuance, fz_answers::kWithAmount},
    {"0102", "SV ACTIVATION", TFZAnswer::SVActivation, fz_answers::kWithAmount},
    {"0103", "SV REDEMPTION", TFZAnswer::SVRedemption, fz_answers::kWithAmount},
    {"0104", "SV BALANCE INQUIRY", TFZAnswer::SVBalInquiry, fz_answers::kWithAmount, false},
    {"0105", "SV TRANSACTION VOID", TFZAnswer::SVTranVoid, fz_answers::kWithAmount},
    {"0106", "SV RETURN ISSUANCE", TFZAnswer::SVIssuance, fz_answers::kWithAmount},
    {"0108", "SV ACCOUNT REPLACEMENT", TFZAnswer::SVAccountReplace, fz_answers::kWithAmount},
    {"0109", "SV ACCOUNT COMBINATION", TFZAnswer::SVAccountReplace, fz_answers::kWithAmount},
    {"0110", "SV BATCH CLOSEOUT", TFZAnswer::SVBatchCloseOut, fz_answers::kOfBatch, false},
    {"0111", "SV ADJUSTMENT", TFZAnswer::SVAdjustment, fz_answers::kWithAmount},
    {"0114", "SV MULTI ISSUANCE VALUE", TFZAnswer::SVMultIssuanceValue, fz_answers::kWithAmount},
    {"0201", "LOY ENROLLMENT", TFZAnswer::LoyEnroll, fz_answers::kWithAmount},
    {"0202", "LOY POINT ACCUMULATION", TFZAnswer::LoyPointAcc, fz_answers::kWithAmount},
    {"0203", "LOY REDEMPTION", TFZAnswer::LoyRedemption, fz_answers::kWithAmount},
    {"0204", "LOY BALANCE INQUIRY", TFZAnswer::LoyBalEnquiry, fz_answers::kWithAccount, false},
    {"0205", "LOY TRANSACTION VOID", TFZAnswer::LoyTranVoid, fz_answers::kWithAmount},
    {"0206", "LOY RETURN ISSUANCE", TFZAnswer::LoyPointAcc, fz_answers::kWithAmount},
    {"0208", "LOY ACCOUNT REPLACEMENT", TFZAnswer::LoyAccReplacement, fz_answers::kWithAccount},
    {"0209", "LOY ACCOUNT COMBINATION", TFZAnswer::LoyAccReplacement, fz_answers::kWithAccount},
    {"0210", "LOY BATCH CLOSEOUT", TFZAnswer::LoyBatchClose, fz_answers::kOfBatch, false},
    {"0211", "LOY ADJUSTMENT", TFZAnswer::LoyAdjustment, fz_answers::kWithAmount},
};

}  // namespace quorlen
