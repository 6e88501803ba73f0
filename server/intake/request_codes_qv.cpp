// The system's own keyword codes, "QV_..." (line format 1).
#include "server/intake/request_codes.h"

namespace quorlen {

namespace {

using K = TFieldKind;
using T = TQVTran;

// Track, account and expiry have a field each, so they are stored as plain text without the split
// that ExpiryTrack makes for the ICVerify codes.
constexpr TFieldRule kSale[] = {
    {2, K::Text, &T::AMOUNT},    {3, K::Text, &T::ZIP},     {4, K::Text, &T::ADDRESS},
    {5, K::Text, &T::CV},        {6, K::ReceiptField},      {7, K::Text, &T::TRACK},
    {8, K::Text, &T::ACCOUNT},   {9, K::Text, &T::EXPIRATION}, {10, K::Text, &T::CLERK},
    {11, K::Text, &T::APPCODE},
};

// Fields 1, 8 and 9 have no rule and are skipped; the receipt field therefore follows at 10, not
// 8.
constexpr TFieldRule kReturn[] = {
    {2, K::Text, &T::AMOUNT},     {3, K::Text, &T::TRACK},   {4, K::Text, &T::ACCOUNT},
    {5, K::Text, &T::EXPIRATION}, {6, K::Text, &T::BATCHNO}, {7, K::Text, &T::ITEMNO},
    {10, K::ReceiptField},        {11, K::Text, &T::CLERK},  {12, K::Text, &T::APPCODE},
};

// A line that ends before field 10 leaves PICKEDROW empty, as a missing field reads as empty text.
constexpr TFieldRule kForce[] = {
    {2, K::Text, &T::AMOUNT},  {3, K::Text, &T::ORIGINALAPPROVAL}, {4, K::Text, &T::TRACK},
    {5, K::Text, &T::ACCOUNT}, {6, K::Text, &T::EXPIRATION},       {7, K::ReceiptField},
    {8, K::Text, &T::CLERK},   {9, K::Text, &T::APPCODE},
    {10, K::Text, &T::PICKEDROW},  // our terminal's alone
};

// Unlike the sale, return and force rows, this one starts at field 1. It has no receipt rule, so
// REGISTER and RECEIPT stay as the record had them.
constexpr TFieldRule kVoid[] = {
    {1, K::Text, &T::ACCOUNT}, {2, K::Text, &T::EXPIRATION}, {3, K::Text, &T::AMOUNT},
    {4, K::Text, &T::ITEMNO},  {5, K::Text, &T::CLERK},      {6, K::Text, &T::MERCHANTID},
    {7, K::Text, &T::APPCODE}, {8, K::Text, &T::PICKEDROW},  // our terminal's alone
};

// A flag rule must pass nullptr for both text members, because `flag` is the last member of
// TFieldRule. ShowableFields also tests `text` for null before it compares it.
constexpr TFieldRule kPreAuth[] = {
    {2, K::Text, &T::TRACK},   {3, K::Text, &T::AMOUNT},     {4, K::Text, &T::ACCOUNT},
    {5, K::Text, &T::EXPIRATION}, {6, K::Text, &T::ZIP},     {7, K::Text, &T::ADDRESS},
    {8, K::Text, &T::CV},      {9, K::YesNo, nullptr, nullptr, &T::PURCHASECARD},
    {10, K::Text, &T::CLERK},  {11, K::ReceiptField},
};

// Both amounts go in as text. CompleteTypedFields turns an empty one into "0.00", so after it a
// missing AMOUNT2 looks the same as a zero.
constexpr TFieldRule kAdjust[] = {
    {1, K::Text, &T::ACCOUNT}, {2, K::Text, &T::EXPIRATION}, {3, K::Text, &T::AMOUNT},
    {4, K::Text, &T::AMOUNT2}, {5, K::Text, &T::ITEMNO},
    {6, K::YesNo, nullptr, nullptr, &T::PURCHASECARD},       {7, K::Text, &T::CLERK},
};

// Fields 3 and 7 depend on the credit processor (TCodeStep::CheckByProcessor).
constexpr TFieldRule kCheck[] = {
    {1, K::Text, &T::CHECKTYPE},   {2, K::Text, &T::AMOUNT}, {4, K::Text, &T::DOB},
    {5, K::Text, &T::STATE},       {6, K::Text, &T::CHECKFIELD6}, {8, K::Text, &T::CUSTOMERID2},
    {9, K::Text, &T::CLERK},       {10, K::Text, &T::APPCODE},
};

// No rule fills ACCOUNT or EXPIRATION: the card is given by its track alone. ShowableFields blanks
// fields 1 and 2, the track and the PIN, since their rules point at TRACK and DEBITPIN.
constexpr TFieldRule kDebitSale[] = {
    {1, K::Text, &T::TRACK},  {2, K::Text, &T::DEBITPIN},       {3, K::Text, &T::DEBITKEY},
    {4, K::Text, &T::AMOUNT}, {5, K::Text, &T::CASHBACKAMOUNT}, {6, K::Text, &T::CLERK},
    {7, K::ReceiptField},
};

// Without a cashback field the clerk and the receipt come one place earlier than in kDebitSale, at
// 5 and 6. CASHBACKAMOUNT is not written.
constexpr TFieldRule kDebitReturn[] = {
    {1, K::Text, &T::TRACK},  {2, K::Text, &T::DEBITPIN}, {3, K::Text, &T::DEBITKEY},
    {4, K::Text, &T::AMOUNT}, {5, K::Text, &T::CLERK},    {6, K::ReceiptField},
};

// Field 1 must be the single letter T or Y in either case: "y" sets SETTLE_FORCEVALUES, while
// "Yes", "1" or an empty field clears it. The totals and amounts are stored as text, with no check
// here that they are numbers.
constexpr TFieldRule kBalance[] = {
    {1, K::TrueOnTorY, nullptr, nullptr, &T::SETTLE_FORCEVALUES},
    {2, K::Text, &T::MERCHANTID},
    {3, K::Text, &T::SETTLE_CCPURCHASETOTAL},
    {4, K::Text, &T::SETTLE_CCPURCHASEAMOUNT},
    {5, K::Text, &T::SETTLE_CCRETURNTOTAL},
    {6, K::Text, &T::SETTLE_CCRETURNAMOUNT},
    {7, K::Text, &T::SETTLE_DBPURCHASETOTAL},
    {8, K::Text, &T::SETTLE_DBPURCHASEAMOUNT},
    {9, K::Text, &T::SETTLE_DBRETURNTOTAL},
    {10, K::Text, &T::SETTLE_DBRETURNAMOUNT},
    {11, K::Text, &T::SETTLE_BATCHTOTAL},
    {12, K::Text, &T::BATCHNO},
    {13, K::Text, &T::CLERK},
};

constexpr TFieldRule kMerchantAndClerk[] = {  // QV_FORCE_BAL and QV_TOT_REV
    {1, K::Text, &T::MERCHANTID},
    {2, K::Text, &T::CLERK},
};

// The report type and grouping are upper-cased, so "d" is stored as "D"; the dates and the clerk
// keep the spelling they came with.
constexpr TFieldRule kReport[] = {
    {1, K::UpperText, &T::REPORTTYPE}, {2, K::Text, &T::REPORTSTARTDATE},
    {3, K::Text, &T::REPORTENDDATE},   {4, K::Text, &T::CLERK},
    {5, K::UpperText, &T::REPORTGROUPBY},
};

// The type in the QV_CHECK row is only a start: its step sets ttCheckVerification or
// ttCheckMICRVerification once the settings are read. Codes are compared whole, so QV_FORCE cannot
// match a QV_FORCE_BAL line and the order of these rows is free. The last two rows read no fields
// and set only type, line format and an empty PICKEDROW.
const TRequestCode kCodes[] = {
    {"QV_SALE", "GetQVSale", ttPurchase, rfQVLine, kSale},
    {"QV_RETURN", "GetQVReturn", ttReturn, rfQVLine, kReturn},
    {"QV_VOID", "GetQVVoid", ttVoidSale, rfQVLine, kVoid},
    {"QV_FORCE", "GetQVForce", ttForce, rfQVLine, kForce},
    {"QV_PREAUTH", "GetQVPreAuth", ttPreAuth, rfQVLine, kPreAuth},
    {"QV_ADJUSTMENT", "GetQVAdjust", ttAdjustment, rfQVLine, kAdjust},
    {"QV_CHECK", "GetQVCheck", ttCheckVerification, rfQVLine, kCheck, TCodeStep::CheckByProcessor},
    {"QV_DEBITSALE", "GetQVDebitSale", ttDebitPurchase, rfQVLine, kDebitSale},
    {"QV_DEBITRETURN", "GetQVDebitReturn", ttDebitReturn, rfQVLine, kDebitReturn},
    {"QV_BALANCE", "GetQVBalance", ttBalanceInquiry, rfQVLine, kBalance},
    {"QV_FORCE_BAL", "GetQVForceBalance", ttForceBalance, rfQVLine, kMerchantAndClerk},
    {"QV_TOT_REV", "GetQVTotalsReview", ttTotalsReview, rfQVLine, kMerchantAndClerk},
    {"QV_REPORT", "GetQVReport", ttReport, rfQVLine, kReport},
    {"QV_CREATE_TRANS_HISTORY", "GetQVTransHistory", ttTransactionHistory, rfQVLine, {}},
    {"QV_GET_VERSION_INFO", "GetQVVersionInfo", ttGetQVVersionInfo, rfQVLine, {}},
};

}  // namespace

// The span views an array that lives as long as the program, so the row pointer FindRequestCode
// returns stays valid after the span is gone.
std::span<const TRequestCode> QvRequestCodeTable() { return kCodes; }

}  // namespace quorlen
