#pragma once
// A server installation with two EFSNet stores in "Concord.ini", the
// transaction database, and the simulated EFSNet service; the store objects
// under test read the installation as the server does.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/crypto/qv_encrypt.h"
#include "common/settings/concord_ini.h"
#include "common/store/qv_database.h"
#include "platform/clock.h"
#include "server/processors/efsnet/concord_store.h"
#include "tests/common/efsnet/efsnet_fixture.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/trace_capture.h"

namespace quorlen::testing {

inline constexpr const char* kSecondStoreId = "STORE-0077";
inline constexpr const char* kSecondStoreKey = "K3y-0f-st0re-tw0";
inline constexpr const char* kCardNumber = "4111111111111111";
// Track 1 and track 2 of one swipe of kCardNumber, expiring 2712.
inline constexpr const char* kSwipe =
    "%B4111111111111111^CARDHOLDER/TEST^27121010000000000000?;4111111111111111=27121010000000000000?";

class ConcordStoreTest : public EfsNetTest {
 protected:
  void SetUp() override {
    EfsNetTest::SetUp();
    ForceDirectories(root_.File("Quorlen/History"));
    TQVDatabase database(TQVDatabase::GetDatabasePath());
    database.VerifyAndUpgrade();
    // A clock that moves a second at each reading: rows stored one after the
    // other differ in their local time, as they do in a running server.
    SetClockForTesting([tick = std::make_shared<std::atomic<int>>(0)] {
      return TimePoint(std::chrono::seconds(1800000000 + (*tick)++));
    });
    // The detail lines of the answers are traced too.
    WriteInstalled("QorlnSrv.ini", "[LOGGING]\r\nDETAILLEVEL=1\r\n");
  }

  // "Concord.ini": the service's description, the test CA, short limits, the
  // two stores, and the given further [SETUP] lines.
  void WriteConcord(const std::string& location, const std::string& setupLines = "", int callLimitSeconds = 10) {
    WriteInstalled("Concord.ini", "[SETUP]\r\nCABUNDLE=" + TestCaBundle() +
                                      "\r\nCONNECTTIMEOUT=5\r\nCALLTIMEOUT=" + std::to_string(callLimitSeconds) +
                                      "\r\nSERVERLOCATION=" + location + "\r\n" + setupLines);
    TConcordINI settings;
    settings.AddStore(kStoreId, kStoreKey, "C:\\STORE1");
    settings.AddStore(kSecondStoreId, kSecondStoreKey, "C:\\STORE2");
    settings.Save();
  }

  // A store object as the connection manager makes it, for store 1 or 2.
  std::unique_ptr<TConcordStore> MakeStore(int store = 1) {
    auto made = std::make_unique<TConcordStore>();
    made->StoreID = store == 1 ? kStoreId : kSecondStoreId;
    made->StoreKey = store == 1 ? kStoreKey : kSecondStoreKey;
    made->TransactionFolder = store == 1 ? "C:\\STORE1" : "C:\\STORE2";
    made->HostAddresses = [] { return std::vector<std::string>{"127.0.0.1", "10.1.2.3"}; };
    return made;
  }

  // The inputs of a call by position (1 = the first after the credentials).
  static std::string Input(const RecordedCall& call, int position) {
    return call.params.at(static_cast<std::size_t>(position + 2)).second;
  }
  // The methods of the calls in order.
  static std::vector<std::string> Methods(const std::vector<RecordedCall>& calls) {
    std::vector<std::string> methods;
    for (const RecordedCall& call : calls) methods.push_back(call.method);
    return methods;
  }
  // "yyyy-mm-dd " of today minus `days`, then `time`.
  static std::string DaysAgo(int days, const std::string& time = "10:00:00") {
    LocalDateTime day = LocalNow();
    day.day -= days;
    day.hour = 12;
    return FormatDateTime("yyyy-mm-dd ", ToLocal(FromLocal(day))) + time;
  }
  // The card number stored in row `qvid`, decrypted; "<no row>" when there is none.
  std::string StoredAccount(const std::string& qvid) {
    const std::vector<std::string> account = Column("ACCOUNT", "QVID = " + qvid);
    return account.empty() ? "<no row>" : TQVEncrypt().DecryptString(account[0]);
  }

  // A sale's record as the transaction core fills it.
  static TQVTran Sale(const std::string& receipt, const std::string& track) {
    TQVTran tran;
    tran.RECEIPT = receipt;
    tran.CLERK = "CLERK-00042";
    tran.AMOUNT = "12.50";
    tran.ACCOUNT = "4111 1111 1111 1111";
    tran.EXPIRATION = "2712";
    tran.ZIP = "55555";
    tran.ADDRESS = "1 MAIN ST";
    tran.CV = "123";
    tran.TRACK = track;
    return tran;
  }
  static void Charge(TConcordStore& store, TQVTran& tran) {
    store.CreditCardCharge(tran, tran.RECEIPT, tran.CLERK, tran.AMOUNT, "0.00", tran.ACCOUNT, tran.EXPIRATION,
                           tran.ZIP, tran.ADDRESS, tran.CV, tran.TRACK);
  }

  // A stored call as SaveTransaction takes it: an approved keyed call of
  // store 1 for 12.50 on the test card.
  static TConcordCallRecord StoredCall(const std::string& method, const std::string& transactionId) {
    TConcordCallRecord record;
    record.MethodName = method;
    record.AccountNumber = kCardNumber;
    record.TransactionAmount = "12.50";
    record.ResultCode = "00";
    record.TransactionID = transactionId;
    record.CustomRefNumber = "R-1";
    record.StoreID = kStoreId;
    record.CCEntry = "Keyed";
    return record;
  }
  // Stores the call, then sets its local time ("yyyy-mm-dd hh:nn:ss") and the
  // further "COLUMN = value" assignments (their "?" bound from `values`); the row's QVID.
  std::string StoreRow(const TConcordCallRecord& record, const std::string& localTime,
                       const std::string& assignments = "", const TQVParams& values = {}) {
    std::string id;
    EXPECT_TRUE(TConcordLocalTransactions().SaveTransaction(record, &id));
    TQVParams params{localTime};
    params.insert(params.end(), values.begin(), values.end());
    params.emplace_back(id);
    Exec("update QVTRANSACTION set DATE_TIME_LOCAL = ?" + (assignments.empty() ? "" : ", " + assignments) +
             " where QVID = ?",
         params);
    return id;
  }
  void Exec(const std::string& sql, const TQVParams& params = {}) {
    TQVDatabase(TQVDatabase::GetDatabasePath()).Exec(sql, params);
  }

  // Column `column` of the rows that `where` selects, in id order.
  std::vector<std::string> Column(const std::string& column, const std::string& where = "1 = 1") {
    TQVDatabase database(TQVDatabase::GetDatabasePath());
    database.ExecWaiting("select " + column + " from QVTRANSACTION where " + where + " order by QVID");
    std::vector<std::string> values;
    while (database.Next()) values.push_back(database.Column(1).AsString());
    return values;
  }
  int Rows(const std::string& where = "1 = 1") {
    return static_cast<int>(Column("QVID", where).size());
  }

  const NewInstallationKeyService keyService_;
  TraceCapture trace_;
};

}  // namespace quorlen::testing
