// Every EFSNet transaction is one chain: the real QorlnSrv and the simulated
// EFSNet service, which keeps what it did. Each chain (a sale, a
// pre-authorisation, a voice force) is taken through what may happen to it
// (completed, completed again, for less or more, voided, returned) and then
// a follow-up (a void by each identity the till was told, a completion, a
// return by reference): each follow-up acts on the chain's live state once,
// or is refused before anything is sent; one authorisation is captured once;
// and the service's record equals the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "server/core/qv_tran.h"
#include "server/processors/efsnet/concord_chains.h"
#include "tests/server_processors/efsnet/concord_server_fixture.h"

namespace quorlen {
namespace {

using testing::ConcordServerTest;
using testing::EfsNetService;
using testing::kCard;
using testing::kStore1;
using testing::RecordedCall;

// One request of a case. Its text names the case's receipt as {R}, the
// approval code step k was told as {Ak} and the id of the row that answered
// it as {Qk}. A text beginning with '<' holds the elements of an XML request
// (card, expiry, receipt and clerk added); one beginning with '#' the code,
// amount and transaction id of a fixed record ("#05,27.00,{Q0}"); any other
// is a comma request.
struct TStep {
  const char* request;
  bool approved;
  const char* sent;   // the service's methods the step called, comma-joined; "" for none
  const char* words;  // a refusal's words (part of them); nullptr when approved
};

struct TChainCase {
  const char* name;
  std::vector<TStep> steps;
};

constexpr const char* kAlreadyVoided = "already voided";
constexpr const char* kPreAuthVoided = "Pre-Auth was voided";
constexpr const char* kReturnKind = "is a return";
constexpr const char* kExceeds = "refunds of the sale would exceed it";
constexpr const char* kSaleVoided = "sale named was voided";

// A debit card's swipe and PIN block, as an XML request carries them.
#define DEBIT_CARD                                                                                         \
  "<CASHBACKAMOUNT>0.00</CASHBACKAMOUNT><TRACK>;4111111111111111=2712101?</TRACK><DEBITPIN>1234567890ABCDEF" \
  "</DEBITPIN><DEBITKEY>FFFF987654321000</DEBITKEY>"

// chain x what happened since x the follow-up.
const TChainCase kChainCases[] = {
    {"pre-authorisation completed, completed again by its code and by its receipt",
     {{"C6,CL,{R},4111111111111111,2712,27.00", true, "CreditCardAuthorize", nullptr},
      {"C5,CL,{R},4111111111111111,2712,27.00,{A0}", true, "CreditCardSettle", nullptr},
      {"C5,CL,{R},4111111111111111,2712,25.00,{A0}", true, "VoidTransaction,CreditCardSettle", nullptr},
      {"CT,CL,{R},4111111111111111,2712,26.00", true, "VoidTransaction,CreditCardSettle", nullptr}}},
    {"pre-authorisation completed, completed again for an amount declined: the earlier completion stands",
     {{"C6,CL,{R},4111111111111111,2712,27.00", true, "CreditCardAuthorize", nullptr},
      {"C5,CL,{R},4111111111111111,2712,27.00,{A0}", true, "CreditCardSettle", nullptr},
      // An amount no settlement can send voids nothing.
      {"C5,CL,{R},4111111111111111,2712,25.555,{A0}", false, "", nullptr},
      {"C5,CL,{R},4111111111111111,2712,25.51,{A0}", false, "VoidTransaction,CreditCardSettle,CreditCardSettle",
       "the earlier completion of 27.00 stands"},
      {"C2,CL,{R},4111111111111111,2712,27.00,{A0}", true, "VoidTransaction", nullptr}}},
    {"pre-authorisation completed, completed again naming the completion's own code",
     {{"C6,CL,{R},4111111111111111,2712,28.00", true, "CreditCardAuthorize", nullptr},
      {"C5,CL,{R},4111111111111111,2712,28.00,{A0}", true, "CreditCardSettle", nullptr},
      {"C5,CL,{R},4111111111111111,2712,24.00,{A1}", true, "VoidTransaction,CreditCardSettle", nullptr}}},
    {"fixed pre-authorisation completed by a fixed completion, then by one naming the completion",
     {{"#04,43.00,", true, "CreditCardAuthorize", nullptr},
      {"#05,43.00,{Q0}", true, "CreditCardSettle", nullptr},
      {"#05,41.00,{Q1}", true, "VoidTransaction,CreditCardSettle", nullptr}}},
    {"pre-authorisation completed for less, voided by receipt and amount, then again",
     {{"C6,CL,{R},4111111111111111,2712,29.00", true, "CreditCardAuthorize", nullptr},
      {"C5,CL,{R},4111111111111111,2712,21.00,{A0}", true, "CreditCardSettle", nullptr},
      {"C2,CL,{R},4111111111111111,2712,21.00,", true, "VoidTransaction", nullptr},
      {"C2,CL,{R},4111111111111111,2712,21.00,", false, "", kAlreadyVoided},
      {"C2,CL,{R},4111111111111111,2712,29.00,{A0}", false, "", kAlreadyVoided}}},
    {"pre-authorisation completed for more, voided by the code of the pre-authorisation",
     {{"C6,CL,{R},4111111111111111,2712,30.00", true, "CreditCardAuthorize", nullptr},
      {"C5,CL,{R},4111111111111111,2712,33.00,{A0}", true, "CreditCardSettle", nullptr},
      {"C2,CL,{R},4111111111111111,2712,30.00,{A0}", true, "VoidTransaction", nullptr},
      {"C2,CL,{R},4111111111111111,2712,33.00,{A1}", false, "", kAlreadyVoided}}},
    {"pre-authorisation voided, then completed by its code and by its receipt",
     {{"C6,CL,{R},4111111111111111,2712,31.00", true, "CreditCardAuthorize", nullptr},
      {"C2,CL,{R},4111111111111111,2712,31.00,{A0}", true, "VoidTransaction", nullptr},
      {"C5,CL,{R},4111111111111111,2712,31.00,{A0}", false, "", kPreAuthVoided},
      {"CT,CL,{R},4111111111111111,2712,31.00", false, "", kPreAuthVoided},
      {"C2,CL,{R},4111111111111111,2712,31.00,", false, "", kAlreadyVoided}}},
    {"two like pre-authorisations, one voided: a completion by receipt takes the other",
     {{"C6,CL,{R},4111111111111111,2712,32.00", true, "CreditCardAuthorize", nullptr},
      {"C6,CL,{R},4111111111111111,2712,32.00", true, "CreditCardAuthorize", nullptr},
      {"C2,CL,{R},4111111111111111,2712,32.00,{A0}", true, "VoidTransaction", nullptr},
      {"CT,CL,{R},4111111111111111,2712,32.00", true, "CreditCardSettle", nullptr},
      {"CT,CL,{R},4111111111111111,2712,30.00", true, "VoidTransaction,CreditCardSettle", nullptr}}},
    {"voice force, voided by receipt and amount, then again",
     {{"C5,CL,{R},4111111111111111,2712,34.00,VC0007", true, "CreditCardVoiceAuthorize,CreditCardSettle", nullptr},
      {"C2,CL,{R},4111111111111111,2712,34.00,", true, "VoidTransaction", nullptr},
      {"C2,CL,{R},4111111111111111,2712,34.00,", false, "", kAlreadyVoided},
      {"C2,CL,{R},4111111111111111,2712,34.00,VC0007", false, "", kAlreadyVoided}}},
    {"voice force, voided by the code the till was told, then by its voice code",
     {{"C5,CL,{R},4111111111111111,2712,35.50,VC0009", true, "CreditCardVoiceAuthorize,CreditCardSettle", nullptr},
      {"C2,CL,,4111111111111111,2712,35.50,{A0}", true, "VoidTransaction", nullptr},
      {"C2,CL,,4111111111111111,2712,35.50,VC0009", false, "", kAlreadyVoided}}},
    {"voice force, completed again naming the code the till was told",
     {{"C5,CL,{R},4111111111111111,2712,35.60,VC0010", true, "CreditCardVoiceAuthorize,CreditCardSettle", nullptr},
      {"C5,CL,{R},4111111111111111,2712,35.70,{A0}", true, "VoidTransaction,CreditCardSettle", nullptr}}},
    // The line the terminal's force page (its FORCE switch) writes.
    {"the terminal's force page: a voice force forced again, then voided by the code the till was told",
     {{"QV_FORCE,T,35.80,VC0011,,4111111111111111,2712,{R},CL", true, "CreditCardVoiceAuthorize,CreditCardSettle",
       nullptr},
      {"QV_FORCE,T,35.90,VC0011,,4111111111111111,2712,{R},CL", true, "VoidTransaction,CreditCardSettle", nullptr},
      {"C2,CL,,4111111111111111,2712,35.90,{A1}", true, "VoidTransaction", nullptr}}},
    {"a debit void by card and amount beside a like debit sale and debit return takes neither",
     {{"<TRANSACTIONTYPE>QV_DEBITSALE</TRANSACTIONTYPE><AMOUNT>46.00</AMOUNT>" DEBIT_CARD, true, "DebitCardCharge",
       nullptr},
      {"<TRANSACTIONTYPE>QV_DEBITRETURN</TRANSACTIONTYPE><AMOUNT>46.00</AMOUNT>" DEBIT_CARD, true, "DebitCardCredit",
       nullptr},
      {"D2,CL,,,0.00,,46.00,4111111111111111,,;4111111111111111=2712101?,1234567890ABCDEF,FFFF987654321000", false,
       "", "Ambiguous"}}},
    {"voice force, forced again with the same code",
     {{"C5,CL,{R},4111111111111111,2712,35.00,VC0008", true, "CreditCardVoiceAuthorize,CreditCardSettle", nullptr},
      {"C5,CL,{R},4111111111111111,2712,36.00,VC0008", true, "VoidTransaction,CreditCardSettle", nullptr}}},
    {"sale and a like return: a void sale by card and amount takes the sale once, never the return",
     {{"C1,CL,{R},4111111111111111,2712,37.00", true, "CreditCardCharge", nullptr},
      {"C3,CL,{R},4111111111111111,2712,37.00", true, "CreditCardCredit", nullptr},
      {"C2,CL,,4111111111111111,2712,37.00,", true, "VoidTransaction", nullptr},
      {"C2,CL,,4111111111111111,2712,37.00,", false, "", kAlreadyVoided},
      {"CR,CL,{R},4111111111111111,2712,37.00,{A0}", false, "", "is a sale"},
      {"C2,CL,{R},4111111111111111,2712,37.00,{A1}", false, "", kReturnKind},
      {"CR,CL,{R},4111111111111111,2712,37.00,", true, "VoidTransaction", nullptr}}},
    {"sale returned by reference in parts, never beyond it",
     {{"C1,CL,{R},4111111111111111,2712,38.00", true, "CreditCardCharge", nullptr},
      {"<TRANSACTIONTYPE>QV_RETURN</TRANSACTIONTYPE><AMOUNT>20.00</AMOUNT><ORIGINALAPPROVAL>{A0}</ORIGINALAPPROVAL>",
       true, "CreditCardCredit", nullptr},
      {"<TRANSACTIONTYPE>QV_RETURN</TRANSACTIONTYPE><AMOUNT>20.00</AMOUNT><ORIGINALAPPROVAL>{A0}</ORIGINALAPPROVAL>",
       false, "", kExceeds},
      {"<TRANSACTIONTYPE>QV_RETURN</TRANSACTIONTYPE><AMOUNT>18.00</AMOUNT><ORIGINALAPPROVAL>{A0}</ORIGINALAPPROVAL>",
       true, "CreditCardCredit", nullptr}}},
    {"sale voided, then returned by reference",
     {{"C1,CL,{R},4111111111111111,2712,39.00", true, "CreditCardCharge", nullptr},
      {"C2,CL,{R},4111111111111111,2712,39.00,{A0}", true, "VoidTransaction", nullptr},
      {"<TRANSACTIONTYPE>QV_RETURN</TRANSACTIONTYPE><AMOUNT>39.00</AMOUNT><ORIGINALAPPROVAL>{A0}</ORIGINALAPPROVAL>",
       false, "", kSaleVoided}}},
    {"pre-authorisation completed for more, returned by reference for what it captured",
     {{"C6,CL,{R},4111111111111111,2712,40.00", true, "CreditCardAuthorize", nullptr},
      {"C5,CL,{R},4111111111111111,2712,42.00,{A0}", true, "CreditCardSettle", nullptr},
      {"<TRANSACTIONTYPE>QV_RETURN</TRANSACTIONTYPE><AMOUNT>42.00</AMOUNT><ORIGINALAPPROVAL>{A1}</ORIGINALAPPROVAL>",
       true, "CreditCardCredit", nullptr},
      {"<TRANSACTIONTYPE>QV_RETURN</TRANSACTIONTYPE><AMOUNT>0.01</AMOUNT><ORIGINALAPPROVAL>{A0}</ORIGINALAPPROVAL>",
       false, "", kExceeds}}},
};
#undef DEBIT_CARD

// What a step was told: its approval code and the id of the row that answered it.
struct TTold {
  std::string approval;
  std::string qvid;
};

// The text with {R}, each {Ak} and each {Qk} replaced.
std::string Filled(std::string text, const std::string& receipt, const std::vector<TTold>& told) {
  const auto put = [&text](const std::string& mark, const std::string& value) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  };
  put("{R}", receipt);
  for (std::size_t k = 0; k < told.size(); ++k) {
    put("{A" + std::to_string(k) + "}", told[k].approval);
    put("{Q" + std::to_string(k) + "}", told[k].qvid);
  }
  return text;
}

// A fixed card record of "#code,amount,id" for the receipt, blanks elsewhere.
std::string FixedCardRecord(const std::string& text, const std::string& receipt) {
  const std::string code = text.substr(1, 2);
  const std::size_t comma = text.find(',', 4);
  const std::string amount = text.substr(4, comma - 4);
  const std::string id = text.substr(comma + 1);
  std::string record(256, ' ');
  for (const auto& [column, value] : std::vector<std::pair<std::size_t, std::string>>{
           {37, kCard}, {57, "1227"}, {61, code}, {64, amount}, {190, receipt}, {219, id}}) {
    record.replace(column - 1, value.size(), value);
  }
  return record;
}

std::string Element(const std::string& answer, const std::string& name) {
  const std::size_t at = answer.find("<" + name + ">");
  if (at == std::string::npos) return "";
  const std::size_t from = at + name.size() + 2;
  return answer.substr(from, answer.find("</" + name + ">", from) - from);
}

// What the service holds and what the rows say, each call by its id: its
// method, amount in cents, and whether a void took it back.
using TBook = std::map<std::string, std::tuple<std::string, std::int64_t, bool>>;

std::int64_t CentsOf(const std::string& dollars) {
  std::int64_t cents = 0;
  return ParseAmountToCents(Trim(dollars), cents) ? cents : -1;
}

class ConcordChainsServerTest : public ConcordServerTest {
 protected:
  static TBook HostBook(const std::vector<RecordedCall>& calls) {
    TBook book;
    for (const RecordedCall& call : calls) {
      if (call.result != "00") continue;
      if (call.method == "VoidTransaction") {
        std::get<2>(book[Param(call, "TransactionID")]) = true;
      } else if (call.method.starts_with("CreditCard") || call.method.starts_with("DebitCard")) {
        auto& entry = book[call.transaction];
        std::get<0>(entry) = call.method;
        std::get<1>(entry) = CentsOf(Param(call, "TransactionAmount"));
      }
    }
    return book;
  }

  TBook RowBook() {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    database.ExecWaiting("select TRANTYPE, HOSTTRANSID, AMT, ORIGHOSTTRANSID from QVTRANSACTION"
                         " where QVPROCESSOR = 2 and RESULTCODE = '00' order by QVID");
    TBook book;
    while (database.Next()) {
      const std::string method = TQVDatabase::MethodNameOfTranType(Trim(database.Column(1).AsString()));
      if (method == "Void") {
        std::get<2>(book[Trim(database.Column(4).AsString())]) = true;
        continue;
      }
      auto& entry = book[Trim(database.Column(2).AsString())];
      std::get<0>(entry) = method;
      std::int32_t cents = 0;
      std::get<1>(entry) = TryTextToInt(Trim(database.Column(3).AsString()), cents) ? cents : -1;
    }
    return book;
  }
};

TEST_F(ConcordChainsServerTest, EachFollowUpActsOnItsChainsLiveStateOnceOrIsRefusedUnsent) {
  EfsNetService service(root_.File("efsnet"), R"({"simulate": true})");
  ASSERT_NE(service.Port(), 0);
  Install(service);
  int n = 0;
  int chain = 0;
  for (const TChainCase& c : kChainCases) {
    SCOPED_TRACE(c.name);
    const std::string receipt = "CH" + std::to_string(++chain);
    std::vector<TTold> told;
    for (const TStep& step : c.steps) {
      const std::string request = Filled(step.request, receipt, told);
      SCOPED_TRACE(request);
      const std::size_t before = service.Calls().size();
      const std::string name = "CHAIN" + std::to_string(++n);
      std::string answer;
      TTold said;
      bool approved = false;
      if (request.front() == '#') {
        WriteRequest(kStore1 + name + ".inp", FixedCardRecord(request, receipt));
        answer = Answer(kStore1 + name + ".out");
        answer.resize(std::max<std::size_t>(answer.size(), 128), ' ');
        approved = answer.starts_with("CAPTURED");
        said = {Trim(answer.substr(21, 16)), Trim(answer.substr(69, 10))};
      } else if (request.front() == '<') {
        WriteRequest(kStore1 + name + ".QVR",
                     "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + request + "<ACCOUNT>" + kCard +
                         "</ACCOUNT><EXPIRATION>2712</EXPIRATION><RECEIPT>" + receipt +
                         "</RECEIPT><CLERK>CL</CLERK></TRANSACTION></QVTRANSACTION>");
        answer = Answer(kStore1 + name + ".QVA");
        approved = Element(answer, "RESULT_SUCCESS") == "T";
        said.approval = Element(answer, "RESULT_APPROVALCODE");
      } else {
        WriteRequest(kStore1 + name + ".req", request + "\r\n");
        answer = Answer(kStore1 + name + ".ans");
        approved = answer.starts_with("\"Y");
        const std::size_t end = answer.find('"', 2);
        said.approval = approved && end != std::string::npos ? answer.substr(2, end - 2) : "";
      }
      told.push_back(said);
      EXPECT_EQ(approved, step.approved) << answer << Log();
      if (step.words != nullptr) {
        EXPECT_NE(answer.find(step.words), std::string::npos) << answer;
      }
      std::string sent;
      const std::vector<RecordedCall> calls = service.Calls();
      for (std::size_t i = before; i < calls.size(); ++i) sent += (sent.empty() ? "" : ",") + calls[i].method;
      EXPECT_EQ(sent, step.sent) << answer;
    }
  }
  // One authorisation is captured once: of the settlements naming one
  // authorisation, one stands at most.
  std::map<std::string, int> standing;
  const TBook host = HostBook(service.Calls());
  for (const RecordedCall& call : service.Calls()) {
    if (call.method != "CreditCardSettle" || call.result != "00") continue;
    if (!std::get<2>(host.at(call.transaction))) ++standing[Param(call, "OriginalTransactionID")];
  }
  for (const auto& [authorization, settlements] : standing) EXPECT_EQ(settlements, 1) << authorization;
  EXPECT_EQ(RowBook(), host);
}

// A return by reference whose outcome is not known (the service's answer
// cannot be read, and its time-out reversal is refused) counts against its
// sale until it is settled: a further return that would exceed the sale with
// it is refused unsent, one that fits goes.
TEST_F(ConcordChainsServerTest, AReturnOfUnknownOutcomeCountsAgainstItsSale) {
  EfsNetService service(root_.File("efsnet"), R"({"simulate": true, "answers": {)"
                                              R"("CreditCardCredit": [{"fail": "not_xml"}],)"
                                              R"( "TimeOutReversal": [{"fail": "status"}]}})");
  ASSERT_NE(service.Port(), 0);
  Install(service);
  const auto send = [&](const std::string& name, const std::string& fields) {
    WriteRequest(kStore1 + name + ".QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + fields +
                                              "<ACCOUNT>" + kCard + "</ACCOUNT><EXPIRATION>2712</EXPIRATION>"
                                              "<RECEIPT>UR1</RECEIPT><CLERK>CL</CLERK></TRANSACTION></QVTRANSACTION>");
    return Answer(kStore1 + name + ".QVA");
  };
  const auto credits = [&] {
    const std::vector<RecordedCall> calls = service.Calls();
    return std::count_if(calls.begin(), calls.end(), [](const RecordedCall& c) { return c.method == "CreditCardCredit"; });
  };
  const std::string sale = send("SALE", "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><AMOUNT>40.00</AMOUNT>");
  ASSERT_EQ(Element(sale, "RESULT_SUCCESS"), "T") << sale << Log();
  const std::string named = "<ORIGINALAPPROVAL>" + Element(sale, "RESULT_APPROVALCODE") + "</ORIGINALAPPROVAL>";
  const std::string unknown = send("RET1", "<TRANSACTIONTYPE>QV_RETURN</TRANSACTIONTYPE><AMOUNT>25.00</AMOUNT>" + named);
  EXPECT_EQ(Element(unknown, "RESULT_SUCCESS"), "F") << unknown;
  ASSERT_EQ(credits(), 1) << Log();
  const std::string over = send("RET2", "<TRANSACTIONTYPE>QV_RETURN</TRANSACTIONTYPE><AMOUNT>20.00</AMOUNT>" + named);
  EXPECT_EQ(Element(over, "RESULT_SUCCESS"), "F") << over;
  EXPECT_NE(over.find("outcome is not known yet"), std::string::npos) << over;
  EXPECT_EQ(credits(), 1) << Log();
  (void)send("RET3", "<TRANSACTIONTYPE>QV_RETURN</TRANSACTIONTYPE><AMOUNT>15.00</AMOUNT>" + named);
  EXPECT_EQ(credits(), 2) << Log();
}

// The chain inventory: each kind that begins a chain is taken back by one
// void; a completion takes an authorization or a voice force; the refunds by
// reference go against the card sales alone.
TEST(ConcordChainKinds, EachKindIsTakenBackByItsOwnVoid) {
  for (const TConcordChainKind& kind : ConcordChainKinds()) {
    SCOPED_TRACE(kind.Method);
    EXPECT_EQ(ConcordChainKind(kind.Method), &kind);
    int takers = 0;
    for (const int type : {ttVoidSale, ttVoidReturn, ttDebitVoid, ttGiftVoid}) takers += VoidTakesKind(type, kind);
    EXPECT_EQ(takers, 1);
    EXPECT_TRUE(VoidTakesKind(ttQVVoid, kind));
    if (kind.Completion != TChainCompletion::None || kind.Refundable) {
      EXPECT_EQ(kind.VoidType, ttVoidSale);
    }
  }
  EXPECT_EQ(ConcordChainKind("Void"), nullptr);
}

}  // namespace
}  // namespace quorlen
