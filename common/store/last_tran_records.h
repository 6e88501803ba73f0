#pragma once
// The newest stored transaction of one processor as a record of named text
// fields, in the shape the history files of earlier versions held it. The
// processor links build one per operation to pick up result codes, host ids,
// batch and item numbers, balances and settlement totals; a record is loaded
// once, in its constructor, and only read afterwards. Fields of a record that
// found no row hold "n/a".
#include <string>

#include "common/store/qv_database.h"
#include "common/crypto/qv_encrypt.h"

namespace quorlen {

struct TQVTransactionValues;

// The first processor (QVPROCESSOR 1). Values are trimmed of surrounding blanks.
class TLastTranFileRecord {
 public:
  // Opens the database and loads: with `approvedOnly` the newest row of the
  // first processor with an approving result code, otherwise its newest row.
  // A database that cannot be read raises EQuorlenError.
  explicit TLastTranFileRecord(bool approvedOnly);
  // The record of a row not in the database yet (a spooled one); its QVID is
  // empty, as the row has no id until it is inserted.
  explicit TLastTranFileRecord(const TQVTransactionValues& row);
  TLastTranFileRecord(const TLastTranFileRecord&) = delete;
  TLastTranFileRecord& operator=(const TLastTranFileRecord&) = delete;

  void Load(bool approvedOnly);
  // The first processor's transaction name of a stored type code; empty for
  // a code it does not name.
  static std::string TranTypeName(const std::string& code);

  std::string QVRECORDVERSION;
  std::string TRANTYPENAME;
  std::string ACCOUNTENTRY;
  std::string ACCOUNT;  // decrypted
  std::string EXPMMYY;
  std::string EXPYYMM;  // as stored
  std::string DESCRIPTION;
  std::string ITEMNO;
  std::string BATCHNO;
  std::string BATCHAMT;
  std::string TRANDATE;  // "YYYYMMDD" of DATE_TIME
  std::string TRANTIME;  // "hhnnss" of DATE_TIME
  std::string RESULTCODE;
  std::string APPROVALCODE;
  std::string AMT;
  std::string AMT2;
  std::string RECEIPTNO;
  std::string CHECK_CUSTOMERID;  // decrypted
  std::string CHECK_STATECODE;   // decrypted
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
  std::string ROUTINGNO;
  std::string REVERSALNO;
  std::string ACQUIRERREFDATA;
  std::string ACCOUNTX;
  std::string ACCOUNTTYPE;
  std::string LOCALDATE;  // "YYYYMMDD" of DATE_TIME_LOCAL
  std::string LOCALTIME;  // "hhnnss" of DATE_TIME_LOCAL
  std::string SETTLE_BATCHCNT;
  std::string SETTLE_CCPURCHASECNT;
  std::string SETTLE_CCPURCHASEAMT;
  std::string SETTLE_CCRETURNCNT;
  std::string SETTLE_CCRETURNAMT;
  std::string SETTLE_DBPURCHASECNT;
  std::string SETTLE_DBPURCHASEAMT;
  std::string SETTLE_DBRETURNCNT;
  std::string SETTLE_DBRETURNAMT;
  std::string QVID;

 private:
  void SetNotAvailable();

  TQVDatabase database_;
  TQVEncrypt decryptor_;
};

// The gift-card processor (QVPROCESSOR 3). Values are kept as stored.
class TLastGFTranFileRecord {
 public:
  // Opens the database; loads only when the database is on this machine (the
  // merchant settings' [MULTIUSER] USELOCALMODEM, passed by the caller), and
  // otherwise leaves every field empty. With `approvedOnly` the newest gift
  // row whose result code IsGiftApprovalCode accepts, otherwise the newest.
  TLastGFTranFileRecord(bool approvedOnly, bool useLocalModem);
  // The record of a row not in the database yet (a spooled one).
  explicit TLastGFTranFileRecord(const TQVTransactionValues& row);
  TLastGFTranFileRecord(const TLastGFTranFileRecord&) = delete;
  TLastGFTranFileRecord& operator=(const TLastGFTranFileRecord&) = delete;

  void Load(bool approvedOnly);
  // The gift operation name of a stored type code; "?" for an unknown code.
  static std::string TranTypeName(const std::string& code);

  std::string TRANTYPENAME;
  std::string ACCOUNTENTRY;
  std::string RESULTCODE;
  std::string BATCHNO;
  std::string ITEMNO;
  std::string HOSTTRANSID;
  std::string DESCRIPTION;
  std::string ACCOUNT;  // decrypted
  std::string EXPYYMM;
  std::string AMT;
  std::string GIFT_PREVBALANCEAMT;
  std::string GIFT_BALANCEAMT;
  std::string TRANDATE;
  std::string TRANTIME;
  std::string REGISTER;
  std::string CLERK;
  std::string CLERK_RAW;
  std::string RECEIPTNO_RAW;
  std::string QVID;  // tells whether the row is newer than one seen before

 private:
  TQVDatabase database_;
  TQVEncrypt decryptor_;
};

}  // namespace quorlen
