// The e-check methods through KdrCom's Retail object in this process, over
// the IP link (the real libQVTWLIP.so beside this program, TLS under the
// test CA) to the host's IP side: the gateway test, their argument rules,
// what the host receives, what they answer and store, a time-out, and a
// traffic log without MICR line or identification.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KDRCom/messages/echeck_requests.h"
#include "common/store/unknown_outcome_row.h"
#include "tests/KDRCom/com/retail_fixture.h"
#include "tests/linkservers/link/ip_link_fixture.h"

namespace quorlen {
namespace {

// Small callable structs stand for the e-check methods: calling one runs the method with its
// fields as arguments, and its Message() builds from the same fields the text the host should
// receive. Tests take a valid default, change fields through With and keep the result as a Call,
// so one loop can run table rows for different methods. StartAnswering has to come before
// CommType, which reads the running host's port. What a call did is then read back from the
// answer, the host's messages, the stored row and the engine's last request. Rows pile up in one
// database within a test, so the accepted cases empty the table before each call.
const std::string kMicr = "T123456789A987654C1001";
const std::string kId = "D98765432";
// Stands before the host's text in these answers and is expected to be cut off: with "AUTH NUM
// 778899" behind it, DESCRIPTION holds just "AUTH NUM 778899".
const std::string kHeader = "HDR0123456789ABC";
const char* const kBadType =
    "Invalid Check Type.  Should be 1 to 8.  TARNWELL CHECK'S should be Business or Personal.  1 for Personal and 2 "
    "for Business.";
const char* const kBadParameter = "Invalid parameter passed";

using Call = std::function<HRESULT(CRetail&, std::string& answer)>;

// The defaults form a request that passes the rules, so a case that changes one field shows the
// effect of that field alone. Keep them valid, or the refusal cases would fail on a different rule
// than the one they name.
struct Verification {
  std::string type = "P";
  ComBool scanned = 0;
  // Amounts as the server passes them: dollar texts.
  std::string micr = kMicr, checkNo = "1001", checkAmount = "25.00", saleAmount = "20.00", idType = "D", id = kId,
              state = "CA", mid = "MID01";

  // Const, as are the other structs' call operators, so the const objects in the accepted-call
  // test can be called too. The texts u1, u2 and u3 go to the method but not into Message(); the
  // test finds them in CLERK_RAW, RECEIPTNO_RAW and REGISTER_RAW.
  HRESULT operator()(CRetail& retail, std::string& answer) const {
    return retail.ECheckVerification(type, scanned, micr, checkNo, checkAmount, saleAmount, idType, id, state, mid,
                                     "u1", "u2", "u3", answer);
  }
  // Has to pass the same fields as the call operator. The request takes a bool for scanned, hence
  // the comparison with zero.
  std::string Message() const {
    return testing::MessageOf(ECheckVerTranReq(type, scanned != 0, micr, checkNo, checkAmount, saleAmount, idType,
                                               id, state, mid));
  }
};

// Its field order matters: the tables fill it by position, as in Void{kMicr, "1", "", "M"} for a
// missing sale amount.
struct Void {
  std::string micr = kMicr, checkAmount = "25.00", saleAmount = "20.00", mid = "MID01";
  HRESULT operator()(CRetail& retail, std::string& answer) const {
    return retail.ECheckVoid(micr, checkAmount, saleAmount, mid, "u1", "u2", "u3", answer);
  }
  std::string Message() const { return testing::MessageOf(ECheckVoidTranReq(micr, checkAmount, saleAmount, mid)); }
};

struct Override {
  std::string micr = kMicr, checkAmount = "25.00", saleAmount = "20.00", idType = "D", id = kId, state = "CA",
              mid = "MID01";
  HRESULT operator()(CRetail& retail, std::string& answer) const {
    return retail.ECheckOverride(micr, checkAmount, saleAmount, idType, id, state, mid, "u1", "u2", "u3", answer);
  }
  std::string Message() const {
    return testing::MessageOf(ECheckOverrideTranReq(micr, checkAmount, saleAmount, idType, id, state, mid));
  }
};

// Counts and amounts start empty on purpose, because a deposit without them is accepted; of the
// deposit's fields the tests only find a missing location refused.
struct Deposit {
  std::string authCount, authAmount, voidCount, voidAmount, mid = "MID01";
  HRESULT operator()(CRetail& retail, std::string& answer) const {
    return retail.ECheckDeposit(authCount, authAmount, voidCount, voidAmount, mid, "u1", "u2", "u3", answer);
  }
  std::string Message() const {
    return testing::MessageOf(ECheckDepositTranReq(authCount, authAmount, voidCount, voidAmount, mid));
  }
};

// Works on its own copy and returns it, so cases do not affect one another. T has to be named at
// the call, as in With<Verification>({}, ...), because it can be deduced neither from {} nor from
// a lambda.
template <typename T>
T With(T value, const std::function<void(T&)>& change) {
  change(value);
  return value;
}

class RetailECheckTest : public testing::RetailTest<testing::IpLinkTest> {
 protected:
  void SetUp() override {
    RetailTest::SetUp();
    testing::FixClock(2026, 12, 13);
  }
  // The host answering every request with `answer`.
  void StartAnswering(const std::string& answer, const std::string& more = "") {
    // The answer is escaped, but the second argument is pasted in as raw JSON after the "default"
    // member, so it has to bring its own leading comma, as in , "silent": true.
    StartIpHost("{\"default\": \"" + testing::Json(answer) + "\"" + more + "}");
  }
  // The settings file naming `commType` as the primary connection type.
  void CommType(const std::string& commType) {
    // Writes the whole file again with the running host's port, so the connection type is the only
    // setting that differs between two calls.
    testing::TIpLine line = testing::VpnLine(host_->Port());
    root_.Write("TWL/DezOri.INI", "[COMM TYPE]\r\nCOMMTYPEPRIMARY=" + commType + "\r\n[IP DETAILS]\r\n" +
                                      line.Details + "[IP LINK]\r\n" + line.Link);
  }
};

TEST_F(RetailECheckTest, WithoutTheGatewayEveryECheckIsRefusedBeforeItsArgumentsAreLookedAt) {
  StartAnswering(kHeader + "AUTH NUM 1");
  // Each of these breaks at least one argument rule. Getting the gateway error for all of them
  // therefore proves that the connection type is tested first.
  const Call wrong[] = {
      With<Verification>({}, [](Verification& v) { v.type = "X", v.micr = v.checkNo = v.mid = v.idType = ""; }),
      Void{"", "", "", ""},
      Override{"", "", "", "X", "", "", ""},
      Deposit{"", "", "", "", ""},
  };
  // An empty type and the near miss "TCPIP" are refused like "MODEM": only IP, in whatever case,
  // opens the way to the argument rules here.
  for (const char* commType : {"MODEM", "", "IPX", "TCPIP"}) {
    CommType(commType);
    for (const Call& call : wrong) {
      SCOPED_TRACE(commType);
      // A marker text: a refused call must leave the caller's answer as it was, which an empty
      // start value could not show.
      std::string answer = "kept";
      EXPECT_EQ(call(*Retail(), answer), MakeHResult(0x80040416));
      EXPECT_EQ(ErrorText(), "ECheck transactions require a TWL Gateway connection");
      EXPECT_EQ(answer, "kept");
    }
  }
  // Lower case counts as IP: the same calls now meet their first rule.
  const HRESULT firstRule[] = {MakeHResult(0x80040033), MakeHResult(0x80040004), MakeHResult(0x80040004),
                               MakeHResult(0x80040004)};
  for (const char* commType : {"ip", "Ip"}) {
    CommType(commType);
    // Pairs wrong[i] with firstRule[i], so both arrays need the same order. The Override at index
    // 2 lacks its MICR line and has ID type X, yet expects 0x80040004 and not 0x80040033: the MICR
    // line is tested before the ID type.
    for (std::size_t i = 0; i < std::size(wrong); ++i) {
      SCOPED_TRACE(commType);
      std::string answer = "kept";
      EXPECT_EQ(wrong[i](*Retail(), answer), firstRule[i]);
    }
  }
  // Nothing is cleared between the loops, so this one look covers the calls of both: none reached
  // the host and, by the next line, none left a row.
  EXPECT_TRUE(IpMessages().empty());
  EXPECT_TRUE(Column("QVID").empty());
}

TEST_F(RetailECheckTest, TheRulesFailInTheirOrder) {
  struct Case {
    const char* name;
    Call call;
    HRESULT result;
    const char* text;
  };
  using V = Verification;
  using O = Override;
  // Most rows break one rule of a valid call. The row with type "Q" and no MICR line breaks two,
  // and its 0x80040033 shows that the type is tested first; swapping those tests would give
  // 0x80040004. Types are compared whole and by case, so "p" and "PA" both fail where "P" passes.
  const Case cases[] = {
      {"check type p", With<V>({}, [](V& v) { v.type = "p"; }), MakeHResult(0x80040033), kBadType},
      {"check type PA", With<V>({}, [](V& v) { v.type = "PA"; }), MakeHResult(0x80040033), kBadType},
      {"type P without MICR", With<V>({}, [](V& v) { v.micr = ""; }), MakeHResult(0x80040004), kBadParameter},
      {"not scanned, no check number", With<V>({}, [](V& v) { v.checkNo = ""; }), MakeHResult(0x80040004),
       kBadParameter},
      {"no check amount", With<V>({}, [](V& v) { v.checkAmount = ""; }), MakeHResult(0x80040004), kBadParameter},
      {"no sale amount", With<V>({}, [](V& v) { v.saleAmount = ""; }), MakeHResult(0x80040004), kBadParameter},
      {"ID type X", With<V>({}, [](V& v) { v.idType = "X"; }), MakeHResult(0x80040033), kBadType},
      {"no ID", With<V>({}, [](V& v) { v.id = ""; }), MakeHResult(0x80040004), kBadParameter},
      {"driver's licence without state", With<V>({}, [](V& v) { v.state = ""; }), MakeHResult(0x80040004),
       kBadParameter},
      {"verification without location", With<V>({}, [](V& v) { v.mid = ""; }), MakeHResult(0x80040004),
       kBadParameter},
      {"the check type before the MICR line", With<V>({}, [](V& v) { v.type = "Q", v.micr = ""; }),
       MakeHResult(0x80040033), kBadType},
      {"a MICR line longer than the request takes", With<V>({}, [](V& v) { v.micr = "T1:2"; }),
       MakeHResult(0x80040004), kBadParameter},
      {"void without MICR", Void{"", "1", "1", "M"}, MakeHResult(0x80040004), kBadParameter},
      {"void without check amount", Void{kMicr, "", "1", "M"}, MakeHResult(0x80040004), kBadParameter},
      {"void without sale amount", Void{kMicr, "1", "", "M"}, MakeHResult(0x80040004), kBadParameter},
      {"void without location", Void{kMicr, "1", "1", ""}, MakeHResult(0x80040004), kBadParameter},
      {"override without MICR", With<O>({}, [](O& o) { o.micr = ""; }), MakeHResult(0x80040004), kBadParameter},
      {"override without amounts", With<O>({}, [](O& o) { o.saleAmount = ""; }), MakeHResult(0x80040004),
       kBadParameter},
      {"override ID type c", With<O>({}, [](O& o) { o.idType = "c"; }), MakeHResult(0x80040033), kBadType},
      {"override without ID", With<O>({}, [](O& o) { o.id = ""; }), MakeHResult(0x80040004), kBadParameter},
      {"override without location", With<O>({}, [](O& o) { o.mid = ""; }), MakeHResult(0x80040004), kBadParameter},
      {"deposit without location", Deposit{"1", "1", "1", "1", ""}, MakeHResult(0x80040004), kBadParameter},
  };
  // The host runs although no call should get to it; otherwise an empty message list at the end
  // would prove nothing.
  StartAnswering(kHeader + "AUTH NUM 1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string answer = "kept";
    EXPECT_EQ(c.call(*Retail(), answer), c.result);
    EXPECT_EQ(ErrorText(), c.text);
    EXPECT_EQ(answer, "kept");
  }
  EXPECT_TRUE(IpMessages().empty());
  EXPECT_TRUE(Column("QVID").empty());
  // A refused call must not leave its message as the engine's last request, either.
  EXPECT_EQ(LastRequest(), "");
}

TEST_F(RetailECheckTest, AcceptedEChecksReachTheHostAndTheDatabase) {
  struct Case {
    const char* name;
    Call call;
    std::string message;
    std::string hostAnswer;  // after the header
    std::string answer;
    // The names are pasted into a select as they stand, so an SQL expression such as typeof(AMT)
    // works as well as a plain column.
    std::vector<std::pair<const char*, std::string>> columns;
  };
  using V = Verification;
  const V verification;
  // These variants mark where the rules give way: type "I" needs no MICR line, a scanned check
  // needs no check number, ID type "N" needs no ID, and an override takes ID type "D" without a
  // state, which a verification refuses.
  const V identification = With<V>({}, [](V& v) { v.type = "I", v.micr = ""; });
  const V scanned = With<V>({}, [](V& v) { v.scanned = 1, v.checkNo = "", v.idType = "N", v.id = ""; });
  const Override noState = With<Override>({}, [](Override& o) { o.state = ""; });
  const Deposit deposit;
  const Void voided;
  // One decimal place is deliberate: "18.5" has to become 1850 cents, not 185.
  const V twenty = With<V>({}, [](V& v) { v.checkAmount = "20.00", v.saleAmount = "18.5"; });
  // A host's refusal is still a successful call: "DECLINED" gives S_OK, an empty answer and
  // RESULTCODE 1. With "NO ACH R7" the answer is the code at the end, "R7".
  const Case cases[] = {
      // The host gets the dollar texts as the server gave them; the row holds cents.
      {"an e-check of 20.00 stores 2000 cents", twenty, twenty.Message(), "AUTH NUM 1", "1",
       {{"AMT", "2000"}, {"AMT2", "1850"}, {"typeof(AMT)", "integer"}}},
      {"verification answered with an authorisation number", verification, verification.Message(),
       "AUTH NUM 778899", "778899",
       {{"TRANTYPE", "204"}, {"DESCRIPTION", "AUTH NUM 778899"}, {"MERCHANTID", "MID01"}, {"APPROVALCODE", "778899"},
        {"CLERK_RAW", "u1"}, {"RECEIPTNO_RAW", "u2"}, {"REGISTER_RAW", "u3"}}},
      {"a long authorisation number comes back whole", verification, verification.Message(),
       "AUTH NUM 55667788990", "55667788990", {{"APPROVALCODE", "55667788990"}}},
      {"identification without MICR line", identification, identification.Message(), "NO ACH R7", "R7",
       {{"DESCRIPTION", "NO ACH R7"}}},
      {"scanned without check number, ID type N without ID", scanned, scanned.Message(), "DECLINED", "",
       {{"DESCRIPTION", "DECLINED"}, {"RESULTCODE", "1"}}},
      {"override with a licence and no state", noState, noState.Message(), "ACCEPTED", "", {{"TRANTYPE", "205"}}},
      {"void", voided, voided.Message(), "VOID ACCEPTED", "",
       {{"TRANTYPE", "206"}, {"AMT", "2500"}, {"AMT2", "2000"}}},
      {"deposit with empty counts", deposit, deposit.Message(), "DEPOSIT ACCEPTED", "",
       {{"TRANTYPE", "207"}, {"MERCHANTID", "MID01"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Column returns a value for each stored row, so rows of earlier cases have to go before it
    // can be compared with a single value.
    db_->RunWriteTransaction([&] { db_->Exec("delete from qvtransaction"); });
    StartAnswering(kHeader + c.hostAnswer);
    std::string answer = "kept";
    ASSERT_EQ(c.call(*Retail(), answer), S_OK) << ErrorText();
    // Starting from "kept" also proves that an empty answer is written: after "DECLINED" the text
    // has to be "", not the old value.
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(IpMessages(), std::vector<std::string>{c.message});
    for (const auto& [column, value] : c.columns) EXPECT_EQ(Column(column), std::vector<std::string>{value}) << column;
    EXPECT_EQ(LastRequest(), c.message);
  }
  // No MICR digits and no identification reach the traffic log.
  const std::string log = TrafficLog();
  // Shows first that the log recorded the traffic; on an empty log the searches below would pass
  // without testing anything.
  EXPECT_TRUE(testing::Holds(log, "<XMT>")) << log;
  // Parts are searched for as well as the whole line, so a log that hid only some of the MICR
  // digits would fail. The digits 987654 occur in both kMicr and kId, so that search covers part
  // of the identification too.
  for (const std::string& secret : {kMicr, std::string("T123456789A"), std::string("987654"), kId}) {
    EXPECT_FALSE(testing::Holds(log, secret)) << secret << " in " << log;
  }
}

TEST_F(RetailECheckTest, ATimeOutEndsAtOnceWithOneMessage) {
  StartAnswering("", R"(, "silent": true)");
  std::string answer = "kept";
  EXPECT_EQ(Verification()(*Retail(), answer), MakeHResult(0x80040020));
  // It went out: the host may have acted on it, and it keeps its row of
  // unknown outcome, as every journalled call does.
  EXPECT_EQ(ErrorText(), "Connection Timed out - sent, outcome unknown");
  EXPECT_EQ(answer, "kept");
  // One message means that a request already sent is not repeated after the time-out, since the
  // host may have acted on the first.
  EXPECT_EQ(host_->CountWhenAt("message", 1), 1u);
  EXPECT_EQ(IpMessages().size(), 1u);
  EXPECT_EQ(Column("RESULTCODE"), std::vector<std::string>{kOutcomeUnknownCode});
  // Unlike after an accepted call, the last request stays empty here, although the message did go
  // out.
  EXPECT_EQ(LastRequest(), "");
}

}  // namespace
}  // namespace quorlen
