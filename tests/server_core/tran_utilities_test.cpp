/*
 * Exercises the helpers that stand between a request and its processing: money and return-code
 * texts, the switch between connection types, the gift batch counters, the lookup of a merchant by
 * folder, and the search for gift rows in the database. The tests set up state by saving settings
 * files or inserting rows, call a helper, then read the file again or look at the traces it left.
 * The fixtures build on each other: the base collects traces, one adds connection settings,
 * another a database under a fixed clock. Settings must be saved before the helper is called,
 * because the helpers work from what is on disk.
 */
#include "server/core/tran_utilities.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/settings/concord_ini.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/settings/monitor_setup.h"
#include "common/base/text_helpers.h"
#include "common/system/transact_log.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class TranUtilitiesTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    // The sink holds a pointer to this fixture, so it has to be removed again in TearDown, before
    // the fixture is destroyed; a later trace would otherwise write into a dead object.
    SetTraceSink([this](bool, const std::string& text) { traces_.push_back(text); });
  }
  void TearDown() override {
    SetTraceSink({});
    testing::TempRootTest::TearDown();
  }

  // Matches the start only, for traces that end in an error text the tests do not want to depend
  // on.
  bool TracedStartingWith(const std::string& prefix) const {
    for (const auto& t : traces_)
      if (t.rfind(prefix, 0) == 0) return true;
    return false;
  }

  // Opens the file afresh on each call, so the tests see what was really saved and not what a
  // settings object holds in memory. A missing key reads as an empty text.
  static std::string ServerIni(const std::string& section, const std::string& key) {
    return TMemIniFile(TMonitorSetup::FileName()).ReadString(section, key, "");
  }

  std::vector<std::string> traces_;
};

TEST_F(TranUtilitiesTest, StrToPenniesReadsDecimalsExactly) {
  // The result is cut toward zero, not rounded, at the third decimal: 1.239 gives 123 and -0.995
  // gives -99. A fifth decimal can still carry, so 0.99995 becomes 1.0000 and gives 100. The
  // largest amount is the top of a signed 64-bit integer, 9223372036854775807 cents.
  const struct {
    const char* text;
    int64_t cents;
  } cases[] = {
      {"19.99", 1999}, {"5", 500},      {"-1.25", -125}, {"0.005", 0},       {"1.239", 123},
      {"0.99995", 100}, {"-0.99995", -100}, {"-0.995", -99}, {" 12.5 ", 1250}, {".5", 50},
      {"+3", 300},     {"0", 0},        {"", 0},
      {"92233720368547758.07", 9223372036854775807},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToPennies(c.text), c.cents) << c.text;
  // An empty text counts as zero and is not an error. Since a bad text also returns 0, the trace
  // is what tells the two apart.
  EXPECT_TRUE(traces_.empty());

  // Thousands separators, exponents and a sign or point alone are refused, and so is the first
  // amount one cent past the 64-bit range.
  for (const char* bad : {"abc", "1,000", "1e3", "-", ".", "92233720368547758.08"}) {
    traces_.clear();
    EXPECT_EQ(StrToPennies(bad), 0) << bad;
    EXPECT_TRUE(TracedStartingWith("ERROR: StrToPennies- ")) << bad;
  }
}

TEST_F(TranUtilitiesTest, ReturnCodeText) {
  // The text is the low 16 bits in decimal after an H, padded to at least two digits: 0x0400 gives
  // H1024, 0x0027 gives H39 and 5 gives H05. The high bits of the code do not appear.
  EXPECT_EQ(FormatKdrReturnCode(static_cast<int32_t>(0x80040400u), false), "H1024");
  EXPECT_EQ(FormatKdrReturnCode(static_cast<int32_t>(0x80040027u), false), "H39");
  EXPECT_EQ(FormatKdrReturnCode(5, false), "H05");
  EXPECT_EQ(FormatKdrReturnCode(0, true), "H00");
  EXPECT_EQ(WideStringEmpty(""), "");
  EXPECT_EQ(WideStringEmpty("abc"), "abc");
}

class FailOverTest : public TranUtilitiesTest {
 protected:
  void SetUp() override {
    TranUtilitiesTest::SetUp();
    TMonitorSetup setup;
    setup.DetailLevel = 1;  // the switch is traced as detail
    setup.Save();
  }
  // Changes the two connection types and leaves the rest of the file as it was loaded.
  static void SetConnections(const std::string& primary, const std::string& secondary) {
    TVSKKDRini ini;
    ini.CommTypePrimary = primary;
    ini.CommTypeSecondary = secondary;
    ini.Save();
  }
  static std::string Connection(const char* key) {
    return TMemIniFile(MapPath("C:\\TWL\\DezOri.INI")).ReadString("COMM TYPE", key, "");
  }
};

TEST_F(FailOverTest, LinkFailureSwitchesFromIPToModem) {
  // These are H1024, H1032, H39 and H32 once the low 16 bits are read as decimal.
  for (uint32_t code : {0x80040400u, 0x80040408u, 0x80040027u, 0x80040020u}) {
    // The switch is written to the file, so each round has to put the IP connection back first;
    // otherwise the second code would start from MODEM.
    SetConnections("IP", "MODEM");
    traces_.clear();
    FormatKdrReturnCode(static_cast<int32_t>(code), true);
    EXPECT_EQ(Connection("COMMTYPEPRIMARY"), "MODEM") << code;
    EXPECT_EQ(Connection("COMMTYPESECONDARY"), "IP") << code;
    // Comparing the whole list also proves that one code causes one switch and leaves no other
    // trace.
    EXPECT_EQ(traces_, std::vector<std::string>{"IP/VPN connect failed - switching to modem"});
  }
}

// Each row breaks one condition of the switch: the caller's permission, primary exactly IP,
// secondary exactly MODEM, and a code on the list. The match is on the whole code, so 320 must not
// be taken for 32.
TEST_F(FailOverTest, OnlyTheExactCasesSwitch) {
  const struct {
    uint32_t code;
    bool failOver;
    const char* primary;
    const char* secondary;
  } cases[] = {
      {0x80040400u, false, "IP", "MODEM"},   // fail-over not allowed
      {0x80040400u, true, "IPVPN", "MODEM"}, // only "IP" itself
      {0x80040400u, true, "IP", "IP"},
      {320, true, "IP", "MODEM"},            // H320 is not H32
      {0x80040001u, true, "IP", "MODEM"},    // not a link failure
  };
  for (const auto& c : cases) {
    SetConnections(c.primary, c.secondary);
    FormatKdrReturnCode(static_cast<int32_t>(c.code), c.failOver);
    EXPECT_EQ(Connection("COMMTYPEPRIMARY"), c.primary) << c.code;
    EXPECT_EQ(Connection("COMMTYPESECONDARY"), c.secondary) << c.code;
  }
}

TEST_F(TranUtilitiesTest, ICVerifyExpiryAndTrackField) {
  // The field can hold an expiry followed by track data that starts at a B. The expiry is the last
  // four characters before it, so 200612 loses its century and gives 0612; a shorter text is
  // returned whole. The track part keeps its B, in upper case.
  const struct {
    const char* field;
    const char* expiry;
    const char* track;
  } cases[] = {
      {"1206", "1206", ""},
      {"200612", "0612", ""},
      {"1206b4111", "1206", "B4111"},
      {"12", "12", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetExpirationData(c.field), c.expiry) << c.field;
    EXPECT_EQ(GetTrackData(c.field), c.track) << c.field;
  }
}

TEST_F(TranUtilitiesTest, TextCuts) {
  EXPECT_EQ(LastTenChars("12345678901"), "2345678901");
  EXPECT_EQ(LastTenChars("1234567890"), "1234567890");
  EXPECT_EQ(LastEightChars("123456789"), "23456789");
  EXPECT_EQ(LastEightChars("abc"), "abc");
  // The cut comes before the trim: the first sixteen characters are two blanks and fourteen
  // digits, and trimming leaves the fourteen.
  EXPECT_EQ(FirstSixteenChars("  1234567890123456789"), "12345678901234");
  EXPECT_EQ(FirstSixteenChars("abc "), "abc");
}

TEST_F(TranUtilitiesTest, GiftBatchNumberComesFromTheServerSettings) {
  EXPECT_EQ(GetGiftBatchNo(), "1");
  TMonitorSetup setup;
  setup.GiftBatchNo = 17;
  setup.Save();
  EXPECT_EQ(GetGiftBatchNo(), "17");
}

TEST_F(TranUtilitiesTest, ReferenceNumbersAreNeverHandedOutTwice) {
  TMonitorSetup stale;  // loaded before the numbers below are taken
  EXPECT_EQ(GetGiftBatchRefNo(), "1");
  EXPECT_EQ(GetGiftBatchRefNo(), "2");
  // The file holds the last number given out, not the next one.
  EXPECT_EQ(ServerIni("GIFTCARD", "GIFTBATCHREFNO"), "2");

  // Another object saving its settings later does not put the old number back.
  stale.IPPort = "27";
  // This object was loaded while the counter was still at its starting value, so a plain save of
  // its fields would write that back and the next request would repeat a number.
  stale.Save();
  EXPECT_EQ(ServerIni("SETUP", "IPPORT"), "27");
  EXPECT_EQ(GetGiftBatchRefNo(), "3");
  // The counter's own write keeps every other key.
  EXPECT_EQ(ServerIni("SETUP", "IPPORT"), "27");

  // Gives the last number back: the stored 3 becomes 2, and the next call hands out 3 again.
  DecrementGiftBatchRefNo();
  EXPECT_EQ(ServerIni("GIFTCARD", "GIFTBATCHREFNO"), "2");
  EXPECT_EQ(GetGiftBatchRefNo(), "3");
}

// With 1 as the floor, a repeated decrement cannot bring the counter to zero or below.
TEST_F(TranUtilitiesTest, DecrementStopsAtOne) {
  TMonitorSetup setup;
  setup.GiftBatchRefNo = 1;
  setup.Save();
  DecrementGiftBatchRefNo();
  EXPECT_EQ(ServerIni("GIFTCARD", "GIFTBATCHREFNO"), "1");
  DecrementGiftBatchRefNo();
  EXPECT_EQ(ServerIni("GIFTCARD", "GIFTBATCHREFNO"), "1");
}

TEST_F(TranUtilitiesTest, AReferenceNumberThatCannotBeSavedIsNotGiven) {
  EXPECT_EQ(GetGiftBatchRefNo(), "1");
  // A folder where the settings file should be: it can be neither read nor replaced.
  const std::string file = TMonitorSetup::FileName();
  ASSERT_EQ(::unlink(file.c_str()), 0);
  // The folder gets a child so that it is not empty, which keeps a file from being renamed over
  // it.
  ASSERT_TRUE(ForceDirectories(file + "/blocked"));
  // Never an empty number: the request that wanted it is not sent.
  EXPECT_THROW((void)GetGiftBatchRefNo(), EQuorlenError);
  traces_.clear();
  DecrementGiftBatchRefNo();
  // Unlike taking a number, giving one back does not throw when the file cannot be written; the
  // failure is only traced.
  EXPECT_TRUE(TracedStartingWith("ERROR: DecrementGiftBatchRefNo- "));
}

TEST_F(TranUtilitiesTest, MerchantByFolderUnderTheFirstProcessor) {
  {
    TVSKKDRini ini;
    ASSERT_TRUE(ini.AddMerchant("111", "213500", "C:\\Tran\\Store1", "R"));
    // Store2 is entered twice, with and without a closing backslash, and is also the server's own
    // folder set below. The lookups therefore show which rule wins: the server's folder first,
    // then the earliest merchant whose folder matches.
    ASSERT_TRUE(ini.AddMerchant("222", "025600", "C:\\Tran\\Store2\\", "M"));
    ASSERT_TRUE(ini.AddMerchant("333", "095000", "C:\\Tran\\Store2", "E"));
    ini.Save();
    TMonitorSetup setup;
    setup.TransactionDir = "C:\\Tran\\Store2";
    setup.Save();
  }
  // The server's own folder gives the first merchant, whoever else has it.
  EXPECT_EQ(GetMerchantIDForFolder("c:\\tran\\store2\\"), "111");
  EXPECT_EQ(GetMerchantIDForFolder("C:\\TRAN\\STORE1"), "111");
  // A folder that no merchant has also falls back to the first merchant.
  EXPECT_EQ(GetMerchantIDForFolder("C:\\Tran\\Elsewhere"), "111");
  {
    TMonitorSetup setup;
    setup.TransactionDir = "C:\\Tran\\Default";
    setup.Save();
  }
  // With the server's folder moved away, Store2 is now looked up among the merchants and the first
  // match, 222, is taken ahead of 333. Letter case and a closing backslash make no difference.
  EXPECT_EQ(GetMerchantIDForFolder("c:\\tran\\store2"), "222");
  EXPECT_EQ(GetBankIDForFolder("C:\\Tran\\Store2\\"), "025600");
  EXPECT_EQ(GetMarketTypeForFolder("C:\\Tran\\Store2"), "M");
  EXPECT_EQ(GetMarketTypeForFolder("C:\\Tran\\Store1"), "R");
}

TEST_F(TranUtilitiesTest, StoreByFolderUnderEFSNet) {
  {
    TVSKKDRini ini;
    // With this selector the store list answers the lookup instead of the merchant list. The
    // merchant at Store2 is entered to show that it is passed over.
    ini.CreditCardProcessor = 1;
    ASSERT_TRUE(ini.AddMerchant("111", "213500", "C:\\Tran\\Store2", "R"));
    ini.Save();
    TConcordINI stores;
    ASSERT_TRUE(stores.AddStore("S-1", "key1", "C:\\Tran\\Store1"));
    ASSERT_TRUE(stores.AddStore("S-2", "key2", "C:\\Tran\\Store2"));
    stores.Save();
  }
  EXPECT_EQ(GetMerchantIDForFolder("C:\\Tran\\Store2"), "S-2");
  EXPECT_EQ(GetMerchantIDForFolder("C:\\Tran\\None"), "S-1");
  // Stores give no bank or market here, so both texts are empty even though merchant 111 has them
  // for the same folder.
  EXPECT_EQ(GetBankIDForFolder("C:\\Tran\\Store2"), "");
  EXPECT_EQ(GetMarketTypeForFolder("C:\\Tran\\Store2"), "");
}

TEST_F(TranUtilitiesTest, NoMerchantsGiveEmptyTexts) {
  EXPECT_EQ(GetMerchantIDForFolder("C:\\Tran"), "");
  EXPECT_EQ(GetBankIDForFolder("C:\\Tran"), "");
  EXPECT_TRUE(traces_.empty());
}

// ---- Gift rows of the transaction database ------------------------------------

class GiftRowsTest : public TranUtilitiesTest {
 protected:
  void SetUp() override {
    TranUtilitiesTest::SetUp();
    // The search for an item to void looks back a limited time, so the dates of the rows below
    // have meaning only against this fixed noon.
    testing::FixClock(2026, 6, 15, 12, 0, 0);
    const std::string path = TQVDatabase::GetDatabasePath();
    ASSERT_TRUE(ForceDirectories(path.substr(0, path.find_last_of('/'))));
    db_ = std::make_unique<TQVDatabase>(path);
    db_->VerifyAndUpgrade();
  }

  struct Row {
    const char* tranType;
    const char* batch;
    const char* batchRef;
    const char* transId;
    const char* account;
    const char* amount;
    const char* receipt;
    const char* result;
    const char* localTime;
    const char* voids = "";  // a void's: the host transaction id it voided
  };
  // The assertion at the end leaves only this function when it fails; the test that called it
  // carries on.
  void Insert(const Row& r) {
    TQVTransactionValues v;
    v.QVPROCESSOR = "3";
    v.TRANTYPE = r.tranType;
    v.ACCOUNTENTRY = "S";
    v.ACCOUNT = r.account;
    v.ACCOUNTX = MaskAccount(r.account);
    v.ACCOUNTTYPE = "GFT";
    v.BATCHNO = r.batch;
    v.ITEMNO = r.batchRef;
    v.HOSTTRANSID = r.transId;
    v.ORIGHOSTTRANSID = r.voids;
    v.AMT = r.amount;
    v.RECEIPTNO_RAW = r.receipt;
    v.RESULTCODE = r.result;
    v.DATE_TIME = r.localTime;
    v.DATE_TIME_LOCAL = r.localTime;
    ASSERT_TRUE(db_->InsertTransaction(v));
  }

  // Declared ahead of the database, so it is constructed first and destroyed last, and outlives
  // the database.
  const testing::NewInstallationKeyService keyService_;
  std::unique_ptr<TQVDatabase> db_;
};

constexpr const char* kGift = "6035710000001234";

TEST_F(GiftRowsTest, ReconciliationValuesOfTheLastApprovedGiftTransaction) {
  // The starting texts show that a search without a result empties both outputs.
  std::string id = "x";
  std::string amount = "x";
  EXPECT_FALSE(GetGiftReconValues(id, amount));
  EXPECT_EQ(id, "");
  EXPECT_EQ(amount, "");

  // The later row T2 has result 0005, which does not count as approved, so the earlier T1 is the
  // one returned. Its amount, stored as 0+, comes back without the sign.
  Insert({"402", "0012", "4", "T1", kGift, "0+", "R1", "45", "2026-06-15 10:00:00"});
  Insert({"402", "0012", "5", "T2", kGift, "700", "R2", "0005", "2026-06-15 10:01:00"});
  EXPECT_TRUE(GetGiftReconValues(id, amount));
  EXPECT_EQ(id, "T1");
  EXPECT_EQ(amount, "0");
}

TEST_F(GiftRowsTest, FindsTheItemToVoid) {
  // This is the one row that fits. It is from the day before, and its amount 500+ must match the
  // 5.00 asked for: 5.00 is 500 cents and the trailing sign is ignored. Each later row differs in
  // one respect that rules it out.
  Insert({"402", "0012", "5", "T1", kGift, "500+", "R1", "0000", "2026-06-14 10:00:00"});
  Insert({"402", "0012", "6", "T3", kGift, "500", "R1", "0005", "2026-06-15 09:00:00"});  // declined
  Insert({"402", "0012", "7", "T4", kGift, "501", "R1", "0000", "2026-06-15 09:01:00"});  // other amount
  Insert({"402", "0012", "8", "T5", kGift, "500", "R2", "0000", "2026-06-15 09:02:00"});  // other receipt
  Insert({"402", "0012", "9", "T6", "6035710000009999", "500", "R1", "0", "2026-06-15 09:03:00"});
  Insert({"402", "0012", "3", "T0", kGift, "500", "R1", "0000", "2026-06-10 10:00:00"});  // too old
  Insert({"402", "0011", "2", "T7", kGift, "500", "R1", "0000", "2026-06-15 09:04:00"});  // other batch
  Insert({"403", "0012", "10", "T2", kGift, "500", "R1", "0000", "2026-06-15 10:00:00"});  // a void

  std::string batch = "-";
  std::string batchRef = "-";
  std::string item = "-";
  EXPECT_EQ(FindGiftItemForVoid(kGift, "5.00", "R1", batch, batchRef, item), TOriginalOutcome::Found);
  EXPECT_EQ(batch, "0012");
  EXPECT_EQ(batchRef, "5");
  EXPECT_EQ(item, "T1");

  batch = batchRef = item = "-";
  // Nothing matches, and the outputs keep what the caller put there, unlike the reconciliation
  // search, which empties them.
  EXPECT_EQ(FindGiftItemForVoid(kGift, "5.01", "R9", batch, batchRef, item), TOriginalOutcome::NotFound);
  EXPECT_EQ(batch, "-");
  EXPECT_EQ(batchRef, "-");
  EXPECT_EQ(item, "-");
}

// Two like redemptions (one card, amount and receipt): a void that names
// neither by more is refused as ambiguous rather than sent for the later on a
// guess; once a stored void took one back, the other is the one left, and
// once both are voided a further void is a second void.
TEST_F(GiftRowsTest, LikeRedemptionsAreToldApartByTheirVoids) {
  Insert({"402", "0012", "5", "T1", kGift, "500", "R1", "0000", "2026-06-14 10:00:00"});
  Insert({"402", "0012", "6", "T2", kGift, "500", "R1", "0049", "2026-06-15 10:00:00"});
  std::string batch, batchRef, item;
  EXPECT_EQ(FindGiftItemForVoid(kGift, "5", "R1", batch, batchRef, item), TOriginalOutcome::Ambiguous);
  EXPECT_EQ(item, "");
  // The void is tied to its redemption by the host transaction id in the last column. It carries
  // no receipt, so the receipt cannot be what links the two.
  const auto voidOf = [&](const char* transId, const char* result) {
    Insert({"403", "0012", "9", "V-1", kGift, "500", "", result, "2026-06-15 11:00:00", transId});
  };
  voidOf("T1", "9999");  // a refused void takes nothing back
  EXPECT_EQ(FindGiftItemForVoid(kGift, "5", "R1", batch, batchRef, item), TOriginalOutcome::Ambiguous);
  // T2 is now taken back, which leaves T1 as the single candidate and turns Ambiguous into Found.
  voidOf("T2", "0000");
  EXPECT_EQ(FindGiftItemForVoid(kGift, "5", "R1", batch, batchRef, item), TOriginalOutcome::Found);
  EXPECT_EQ(batchRef, "5");
  EXPECT_EQ(item, "T1");
  voidOf("T1", "0000");
  // The search before left T1 in the text; clearing it shows that Taken does not fill it in.
  item.clear();
  EXPECT_EQ(FindGiftItemForVoid(kGift, "5", "R1", batch, batchRef, item), TOriginalOutcome::Taken);
  EXPECT_EQ(item, "");
}

}  // namespace
}  // namespace quorlen
