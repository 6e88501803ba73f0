#pragma once
// The values of one stored transaction row as the server's processor links
// hand them to TQVDatabase::InsertTransaction. Every value is text, named after
// the QVTRANSACTION column it fills; an empty text is stored as NULL. Amounts,
// counts and balances are whole cents as decimal text.
#include <string>

namespace quorlen {

struct TQVTransactionValues {
  std::string QVPROCESSOR;       // 1 first processor, 2 EFSNet, 3 gift-card processor
  std::string TRANTYPE;          // a QVTRANTYPE code; empty is stored as 999
  std::string ACCOUNTENTRY;
  std::string ACCOUNT;           // the plain account number; stored only encrypted
  std::string ACCOUNTTYPE;
  std::string EXPYYMM;
  std::string DESCRIPTION;
  std::string ITEMNO;
  std::string BATCHNO;
  std::string BATCHAMT;
  std::string DATE_TIME;         // "YYYY-MM-DD HH:NN:SS" (HostDateTimeToSQL)
  std::string RESULTCODE;
  std::string APPROVALCODE;
  std::string AMT;
  std::string AMT2;
  std::string RECEIPTNO;
  std::string CHECK_CUSTOMERID;  // stored encrypted
  std::string CHECK_STATECODE;   // stored encrypted
  std::string CLERK;
  std::string AUTHCHAR;
  std::string AUTHTRANSID;
  std::string AVSRESULT;
  std::string CVVRESULT;
  std::string CLERK_RAW;
  std::string RECEIPTNO_RAW;
  std::string REGISTER_RAW;
  std::string POSENTRYMODE;
  std::string MARKETDATA;
  std::string MERCHANTTYPE;
  std::string MERCHANTID;
  std::string BANKID;
  std::string ACQUIRERREFDATA;
  std::string REVERSALNO;
  std::string ACCOUNTX;          // the masked account
  std::string DATE_TIME_LOCAL;   // empty: the local time of the insert
  std::string SETTLE_BATCHCNT;
  std::string SETTLE_CCPURCHASECNT;
  std::string SETTLE_CCPURCHASEAMT;
  std::string SETTLE_CCRETURNCNT;
  std::string SETTLE_CCRETURNAMT;
  std::string SETTLE_DBPURCHASECNT;
  std::string SETTLE_DBPURCHASEAMT;
  std::string SETTLE_DBRETURNCNT;
  std::string SETTLE_DBRETURNAMT;
  std::string DEBIT_ACCOUNTTYPE;
  std::string DEBIT_REFERENCENO;
  std::string DEBIT_TRACENO;
  std::string GIFT_BALANCEAMT;
  std::string GIFT_PREVBALANCEAMT;
  std::string HOSTTRANSID;
  std::string ORIGAMT;
  std::string SALESTAXAMT;
  std::string ORIGHOSTTRANSID;
  std::string CLIENTIPADDRESS;
  std::string CURRENCY;
  std::string REGISTER;
};

// The version texts the server's insert writes into every row it stores.
inline constexpr const char* kInsertQVVersion = "6.0";
inline constexpr const char* kInsertRecordVersion = "2";

}  // namespace quorlen
