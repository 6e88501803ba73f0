/*
 * Fills the batch balance and administrative requests by writing named texts that constant tables
 * describe as a message. Each constructor hands CRequest a spec joining the common head, the rows
 * of its own message and the text limits, then lets SetCommon take the routing, shift, clerk and
 * merchant texts before setting what is its own. The constructors raise no error for an odd value,
 * so an unknown administrative kind shows only as a transaction code that was not set here.
 */
#include "KDRCom/messages/batch_requests.h"

#include <string_view>

namespace quorlen {

namespace {

using enum TField;

constexpr TFieldRow kBalanceRows[] = {
    Field(Shift),       Field(Clerk),       Field(ApplicationId), Field(SysInfo),     Field(CrPurCount),
    Field(CrPurAmount), Field(CrRetCount),  Field(CrRetAmount),   Field(DbPurCount),  Field(DbPurAmount),
    Field(DbRetCount),  Field(DbRetAmount), Field(ItemCount),     Field(BatchNo)};
// The review data ends the message, without FS.
constexpr TFieldRow kAdminRows[] = {Field(Shift), Field(Clerk), Field(ApplicationId), Field(SysInfo),
                                    Joined(ReviewData)};

// A 32-bit number has at most 11 characters ("-2147483648"), so an amount fits its 14, while a
// count outgrows 5 from 100000 on.
constexpr int kCountCapacity = 5;
constexpr int kAmountCapacity = 14;
constexpr TTextLimit kBalanceLimits[] = {
    {CrPurCount, kCountCapacity}, {CrPurAmount, kAmountCapacity}, {CrRetCount, kCountCapacity},
    {CrRetAmount, kAmountCapacity}, {DbPurCount, kCountCapacity}, {DbPurAmount, kAmountCapacity},
    {DbRetCount, kCountCapacity}, {DbRetAmount, kAmountCapacity}, {ItemCount, kCountCapacity}};
// The 13 of the review data is its 5-character head, 4 item digits and the closing "0000"; item
// 10000 would make it 14.
constexpr TTextLimit kAdminLimits[] = {{ItemNo, 4}, {ReviewData, 13}, {TranCode, 6, "", 6}};

constexpr TMessageSpec kBalanceSpec{kCommonHead, kBalanceRows, kBalanceLimits};
constexpr TMessageSpec kAdminSpec{kCommonHead, kAdminRows, kAdminLimits};

constexpr const char* kBalanceCode = "A10000";

// The code alone does not tell the kinds apart: "A20001" serves the single and the last item
// review, "A30001" the thru and the totals review, and the review head makes the difference.
struct TAdminKind {
  std::string_view Kind;
  const char* Code;
  const char* ReviewHead;  // the review data is this, 4 item digits (or "0000") and "0000"
  // Decides only what goes into the review data; the ItemNo text is set for every kind.
  bool SendsItem;
};

constexpr TAdminKind kAdminKinds[] = {
    {"Single Item Review", "A20001", "0BS0A", true}, {"Thru Item Review", "A30001", "0BB0A", true},
    {"Last Item Review", "A20001", "0BL0A", false},  {"Force Balance", "A50001", "0BA0A", false},
    {"Clear Host", "A60001", "0BA0A", false},        {"Totals Review", "A30001", "0BA0A", false},
};

}  // namespace

// The nine figures share one type, so two swapped in a call still compile and send the wrong
// totals.
CBalTranReq::CBalTranReq(const std::string& routing, std::int32_t creditPurchaseCount,
                         std::int32_t creditPurchaseAmount, std::int32_t creditReturnCount,
                         std::int32_t creditReturnAmount, std::int32_t debitPurchaseCount,
                         std::int32_t debitPurchaseAmount, std::int32_t debitReturnCount,
                         std::int32_t debitReturnAmount, std::int32_t itemCount, const std::string& batchNo,
                         const std::string& shift, const std::string& clerk, const std::string& merchantId,
                         const std::string& bankId, const std::string& marketType)
    : CRequest(kBalanceSpec) {
  SetCommon(routing, shift, clerk, merchantId, bankId, marketType);
  Text(TranCode) = kBalanceCode;
  Text(CrPurCount) = Number(creditPurchaseCount);
  Text(CrPurAmount) = Number(creditPurchaseAmount);
  Text(CrRetCount) = Number(creditReturnCount);
  Text(CrRetAmount) = Number(creditReturnAmount);
  Text(DbPurCount) = Number(debitPurchaseCount);
  Text(DbPurAmount) = Number(debitPurchaseAmount);
  Text(DbRetCount) = Number(debitReturnCount);
  Text(DbRetAmount) = Number(debitReturnAmount);
  Text(ItemCount) = Number(itemCount);
  Text(BatchNo) = batchNo;
}

// Item 7 of a "Single Item Review" becomes "0007", with code "A20001" and review data
// "0BS0A00070000"; a "Force Balance" sends "0BA0A00000000" whatever the item.
CAdminTranReq::CAdminTranReq(const std::string& kind, const std::string& routing, std::int32_t itemNo,
                             const std::string& shift, const std::string& clerk, const std::string& merchantId,
                             const std::string& bankId, const std::string& marketType)
    : CRequest(kAdminSpec) {
  SetCommon(routing, shift, clerk, merchantId, bankId, marketType);
  std::string item = Number(itemNo);
  // The size test also keeps the unsigned subtraction from wrapping round for longer numbers.
  if (item.size() < 4) item.insert(0, 4 - item.size(), '0');
  Text(ItemNo) = item;
  // Each kind stands once in the table, so at most one row writes; without a match the code and
  // the review data keep what they had.
  for (const TAdminKind& row : kAdminKinds) {
    if (row.Kind != kind) continue;
    Text(TranCode) = row.Code;
    Text(ReviewData) = std::string(row.ReviewHead) + (row.SendsItem ? item : "0000") + "0000";
  }
}

}  // namespace quorlen
