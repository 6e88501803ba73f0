/*
 * Builds the PIN-debit purchase and return messages from tables: a head shared by both, a list of
 * body rows for each, and the limits on their texts. A constructor hands its spec to the base,
 * lets SetDebitCommon store what both requests carry, then adds its own texts, the transaction
 * code and the date pairs. The rows set the order of the fields in the message; the order of the
 * assignments does not.
 */
#include "KDRCom/messages/debit_requests.h"

#include "KDRCom/messages/card_rules.h"

namespace quorlen {

namespace {

using enum TField;
using enum TWhen;

// Longer routing data is cut, not refused: of 25 characters the first 20 are kept, and a shorter
// text stays whole.
constexpr std::size_t kRoutingCapacity = 20;

// The date and time of the transaction follow the code directly.
constexpr TFieldRow kDebitHead[] = {Field(DebitRouting), Joined(BankId), Field(MerchantId), Joined("CM1", TranCode),
                                    Joined(Date),        Field(Time)};
// Position gives a value its meaning, so the Empty() rows hold places: the key serial number is
// the tenth row here, and dropping an Empty() would move it.
constexpr TFieldRow kPurchaseRows[] = {Field(PosCode), Field(Track), Field(Amount),      Field(CashBack),
                                       Field(Shift),   Field(Clerk), Field(PinBlock),    Empty(),
                                       Empty(),        Field(KeySerialNo)};
// The reference number goes before the trace number.
constexpr TFieldRow kReturnRows[] = {
    Field(PosCode),  Field(Track),           Field(Amount),      Empty(),              Field(Shift),
    Field(Clerk),    Field(BatchNo),         Field(ItemNo, NotZero), Joined(OrigDate), Field(OrigTime),
    Field(ReferenceNo), Field(TraceNo),      Field(PinBlock),    Empty(),              Empty(),
    Field(KeySerialNo)};

constexpr TTextLimit kPurchaseLimits[] = {{PinBlock, 16}, {KeySerialNo, 16}, {Date, 6}, {Time, 6}};
// The amount, track, shift and clerk have no entry in either table, so these tables put no limit
// on them.
constexpr TTextLimit kReturnLimits[] = {{PinBlock, 16}, {KeySerialNo, 16}, {Date, 6},   {Time, 6},
                                        {OrigDate, 6},  {OrigTime, 6},     {BatchNo, 4}, {ItemNo, 4},
                                        {TraceNo, 10},  {ReferenceNo, 6}};

constexpr TMessageSpec kPurchaseSpec{kDebitHead, kPurchaseRows, kPurchaseLimits};
constexpr TMessageSpec kReturnSpec{kDebitHead, kReturnRows, kReturnLimits};

}  // namespace

void CDBReqBase::SetDebitCommon(bool override, const std::string& routing, std::int32_t amount,
                                const std::string& track, const std::string& pinBlock,
                                const std::string& keySerialNo, const std::string& shift, const std::string& clerk,
                                const std::string& merchantId, const std::string& bankId) {
  SetCommon("", shift, clerk, merchantId, bankId, "");
  flags_.Override = override;
  Text(DebitRouting) = routing.substr(0, kRoutingCapacity);
  Text(Amount) = Number(amount);
  Text(Track) = track;
  Text(PinBlock) = pinBlock;
  Text(KeySerialNo) = keySerialNo;
  // The account of a debit request comes from track data alone, so the entry mode is fixed and not
  // a parameter.
  Text(PosCode) = kSwipedPosCode;
}

// Returns without clearing anything, so "both stay empty" holds only while neither field was set
// before the call. A date of "240131" with an empty time stores nothing.
void CDBReqBase::KeepPair(TField dateField, TField timeField, const std::string& date, const std::string& time) {
  if (date.empty() || time.empty()) return;
  Text(dateField) = date;
  Text(timeField) = time;
}

CDBPurTranReq::CDBPurTranReq(bool override, const std::string& routing, std::int32_t amount,
                             std::int32_t cashBackAmount, const std::string& track, const std::string& pinBlock,
                             const std::string& keySerialNo, const std::string& date, const std::string& time,
                             const std::string& shift, const std::string& clerk, const std::string& merchantId,
                             const std::string& bankId)
    : CDBReqBase(kPurchaseSpec) {
  SetDebitCommon(override, routing, amount, track, pinBlock, keySerialNo, shift, clerk, merchantId, bankId);
  // One flag drives both the CashBack text and the choice of transaction code, so the two cannot
  // disagree. Zero means no cash back and leaves the text unset.
  const bool cashBack = cashBackAmount != 0;
  if (cashBack) Text(CashBack) = Number(cashBackAmount);
  Text(TranCode) = MakeTranCode(kDebitPurchaseCodes, cashBack, override, false, "");
  KeepPair(Date, Time, date, time);
}

CDBRetTranReq::CDBRetTranReq(bool override, const std::string& routing, std::int32_t amount,
                             const std::string& track, const std::string& pinBlock, const std::string& keySerialNo,
                             const std::string& batchNo, std::int32_t itemNo, const std::string& traceNo,
                             const std::string& referenceNo, const std::string& origDate,
                             const std::string& origTime, const std::string& currentDate,
                             const std::string& currentTime, const std::string& shift, const std::string& clerk,
                             const std::string& merchantId, const std::string& bankId)
    : CDBReqBase(kReturnSpec) {
  SetDebitCommon(override, routing, amount, track, pinBlock, keySerialNo, shift, clerk, merchantId, bankId);
  Text(BatchNo) = batchNo;
  // Zero is not filtered here; the NotZero condition on the item number's row in kReturnRows deals
  // with it.
  Text(ItemNo) = Number(itemNo);
  Text(TraceNo) = traceNo;
  Text(ReferenceNo) = referenceNo;
  // A return has no cash back, so that argument is fixed at false and only the override flag
  // varies the code.
  Text(TranCode) = MakeTranCode(kDebitReturnCodes, false, override, false, "");
  // The two pairs are judged separately: a missing original time drops the original date but
  // leaves the current date and time in place.
  KeepPair(OrigDate, OrigTime, origDate, origTime);
  KeepPair(Date, Time, currentDate, currentTime);
}

}  // namespace quorlen
