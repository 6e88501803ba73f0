#pragma once
// A transaction database seeded for the card-number purge: for every account
// type one row stored a second before a cut-off day and one stored at its
// first second, written through the one insert of the system so their
// accounts are encrypted as in production. Header only: it needs the store,
// which only the tests that use it link.
#include <string>
#include <vector>

#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"

namespace quorlen::testing {

struct PurgeRow {
  std::string AccountType;
  std::string Account;   // plain
  std::string Stored;    // DATE_TIME_LOCAL
  std::string CheckAccount;  // plain
  std::string Encrypted;  // as read back
};

// `dayBefore` and `cutOffDay` as "YYYY-MM-DD".
inline std::vector<PurgeRow> RowsAroundCutOff(const std::string& dayBefore, const std::string& cutOffDay) {
  const std::pair<const char*, const char*> accounts[] = {
      {"MAS", "5454545454545454"}, {"VIS", "4111111111111111"}, {"AMX", "378282246310005"},
      {"DIN", "30569309025904"},   {"JCB", "3530111333300000"}, {"DIS", "6011111111111117"},
      {"DBT", "4761739001010010"}, {"GFT", "6035710000001234"}, {"999", "1234567890"},
  };
  std::vector<PurgeRow> rows;
  int check = 0;
  for (const auto& [type, account] : accounts) {
    for (const std::string& stored : {dayBefore + " 23:59:59", cutOffDay + " 00:00:00"}) {
      rows.push_back({type, account, stored, "98765" + std::to_string(check++), ""});
    }
  }
  return rows;
}

inline void StoreRows(const std::vector<PurgeRow>& rows) {
  TQVDatabase db;
  db.VerifyAndUpgrade();
  for (const PurgeRow& row : rows) {
    TQVTransactionValues v;
    v.QVPROCESSOR = "1";
    v.TRANTYPE = "1";
    v.ACCOUNT = row.Account;
    v.ACCOUNTX = "XXXXXXXXXXXX" + row.Account.substr(row.Account.size() - 4);
    v.ACCOUNTTYPE = row.AccountType;
    v.DATE_TIME_LOCAL = row.Stored;
    v.AMT = "1000";
    db.InsertTransaction(v);
    // The server's insert leaves the check account out; other writers store it
    // encrypted, as here.
    db.Exec("update QVTRANSACTION set CHECK_ACCOUNTNO = ? where QVID = (select max(QVID) from QVTRANSACTION)",
            {TQVEncrypt().EncryptString(row.CheckAccount)});
  }
}

// The stored rows in the order they were stored, accounts decrypted under the
// card-data key in force.
inline std::vector<PurgeRow> ReadRows() {
  TQVDatabase db;
  db.Exec("select ACCOUNTTYPE, ACCOUNT, DATE_TIME_LOCAL, CHECK_ACCOUNTNO from QVTRANSACTION order by QVID");
  const TQVEncrypt cipher;
  std::vector<PurgeRow> rows;
  for (bool more = db.First(); more; more = db.Next()) {
    PurgeRow row;
    row.AccountType = db.Column(1).AsString();
    row.Encrypted = db.Column(2).AsString();
    row.Account = cipher.DecryptString(row.Encrypted);
    row.Stored = db.Column(3).AsString();
    row.CheckAccount = cipher.DecryptString(db.Column(4).AsString());
    rows.push_back(row);
  }
  return rows;
}

}  // namespace quorlen::testing
