#pragma once
// Host answers read by their response classes: what a method takes from a
// response (approval, action code, control number, result text) and the row
// it builds, and the columns of a row by name. Answers are written with "|"
// for each field separator and end with ETX as the link hands them over.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KDRCom/messages/batch_responses.h"
#include "KDRCom/messages/check_responses.h"
#include "KDRCom/messages/credit_responses.h"
#include "KDRCom/messages/debit_response.h"
#include "tests/KDRCom/messages/request_builders.h"

namespace quorlen::testing {

struct Outcome {
  std::string approval, actionCode, controlNo, resultText;
  CTranData row;
  bool whole = false;
};
using Reader = std::function<Outcome(std::string_view answer)>;
using Columns = std::map<std::string, std::string>;

// An answer as the link hands it over: "|" for FS, ETX at the end.
inline std::string Answer(const std::string& text) { return Fs(text) + '\x03'; }

// The columns KdrCom stores, by name.
inline const std::vector<std::pair<const char*, std::string TQVTransactionValues::*>>& StoredColumns() {
  using V = TQVTransactionValues;
  static const std::vector<std::pair<const char*, std::string V::*>> columns = {
      {"TRANTYPE", &V::TRANTYPE}, {"ACCOUNTENTRY", &V::ACCOUNTENTRY}, {"ACCOUNT", &V::ACCOUNT},
      {"EXPYYMM", &V::EXPYYMM}, {"DESCRIPTION", &V::DESCRIPTION}, {"ITEMNO", &V::ITEMNO}, {"BATCHNO", &V::BATCHNO},
      {"BATCHAMT", &V::BATCHAMT}, {"DATE_TIME", &V::DATE_TIME}, {"RESULTCODE", &V::RESULTCODE},
      {"APPROVALCODE", &V::APPROVALCODE}, {"AMT", &V::AMT}, {"AMT2", &V::AMT2}, {"RECEIPTNO", &V::RECEIPTNO},
      {"CHECK_CUSTOMERID", &V::CHECK_CUSTOMERID}, {"CHECK_STATECODE", &V::CHECK_STATECODE}, {"CLERK", &V::CLERK},
      {"AUTHCHAR", &V::AUTHCHAR}, {"AUTHTRANSID", &V::AUTHTRANSID}, {"AVSRESULT", &V::AVSRESULT},
      {"CVVRESULT", &V::CVVRESULT}, {"CLERK_RAW", &V::CLERK_RAW}, {"RECEIPTNO_RAW", &V::RECEIPTNO_RAW},
      {"REGISTER_RAW", &V::REGISTER_RAW}, {"POSENTRYMODE", &V::POSENTRYMODE}, {"MARKETDATA", &V::MARKETDATA},
      {"MERCHANTTYPE", &V::MERCHANTTYPE}, {"MERCHANTID", &V::MERCHANTID}, {"BANKID", &V::BANKID},
      {"ACQUIRERREFDATA", &V::ACQUIRERREFDATA}, {"REVERSALNO", &V::REVERSALNO}, {"ACCOUNTX", &V::ACCOUNTX},
      {"ACCOUNTTYPE", &V::ACCOUNTTYPE}, {"DATE_TIME_LOCAL", &V::DATE_TIME_LOCAL},
      {"SETTLE_BATCHCNT", &V::SETTLE_BATCHCNT}, {"SETTLE_CCPURCHASECNT", &V::SETTLE_CCPURCHASECNT},
      {"SETTLE_CCPURCHASEAMT", &V::SETTLE_CCPURCHASEAMT}, {"SETTLE_CCRETURNCNT", &V::SETTLE_CCRETURNCNT},
      {"SETTLE_CCRETURNAMT", &V::SETTLE_CCRETURNAMT}, {"SETTLE_DBPURCHASECNT", &V::SETTLE_DBPURCHASECNT},
      {"SETTLE_DBPURCHASEAMT", &V::SETTLE_DBPURCHASEAMT}, {"SETTLE_DBRETURNCNT", &V::SETTLE_DBRETURNCNT},
      {"SETTLE_DBRETURNAMT", &V::SETTLE_DBRETURNAMT}, {"DEBIT_ACCOUNTTYPE", &V::DEBIT_ACCOUNTTYPE},
      {"DEBIT_REFERENCENO", &V::DEBIT_REFERENCENO}, {"DEBIT_TRACENO", &V::DEBIT_TRACENO},
      {"GIFT_BALANCEAMT", &V::GIFT_BALANCEAMT}, {"GIFT_PREVBALANCEAMT", &V::GIFT_PREVBALANCEAMT},
      {"CASHBACKAMT", &V::CASHBACKAMT}, {"RECURRING", &V::RECURRING}, {"PURCHASECARD", &V::PURCHASECARD},
      {"CONTACTLESS", &V::CONTACTLESS},
  };
  return columns;
}

// Every stored column of the row: the expected value, empty when not named.
inline void ExpectColumns(const CTranData& row, const Columns& expected, const std::string& label) {
  for (const auto& [name, column] : StoredColumns()) {
    const auto found = expected.find(name);
    EXPECT_EQ(row.*column, found == expected.end() ? "" : found->second) << label << ": " << name;
  }
  for (const auto& [name, value] : expected) {
    const bool known = std::any_of(StoredColumns().begin(), StoredColumns().end(),
                                   [&](const auto& column) { return name == column.first; });
    EXPECT_TRUE(known) << label << ": " << name;
  }
}

// What a method takes from each kind of response.
template <typename Response>
void TakeValues(Response& response, Outcome& out) {
  out.whole = response.IsWhole();
  if constexpr (requires { response.GetStatusCode(); }) {
    out.resultText = response.GetAppCode();
    out.actionCode = response.GetStatusCode();
  } else {
    out.approval = response.GetAppCode();
    out.actionCode = response.GetActionCode();
  }
  if constexpr (requires { response.GetControlNo(); }) out.controlNo = response.GetControlNo();
}

// A reader that builds the response from the answer and asks it for the row
// of the request that `make` builds.
template <typename Response, typename MakeResponse, typename MakeRequest>
Reader Reading(MakeResponse makeResponse, MakeRequest makeRequest) {
  return [=](std::string_view answer) {
    Response response = makeResponse(answer);
    Outcome out;
    auto request = makeRequest();
    out.row = response.GetTransactionRecord(*request);
    TakeValues(response, out);
    return out;
  };
}

// The user texts every reader passes; the first holds a comma, which the row keeps.
inline const Columns kUserColumns = {
    {"CLERK_RAW", "u,1"}, {"RECEIPTNO_RAW", "u2"}, {"REGISTER_RAW", "u3"}};

inline Columns With(Columns base, const Columns& more) {
  for (const auto& [name, value] : more) base[name] = value;
  return base;
}

// A system root with the settings file of the requests, the record-file
// folder and an empty transaction database, at 09:30:15 on 8 December 2006.
class ResponseTest : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    FixClock(2006, 12, 8, 9, 30, 15);
    ASSERT_TRUE(ForceDirectories(root_.File("TWL")));
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/History")));
    db_ = std::make_unique<TQVDatabase>(TQVDatabase::GetDatabasePath());
    db_->VerifyAndUpgrade();
  }
  std::string ErrorLog() const {
    std::string text;
    return ReadWholeFile(root_.File("TWL/kdrcom_errors.log"), text) ? text : "";
  }
  std::unique_ptr<TQVDatabase> db_;
};

}  // namespace quorlen::testing
