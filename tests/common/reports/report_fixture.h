#pragma once
// A server's installation with two merchants and a transaction database whose
// rows are stored by the system's own insert, so card data is encrypted as in
// production (under the default key: no key service answers).
#include <string>

#include "common/settings/vskkdr_ini.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "platform/system_root.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/settings_fixture.h"

namespace quorlen::testing {

inline constexpr const char* kReportCard = "4111111111111111";

class ReportTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    BeTheServer();
    ForceDirectories(root_.File("Quorlen/History"));
    TQVDatabase(TQVDatabase::GetDatabasePath()).VerifyAndUpgrade();
    TVSKKDRini merchants;
    merchants.AddMerchant("MID-1", "BANK-1", "C:\\QUORLEN\\TRANS", "R");
    merchants.AddMerchant("MID-2", "BANK-2", "C:\\SHOP2", "R");
    merchants.Save();
  }

  // An approved swiped VISA sale of MID-1 in batch 7 on 2 March 2026.
  static TQVTransactionValues Row(const std::string& time, const std::string& type, const std::string& item,
                                  const std::string& cents) {
    TQVTransactionValues v;
    v.QVPROCESSOR = "1";
    v.TRANTYPE = type;
    v.ACCOUNT = kReportCard;
    v.ACCOUNTX = "XXXXXXXXXXXX1111";
    v.ACCOUNTTYPE = "VIS";
    v.ACCOUNTENTRY = "S";
    v.EXPYYMM = "2612";
    v.AMT = cents;
    v.BATCHAMT = cents;
    v.RESULTCODE = "000";
    v.DESCRIPTION = "APPROVED";
    v.APPROVALCODE = "A" + item;
    v.ITEMNO = item;
    v.BATCHNO = "7";
    v.MERCHANTID = "MID-1";
    v.BANKID = "BANK-1";
    v.RECEIPTNO = "R" + item;
    v.DATE_TIME = "2026-03-02 " + time;
    v.DATE_TIME_LOCAL = "2026-03-02 " + time;
    return v;
  }

  static void Store(const TQVTransactionValues& v) { ASSERT_TRUE(TQVDatabase().InsertTransaction(v)); }

  static LocalDateTime Day(int day) {
    LocalDateTime t;
    t.year = 2026;
    t.month = 3;
    t.day = day;
    return t;
  }

  NewInstallationKeyService keyService_;
};

}  // namespace quorlen::testing
