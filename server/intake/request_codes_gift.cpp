// The gift-card codes, "GC..." (line format 2).
#include "server/intake/request_codes.h"

namespace quorlen {

namespace {

using K = TFieldKind;
using T = TQVTran;

// Field 2 has no rule, so what a line sends there never reaches the record. A field past the end
// of the line reads as empty and is still stored: a GCISSUE line that stops after the clerk leaves
// TRACK and CV empty and REGISTER "QUORLEN".
constexpr TFieldRule kCardAmount[] = {  // GCISSUE, GCACTIVATE, GCREDEEM, GCRETURN
    {1, K::Text, &T::ACCOUNT}, {3, K::Text, &T::AMOUNT}, {4, K::Text, &T::RECEIPT},
    {5, K::Text, &T::CLERK},   {6, K::Register},         {7, K::Text, &T::TRACK},
    {8, K::Text, &T::CV},
};

// The method in field 4 pushes the rest one place later than in kCardAmount: the receipt is field
// 5, not 4.
constexpr TFieldRule kAdjust[] = {
    {1, K::Text, &T::ACCOUNT}, {3, K::Text, &T::AMOUNT}, {4, K::Text, &T::GIFTADJUSTMETHOD},
    {5, K::Text, &T::RECEIPT}, {6, K::Text, &T::CLERK},  {7, K::Register},
    {8, K::Text, &T::TRACK},   {9, K::Text, &T::CV},
};

// With no amount to read, the receipt moves up to field 3. AMOUNT is not written, so the record
// keeps what it held.
constexpr TFieldRule kBalance[] = {
    {1, K::Text, &T::ACCOUNT}, {3, K::Text, &T::RECEIPT}, {4, K::Text, &T::CLERK},
    {5, K::Register},          {6, K::Text, &T::TRACK},   {7, K::Text, &T::CV},
};

constexpr TFieldRule kVoid[] = {
    {1, K::Text, &T::ACCOUNT}, {3, K::Text, &T::AMOUNT}, {4, K::Text, &T::ORIGINALRECEIPT},
    {5, K::Text, &T::RECEIPT}, {6, K::Text, &T::CLERK},  {7, K::Register},
};

// The item is named by batch number, batch reference and item number, and no amount is read.
constexpr TFieldRule kQVVoid[] = {
    {1, K::Text, &T::ACCOUNT}, {3, K::Text, &T::BATCHNO}, {4, K::Text, &T::BATCHREFNO},
    {5, K::Text, &T::ITEMNO},  {6, K::Text, &T::RECEIPT}, {7, K::Text, &T::CLERK},
    {8, K::Register},
};

// The second card's account takes field 2, and its track and CV follow the first card's.
// ShowableFields masks or blanks them by these member pointers.
constexpr TFieldRule kTwoCards[] = {  // GCCOMBINE and GCREPLACE
    {1, K::Text, &T::ACCOUNT}, {2, K::Text, &T::ACCOUNT_2ND}, {4, K::Text, &T::RECEIPT},
    {5, K::Text, &T::CLERK},   {6, K::Register},              {7, K::Text, &T::TRACK},
    {8, K::Text, &T::CV},      {9, K::Text, &T::TRACK_2ND},   {10, K::Text, &T::CVV_2ND},
};

constexpr TFieldRule kMultiIssue[] = {
    {1, K::Text, &T::ACCOUNT},          {3, K::Text, &T::GIFTMULTIRANGE},
    {4, K::Text, &T::GIFTGROUPCOUNT},   {5, K::Text, &T::GIFTACCOUNTCOUNT},
    {6, K::Text, &T::GIFTMULTIVALUE},   {7, K::Text, &T::RECEIPT},
    {8, K::Text, &T::CLERK},            {9, K::Register},
};

// A bare GCBATCHCLOSE is enough: CLERK becomes empty and REGISTER "QUORLEN".
constexpr TFieldRule kBatchClose[] = {
    {1, K::Text, &T::CLERK},
    {2, K::Register},
};

// GCREDEEM is recorded as ttGiftPurchase. FindRequestCode searches this table last, so a code that
// also stood in another family would be found there first.
const TRequestCode kCodes[] = {
    {"GCISSUE", "GetGiftIssue", ttGiftIssue, rfGiftLine, kCardAmount},
    {"GCACTIVATE", "GetGiftActivate", ttGiftActivate, rfGiftLine, kCardAmount},
    {"GCREDEEM", "GetGiftRedeem", ttGiftPurchase, rfGiftLine, kCardAmount},
    {"GCADJUST", "GetGiftAdjustment", ttGiftAdjustment, rfGiftLine, kAdjust},
    {"GCVOID", "GetGiftVoid", ttGiftVoid, rfGiftLine, kVoid},
    {"GCRETURN", "GetGiftReturn", ttGiftReturn, rfGiftLine, kCardAmount},
    {"GCBALANCE", "GetGiftBalanceInquiry", ttGiftBalanceInquiry, rfGiftLine, kBalance},
    {"GCREPLACE", "GetGiftReplace", ttGiftReplace, rfGiftLine, kTwoCards},
    {"GCCOMBINE", "GetGiftCombine", ttGiftCombine, rfGiftLine, kTwoCards},
    {"GCMULTIISSUE", "GetGiftMultiIssue", ttGiftMultiIssue, rfGiftLine, kMultiIssue},
    {"GCBATCHCLOSE", "GetGiftBatchClose", ttGiftBatchClose, rfGiftLine, kBatchClose},
    {"GCQVVOID", "GetGiftQVVoid", ttQVVoid, rfGiftLine, kQVVoid},
};

}  // namespace

std::span<const TRequestCode> GiftRequestCodeTable() { return kCodes; }

}  // namespace quorlen
