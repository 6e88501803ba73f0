#pragma once
// The loyalty requests, one class per transaction code. Each takes the
// arguments of its row of the class table (request_tables.h) in order: the
// reconciliation id and amount, register, batch number, batch reference
// number, sales person number, input type (a number) and account number,
// then its own. The batch close stops after the input type.
#include "FZCom/messages/request.h"

namespace quorlen {

// Then registration data, purchase amount, points and point conversion; the
// seventeen demographic texts; association count (a number), type, sharing (a
// number) and id; preference count (a number), type and preference.
using CLoyEnrollReq = TFZRequestOf<CFZRequest, TFZClass::LoyEnroll>;
// Then the four amount texts; product count, type, data, amount, conversion and points.
using CLoyPointAccReq = TFZRequestOf<CFZRequest, TFZClass::LoyPointAcc>;
// Then the four amount texts; the redemption option (the interface passes it
// empty); the six product texts.
using CLoyRedemptionReq = TFZRequestOf<CFZRequest, TFZClass::LoyRedemption>;
using CLoyBalEnquiryReq = TFZRequestOf<CFZRequest, TFZClass::LoyBalEnquiry>;
// Then registration data, points, point conversion (no purchase amount);
// previous batch number, batch reference number and transaction id.
using CLoyTranVoidReq = TFZRequestOf<CFZRequest, TFZClass::LoyTranVoid>;
// As the point accumulation.
using CLoyRetIssuanceReq = TFZRequestOf<CFZRequest, TFZClass::LoyRetIssuance>;
// Then the new account's type and number.
using CLoyAccReplacementReq = TFZRequestOf<CFZRequest, TFZClass::LoyAccReplacement>;
using CLoyAccCombinationReq = TFZRequestOf<CFZRequest, TFZClass::LoyAccCombination>;
// The first seven; then totals accepted and rejected, summary count, and the
// packet type, count, total amount and total points lists.
using CLoyBatchCloseReq = TFZRequestOf<CFZRequest, TFZClass::LoyBatchClose>;
// Then the four amount texts; adjusted amount, merchant-reward amount and
// points, adjustment method; the six product texts.
using CLoyAdjustmentReq = TFZRequestOf<CFZRequest, TFZClass::LoyAdjustment>;

}  // namespace quorlen
