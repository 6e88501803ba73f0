#pragma once
// The first processor's look-ups of earlier transactions in the table where
// KdrCom stored them. Candidate rows are chosen by the masked account and
// count only when their decrypted account equals the request's. Each look-up
// opens its own database; a database error raises to the calling operation.
#include <string>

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
};

// The approved sale of the last 2 days with these values; a partial reversal
// stands for the row stored just before it.
bool FindOriginalItem(const std::string& account, const std::string& amount, const std::string& receipt,
                      const std::string& merchantId, const std::string& bankId, std::string& itemNo,
                      std::string& posEntryMode);

// The approved pre-authorisation of the last 60 days with this approval number.
bool FindPreAuthorization(const std::string& account, const std::string& approval, const std::string& merchantId,
                          const std::string& bankId, TPreAuthorization& found);

// A completion of the same pre-authorisation in the merchant's current batch
// that no void cancelled: its item number and its amount in dollars.
bool FindCompletionInBatch(const std::string& account, const std::string& approval, const std::string& merchantId,
                           const std::string& bankId, std::string& itemNo, std::string& amount);

// The approval number of the newest approved "CC Pre-Auth" of the merchant's
// detail rows of the last 60 days with this account and receipt.
bool FindPreAuthApproval(const std::string& account, const std::string& receipt, const std::string& merchantId,
                         const std::string& bankId, std::string& approval);

}  // namespace quorlen
