// The credit return, force, completion, void, adjustment, pre-authorisation
// and partial reversal through KdrCom's Retail object in this process: their
// argument rules, and their exchange with the first processor's host
// (tests/peers/tarnwell_host.py behind the simulated modem) into a real
// transaction database.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KDRCom/com/general.h"
#include "KDRCom/messages/credit_requests.h"
#include "KDRCom/storage/transaction_row.h"
#include "common/com/link_failures.h"
#include "common/store/unknown_outcome_row.h"
#include "tests/KDRCom/com/retail_fixture.h"
#include "tests/linkservers/link/host_link_fixture.h"
#include "tests/support/end_to_end_link_windows.h"

namespace quorlen {
namespace {

// The digits before the equals sign are the same number as kVisa, so the swiped and the keyed
// cases put one account through the rules and into the messages.
const std::string kTrack2 = "4111111111111111=25121011000012345678";
const std::string kVisa = "4111111111111111";

// kComTrue alone counts as true: a flag given as 1 comes out false. The cases with present = 1 or
// purchaseCard = 1 depend on this, as their expected messages are built through it. The keyed flag
// is not read this way but compared with 0.
bool True(ComBool flag) { return flag == kComTrue; }

// The arguments common to the calls below, inherited so that a case can change them like any other
// field. The three user texts go into Call but into no Message, so a test that compares messages
// also shows that they are not sent to the host. The empty market keeps the e-commerce rules out
// of play until a case sets one.
struct Users {
  std::string user1 = "u1", user2 = "u2", user3 = "u3";
  std::string routing, shift, clerk = "C1", merchant = "M1", bank = "B1", market;
};

// The defaults make a swiped return that is accepted as it stands, so a case changes just the
// fields its rule is about. Call and Message read the same fields; a new argument has to be added
// to both, or the expected message no longer matches the call.
struct Return : Users {
  ComBool keyed = 0, purchaseCard = 0, override = 0, contactless = 0;
  // The date is written without its leading zero: in C++ a leading zero makes the literal octal,
  // and 061208 would not compile because of its 8.
  ComLong amount = 1000, amount2 = 0, item = 3, orgDate = 61208, orgTime = 134501;
  std::string track = kTrack2, account, expiry, customer, batch = "0012";
  HRESULT Call(IRetail& r, std::string& out) const {
    return r.CCReturnReq(keyed, purchaseCard, override, contactless, amount, amount2, track, account, expiry, customer,
                         batch, item, orgDate, orgTime, routing, shift, clerk, merchant, bank, market, user1, user2,
                         user3, out);
  }
  // The expected text is built with the program's own request class. The tests therefore check
  // which value lands in which argument, and with what flag meaning, and not the layout of the
  // message itself. Any keyed value but 0 counts as keyed, while the other flags need kComTrue.
  std::string Message() const {
    return testing::MessageOf(CCRetTranReq(True(override), routing, keyed != 0, True(purchaseCard), True(contactless),
                                           track, amount, amount2, customer, account, expiry, batch, item, orgDate,
                                           orgTime, shift, clerk, merchant, bank, market));
  }
};

// The force's and the completion's arguments.
struct Capture : Users {
  // Picks the method in Call and the request class in Message together, so that the two cannot
  // disagree about which operation a case is testing.
  bool completion = false;
  ComBool keyed = 0, present = kComTrue, recurring = 0, purchaseCard = 0, override = 0, offline = 0, contactless = 0;
  ComLong amount = 1000, orgAuth = 1200, amount2 = 0;
  std::string orgApp = "654321", avs = "Y", authChar = "A", transId = "123456789012345", validation = "AB12",
              source = "5", response = "00", receipt = "R77", customer, track = kTrack2, account, expiry,
              cvv2Result = "M", entryMode, acqRef, marketData, merchantType;
  HRESULT Call(IRetail& r, std::string& out) const {
    // Both methods have the same signature, so one member pointer and one argument list serve
    // them. If either method gains a parameter, the conditional no longer compiles and the two
    // need calls of their own.
    auto method = completion ? &IRetail::CCPreAuthCompletion : &IRetail::CCForceReq;
    return (r.*method)(keyed, present, recurring, purchaseCard, override, offline, contactless, amount, orgAuth, orgApp,
                       amount2, avs, authChar, transId, validation, source, response, receipt, customer, track, account,
                       expiry, cvv2Result, routing, shift, clerk, merchant, bank, market, entryMode, acqRef, marketData,
                       merchantType, user1, user2, user3, out);
  }
  // The two request classes take the same constructor arguments in the same order, which lets one
  // body build either. The order is not that of the method: the approval code and receipt come
  // before the track and the amounts here.
  template <typename Request>
  std::string MessageAs() const {
    return testing::MessageOf(Request(True(override), routing, keyed != 0, True(present), True(recurring),
                                      True(purchaseCard), True(contactless), orgApp, receipt, avs, authChar, transId,
                                      validation, source, response, track, amount, orgAuth, amount2, customer, account,
                                      expiry, cvv2Result, shift, clerk, merchant, bank, market, True(offline),
                                      entryMode, acqRef, marketData, merchantType));
  }
  std::string Message() const {
    return completion ? MessageAs<CCPreAuthCompletionTranReq>() : MessageAs<CCForceTranReq>();
  }
};

// There is no track and no keyed flag here: a void names its transaction by the item number.
// Account and expiry may both be empty, as an accepted case shows.
struct Void : Users {
  std::string account = kVisa, expiry = "1229", entryMode;
  ComLong amount = 1000, item = 3;
  HRESULT Call(IRetail& r, std::string& out) const {
    return r.CCVoidReq(account, expiry, amount, item, routing, shift, clerk, merchant, bank, market, entryMode, user1,
                       user2, user3, out);
  }
  std::string Message() const {
    // The constructor wants the amount before the account, the method after the expiry. Amount and
    // item are both numbers and most of the rest are texts, so the compiler would not notice two
    // of a kind being swapped.
    return testing::MessageOf(
        CCVoidTranReq(routing, amount, account, expiry, item, shift, clerk, merchant, bank, market, entryMode));
  }
};

// Like the void it names an earlier item, but here an empty account is refused with 0x80040045.
struct Adjustment : Users {
  ComBool purchaseCard = 0;
  std::string account = kVisa, expiry = "1229";
  ComLong amount = 1000, item = 3, amount2 = 0;
  HRESULT Call(IRetail& r, std::string& out) const {
    return r.CCAdjustmentReq(purchaseCard, account, expiry, amount, item, amount2, routing, shift, clerk, merchant,
                             bank, market, user1, user2, user3, out);
  }
  std::string Message() const {
    return testing::MessageOf(CCAdjTranReq(True(purchaseCard), routing, amount, amount2, account, expiry, item, shift,
                                           clerk, merchant, bank, market));
  }
};

// A swiped pre-authorisation by default. Both CVV2 fields start empty, which passes the rules; a
// value without an indicator, or indicator 1 without a value, is refused as a mismatch.
struct PreAuth : Users {
  ComBool keyed = 0, present = kComTrue, recurring = 0, purchaseCard = 0, contactless = 0;
  ComLong amount = 1000;
  std::string zip, address, track = kTrack2, account, expiry, cvv2Presence, cvv2Value;
  // The card-present flag the request must carry.
  bool sentPresent = true;
  HRESULT Call(IRetail& r, std::string& out) const {
    return r.CCPreAuthReq(keyed, present, recurring, purchaseCard, contactless, amount, zip, address, track, account,
                          expiry, cvv2Presence, cvv2Value, routing, shift, clerk, merchant, bank, market, user1, user2,
                          user3, out);
  }
  // Uses sentPresent instead of True(present), because the flag sent does not follow from the
  // argument by that rule: with present = 1 a swiped card is expected to go out as present and a
  // keyed one as not present. A force with present = 1 differs, going out as not present even when
  // swiped.
  std::string Message() const {
    return testing::MessageOf(CCPreAuthTranReq(routing, keyed != 0, sentPresent, True(recurring), True(purchaseCard),
                                               True(contactless), zip, address, track, amount, account, expiry,
                                               cvv2Presence, cvv2Value, shift, clerk, merchant, bank, market));
  }
};

// The defaults reverse a keyed Visa sale of type 0 down from 1000 to 500, the amount
// kReversalAnswer carries too. The account check on Visa applies to type 0; type 4 with a
// MasterCard number is accepted below.
struct Reversal : Users {
  ComLong type = 0, newAmount = 500, orgAuth = 1000;
  std::string account = kVisa, expiry = "1229", orgApp = "654321", authChar = "A", transId = "123456789012345", acqRef;
  ComBool keyed = kComTrue, present = 0, recurring = 0, purchaseCard = 0;
  HRESULT Call(IRetail& r, std::string& out) const {
    return r.CCParReversalReq(type, account, expiry, newAmount, orgAuth, orgApp, authChar, transId, acqRef, keyed,
                              present, recurring, purchaseCard, routing, shift, clerk, merchant, bank, market, user1,
                              user2, user3, out);
  }
  std::string Message() const {
    return testing::MessageOf(CCParRevTranReq(type, account, expiry, newAmount, orgAuth, orgApp, authChar, transId,
                                              acqRef, True(keyed), True(present), True(recurring), True(purchaseCard),
                                              routing, shift, clerk, merchant, bank, market));
  }
};

// One call of a method: how to make it and the message it must send.
struct Call {
  // Takes the Retail object as an argument because the tables are filled before the host and
  // engine of a case are started; RetailCreditTest::Run hands it over at the moment of the call.
  std::function<HRESULT(IRetail&, std::string&)> Make;
  // Built when asked for, from the same captured arguments as the call, so the refusal cases never
  // need a request object for their invalid values.
  std::function<std::string()> Message;
};

// Takes the arguments by value: the change is made on a copy, and each of the two lambdas keeps
// its own copy of the result. A shared starting point such as keyedForce is therefore left as it
// was for the next case, and the returned Call outlives the locals it came from.
template <typename Args, typename Change>
Call With(Args args, Change change) {
  change(args);
  return {[args](IRetail& r, std::string& out) { return args.Call(r, out); }, [args] { return args.Message(); }};
}
template <typename Args>
Call As(const Args& args) {
  return With(args, [](Args&) {});
}

// A one-character string and not a char: "L1" + kFs then joins texts, where adding a char to a
// literal would move the pointer instead. It stands above the answers because globals in one
// source file are initialised from top to bottom.
const std::string kFs(1, testing::kFS);
// A card answer: approval code 123456, item 0003 of batch 0012.
// The card answer with item number `item`: a void's or an adjustment's
// answer echoes the item it names.
std::string CardAnswerOfItem(const std::string& item) {
  // Two kFs in a row make an empty field, so they must stay even though nothing stands between
  // them. With item "0003" the text begins L1, AP, 0012, 0003, 1000, and the 123456 further on is
  // what the calls give back in their out text.
  return "L1" + kFs + "AP" + kFs + "0012" + kFs + item + kFs + "1000" + kFs + "061208134501000" + kFs + "Y" + kFs +
         "123456" + kFs + "1000" + kFs + kFs + "aAb1234567890" + kFs + kFs + "M";
}
const std::string kCardAnswer = CardAnswerOfItem("0003");
// A partial reversal's answer: action code 000.
const std::string kReversalAnswer =
    "L1" + kFs + "AP" + kFs + "061208134501000" + kFs + "500" + kFs + "0" + kFs + "aAb1234567890";

class RetailCreditTest : public testing::RetailTest<testing::HostLinkTest> {
 protected:
  // The host answering every request with `answer`, and more options.
  void StartAnswering(const std::string& answer, const std::string& more = "") {
    // The extra options are pasted in behind the default answer and inside the closing brace, so a
    // non-empty text must begin with a comma, as in the silent host's. The answer goes through
    // testing::Json first because it holds separators and is placed between quotes.
    StartHost("{\"default\": \"" + testing::Json(answer) + "\"" + more + "}");
  }
  HRESULT Run(const Call& call, std::string& out) { return call.Make(*Retail(), out); }
};

// Several cases break more than one rule at once, and the expected code then shows which rule is
// met first. A swiped force with present = 0 and market "E" breaks two and must give 0x80040040,
// not the e-commerce code 0x80040034. Reordering the checks in the program would show up here.
TEST_F(RetailCreditTest, TheRulesFailInTheirOrderWithoutTouchingTheHost) {
  struct Case {
    const char* name;
    Call call;
    HRESULT result;
    const char* text;
  };
  // Texts shared by several cases. They are compared with what the caller receives, so spacing and
  // wording belong to the interface, down to the blank at the end of the account text.
  const char* invalid = "Invalid parameter passed";
  const char* notPresent = "Card Should be present for Swiped Transactions";
  const char* presentECom = "For Ecommerce Transaction Card Present cannot be TRUE";
  const char* swipedECom = "Ecommerce supported only for Keyed Transactions";
  const char* noExpiry = "Expiry Date is a must for KEYED Transactions";
  const char* eComReceipt = "ZipCode or Receipt not found.  Both are required for ECom Transactions.";
  const char* noCustomer = "Customer Code is a must for Purchase Card Transactions";
  const char* noAccount = "Not a valid Account Number.  Account number should not be empty. ";
  const char* mismatch = "Mismatch between CVV2 Presence Indicator and Value";
  // Keyed with an expiry but deliberately no account, so it fails the account rule unchanged and
  // other cases can show which rules come before that one. The value 1 is enough to count as
  // keyed.
  Capture keyedForce;
  keyedForce.keyed = 1;
  keyedForce.track = "";
  keyedForce.expiry = "1229";
  Capture completion;
  completion.completion = true;
  // Complete for a keyed call, ZIP code included, so that each case below can take away or add the
  // one thing it tests.
  PreAuth keyedPreAuth;
  keyedPreAuth.keyed = kComTrue;
  keyedPreAuth.track = "";
  keyedPreAuth.account = kVisa;
  keyedPreAuth.expiry = "1229";
  keyedPreAuth.zip = "97201";
  // A present flag of 1 falls between the rules. It is not 0, so a swiped force passes the first
  // check; it is not kComTrue, so the rule against present e-commerce does not apply either, and
  // market "E" ends in 0x80040034 instead of 0x80040041. Case matters in the market: a keyed force
  // without a receipt gives 0x80040035 for "E" but 0x80040039 for "e".
  const Case cases[] = {
      {"return, item 10000", With(Return(), [](Return& a) { a.item = 10000; }), MakeHResult(0x80040004), invalid},
      {"return, swiped e-commerce", With(Return(), [](Return& a) { a.market = "E"; }), MakeHResult(0x80040034),
       swipedECom},
      {"return, keyed as 1: the expiry before the customer code",
       With(Return(), [](Return& a) { a.keyed = 1, a.purchaseCard = kComTrue; }), MakeHResult(0x80040044), noExpiry},
      {"return, purchase card without a customer code", With(Return(), [](Return& a) { a.purchaseCard = kComTrue; }),
       MakeHResult(0x80040205), noCustomer},
      {"return, a purchase card given as 1 is none: the account rule decides",
       With(Return(), [](Return& a) { a.keyed = 1, a.expiry = "1229", a.purchaseCard = 1; }), MakeHResult(0x80040045),
       noAccount},
      {"force, swiped and not present", With(Capture(), [](Capture& a) { a.present = 0, a.market = "E"; }),
       MakeHResult(0x80040040), notPresent},
      {"force, present and e-commerce", With(Capture(), [](Capture& a) { a.market = "E"; }), MakeHResult(0x80040041),
       presentECom},
      {"force, present as 1 and e-commerce", With(Capture(), [](Capture& a) { a.present = 1, a.market = "E"; }),
       MakeHResult(0x80040034), swipedECom},
      {"force, keyed without expiry or account",
       With(keyedForce, [](Capture& a) { a.expiry = "", a.purchaseCard = kComTrue; }), MakeHResult(0x80040044),
       noExpiry},
      {"force, keyed e-commerce without a receipt",
       With(keyedForce, [](Capture& a) { a.market = "E", a.present = 0, a.receipt = ""; }), MakeHResult(0x80040035),
       eComReceipt},
      {"force, keyed lower-case e, not present, no receipt",
       With(keyedForce, [](Capture& a) { a.market = "e", a.present = 0, a.receipt = ""; }), MakeHResult(0x80040039),
       "Receipt Number not found.  Its must for transactions with Card Not Present."},
      {"force, swiped with present 1 and no receipt",
       With(Capture(), [](Capture& a) { a.present = 1, a.receipt = ""; }), MakeHResult(0x80040039),
       "Receipt Number not found.  Its must for transactions with Card Not Present."},
      {"force, swiped present, recurring, no receipt",
       With(Capture(), [](Capture& a) { a.recurring = kComTrue, a.receipt = ""; }), MakeHResult(0x80040036),
       "Receipt Number not found.  Its must for Transaction with Card Not Present."},
      {"force, keyed, the customer code before the account",
       With(keyedForce, [](Capture& a) { a.purchaseCard = kComTrue; }), MakeHResult(0x80040205), noCustomer},
      {"force, keyed without an account", As(keyedForce), MakeHResult(0x80040045), noAccount},
      {"completion, swiped and not present", With(completion, [](Capture& a) { a.present = 0; }),
       MakeHResult(0x80040040), notPresent},
      {"completion, keyed without an account", With(keyedForce, [](Capture& a) { a.completion = true; }),
       MakeHResult(0x80040045), noAccount},
      {"void, item 10000", With(Void(), [](Void& a) { a.item = 10000; }), MakeHResult(0x80040004), invalid},
      {"adjustment, item 10000", With(Adjustment(), [](Adjustment& a) { a.item = 10000; }), MakeHResult(0x80040004),
       invalid},
      {"adjustment without an account", With(Adjustment(), [](Adjustment& a) { a.account = ""; }),
       MakeHResult(0x80040045), noAccount},
      {"pre-auth, swiped and not present", With(PreAuth(), [](PreAuth& a) { a.present = 0; }), MakeHResult(0x80040040),
       notPresent},
      {"pre-auth, keyed, present and e-commerce", With(keyedPreAuth, [](PreAuth& a) { a.market = "E"; }),
       MakeHResult(0x80040041), presentECom},
      {"pre-auth, swiped recurring", With(PreAuth(), [](PreAuth& a) { a.recurring = kComTrue; }),
       MakeHResult(0x80040038), "Recurring supported only for Keyed Transactions"},
      {"pre-auth, swiped with present 1 and e-commerce",
       With(PreAuth(), [](PreAuth& a) { a.present = 1, a.market = "E"; }), MakeHResult(0x80040034), swipedECom},
      {"pre-auth, keyed without expiry or ZIP code", With(keyedPreAuth, [](PreAuth& a) { a.expiry = "", a.zip = ""; }),
       MakeHResult(0x80040044), noExpiry},
      {"pre-auth, keyed e-commerce without a ZIP code",
       With(keyedPreAuth, [](PreAuth& a) { a.present = 0, a.market = "E", a.zip = ""; }), MakeHResult(0x80040035),
       eComReceipt},
      {"pre-auth, keyed without a ZIP code", With(keyedPreAuth, [](PreAuth& a) { a.zip = ""; }),
       MakeHResult(0x80040032), "ZipCode cannot be empty for keyed transactions"},
      {"pre-auth, a CVV2 value without an indicator", With(PreAuth(), [](PreAuth& a) { a.cvv2Value = "123"; }),
       MakeHResult(0x80040304), mismatch},
      {"pre-auth, indicator 1 without a value", With(PreAuth(), [](PreAuth& a) { a.cvv2Presence = "1"; }),
       MakeHResult(0x80040304), mismatch},
      {"pre-auth, indicator 2 with a value",
       With(PreAuth(), [](PreAuth& a) { a.cvv2Presence = "2", a.cvv2Value = "123"; }), MakeHResult(0x80040304),
       mismatch},
      {"pre-auth, indicator 3", With(PreAuth(), [](PreAuth& a) { a.cvv2Presence = "3"; }), MakeHResult(0x80040042),
       "Invalid CVV2 Presence Indicator. Should be 0,1,2 or 9"},
      {"reversal, type 8", With(Reversal(), [](Reversal& a) { a.type = 8; }), MakeHResult(0x80040203),
       "Invalid Reversal.  lTranTypeToReverse shoule be 1, 2 or 3 for Purchase, Return & Override Respectively."},
      {"reversal, type -1", With(Reversal(), [](Reversal& a) { a.type = -1; }), MakeHResult(0x80040203),
       "Invalid Reversal.  lTranTypeToReverse shoule be 1, 2 or 3 for Purchase, Return & Override Respectively."},
      {"reversal of type 0, a MasterCard", With(Reversal(), [](Reversal& a) { a.account = "5500000000000004"; }),
       MakeHResult(0x80040204), "Only Visa Card Transactions can be Reversed"},
      {"reversal of type 0, no account", With(Reversal(), [](Reversal& a) { a.account = ""; }), MakeHResult(0x80040204),
       "Only Visa Card Transactions can be Reversed"},
      {"void, a control character in a text", With(Void(), [](Void& a) { a.clerk = "C\x01"; }), MakeHResult(0x80040004),
       invalid},
  };
  // Started once for the whole table, unlike the accepted calls: no case here gets as far as
  // needing an answer.
  Start("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A value no call returns, so a refusal that cleared or overwrote the caller's text would be
    // noticed.
    std::string out = "kept";
    EXPECT_EQ(Run(c.call, out), c.result);
    ExpectRefusalText(ErrorText(), c.text);
    EXPECT_EQ(out, "kept");
  }
  // Checked once after the loop, for all the cases together: no dialling, no row and no remembered
  // request. A failure here does not name its case, as the trace has gone out of scope by then.
  EXPECT_TRUE(modem_->Dials().empty());
  EXPECT_TRUE(Column("QVID").empty());
  EXPECT_EQ(LastRequest(), "");

  // Comes last because the engine stays stopped afterwards. The default void breaks none of the
  // rules above, so its refusal can come from the stopped link alone.
  engine_->StopCommThread();
  std::string out = "kept";
  EXPECT_EQ(Run(As(Void()), out), MakeHResult(0x80040030));
  EXPECT_EQ(ErrorText(), "Server Not Running");
}

// Follows each accepted call to four places: the text given back, the one message the host
// received, the type of the stored row and the remembered last request.
TEST_F(RetailCreditTest, AcceptedCallsReachTheHostAndTheirRows) {
  struct Case {
    const char* name;
    Call call;
    // Set for each case because a void's or adjustment's answer has to name the item that was
    // asked for: item -5 needs "-5" in the answer, where the general card answer says 0003.
    std::string answer;  // the host's
    const char* out;
    // A list, so that a call which must store nothing can be told apart from one row of the wrong
    // type. An empty list means no row at all.
    std::vector<std::string> types;  // TRANTYPE of the rows afterwards
    // True for the returns, forces, completions, voids and adjustments in the table, false for the
    // pre-authorisations and reversals.
    bool keepsLastRequest;
  };
  // Unlike the refusal test's version this one has an account and says the card is not present.
  // The default receipt R77 is then what lets it through, since a force with the card not present
  // and no receipt is refused.
  Capture keyedForce;
  keyedForce.keyed = kComTrue;
  keyedForce.present = 0;
  keyedForce.track = "";
  keyedForce.account = kVisa;
  keyedForce.expiry = "1229";
  Capture completion;
  completion.completion = true;
  // The override flag changes the row's type: 4 becomes 5 for a return, 3 becomes 11 for a force
  // and 12 becomes 999 for a completion. The offline flag leaves a force at 3. Items 9999 and -5
  // pass where 10000 was refused, so the limit is on the upper side. A CVV2 indicator "X" passes
  // although "3" does not.
  const Case cases[] = {
      {"return, item 0, lower-case e",
       With(Return(), [](Return& a) { a.item = 0, a.market = "e"; }),
       kCardAnswer,
       "123456",
       {"4"},
       true},
      {"return override, purchase card given as 1",
       With(Return(), [](Return& a) { a.override = kComTrue, a.purchaseCard = 1; }),
       kCardAnswer,
       "123456",
       {"5"},
       true},
      {"force, offline and swiped with present TRUE",
       With(Capture(), [](Capture& a) { a.offline = kComTrue; }),
       kCardAnswer,
       "123456",
       {"3"},
       true},
      {"force, swiped with present 1 and a receipt: sent as not present",
       With(Capture(), [](Capture& a) { a.present = 1; }),
       kCardAnswer,
       "123456",
       {"3"},
       true},
      {"force override, keyed",
       With(keyedForce, [](Capture& a) { a.override = kComTrue; }),
       kCardAnswer,
       "123456",
       {"11"},
       true},
      {"completion", As(completion), kCardAnswer, "123456", {"12"}, true},
      {"completion override",
       With(completion, [](Capture& a) { a.override = kComTrue; }),
       kCardAnswer,
       "123456",
       {"999"},
       true},
      {"void, item -5, no account or expiry",
       With(Void(), [](Void& a) { a.item = -5, a.account = "", a.expiry = ""; }),
       CardAnswerOfItem("-5"),
       "123456",
       {"6"},
       true},
      {"adjustment, item 9999, purchase card",
       With(Adjustment(), [](Adjustment& a) { a.item = 9999, a.purchaseCard = kComTrue; }),
       CardAnswerOfItem("9999"),
       "123456",
       {"9"},
       true},
      {"pre-auth, swiped with present 1",
       With(PreAuth(), [](PreAuth& a) { a.present = 1, a.cvv2Presence = "X"; }),
       kCardAnswer,
       "123456",
       {"7"},
       false},
      {"pre-auth, keyed with present 1 and CVV2",
       With(PreAuth(),
            [](PreAuth& a) {
              // sentPresent is the expectation and not an argument: it has to be set by hand next
              // to present = 1, since Message would otherwise expect the card to be sent as
              // present.
              a.keyed = kComTrue, a.present = 1, a.sentPresent = false, a.track = "", a.account = kVisa,
              a.expiry = "1229", a.zip = "97201", a.cvv2Presence = "1", a.cvv2Value = "123";
            }),
       kCardAnswer,
       "123456",
       {"7"},
       false},
      {"reversal of type 0", As(Reversal()), kReversalAnswer, "000", {"8"}, false},
      {"reversal of type 4, a MasterCard: no row",
       With(Reversal(), [](Reversal& a) { a.type = 4, a.account = "5500000000000004"; }),
       kReversalAnswer,
       "000",
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's row, so that the columns read below hold this case's rows alone.
    db_->RunWriteTransaction([&] { db_->Exec("delete from qvtransaction"); });
    // Started anew for each case, with that case's answer. The comparison with a single message
    // further down needs the host's record to begin empty each time.
    StartAnswering(c.answer);
    std::string out = "kept";
    ASSERT_EQ(Run(c.call, out), S_OK) << ErrorText();
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(Messages(), std::vector<std::string>{c.call.Message()});
    EXPECT_EQ(Column("TRANTYPE"), c.types);
    // A call that does not keep its request must leave an empty text, and not the request of the
    // case before it. The first pre-authorisation shows this, as it follows an adjustment that
    // kept its own.
    EXPECT_EQ(LastRequest(), c.keepsLastRequest ? c.call.Message() : "");
    // With no row there is no result code either, and comparing an empty column with one "000"
    // would fail.
    if (!c.types.empty()) {
      EXPECT_EQ(Column("RESULTCODE"), std::vector<std::string>{"000"});
    }
  }
}

// The sale a return by reference refunds, handed through IGeneral before the
// return's call, is in the return's row (and never in the host's message);
// a mark another call meets first is dropped with it; a text that is no
// sale's key is refused and marks nothing.
TEST_F(RetailCreditTest, AReturnKeepsInItsRowTheSaleHandedBeforeIt) {
  struct Case {
    const char* name;
    // An empty text means that SetRefundedSale is not called at all, not that it is called with an
    // empty key.
    std::string sale;  // handed; none when empty
    bool valid;
    // Puts a refused force between handing over the sale and the return.
    bool anotherCallFirst;
    const char* kept;  // the return row's ORIGHOSTTRANSID
  };
  // The length limit is tested on both sides: 10 digits, a slash and 9 digits make 20 characters
  // and pass, one digit more makes 21 and is refused. The text with a NUL needs its length of 5
  // given, since a string built from the bare literal would end at the NUL and hold just "3".
  const Case cases[] = {
      // Valid: item and batch as the store keys them.
      {"item and batch", "3/12", true, false, "3/12"},
      {"the longest the column takes", "1234567890/123456789", true, false, "1234567890/123456789"},
      {"nothing handed", "", true, false, ""},
      {"handed, then another call first", "3/12", true, true, ""},
      // Hostile: every part missing, cut, oversize, or not digits.
      {"a NUL inside", std::string("3\0/12", 5), false, false, ""},
      {"no slash", "312", false, false, ""},
      {"no item", "/12", false, false, ""},
      {"no batch", "3/", false, false, ""},
      {"two slashes", "3/1/2", false, false, ""},
      {"a letter", "3/1a", false, false, ""},
      {"a sign", "-3/12", false, false, ""},
      {"a space", " 3/12", false, false, ""},
      {"a quote", "3/12'", false, false, ""},
      {"longer than the column", "12345678901/123456789", false, false, ""},
      {"oversize", std::string(100000, '1') + "/1", false, false, ""},
  };
  // Built on the fixture's engine_, the same one whose stopping makes the Retail calls fail in the
  // rule test. The sale handed over here can reach the return through what the two objects share.
  CGeneral general(*engine_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db_->RunWriteTransaction([&] { db_->Exec("delete from qvtransaction"); });
    // Compares success with the expectation, so a refusal may carry any failure code.
    if (!c.sale.empty()) EXPECT_EQ(general.SetRefundedSale(c.sale) == S_OK, c.valid);
    if (c.anotherCallFirst) {
      // Refused by its own rules before the host: a call all the same.
      std::string none;
      // Keyed with an empty expiry, so it is refused before the host is needed. That is enough to
      // use up the mark: the return after it must store an empty reference.
      EXPECT_NE(Run(With(Capture(), [](Capture& a) { a.keyed = 1, a.track = "", a.expiry = ""; }), none), S_OK);
    }
    // Comes after the sale has been handed over, so the mark must also survive the start of the
    // host.
    StartAnswering(kCardAnswer);
    std::string out;
    const Call refund = As(Return());
    ASSERT_EQ(Run(refund, out), S_OK) << ErrorText();
    // CCRetTranReq is given no sale reference, so an exact match shows that the reference did not
    // go out to the host.
    EXPECT_EQ(Messages(), std::vector<std::string>{refund.Message()});
    // Also catches a mark that is left over: the case with nothing handed follows one that stored
    // a 20-character key, and must still find the column empty.
    EXPECT_EQ(Column("ORIGHOSTTRANSID"), std::vector<std::string>{c.kept});
  }
}

// Each went out: the pre-authorisation and the reversal of kind 0 (the rest
// of a completion) keep their rows of unknown outcome; the reversal of a
// timed-out sale (kind 1) keeps none, the sale's own row staying due.
TEST_F(RetailCreditTest, APreAuthorisationOrReversalThatTimesOutFailsAtOnce) {
  ::setenv(kLinkWindowsVariable, testing::kSilentHostLinkWindows, 1);
  // Three calls against a host that stays silent, under the shortened time windows set just above
  // so that the wait is brief. Rows are not deleted between them, because the count is taken after
  // the loop.
  for (const Call& call :
       {As(PreAuth()), As(Reversal()), With(Reversal(), [](Reversal& a) { a.type = 1; })}) {
    // The host still records what it receives, so the message can be checked although no answer
    // comes.
    StartAnswering(kCardAnswer, R"(, "silent": true)");
    std::string out = "kept";
    EXPECT_EQ(Run(call, out), MakeHResult(0x80040020));
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(ErrorText(), WithOutcomeUnknown("Connection Timed out"));
    EXPECT_EQ(Messages(), std::vector<std::string>{call.Message()});
  }
  // Two rows from three calls. The round brackets matter: they ask for two copies of the code,
  // where braces would try to list the elements.
  EXPECT_EQ(Column("RESULTCODE"), std::vector<std::string>(2, kOutcomeUnknownCode));
}

TEST_F(RetailCreditTest, APartialReversalAnswersTheActionCodeAndStoresOnlyKindZero) {
  // An approved row of batch 0015 before it: the reversal's answer has no batch.
  CTranData earlier;
  // Just these three fields are set; the description stays empty, which the last column check
  // relies on.
  earlier.TRANTYPE = "1";
  earlier.RESULTCODE = "000";
  earlier.BATCHNO = "0015";
  ASSERT_TRUE(CDatabase().AddRecordData(earlier));

  // The host's second answer, a second later.
  std::string later = kReversalAnswer;
  // Swaps six characters for six, so 061208134501000 becomes 061208134502000 and the other fields
  // keep their places.
  later.replace(later.find("134501"), 6, "134502");
  // The queued answers are used in order: the first goes to the reversal of type 2, the second to
  // that of type 0.
  StartHost("{\"queue\": [\"" + testing::Json(kReversalAnswer) + "\", \"" + testing::Json(later) + "\"]}");
  std::string out = "kept";
  ASSERT_EQ(Run(With(Reversal(), [](Reversal& a) { a.type = 2; }), out), S_OK) << ErrorText();
  EXPECT_EQ(out, "000");
  // The reversal of type 2 succeeded and gave its action code, yet the earlier sale is still the
  // one row.
  EXPECT_EQ(Column("TRANTYPE"), std::vector<std::string>{"1"});

  ASSERT_EQ(Run(As(Reversal()), out), S_OK) << ErrorText();
  EXPECT_EQ(out, "000");
  EXPECT_EQ(Column("TRANTYPE"), (std::vector<std::string>{"1", "8"}));
  // The second 0015 cannot come from the host, whose reversal answer has no batch field; it is
  // taken over from the approved row stored before.
  EXPECT_EQ(Column("BATCHNO"), (std::vector<std::string>{"0015", "0015"}));
  EXPECT_EQ(Column("DESCRIPTION"), (std::vector<std::string>{"", "AP"}));
  // Both reversals reached the host, although one of them left no row.
  EXPECT_EQ(Messages().size(), 2u);
}

}  // namespace
}  // namespace quorlen
