#pragma once
// The records of EFSNet calls in the shared transaction database: every call
// an EFSNet store makes leaves one QVTRANSACTION row of processor 2, unless
// "Concord.ini" says not to keep them. The server writes them; the terminal
// and the tools read them back, so this lives beside the database and needs
// no part of the server.
#include <string>

namespace quorlen {

// The 34 texts of one EFSNet call, in the order the store's operations hand
// them over. Amounts are decimal texts with two decimals ("12.50").
struct TConcordCallRecord {
  std::string MethodName;
  std::string AccountNumber;
  std::string TransactionAmount;
  std::string SalesTaxAmount;
  std::string CashbackAmount;  // not stored
  std::string ExpirationMonth;
  std::string ExpirationYear;
  std::string TerminalID;  // not stored
  std::string ReferenceNumber;
  std::string CashierNumber;
  std::string Currency;
  std::string ClientIPAddress;
  std::string OrigTransactionID;
  std::string OrigTransactionAmount;
  std::string RoutingNumber;  // not stored
  std::string CheckNumber;    // not stored
  std::string MICR;           // not stored
  std::string ResultCode;
  std::string ResultMessage;
  std::string ApprovalNumber;
  std::string AuthorizationNumber;  // not stored
  std::string TransactionDate;      // "YYYYMMDD" or "YYMMDD"
  std::string TransactionTime;      // "hhnnss"
  std::string ErrorDescription;     // not stored
  std::string AVSResponseCode;
  std::string CVVResponseCode;
  std::string TransactionID;
  std::string BalanceAmount;
  std::string ProcessedAmount;  // not stored
  std::string CustomRefNumber;
  std::string CustomClerk;
  std::string CustomRegister;
  std::string CCEntry;  // "Keyed", "Swiped", ...
  std::string StoreID;
};

class TConcordLocalTransactions {
 public:
  // Stores one call as a row of its own, through the one insert of the
  // system (which encrypts the account). True also when [SETUP]
  // LOCALTRANSACTIONFILE of "Concord.ini" is off and nothing is stored.
  // `storedId`, when given, receives the QVID of the stored row, and is
  // emptied when no row was stored. Database failures raise.
  bool SaveTransaction(const TConcordCallRecord& record, std::string* storedId = nullptr) const;
};

}  // namespace quorlen
