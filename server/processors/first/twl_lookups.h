#pragma once
// The first processor's look-ups of earlier transactions in the table where
// KdrCom stored them. Candidate rows are chosen by the masked account and
// count only when their decrypted account equals the request's. Each look-up
// opens its own database; a database error raises to the calling operation.
#include <string>

#include "common/store/original_rule.h"

namespace quorlen {

// What a completion takes from its pre-authorisation.
struct TPreAuthorization {
  bool Swiped = false;
  std::string AMT;
  std::string AUTHCHAR;
  std::string AUTHTRANSID;
  std::string POSENTRYMODE;
  std::string ACQUIRERREFDATA;
  std::string MARKETDATA;
  std::string CVVRESULT;
  std::string AVSRESULT;
  std::string RECEIPTNO;
  std::string MerchantType;
  std::string APPROVALCODE;
};

// The sale, return or completion of the last 2 days that a void or an
// adjustment names (kind), by what the request carries (ask: item, approval
// code, receipt as sent, amount in cents); a partial reversal stands for the
// row stored just before it. Rows an approved void already took back are
// passed over; `found` is filled when the outcome is Found.
struct TOriginalItem {
  std::string ItemNo;
  std::string BatchNo;
  std::string PosEntryMode;
};
TOriginalOutcome FindOriginalItem(TFollowUp kind, const std::string& account, const TOriginalAsk& ask,
                                  const std::string& merchantId, const std::string& bankId, TOriginalItem& found);

// The approved pre-authorisation of the last 60 days that a completion names
// (kind Completion: by approval code; ForceLookup: by the raw receipt and the
// amount). Found: an open one; Taken: the one already completed, `found`
// filled for its second completion.
TOriginalOutcome FindPreAuthorization(TFollowUp kind, const std::string& account, const TOriginalAsk& ask,
                                      const std::string& merchantId, const std::string& bankId,
                                      TPreAuthorization& found);

// A completion of the pre-authorisation with this approval code in the
// merchant's current batch that no void cancelled: its item number and its
// amount in dollars. The completion row keeps the approval code it completed
// (ORIGHOSTTRANSID), whatever approval code the host gave the completion.
bool FindCompletionInBatch(const std::string& account, const std::string& approval, const std::string& merchantId,
                           const std::string& bankId, std::string& itemNo, std::string& amount);

}  // namespace quorlen
