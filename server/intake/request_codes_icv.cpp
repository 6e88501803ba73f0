// The short codes of the ICVerify interface (line format 0).
#include "server/intake/request_codes.h"

namespace quorlen {

namespace {

using K = TFieldKind;
using T = TQVTran;

// Field 2 can fill both REGISTER and RECEIPT, and field 4 both EXPIRATION and TRACK, so five
// fields set seven members.
constexpr TFieldRule kCardHead[] = {
    {1, K::Text, &T::CLERK},   {2, K::ReceiptField}, {3, K::Text, &T::ACCOUNT},
    {4, K::ExpiryTrack},       {5, K::Text, &T::AMOUNT},
};

// The first five fields match kCardHead. A line that ends at the amount sets ZIP, ADDRESS and CV
// to empty, so they cannot carry over from an earlier line read into the same record.
constexpr TFieldRule kSale[] = {  // C1 and C6
    {1, K::Text, &T::CLERK}, {2, K::ReceiptField},     {3, K::Text, &T::ACCOUNT},
    {4, K::ExpiryTrack},     {5, K::Text, &T::AMOUNT}, {6, K::Text, &T::ZIP},
    {7, K::Text, &T::ADDRESS}, {8, K::Text, &T::CV},
};

// Field 6 is the approval here, where kSale has the ZIP. CompleteRequestLink pads one that is not
// empty to six characters.
constexpr TFieldRule kVoid[] = {  // C2 and CR
    {1, K::Text, &T::CLERK}, {2, K::ReceiptField},     {3, K::Text, &T::ACCOUNT},
    {4, K::ExpiryTrack},     {5, K::Text, &T::AMOUNT}, {6, K::Text, &T::ORIGINALAPPROVAL},
};

// The approval in field 6 moves ZIP and ADDRESS one place later than in kSale, and no CV is read.
constexpr TFieldRule kForce[] = {
    {1, K::Text, &T::CLERK}, {2, K::ReceiptField},     {3, K::Text, &T::ACCOUNT},
    {4, K::ExpiryTrack},     {5, K::Text, &T::AMOUNT}, {6, K::Text, &T::ORIGINALAPPROVAL},
    {7, K::Text, &T::ZIP},   {8, K::Text, &T::ADDRESS},
};

// The rules only store the two amounts; the row's step adds them afterwards. With 20.00 in field 5
// and 3.50 in field 6, AMOUNT ends as 23.50 while TIPAMOUNT stays 3.50, so running the step twice
// would count the tip twice.
constexpr TFieldRule kWithTip[] = {  // CA and CT
    {1, K::Text, &T::CLERK}, {2, K::ReceiptField},     {3, K::Text, &T::ACCOUNT},
    {4, K::ExpiryTrack},     {5, K::Text, &T::AMOUNT}, {6, K::Text, &T::TIPAMOUNT},
};

constexpr TFieldRule kCheck[] = {
    {1, K::Text, &T::CLERK}, {3, K::Text, &T::STATE}, {4, K::TwoTexts, &T::DLN, &T::CUSTOMERID},
    {5, K::Text, &T::DOB},   {6, K::Text, &T::CHECKNO}, {7, K::Text, &T::AMOUNT},
};

// Routing and account numbers arrive already apart, so this row needs no ReadMicrLine, unlike
// QV_CHECK.
constexpr TFieldRule kMICR[] = {
    {1, K::Text, &T::CLERK},   {3, K::Text, &T::CHECKROUTINGNO}, {4, K::Text, &T::CHECKACCOUNTNO},
    {5, K::Text, &T::CHECKNO}, {6, K::Text, &T::AMOUNT},
};

// The cashback comes before the amount and is not added to it. Where field 10 is empty and field 9
// is longer than 20 characters, CompleteTypedFields splits the PIN text: of 36 characters the
// first 20 become DEBITKEY and the last 16 stay in DEBITPIN.
constexpr TFieldRule kDebit[] = {  // D1 and D3
    {1, K::Text, &T::CLERK},    {2, K::ReceiptField},        {4, K::Text, &T::CASHBACKAMOUNT},
    {5, K::Text, &T::AMOUNT},   {6, K::Text, &T::ACCOUNT},   {8, K::Text, &T::TRACK},
    {9, K::Text, &T::DEBITPIN}, {10, K::Text, &T::DEBITKEY},
};

// Read by kDebit instead, a D2 line would put its amount, field 6, into ACCOUNT.
constexpr TFieldRule kDebitVoid[] = {  // one place later from the amount on
    {1, K::Text, &T::CLERK},     {2, K::ReceiptField},      {4, K::Text, &T::CASHBACKAMOUNT},
    {6, K::Text, &T::AMOUNT},    {7, K::Text, &T::ACCOUNT}, {9, K::Text, &T::TRACK},
    {10, K::Text, &T::DEBITPIN}, {11, K::Text, &T::DEBITKEY},
};

// CT sets LOCATEPREAUTH even when its amounts cannot be added. For the ReviewReports rows
// ReadRequestCode returns before it reads fields or sets the line format, so their empty rules and
// rfNone never reach the record.
const TRequestCode kCodes[] = {
    {"C1", "GetICVSale", ttPurchase, rfICVerifyLine, kSale},
    {"C2", "GetICVVoidSale", ttVoidSale, rfICVerifyLine, kVoid},
    {"C3", "GetICVReturn", ttReturn, rfICVerifyLine, kCardHead},
    {"CR", "GetICVVoidReturn", ttVoidReturn, rfICVerifyLine, kVoid},
    {"C5", "GetICVForce", ttForce, rfICVerifyLine, kForce},
    {"C6", "GetICVPreAuth", ttPreAuth, rfICVerifyLine, kSale},
    {"CA", "GetICVFoodPreAuth", ttPreAuth, rfICVerifyLine, kWithTip, TCodeStep::AddTip},
    {"CT", "GetICVFoodForce", ttForce, rfICVerifyLine, kWithTip, TCodeStep::AddTipFindPreAuth},
    {"K1", "GetICVCheck", ttCheckVerification, rfICVerifyLine, kCheck},
    {"K2", "GetICVMICR", ttCheckMICRVerification, rfICVerifyLine, kMICR},
    {"D1", "GetICVDebitSale", ttDebitPurchase, rfICVerifyLine, kDebit},
    {"D3", "GetICVDebitReturn", ttDebitReturn, rfICVerifyLine, kDebit},
    {"D2", "GetICVDebitVoid", ttDebitVoid, rfICVerifyLine, kDebitVoid},
    {"ST", "GetICVForceBalance", ttForceBalance, rfICVerifyLine, {}},
    {"SF", "GetICVForceBalance", ttForceBalance, rfICVerifyLine, {}},
    {"SP", "ReviewReports", ttNone, rfNone, {}, TCodeStep::ReviewReports},
    {"BR", "ReviewReports", ttNone, rfNone, {}, TCodeStep::ReviewReports},
    {"BO", "ReviewReports", ttNone, rfNone, {}, TCodeStep::ReviewReports},
    {"RC", "ReviewReports", ttNone, rfNone, {}, TCodeStep::ReviewReports},
    {"RG", "ReviewReports", ttNone, rfNone, {}, TCodeStep::ReviewReports},
    {"RD", "ReviewReports", ttNone, rfNone, {}, TCodeStep::ReviewReports},
};

}  // namespace

std::span<const TRequestCode> IcvRequestCodeTable() { return kCodes; }

}  // namespace quorlen
