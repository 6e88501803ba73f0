// Every kind FennickCom sends, over a held line to a gift host that sends its
// previous answer once more before each request's own (a host that did not
// hear the ACK): each request takes its own answer, never the copy, and the
// host's record and the rows agree. The kinds are the rows of the table of
// what each answer echoes; a row without its call here fails.
#include <map>
#include <regex>

#include "FZCom/messages/response_tables.h"
#include "tests/FZCom/com/fz_transactions_fixture.h"
#include "tests/support/card_number_scan.h"

namespace quorlen::testing {
namespace {

// What changes from one call to the next: the reference number, the card and the amount.
struct TCallValues {
  string ref, card, cents;
};
using TKindCall = std::function<HRESULT(IStoreValue&, ILoyalty&, const TCallValues&, string&)>;

// One call of each kind, by its transaction code: register 12, batch 1, sales person 3.
const std::map<string, TKindCall>& KindCalls() {
  static const string e;
  static const std::map<string, TKindCall> calls{
      {"0101",
       [](IStoreValue& s, ILoyalty&, const TCallValues& v, string& r) {
         return s.SVIssuanceReq("12", "1", v.ref, "", "", "3", 1, v.card, "RD1", v.cents, e, e, e, e, e, e, e, e, e, e,
                                e, e, e, e, e, e, e, "", "", "", r);
       }},
      {"0102",
       [](IStoreValue& s, ILoyalty&, const TCallValues& v, string& r) {
         return s.SVActivationReq("12", "1", v.ref, "", "", "3", 1, v.card, "RD1", v.cents, e, e, e, e, e, e, e, e, e,
                                  e, e, e, e, e, e, e, e, e, e, e, "", "", "", r);
       }},
      {"0103",
       [](IStoreValue& s, ILoyalty&, const TCallValues& v, string& r) {
         return s.SVRedemptionReq("12", "1", v.ref, "", "", "3", 1, v.card, "RD1", v.cents, "", "", "", r);
       }},
      {"0104",
       [](IStoreValue& s, ILoyalty&, const TCallValues& v, string& r) {
         return s.SVBalInquiryReq("12", "1", v.ref, "", "", "3", 1, v.card, "", "0", "", "", "", r);
       }},
      {"0105",
       [](IStoreValue& s, ILoyalty&, const TCallValues& v, string& r) {
         return s.SVTranVoid("12", "1", v.ref, "", "", "3", 1, v.card, "RD1", "1", "1", "H1", "", "", "", r);
       }},
      {"0106",
       [](IStoreValue& s, ILoyalty&, const TCallValues& v, string& r) {
         return s.SVMercRetIssuanceReq("12", "1", v.ref, "", "", "3", 1, v.card, "RD1", v.cents, e, e, e, e, e, e, e, e,
                                       e, e, e, e, e, e, e, e, e, "", "", "", r);
       }},
      {"0108",
       [](IStoreValue& s, ILoyalty&, const TCallValues& v, string& r) {
         return s.SVAccountReplaceReq("12", "1", v.ref, "", "", "3", 1, v.card, "RD1", "0", "K", "7000111122223333", "",
                                      "", "", r);
       }},
      {"0109",
       [](IStoreValue& s, ILoyalty&, const TCallValues& v, string& r) {
         return s.SVAccountCombinationReq("12", "1", v.ref, "", "", "3", 1, v.card, "RD1", "0", "K",
                                          "7000111122223333", "", "", "", r);
       }},
      {"0110",
       [](IStoreValue& s, ILoyalty&, const TCallValues& v, string& r) {
         return s.SVBatchCloseOutReq("QUORLEN", "1", v.ref, "", "", "3", "7", "0", "1", "GC", "3", "1500", "", "", "",
                                     r);
       }},
      {"0111",
       [](IStoreValue& s, ILoyalty&, const TCallValues& v, string& r) {
         return s.SVAdjustmentReq("12", "1", v.ref, "", "", "3", 1, v.card, "RD1", "0", v.cents, "A", "", "", "", r);
       }},
      {"0114",
       [](IStoreValue& s, ILoyalty&, const TCallValues& v, string& r) {
         return s.SVMultIssuanceValueReq("12", "1", v.ref, "", "", "3", 1, v.card, "RD1", e, e, e, e, e, e, e, e, e, e,
                                         e, e, e, e, e, e, e, e, "R", "1", "1", v.cents, v.card, "K", "", "", "", r);
       }},
      {"0201",
       [](IStoreValue&, ILoyalty& l, const TCallValues& v, string& r) {
         return l.LoyEnrollReq("12", "1", v.ref, "", "", "3", 1, v.card, "RD1", v.cents, "15", "PC", e, e, e, e, e, e, e,
                               e, e, e, e, e, e, e, e, e, e, 0, "AB", 5, "ASSOC1", 0, "PT", "PREF", "", "", "", r);
       }},
      {"0202",
       [](IStoreValue&, ILoyalty& l, const TCallValues& v, string& r) {
         return l.LoyPointAccReq("12", "1", v.ref, "", "", "3", 1, v.card, "RD1", v.cents, "15", "PC", "1", "A", "DATA",
                                 "100", "2", "200", "", "", "", r);
       }},
      {"0203",
       [](IStoreValue&, ILoyalty& l, const TCallValues& v, string& r) {
         return l.LoyRedemptionReq("12", "1", v.ref, "", "", "3", 1, v.card, "RD1", v.cents, "15", "PC", "1", "A",
                                   "DATA", "100", "2", "200", "", "", "", r);
       }},
      {"0204",
       [](IStoreValue&, ILoyalty& l, const TCallValues& v, string& r) {
         return l.LoyBalEnquiryReq("12", "1", v.ref, "", "", "3", 1, v.card, "", "", "", r);
       }},
      {"0205",
       [](IStoreValue&, ILoyalty& l, const TCallValues& v, string& r) {
         return l.LoyTranVoidReq("12", "1", v.ref, "", "", "3", 1, v.card, "RD1", "15", "PC", "1", "1", "H1", "", "",
                                 "", r);
       }},
      {"0206",
       [](IStoreValue&, ILoyalty& l, const TCallValues& v, string& r) {
         return l.LoyRetIssuanceReq("12", "1", v.ref, "", "", "3", 1, v.card, "RD1", v.cents, "15", "PC", "1", "A",
                                    "DATA", "100", "2", "200", "", "", "", r);
       }},
      {"0208",
       [](IStoreValue&, ILoyalty& l, const TCallValues& v, string& r) {
         return l.LoyAccReplacementReq("12", "1", v.ref, "", "", "3", 1, v.card, "K", "7000111122223333", "", "", "", r);
       }},
      {"0209",
       [](IStoreValue&, ILoyalty& l, const TCallValues& v, string& r) {
         return l.LoyAccCombinationReq("12", "1", v.ref, "", "", "3", 1, v.card, "K", "7000111122223333", "", "", "", r);
       }},
      {"0210",
       [](IStoreValue&, ILoyalty& l, const TCallValues& v, string& r) {
         return l.LoyBatchCloseReq("QUORLEN", "1", v.ref, "", "", "3", "7", "0", "1", "GC", "3", "1500", "15", "", "",
                                   "", r);
       }},
      {"0211",
       [](IStoreValue&, ILoyalty& l, const TCallValues& v, string& r) {
         return l.LoyAdjustmentReq("12", "1", v.ref, "", "", "3", 1, v.card, "RD1", v.cents, "15", "PC", "500", "0",
                                   "5", "A", "1", "A", "DATA", "100", "2", "200", "", "", "", r);
       }},
  };
  return calls;
}

// A frame of the host's record, its FS shown as "|".
string FrameText(const string& hex) {
  string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return Shown(bytes);
}

// The reference number and host transaction id an answer of the host's gives.
std::pair<string, string> RefAndHostId(const string& frame) {
  std::vector<string> fields;
  for (std::size_t at = 0;;) {
    const std::size_t bar = frame.find('|', at);
    fields.push_back(frame.substr(at, bar == string::npos ? string::npos : bar - at));
    if (bar == string::npos) break;
    at = bar + 1;
  }
  std::smatch id;
  const bool found = std::regex_search(frame, id, std::regex("\\|[ 0]*(H[0-9]+)\\|"));
  return {fields.size() > 6 ? fields[6] : "", found ? string(id[1]) : ""};
}

class FZAnswerEchoesTest : public FZTransactionsTest {
 protected:
  // Every kind of the table whose code begins with `prefix` ("01" stored
  // value, "02" loyalty), twice, each on a card and with an amount of its own.
  void RunEveryKind(const string& prefix) {
    StartHost({}, ", \"approve\": true, \"response\": \"0045\", \"repeat_first\": true");
    struct TSent {
      string code, ref;
    };
    std::vector<TSent> sent;
    for (int round = 0; round < 2; ++round) {
      for (const TFZEchoRow& row : kFZAnswerEchoes) {
        if (!string(row.Code).starts_with(prefix)) continue;
        SCOPED_TRACE(string(row.Code) + " " + row.Kind);
        const auto call = KindCalls().find(row.Code);
        ASSERT_NE(call, KindCalls().end()) << "a kind of the table without its call here";
        const string ref = std::to_string(sent.size() + 1);
        const TCallValues values{ref, "60357100000" + std::to_string(10000 + sent.size()), std::to_string(1000 + sent.size())};
        string code = "kept";
        ASSERT_EQ(call->second(*storeValue_, *loyalty_, values, code), S_OK) << ErrorText();
        EXPECT_EQ(code, "0045");
        sent.push_back({row.Code, ref});
      }
    }
    // Each request went once; each but the first met the copy of the answer before it first.
    ASSERT_EQ(Messages().size(), sent.size());
    EXPECT_EQ(modem_->Details("repeat").size(), sent.size() - 1);
    const std::vector<string> replies = modem_->Details("reply");
    ASSERT_EQ(replies.size(), sent.size());
    // The host's record and the rows agree, answer for answer: each row holds
    // the host transaction id of the host's own answer to its request.
    std::map<string, string> hostIdOfRef;
    for (const string& reply : replies) {
      const auto [ref, hostId] = RefAndHostId(FrameText(reply));
      hostIdOfRef[ref] = hostId;
    }
    std::map<string, string> storedIdOfRef;
    if (prefix == "01") {
      const std::vector<string> refs = Rows("ITEMNO");
      const std::vector<string> ids = Rows("HOSTTRANSID");
      const std::vector<string> codes = Rows("RESULTCODE");
      ASSERT_EQ(refs.size(), sent.size());
      for (std::size_t i = 0; i < refs.size(); ++i) {
        storedIdOfRef[refs[i]] = ids[i];
        EXPECT_EQ(codes[i], "0045") << refs[i];
      }
    } else {
      ASSERT_EQ(Lines().size(), sent.size());
      for (const string& line : Lines()) {
        const std::vector<string> columns = SplitRecordLine(line);
        ASSERT_EQ(columns.size(), 20u) << line;
        storedIdOfRef[columns[5]] = columns[6];
        EXPECT_EQ(columns[3], "0045") << line;
      }
    }
    for (const TSent& s : sent) {
      SCOPED_TRACE(s.code + " reference " + s.ref);
      ASSERT_FALSE(hostIdOfRef[s.ref].empty());
      EXPECT_EQ(storedIdOfRef[s.ref], hostIdOfRef[s.ref]);
    }
    const string log = root_.Read("FZ/txrx.log");
    EXPECT_NE(log.find("ANOTHER REQUEST'S ANSWER, PASSED OVER"), string::npos);
  }
};

TEST_F(FZAnswerEchoesTest, EveryStoredValueKindTakesItsOwnAnswerNeverTheCopyBeforeIt) { RunEveryKind("01"); }

TEST_F(FZAnswerEchoesTest, EveryLoyaltyKindTakesItsOwnAnswerNeverTheCopyBeforeIt) { RunEveryKind("02"); }

// Every kind of the table has its call, and every code has one row.
TEST(FZAnswerEchoesTable, EveryKindHasItsCallAndOneRow) {
  std::map<string, int> rows;
  for (const TFZEchoRow& row : kFZAnswerEchoes) {
    ++rows[row.Code];
    EXPECT_TRUE(KindCalls().contains(row.Code)) << row.Code;
    EXPECT_FALSE(row.Echoes.empty()) << row.Code;
  }
  for (const auto& [code, count] : rows) EXPECT_EQ(count, 1) << code;
  EXPECT_EQ(rows.size(), KindCalls().size());
}

}  // namespace
}  // namespace quorlen::testing

namespace quorlen::testing {
namespace {

const string kCardA = "6035710000001111";
const string kCardB = "6035710000002222";
const string kCardC = "6035710000003333";
// An approval of a redemption of $5.00 on a card this store never sent,
// reference 77: the host's previous answer before this store's first request.
const string kForeignApproval = Fs("0099A0110 |FZ|01030045CLIENT1|0001|12|202612011200001|77|3|||" + string(9, ' ') +
                                   "0000S6035719999999999|RD1|500|      H77|2000+|2500+|500+|F5|F6|F7|00000");

// The issue's day at the counter, over the held line to a host that keeps
// each card's balance and sends its previous answer before each request's
// own: a redemption on a card the host never issued is met by a copy of
// another card's redemption approval, a decline by a copy of another card's
// decline alike, and a redemption the host approves by a copy of that decline. Each takes its own answer; the approvals no
// request took reach the traffic log and the audit once each, with their
// kind, amount and the card's last four, never the whole card.
TEST_F(FZTransactionsTest, CopiesOfAnotherCardsAnswerNeverAnswerARedemption) {
  StartHost({}, ", \"approve\": true, \"response\": \"0045\", \"ledger\": true, \"repeat_first\": true, "
                "\"previous\": " + Json(kForeignApproval));
  string code = "kept";
  ASSERT_EQ(storeValue_->SVIssuanceReq("12", "1", "1", "", "", "3", 1, kCardA, "RD1", "2500", "", "", "", "", "", "",
                                       "", "", "", "", "", "", "", "", "", "", "", "", "", "", code),
            S_OK)
      << ErrorText();
  EXPECT_EQ(code, "0045");
  ASSERT_EQ(storeValue_->SVRedemptionReq("12", "1", "2", "", "", "3", 1, kCardA, "RD1", "1500", "", "", "", code), S_OK)
      << ErrorText();
  EXPECT_EQ(code, "0045");
  // A card the host never issued: its own answer declines, whatever approval came before it.
  ASSERT_EQ(storeValue_->SVRedemptionReq("12", "1", "3", "", "", "3", 1, kCardB, "RD1", "1500", "", "", "", code), S_OK)
      << ErrorText();
  EXPECT_EQ(code, "0041");
  // Two declines alike on two cards: each is its own.
  ASSERT_EQ(storeValue_->SVRedemptionReq("12", "1", "4", "", "", "3", 1, kCardC, "RD1", "1500", "", "", "", code), S_OK)
      << ErrorText();
  EXPECT_EQ(code, "0041");
  // The copy of that decline comes first; the host's approval is this redemption's answer.
  ASSERT_EQ(storeValue_->SVRedemptionReq("12", "1", "5", "", "", "3", 1, kCardA, "RD1", "500", "", "", "", code), S_OK)
      << ErrorText();
  EXPECT_EQ(code, "0045");
  EXPECT_EQ(Rows("ITEMNO || '/' || RESULTCODE || '/' || AMT || '/' || GIFT_BALANCEAMT || '/' || ACCOUNTX"),
            (std::vector<string>{"1/0045/2500/2500/XXXXXXXXXXXX1111", "2/0045/1500/1000/XXXXXXXXXXXX1111",
                                 "3/0041/1500/0/XXXXXXXXXXXX2222", "4/0041/1500/0/XXXXXXXXXXXX3333",
                                 "5/0045/500/500/XXXXXXXXXXXX1111"}));
  EXPECT_EQ(Messages().size(), 5u);
  EXPECT_EQ(modem_->Details("repeat").size(), 5u);

  // The three approvals passed over, each once: the foreign one, and the
  // copies of the issuance and the first redemption, whose rows the store
  // holds. The decline's copy moved nothing and is not reported.
  const std::vector<string> audited = AuditTexts("Host answer no request took");
  ASSERT_EQ(audited.size(), 3u);
  EXPECT_NE(audited[0].find("the host approved SV REDEMPTION for $5.00 on the card ending 9999 that no request took"),
            string::npos)
      << audited[0];
  EXPECT_NE(audited[0].find("reference 77"), string::npos) << audited[0];
  EXPECT_NE(audited[0].find("the request before it on the line: none"), string::npos) << audited[0];
  EXPECT_NE(audited[0].find("Compare it with the host's report"), string::npos) << audited[0];
  EXPECT_NE(audited[1].find("the host approved SV ISSUANCE for $25.00 on the card ending 1111"), string::npos)
      << audited[1];
  EXPECT_NE(audited[1].find("the request before it on the line: SV ISSUANCE of $25.00, card ending 1111"), string::npos)
      << audited[1];
  EXPECT_NE(audited[1].find("The store holds the row of that reference number"), string::npos) << audited[1];
  EXPECT_NE(audited[2].find("the host approved SV REDEMPTION for $15.00 on the card ending 1111"), string::npos)
      << audited[2];
  EXPECT_NE(audited[2].find("The store holds the row of that reference number"), string::npos) << audited[2];
  const string log = root_.Read("FZ/txrx.log");
  for (const string& text : audited) {
    EXPECT_NE(log.find(text), string::npos) << text;
    for (const string& card : {kCardA, kCardB, kCardC, string("6035719999999999")}) EXPECT_EQ(text.find(card), string::npos);
  }
  // The program's own files (the simulated host's script and record are the test's).
  ExpectNoCardNumbers(root_.File("FZ"));
}

// A host that started its reference numbers again approves $5.00 on the card
// ending 9999 under batch 1, reference 77, where the store holds that
// reference number's row of $10.00 on the same card: the owner is told a
// charge may stand, never that the host only sent its answer again; the
// request in hand takes its own answer.
TEST_F(FZTransactionsTest, AnApprovalOfAnotherAmountUnderAHeldReferenceMayBeAChargeThatStands) {
  TQVDatabase db(TQVDatabase::GetDatabasePath());
  ASSERT_TRUE(db.Exec("insert into QVTRANSACTION (QVID, QVPROCESSOR, TRANTYPE, BATCHNO, ITEMNO, RESULTCODE, AMT, "
                      "ACCOUNTX) values (1, 3, 402, '1', '77', '0045', 1000, 'XXXXXXXXXXXX9999')"));
  StartHost({}, ", \"approve\": true, \"response\": \"0045\", \"repeat_first\": true, \"previous\": " +
                    Json(kForeignApproval));
  string code = "kept";
  ASSERT_EQ(storeValue_->SVRedemptionReq("12", "1", "78", "", "", "3", 1, kCardA, "RD1", "500", "", "", "", code),
            S_OK)
      << ErrorText();
  EXPECT_EQ(code, "0045");
  const std::vector<string> audited = AuditTexts("Host answer no request took");
  ASSERT_EQ(audited.size(), 1u);
  EXPECT_NE(audited[0].find("the host approved SV REDEMPTION for $5.00 on the card ending 9999"), string::npos)
      << audited[0];
  EXPECT_NE(audited[0].find("A charge may stand at the host"), string::npos) << audited[0];
  EXPECT_EQ(audited[0].find("sent its answer again"), string::npos) << audited[0];
}

}  // namespace
}  // namespace quorlen::testing
