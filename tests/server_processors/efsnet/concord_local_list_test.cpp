// The stored EFSNet calls read back: the rows of a date range and a store as
// the EFSNet list gives them, and the data packet that answers a report query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/concord_local_transactions.h"
#include "platform/system_root.h"
#include "server/processors/efsnet/concord_data_packet.h"
#include "tests/server_processors/efsnet/concord_store_fixture.h"

namespace quorlen {
namespace {

using testing::kStoreId;
using testing::kSwipe;

// Fixture for reading stored calls back. The tests put rows in QVTRANSACTION, either through the
// store against the simulated service or directly with a chosen local time, then load them with
// TConcordLocalTransactions and compare fields, ids and the written packet.
class ConcordLocalListTest : public testing::ConcordStoreTest {
 protected:
  // Stores one call without contacting a service and returns its id, which the tests compare with
  // cfQVID. The assignments are SQL column settings for the row, such as "TRANTYPE = 2", and
  // values fill their question marks. The local time also goes into the transaction id, so rows
  // stored at different times differ there too.
  std::string StoreRow(const std::string& method, const std::string& store, const std::string& localTime,
                       const std::string& assignments = "", const TQVParams& values = {}) {
    TConcordCallRecord record = StoredCall(method, "T-" + localTime);
    record.StoreID = store;
    // The base class must be named: this method hides the fixture's StoreRow, so an unqualified
    // call would not find the one that takes a record.
    return ConcordStoreTest::StoreRow(record, localTime, assignments, values);
  }

  // Keeps the order of the list, so comparing the result checks the order of the rows as well as
  // which were chosen.
  static std::vector<std::string> Ids(TConcordLocalTransactions& list) {
    std::vector<std::string> ids;
    for (int i = 0; i < list.Count; ++i) ids.push_back(list.GetItem(i)[cfQVID]);
    return ids;
  }

  // Local time, because a new list takes its default start and end dates from the local day.
  static std::string Today() { return FormatDateTime("yymmdd", LocalNow()); }
};

TEST_F(ConcordLocalListTest, CallsOfTheStoreOperationsComeBackWithTheir39Fields) {
  const auto service = Start(R"({"answers": {"*": [{"outputs": {"ApprovalNumber": "12A", "TransactionID": "T-1",
      "AVSResponseCode": "Y", "CVVResponseCode": "M", "TransactionDate": "20271231", "TransactionTime": "235958"}}]}})");
  WriteConcord(service->DescriptionUrl());
  auto store = MakeStore();
  TQVTran swiped = Sale("R-1001", kSwipe);
  Charge(*store, swiped);
  TQVTran keyed = Sale("R-1002", "");
  store->CreditCardAuthorize(keyed, keyed.RECEIPT, keyed.CLERK, keyed.AMOUNT, "0.00", keyed.ACCOUNT, "0912",
                             keyed.ZIP, keyed.ADDRESS, keyed.CV, keyed.TRACK);
  TQVTran reversed = Sale("R-1003", "");
  // This and the totals below are stored only to be left out: four rows in the table, two in the
  // list.
  store->TimeOutReversal(reversed, "001003", "12.50");
  TConcordCallRecord totals;
  totals.MethodName = "GetProcessorTotals";
  totals.StoreID = kStoreId;
  // Saved directly, with no call to the service.
  ASSERT_TRUE(TConcordLocalTransactions().SaveTransaction(totals));
  ASSERT_EQ(Rows(), 4);

  TConcordLocalTransactions list;
  EXPECT_EQ(list.StartDate, Today());
  EXPECT_EQ(list.EndDate, Today());
  ASSERT_TRUE(list.LoadTransactions());
  ASSERT_EQ(list.Count, 2);  // the reversal (303) and the totals (304) are not listed
  const std::string day = FormatDateTime("yyyymmdd", LocalNow());
  // The amount comes without a decimal point, and the expiry 2712 is split into month 12 and year
  // 27. The reference loses its prefix (R-1001 gives 1001) while the custom field keeps it whole.
  const std::vector<std::pair<TConcordField, std::string>> sale = {
      {cfDATE, day},
      {cfTRANSACTIONTYPE, "CreditCardCharge"},
      {cfACCOUNTNUMBER, "4111 1111 1111 1111"},
      {cfTRANSACTIONAMOUNT, "1250"},
      {cfSALESTAXAMOUNT, "0"},
      {cfEXPIRATIONMONTH, "12"},
      {cfEXPIRATIONYEAR, "27"},
      {cfREFERENCENUMBER, "1001"},
      {cfCASHIERNUMBER, "-00042"},
      {cfCURRENCY, "USD"},
      {cfCLIENTIPADDRESS, "10.1.2.3"},
      {cfCUSTOMREFNUMBER, "R-1001"},
      {cfCUSTOMCLERK, "CLERK-00042"},
      {cfCUSTOM_FUTURE2, ""},
      {cfSTOREID, kStoreId},
      {cfRETURN_RESULTCODE, "00"},
      {cfRETURN_APPROVALNUMBER, "12A"},
      {cfRETURN_TRANSACTIONDATE, "20271231"},
      {cfRETURN_TRANSACTIONTIME, "235958"},
      {cfRETURN_TRANSACTIONID, "T-1"},
      {cfRETURN_PROCESSEDAMOUNT, "1250"},
      {cfCCEntry, "Swiped"},
      {cfQVID, swiped.QVID},
  };
  const TConcordLocalTransRptColumn& first = list.GetItem(0);
  for (const auto& [field, value] : sale) EXPECT_EQ(first[field], value) << ConcordFieldNames()[field];
  // The time of the run cannot be foretold, so only its length is checked.
  EXPECT_EQ(first[cfTIME].size(), 6u);
  EXPECT_EQ(first[cfRETURN_GETERRORDESCRIPTION], first[cfRETURN_RESULTMESSAGE]);

  const TConcordLocalTransRptColumn& second = list.GetItem(1);
  EXPECT_EQ(second[cfTRANSACTIONTYPE], "CreditCardAuthorize");
  // The expiry went in as 0912, year first, so the month is 12 and the year 09.
  EXPECT_EQ(second[cfEXPIRATIONMONTH], "12");
  EXPECT_EQ(second[cfEXPIRATIONYEAR], "09");
  EXPECT_EQ(second[cfCCEntry], "Keyed");
  EXPECT_EQ(second[cfQVID], keyed.QVID);

  // An entry the row does not name reads as "N/A"; a code without a method name as empty.
  TQVDatabase(TQVDatabase::GetDatabasePath())
      .Exec("update QVTRANSACTION set ACCOUNTENTRY = NULL, TRANTYPE = 2 where QVID = " + keyed.QVID);
  // Loading again replaces the rows: index 1 is still the keyed authorisation, now with the
  // changed values.
  ASSERT_TRUE(list.LoadTransactions());
  EXPECT_EQ(list.GetItem(1)[cfCCEntry], "N/A");
  EXPECT_EQ(list.GetItem(1)[cfTRANSACTIONTYPE], "");

  // An index just before the first row or just past the last gives empty texts instead of an
  // error.
  for (int index : {-1, list.Count}) {
    for (const std::string& text : list.GetItem(index).Texts) EXPECT_EQ(text, "") << index;
  }
  list.ClearRows();
  EXPECT_EQ(list.Count, 0);
}

TEST_F(ConcordLocalListTest, RangesAndStoresSelectWholeDaysOfEfsNetRows) {
  // The rows sit on the edges of a day: midnight starting the 9th belongs to the 9th, 23:59:59
  // still belongs to the 10th, and midnight after it belongs to the 11th.
  const std::string ninth = StoreRow("CreditCardCharge", "XYZ", "2027-01-09 00:00:00");
  const std::string noName = StoreRow("CreditCardCharge", "ABC", "2027-01-10 12:00:00", "TRANTYPE = 2");
  const std::string lastSecond = StoreRow("CreditCardCharge", "ABC", "2027-01-10 23:59:59", "EXPYYMM = '0912'");
  const std::string nextDay = StoreRow("CreditCardCharge", "ABC", "2027-01-11 00:00:00");
  // These three fall on the 10th in store ABC, yet no case expects them: one has another
  // processor, the others are methods this list does not show. Their ids are therefore not kept.
  StoreRow("CreditCardCharge", "ABC", "2027-01-10 13:00:00", "QVPROCESSOR = 1");
  StoreRow("GiftCardCharge", "ABC", "2027-01-10 14:00:00");
  StoreRow("RequestPassThrough", "ABC", "2027-01-10 15:00:00");

  struct Case {
    const char* start;
    const char* end;
    const char* store;
    std::vector<std::string> ids;
  };
  // Dates may have six or eight digits, both ends are included, an empty store means every store,
  // and case is ignored: "abc" on the 10th finds the two ABC rows but not the XYZ one of the 9th.
  const Case cases[] = {
      {"270109", "270110", "", {ninth, noName, lastSecond}},
      {"270110", "270110", "abc", {noName, lastSecond}},
      {"270109", "270110", "xyz", {ninth}},
      {"20270111", "20270111", "", {nextDay}},
      {"270112", "270131", "", {}},
      {"2701", "270110", "", {ninth, noName, lastSecond}},  // a start of another length bounds nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + "-" + c.end + " " + c.store);
    TConcordLocalTransactions list;
    list.StartDate = c.start;
    list.EndDate = c.end;
    list.MerchantID = c.store;
    // The load returns whether it found a row, so an empty range gives false and does not raise.
    EXPECT_EQ(list.LoadTransactions(), !c.ids.empty());
    EXPECT_EQ(Ids(list), c.ids);
  }
  TConcordLocalTransactions list;
  list.StartDate = list.EndDate = "270110";
  ASSERT_TRUE(list.LoadTransactions());
  // The row whose code has no method name is still listed, with an empty type.
  EXPECT_EQ(list.GetItem(0)[cfTRANSACTIONTYPE], "");
  EXPECT_EQ(list.GetItem(1)[cfEXPIRATIONMONTH], "12");
  EXPECT_EQ(list.GetItem(1)[cfEXPIRATIONYEAR], "09");
}

TEST_F(ConcordLocalListTest, OutsideTheServerOnlyTheLocalDatabaseIsRead) {
  const std::string id = StoreRow("CreditCardCharge", "ABC", "2027-01-10 12:00:00");
  // Called only after the row is stored, so both passes below have a matching row and differ just
  // in the setting.
  BeTheTerminal();
  for (const char* useLocal : {"0", "1"}) {
    SCOPED_TRACE(useLocal);
    WriteInstalled("Quorlen.ini", std::string("[MULTIUSER]\r\nUSELOCALMODEM=") + useLocal + "\r\n");
    TConcordLocalTransactions list;
    list.StartDate = list.EndDate = "270110";
    if (*useLocal == '1') {
      EXPECT_TRUE(list.LoadTransactions());
      EXPECT_EQ(Ids(list), std::vector<std::string>{id});
      continue;
    }
    try {
      list.LoadTransactions();
      // Reached only when the load returns, since the raise jumps to the handler.
      ADD_FAILURE() << "no raise";
    } catch (const EQuorlenError& e) {
      EXPECT_STREQ(e.what(), "Report query not available in this program");
    }
    EXPECT_EQ(list.Count, 0);
  }
}

TEST_F(ConcordLocalListTest, MethodNamesAreTheInverseOfTheStoredCodes) {
  const char* names[] = {"CreditCardCharge", "CreditCardVoiceAuthorize", "CreditCardCredit", "Void",
                         "CreditCardAuthorize", "CreditCardSettle", "DebitCardCharge", "DebitCardCredit",
                         "DebitCardChargePINless", "StarCheck", "SafeCheckVerify", "SafeCheckTransfer",
                         "TimeOutReversal", "GetProcessorTotals", "RequestPassThrough", "GiftCardActivate",
                         "GiftCardCharge", "GiftCardCredit", "GiftCardBalanceInquiry", "GiftCardDeactivate",
                         "GiftCardBalanceIncrease", "FoodStampCharge", "FoodStampCredit", "FoodStampVoucher",
                         "CashBenefitCharge", "BenefitsBalanceInquiry"};
  // Each name must survive the trip to its code and back, so two names sharing a code would fail
  // here.
  for (const char* name : names) {
    EXPECT_EQ(TQVDatabase::MethodNameOfTranType(TQVDatabase::TranTypeCode(name)), name);
  }
  for (const char* code : {"2", "999", "400", "403", "", "x"}) EXPECT_EQ(TQVDatabase::MethodNameOfTranType(code), "") << code;
  // Names beyond those above: this spelling has a code of its own, while an unknown name falls to
  // 999, which has no method name to return to.
  EXPECT_EQ(TQVDatabase::TranTypeCode("SV ACTIVATION"), "401");
  EXPECT_EQ(TQVDatabase::TranTypeCode("CreditCardCapture"), "999");
  EXPECT_EQ(TQVDatabase::TranTypeCode("Unknown"), "999");
}

TEST_F(ConcordLocalListTest, TheDataPacketCarriesThe39FieldsAndNoCardNumberInClear) {
  const std::string folder = root_.File("answers") + "/";
  ForceDirectories(folder);
  TConcordLocalTransactions list;
  list.StartDate = list.EndDate = "270110";
  // No row matches, yet the packet must still be written, with its field descriptions and a
  // success mark.
  EXPECT_FALSE(list.LoadTransactions());
  ASSERT_TRUE(SaveAsDataPacket(list, folder, "EMPTY", "QVXMLANS"));
  std::string text;
  ASSERT_TRUE(ReadWholeFile(folder + "EMPTY.QVXMLANS", text));
  size_t fields = 0;
  // The space after FIELD keeps a longer tag such as FIELDS out of the count.
  for (size_t at = text.find("<FIELD "); at != std::string::npos; at = text.find("<FIELD ", at + 1)) ++fields;
  EXPECT_EQ(fields, 39u);
  EXPECT_NE(text.find("NAME=\"DATE\""), std::string::npos);
  EXPECT_NE(text.find("NAME=\"QVID\""), std::string::npos);
  // The space matters here too: without it the ROWDATA tag, present even with no rows, would
  // match.
  EXPECT_EQ(text.find("<ROW "), std::string::npos);
  EXPECT_NE(text.find("<ROWDATA"), std::string::npos);
  EXPECT_NE(text.find("<SUCCESS>T</SUCCESS>"), std::string::npos) << text;

  // Encrypted before it is stored; the list gives it back in clear, as the last checks show.
  const std::string micr = TQVEncrypt().EncryptString("t187454171s1639351y");
  StoreRow("CreditCardCharge", "ABC", "2027-01-10 08:00:00", "CHECK_MICR = ?", {micr});
  // Characters with a meaning in XML, to prove that they survive writing and reading.
  StoreRow("CreditCardAuthorize", "ABC", "2027-01-10 09:00:00", "DESCRIPTION = 'A <&> \"B\"'");
  StoreRow("CreditCardCredit", "XYZ", "2027-01-10 10:00:00");
  ASSERT_TRUE(list.LoadTransactions());
  ASSERT_EQ(list.Count, 3);
  ASSERT_TRUE(SaveAsDataPacket(list, folder, "THREE", "QVXMLANS"));
  ASSERT_TRUE(ReadWholeFile(folder + "THREE.QVXMLANS", text));
  for (const char* secret : {"4111111111111111", "t187454171s1639351y"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
  std::vector<TConcordTexts> read;
  const TDataPacketRead result =
      ReadDataPacket(folder + "THREE.QVXMLANS", ConcordPacketFields(), [&](const std::vector<std::string>& values) {
        // Values are copied by position, so the packet's field order must be that of
        // TConcordField; otherwise the lookups by cfMICR and the others below would read the wrong
        // text.
        TConcordTexts texts;
        for (size_t i = 0; i < values.size() && i < texts.size(); ++i) texts[i] = values[i];
        read.push_back(texts);
      });
  ASSERT_TRUE(result.Loaded);
  ASSERT_EQ(read.size(), 3u);
  // Every field must match the list, so what the file hides is restored by the reader.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read[static_cast<size_t>(i)], list.GetItem(i).Texts) << i;
  EXPECT_EQ(read[0][cfMICR], "t187454171s1639351y");
  EXPECT_EQ(read[1][cfRETURN_RESULTMESSAGE], "A <&> \"B\"");
  EXPECT_EQ(read[2][cfACCOUNTNUMBER], "4111111111111111");
}

}  // namespace
}  // namespace quorlen
