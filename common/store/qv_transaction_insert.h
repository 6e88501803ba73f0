#pragma once
// One row of QVTRANSACTION as text, one value per column in the order of the
// table as first created (with the indicator columns CONTACTLESS, PURCHASECARD
// and RECURRING in their alphabetical places), and how a writer stores it:
// TQVDatabase::InsertTransaction is the one insert of the system, and each
// program that writes rows describes itself to it as data (TQVRowWriter).
// An empty value is stored as NULL. Amounts, counts and balances are whole
// cents as decimal text.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/store/qv_database.h"

namespace quorlen {

struct TQVTransactionValues {
  std::string QVID;              // read back only; the insert takes the next id of QVTRANID
  std::string QVPROCESSOR;       // 1 first processor, 2 EFSNet, 3 gift-card processor
  std::string QVVERSION;         // the writer's fixed value
  std::string QVRECORDVERSION;   // the writer's fixed value
  std::string QVTRANSTATUS;
  std::string TRANTYPE;          // a QVTRANTYPE code; empty is stored as 999
  std::string ACCOUNT;           // the plain account number; stored only encrypted
  std::string ACCOUNTX;          // the masked account
  std::string ACCOUNTTYPE;
  std::string ACCOUNTENTRY;
  std::string EXPYYMM;
  std::string AMT;
  std::string AMT2;
  std::string BATCHAMT;
  std::string CASHBACKAMT;
  std::string ORIGAMT;
  std::string SALESTAXAMT;
  std::string MERCHANTID;
  std::string BANKID;
  std::string HOSTTRANSID;
  std::string ORIGHOSTTRANSID;
  std::string ITEMNO;
  std::string BATCHNO;
  std::string MERCHANTTYPE;
  std::string DATE_TIME;         // "YYYY-MM-DD HH:NN:SS" (HostDateTimeToSQL)
  std::string DATE_TIME_LOCAL;   // empty: the local time of the insert
  std::string ACQUIRERREFDATA;
  std::string APPROVALCODE;
  std::string AUTHCHAR;
  std::string AUTHORIZATIONNO;
  std::string AUTHTRANSID;
  std::string AVSRESULT;
  std::string CHECK_ACCOUNTNO;
  std::string CHECK_CUSTOMERID;  // stored encrypted
  std::string CHECK_MICR;
  std::string CHECK_CHECKNO;
  std::string CHECK_ROUTINGDATA;
  std::string CHECK_STATECODE;   // stored encrypted
  std::string CLERK;
  std::string CLERK_RAW;
  std::string CLIENTIPADDRESS;
  std::string CONTACTLESS;
  std::string CURRENCY;
  std::string CVVRESULT;
  std::string DEBIT_ACCOUNTTYPE;
  std::string DEBIT_REFERENCENO;
  std::string DEBIT_TRACENO;
  std::string DESCRIPTION;
  std::string GIFT_BALANCEAMT;
  std::string GIFT_PREVBALANCEAMT;
  std::string MARKETDATA;
  std::string POSENTRYMODE;
  std::string PURCHASECARD;
  std::string RECEIPTNO;
  std::string RECEIPTNO_RAW;
  std::string RECURRING;
  std::string REGISTER;
  std::string REGISTER_RAW;
  std::string RESULTCODE;
  std::string REVERSALNO;
  std::string ROUTINGNO;
  std::string TERMINALID;
  std::string TRANSTATUS;
  std::string SETTLE_BATCHCNT;
  std::string SETTLE_CCPURCHASECNT;
  std::string SETTLE_CCPURCHASEAMT;
  std::string SETTLE_CCRETURNCNT;
  std::string SETTLE_CCRETURNAMT;
  std::string SETTLE_DBPURCHASECNT;
  std::string SETTLE_DBPURCHASEAMT;
  std::string SETTLE_DBRETURNCNT;
  std::string SETTLE_DBRETURNAMT;
};

// Encrypts one plain value; false when it cannot (the row is then refused).
using TQVEncryptValue = std::function<bool(const std::string& plain, std::string& encrypted)>;

struct TQVColumnValue {
  std::string Column;
  std::string Value;
};

// What one program stores of a row. QVID always comes from the id counter.
struct TQVRowWriter {
  // Columns with the writer's own value, whatever the row holds.
  std::vector<TQVColumnValue> FixedValues;
  // The columns it stores from the row; columns it names in neither list keep
  // the table's defaults.
  std::vector<std::string> Columns;
  // Its encryption of the account and check columns; empty: TQVEncrypt with
  // the card-data key in force.
  TQVEncryptValue Encrypt;
  // The decryption that undoes Encrypt (the spool reads its files with it);
  // empty: TQVEncrypt with the card-data key in force.
  TQVEncryptValue Decrypt;
  // Where its ids continue when the counter row is missing.
  TQVMissingCounter MissingCounter = TQVMissingCounter::AfterHighest;
};

// Each column of a row with its value, in the order of the insert (QVID not
// among them): the one list of the fields a row carries.
struct TQVTransactionField {
  const char* Name;
  std::string TQVTransactionValues::*Value;
};
std::vector<TQVTransactionField> TransactionFields();

// The writer of the server's processor links: the processor is the row's own,
// the versions are "6.0" and "2".
const TQVRowWriter& ServerRowWriter();

// The version texts the server's insert writes into every row it stores.
// The DESCRIPTION column holds at most this many characters.
inline constexpr std::size_t kQVDescriptionWidth = 100;
inline constexpr const char* kInsertQVVersion = "6.0";
inline constexpr const char* kInsertRecordVersion = "2";

}  // namespace quorlen
