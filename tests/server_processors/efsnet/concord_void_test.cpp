// The EFSNet voids against the simulated service: the void of a named
// transaction, the search among the stored calls for the one a void means,
// and the searches for pre-authorizations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/com/outcome_words.h"
#include "common/store/original_rule.h"
#include "tests/server_processors/efsnet/concord_store_fixture.h"

namespace quorlen {
namespace {

using testing::kCardNumber;
using testing::RecordedCall;

constexpr const char* kSaleMethods =
    "CreditCardCharge,CreditCardAuthorize,CreditCardAuthorizationWithAuthentication,CreditCardVoiceAuthorize,"
    "CreditCardSettle,CreditCardCapture,CreditCardRefund,CreditCardCredit";
constexpr const char* kDebitMethods = "DebitCardCharge,DebitCardCredit";
constexpr const char* kGiftMethods =
    "GiftCardCharge,GiftCardRefund,GiftCardCredit,GiftCardActivate,GiftCardDeactivate,GiftCardBalanceIncrease";
constexpr const char* kNotFound = "Void - Unable to locate TransactionID for item.  Void item using Quorlen Client";

class ConcordVoidTest : public testing::ConcordStoreTest {
 protected:
  std::vector<RecordedCall> Voids(const testing::EfsNetService& service) {
    std::vector<RecordedCall> voids;
    for (const RecordedCall& call : service.Calls()) {
      if (call.method == "VoidTransaction") voids.push_back(call);
    }
    return voids;
  }
};

struct TStored {
  const char* method;
  const char* id;
  int daysAgo;
  const char* time;
  const char* resultCode = "00";
};

struct TVoidCase {
  const char* name;
  const char* answer;  // the service's outputs for the void
  std::vector<TStored> stored;
  bool search;         // VoidTransactionWithSearch, else the QV Void's VoidTransaction
  const char* itemNo;
  const char* amount;
  const char* methods;
  const char* voided;  // the id the service was asked to void; nullptr for no call
  bool success;
  const char* description;
  const char* approvalCode;
};

TEST_F(ConcordVoidTest, VoidsFindAndVoidTheirTransactions) {
  const char* approved = R"({})";
  const TVoidCase cases[] = {
      {"item number", approved, {{"CreditCardCharge", "T-OLD", 0, "09:00:00"}}, true, "1234567", "12.50",
       kSaleMethods, "1234567", true, "VOIDED", "VOIDED"},
      // Two like charges nothing the void carries tells apart: refused, never the later on a guess.
      {"one of two like charges", approved,
       {{"CreditCardCharge", "T-1", 0, "09:00:00"}, {"CreditCardCharge", "T-2", 0, "09:30:00"}}, true, "", "12.50",
       kSaleMethods, nullptr, false, kOriginalAmbiguous, ""},
      {"three days ago", approved,
       {{"CreditCardCharge", "T-4D", 4, "23:59:59"}, {"CreditCardCharge", "T-3D", 3, "00:05:00"}}, true, "", "12.50",
       kSaleMethods, "T-3D", true, "VOIDED", "VOIDED"},
      {"four days ago", approved, {{"CreditCardCharge", "T-4D", 4, "23:59:59"}}, true, "", "12.50", kSaleMethods,
       nullptr, false, kNotFound, ""},
      {"declined original skipped", approved,
       {{"CreditCardCharge", "T-OK", 0, "09:00:00"}, {"CreditCardCharge", "T-05", 0, "09:30:00", "05"}}, true, "",
       "12.50", kSaleMethods, "T-OK", true, "VOIDED", "VOIDED"},
      {"one decimal", approved, {{"CreditCardCharge", "T-1", 0, "09:00:00"}}, true, "", "12.5", kSaleMethods, "T-1",
       true, "VOIDED", "VOIDED"},
      {"other amount", approved, {{"CreditCardCharge", "T-1", 0, "09:00:00"}}, true, "", "12.51", kSaleMethods,
       nullptr, false, kNotFound, ""},
      {"debit only", approved,
       {{"DebitCardCharge", "T-DB", 0, "09:00:00"}, {"CreditCardCharge", "T-CC", 0, "09:30:00"}}, true, "", "12.50",
       kDebitMethods, "T-DB", true, "VOIDED", "VOIDED"},
      // Gift calls are stored with codes of their own, above the card calls'.
      {"gift by search", approved, {{"GiftCardCharge", "T-GC", 0, "09:00:00"}}, true, "", "12.50", kGiftMethods,
       "T-GC", true, "VOIDED", "VOIDED"},
      {"gift not for a card void", approved, {{"GiftCardCharge", "T-GC", 0, "09:00:00"}}, true, "", "12.50",
       kSaleMethods, nullptr, false, kNotFound, ""},
      {"gift by item number", approved, {}, true, "G-77", "12.50", kGiftMethods, "G-77", true, "VOIDED", "VOIDED"},
      // The service's "already voided" is a refusal of a second void, never an approval.
      {"already voided, search", R"({"outputs": {"ResultMessage": "ALREADY VOIDED"}})",
       {{"CreditCardCharge", "T-1", 0, "09:00:00"}}, true, "", "12.50", kSaleMethods, "T-1", false,
       kOriginalAlreadyVoided, ""},
      {"already voided, QV Void", R"({"outputs": {"ResultMessage": "ALREADY VOIDED"}})", {}, false, "T-9", "", "",
       "T-9", false, kOriginalAlreadyVoided, ""},
      {"already voided in other words", R"({"outputs": {"ResultMessage": "Transaction already voided"}})", {}, false,
       "T-9", "", "", "T-9", false, kOriginalAlreadyVoided, ""},
      {"declined", R"({"outputs": {"ResultCode": "05", "ResultMessage": "NOT VOIDABLE"}})", {}, false, "T-9", "", "",
       "T-9", false, "NOT VOIDABLE", ""},
  };
  for (const TVoidCase& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("delete from QVTRANSACTION");
    const auto service = Start(std::string(R"({"answers": {"VoidTransaction": [)") + c.answer + "]}}");
    WriteConcord(service->DescriptionUrl());
    for (const TStored& s : c.stored) {
      StoreRow(StoredCall(s.method, s.id), DaysAgo(s.daysAgo, s.time),
               std::string("RESULTCODE = '") + s.resultCode + "'");
    }
    const int before = Rows();
    auto store = MakeStore();
    TQVTran tran;
    tran.ITEMNO = c.itemNo;
    if (c.search) {
      store->VoidTransactionWithSearch(tran, "R-1", kCardNumber, "2712", c.amount, c.methods);
    } else {
      store->VoidTransaction(tran, tran.ITEMNO);
    }
    const std::vector<RecordedCall> voids = Voids(*service);
    if (c.voided == nullptr) {
      EXPECT_TRUE(service->Calls().empty());
      EXPECT_EQ(Rows(), before);
    } else {
      ASSERT_EQ(voids.size(), 1u);
      // The credentials, the application, the one input and the two outputs.
      ASSERT_EQ(voids[0].params.size(), 6u);
      EXPECT_EQ(voids[0].params[3].second, c.voided);
      EXPECT_EQ(Rows("TRANTYPE = 6"), 1);
      EXPECT_EQ(Column("ifnull(AMT, '') || '/' || ifnull(RECEIPTNO, '') || '/' || ACCOUNTENTRY || '/' || MERCHANTID",
                       "TRANTYPE = 6"),
                std::vector<std::string>{"//K/" + std::string(testing::kStoreId)});
    }
    EXPECT_EQ(tran.RESULT_SUCCESS, c.success);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, c.description);
    EXPECT_EQ(tran.RESULT_APPROVALCODE, c.approvalCode);
  }
  EXPECT_TRUE(trace_.Contains("VoidTransaction - Contacting Processor..."));
}

// Two like charges (one card, amount and receipt) voided each by its approval
// code or transaction id: two voids of two ids, each row keeping what it
// voided; a third void of either is refused before anything is sent.
TEST_F(ConcordVoidTest, LikeChargesAreVoidedEachOnceByWhatIdentifiesThem) {
  struct TStep {
    const char* name;
    bool search;           // VoidTransactionWithSearch, else the QV Void's VoidTransaction
    const char* approval;  // the request's original approval code
    const char* itemNo;    // the request's transaction id
    const char* voided;    // the id sent, or nullptr for none
    const char* description;
  };
  const TStep steps[] = {
      {"A by approval", true, "OKA", "", "T-A", "VOIDED"},
      {"B by transaction id", true, "", "T-B", "T-B", "VOIDED"},
      {"A again by approval", true, "OKA", "", nullptr, kOriginalAlreadyVoided},
      {"B again by transaction id", true, "", "T-B", nullptr, kOriginalAlreadyVoided},
      {"either by receipt and amount", true, "", "", nullptr, kOriginalAlreadyVoided},
      {"A again from the terminal's pick", false, "", "T-A", nullptr, kOriginalAlreadyVoided},
  };
  Exec("delete from QVTRANSACTION");
  const auto service = Start();
  WriteConcord(service->DescriptionUrl());
  for (const char* id : {"T-A", "T-B"}) {
    TConcordCallRecord record = StoredCall("CreditCardCharge", id);
    record.ApprovalNumber = std::string("OK") + id[2];
    StoreRow(record, DaysAgo(0));
  }
  size_t sent = 0;
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.name);
    auto store = MakeStore();
    TQVTran tran;
    tran.ITEMNO = step.itemNo;
    tran.ORIGINALAPPROVAL = step.approval;
    if (step.search) {
      store->VoidTransactionWithSearch(tran, "R-1", kCardNumber, "2712", "12.50", kSaleMethods);
    } else {
      store->VoidTransaction(tran, tran.ITEMNO);
    }
    const std::vector<RecordedCall> voids = Voids(*service);
    if (step.voided != nullptr) {
      ASSERT_EQ(voids.size(), ++sent);
      EXPECT_EQ(voids.back().params[3].second, step.voided);
    }
    EXPECT_EQ(voids.size(), sent);
    EXPECT_EQ(tran.RESULT_SUCCESS, step.voided != nullptr);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, step.description);
  }
  // Each void's row names its charge, with the charge's amount (in dollars,
  // as a settle's original amount is kept) and card.
  EXPECT_EQ(Column("ORIGHOSTTRANSID || '/' || cast(round(ORIGAMT * 100) as integer) || '/' || ACCOUNTX",
                   "TRANTYPE = 6"),
            (std::vector<std::string>{"T-A/1250/" + MaskAccount(kCardNumber), "T-B/1250/" + MaskAccount(kCardNumber)}));
}

// A void that names a transaction the store holds for another card is
// refused before anything is sent: the service would void that other
// customer's sale. One the store holds for the card acts on what its chain
// holds now (a completed authorisation: its completion), or is refused when
// all of it was taken back; one the store does not hold goes as named.
TEST_F(ConcordVoidTest, AVoidNamingATransactionItemActsOnItsChainForItsCardAlone) {
  constexpr const char* kOtherCard = "4222222222222";
  struct TNamed {
    const char* name;
    const char* account;  // the void's card
    const char* itemNo;
    const char* amount;
    const char* voided;  // the id sent, or nullptr for none
    const char* words;
    bool qvVoid = false;  // the QV Void's VoidTransaction, else VoidTransactionWithSearch
  };
  const TNamed cases[] = {
      {"another card's sale", kOtherCard, "T-SALE", "12.50", nullptr, "another card"},
      {"another card's sale, another amount", kOtherCard, "T-SALE", "9.99", nullptr, "another card"},
      {"another card's sale by the QV Void", kOtherCard, "T-SALE", "", nullptr, "another card", true},
      {"an authorisation of the card, completed", kCardNumber, "T-AUTH", "9.99", "T-SET", "VOIDED"},
      {"the same again", kCardNumber, "T-AUTH", "9.99", nullptr, kOriginalAlreadyVoided},
      {"the same again by the QV Void", kCardNumber, "T-AUTH", "", nullptr, kOriginalAlreadyVoided, true},
      {"a transaction the store does not hold", kOtherCard, "T-ELSEWHERE", "12.50", "T-ELSEWHERE", "VOIDED"},
  };
  Exec("delete from QVTRANSACTION");
  const auto service = Start();
  WriteConcord(service->DescriptionUrl());
  StoreRow(StoredCall("CreditCardCharge", "T-SALE"), DaysAgo(0, "09:00:00"));
  StoreRow(StoredCall("CreditCardAuthorize", "T-AUTH"), DaysAgo(0, "09:10:00"));
  TConcordCallRecord settle = StoredCall("CreditCardSettle", "T-SET");
  settle.OrigTransactionID = "T-AUTH";
  StoreRow(settle, DaysAgo(0, "09:20:00"));
  size_t sent = 0;
  for (const TNamed& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = MakeStore();
    TQVTran tran;
    tran.TRANSACTIONTYPE = c.qvVoid ? ttQVVoid : ttVoidSale;
    tran.ITEMNO = c.itemNo;
    tran.ACCOUNT = c.account;
    if (c.qvVoid) {
      store->VoidTransaction(tran, tran.ITEMNO);
    } else {
      store->VoidTransactionWithSearch(tran, "R-1", c.account, "2712", c.amount, kSaleMethods);
    }
    const std::vector<RecordedCall> voids = Voids(*service);
    if (c.voided != nullptr) {
      ASSERT_EQ(voids.size(), ++sent);
      EXPECT_EQ(voids.back().params[3].second, c.voided);
    }
    EXPECT_EQ(voids.size(), sent);
    EXPECT_EQ(tran.RESULT_SUCCESS, c.voided != nullptr);
    EXPECT_NE(tran.RESULT_DESCRIPTION.find(c.words), std::string::npos) << tran.RESULT_DESCRIPTION;
  }
}

// Nothing reached the service: not sent, no "VOIDED" code, and no row of a void that never went.
TEST_F(ConcordVoidTest, AnUninitialisedStoreSendsNoVoidGivesNoVoidedCodeAndKeepsNoRow) {
  const auto service = Start();
  WriteConcord(service->Base() + "/nothing-here?WSDL");
  auto store = MakeStore();
  TQVTran tran;
  tran.ITEMNO = "T-9";
  store->VoidTransactionWithSearch(tran, "R-1", kCardNumber, "2712", "12.50", kSaleMethods);
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, WithNotSent("Error initializing connection with EFSNET"));
  EXPECT_EQ(tran.RESULT_APPROVALCODE, "");
  EXPECT_TRUE(service->Calls().empty());
  EXPECT_EQ(Rows(), 0);
}

TEST_F(ConcordVoidTest, PreAuthorizationsAreFoundByApprovalCodeOrByReceipt) {
  const auto service = Start();
  WriteConcord(service->DescriptionUrl());
  auto authorization = [&](const char* id, int daysAgo, const char* approval, const char* result = "00") {
    TConcordCallRecord record = StoredCall("CreditCardAuthorize", id);
    record.ApprovalNumber = approval;
    StoreRow(record, DaysAgo(daysAgo), std::string("RESULTCODE = '") + result + "'");
  };
  authorization("T-31", 31, "A31");
  authorization("T-29", 29, "A29");
  authorization("T-59", 59, "B59");
  authorization("T-5", 5, "B5");
  authorization("T-1", 1, "B1", "05");
  StoreRow(StoredCall("CreditCardCharge", "T-SALE"), DaysAgo(0));
  auto store = MakeStore();

  std::string amount, id;
  EXPECT_TRUE(store->FindPreAuthTransaction("A29", kCardNumber, 30, amount, id));
  EXPECT_EQ(amount, "12.50");
  EXPECT_EQ(id, "T-29");
  amount.clear();
  EXPECT_FALSE(store->FindPreAuthTransaction("A31", kCardNumber, 30, amount, id));
  EXPECT_EQ(amount, "");
  EXPECT_FALSE(store->FindPreAuthTransaction("A29", "4222222222222", 30, amount, id));

  std::string approval;
  // Like authorizations of one receipt and amount: none is taken on a guess.
  EXPECT_FALSE(store->FindPreAuthTransaction(kCardNumber, "R-1", approval));
  EXPECT_EQ(approval, "");
  Exec("delete from QVTRANSACTION where HOSTTRANSID in ('T-59', 'T-29', 'T-31')");
  EXPECT_TRUE(store->FindPreAuthTransaction(kCardNumber, "R-1", approval));
  EXPECT_EQ(approval, "B5");  // the approved authorization; the sale and the declined one play no part
  authorization("T-59", 59, "B59");
  Exec("delete from QVTRANSACTION where HOSTTRANSID in ('T-5', 'T-29', 'T-31')");
  EXPECT_TRUE(store->FindPreAuthTransaction(kCardNumber, "R-1", approval));
  EXPECT_EQ(approval, "B59");
  // An authorization a stored settle completed is passed over while another fits.
  authorization("T-5", 5, "B5");
  TConcordCallRecord settle = StoredCall("CreditCardSettle", "T-S");
  settle.OrigTransactionID = "T-59";
  StoreRow(settle, DaysAgo(0));
  EXPECT_TRUE(store->FindPreAuthTransaction(kCardNumber, "R-1", approval));
  EXPECT_EQ(approval, "B5");
  EXPECT_FALSE(store->FindPreAuthTransaction(kCardNumber, "R-2", approval));
  EXPECT_TRUE(service->Calls().empty());
}

TEST_F(ConcordVoidTest, AFailingLoadIsTracedAndFindsNothing) {
  const auto service = Start();
  WriteConcord(service->DescriptionUrl());
  StoreRow(StoredCall("CreditCardCharge", "T-1"), DaysAgo(0));
  Exec("drop table QVACCOUNTENTRY");
  auto store = MakeStore();
  std::string id, amount;
  EXPECT_FALSE(store->FindTransaction("R-1", kCardNumber, "2712", "12.50", kSaleMethods, id));
  EXPECT_FALSE(store->FindPreAuthTransaction("A1", kCardNumber, 30, amount, id));
  EXPECT_TRUE(trace_.Contains("ERROR: FindTransaction- "));
  EXPECT_TRUE(trace_.Contains("ERROR: FindPreAuthTransaction- "));
  TQVTran tran;
  store->VoidTransactionWithSearch(tran, "R-1", kCardNumber, "2712", "12.50", kSaleMethods);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, kNotFound);
  EXPECT_TRUE(service->Calls().empty());
}

}  // namespace
}  // namespace quorlen
