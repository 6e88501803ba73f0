// Every request message byte for byte, and the refusals that leave the
// caller's buffer as it was.
#include <unistd.h>

#include <string>
#include <vector>

#include "linkservers/support/record_texts.h"
#include "platform/logged_text.h"
#include "tests/KDRCom/messages/request_builders.h"

namespace quorlen::testing {
namespace {

using RequestMessagesTest = RequestTest;

// The request comes from a callable, so it is built inside the test's loop, after the fixture has
// written its settings file and under the trace that carries the case's name.
struct Case {
  const char* name;
  MakeRequest make;
  std::string expected;  // "|" for FS
};

// Head is built from this value at program start, and variables of one source file are initialised
// in the order of their definition, so Ids has to stay above Head.
const std::string Ids = "213500900000000000123";  // from the settings file
// The six characters of the transaction code follow CM1 without a separator, so an expected text
// continues directly with them, as in CM1003001.
const std::string Head = "*02|" + Ids + "|CM1";   // no routing data, the settings' ids

// An e-check frame: STX, body, ETX and the LRC (the body's bytes XORed, then 0x03).
std::string Frame(const std::string& body, char lrc) { return "\x02" + body + "\x03" + lrc; }

// A swiped card fills one field, the track, while a keyed or offline card fills two, account and
// expiry, so the later fields move by one separator. The third character of the transaction code
// is 3 for an ordinary Visa sale and 4 for a purchase card. A keyed JCB purchase ends its code in
// 9101, or in 9111 with the override. Values that are not given keep their separators, so the
// position of the later fields does not change.
std::vector<Case> CreditCases() {
  return {
      {"swiped card-present Visa purchase", [] { return Purchase{}.Make(); },
       Head + "003001|210100200000|" + kTrack2 + "|1000||aY||aR|||||"},
      {"contactless purchase", [] { return Purchase{.contactless = true}.Make(); },
       Head + "003001|410100900000|" + kTrack2 + "|1000||aY||aR|||||"},
      {"keyed purchase with a 5-digit ZIP code",
       [] {
         // The ZIP code is filled with blanks to nine characters before the address follows in the
         // same field: 12345, four blanks, then the street. With address data the code starts with
         // 17 instead of 00.
         return Purchase{.keyed = true, .zip = "12345", .address = "1 Main Street", .track = "", .account = kVisa,
                         .expiry = "1225"}
             .Make();
       },
       Head + "173001|210100700000|4111111111111111|1225|1000||aY|12345    1 Main Street|aR|||||"},
      {"purchase card with a full ZIP code and an address cut to 20",
       [] {
         // A ZIP code of nine characters needs no filling, so the address starts right behind it
         // and ends after 20 characters, at "A very long street n". The second amount, 150, has
         // its own field behind the first.
         return Purchase{.keyed = true, .purchaseCard = true, .zip = "123456789",
                         .address = "A very long street name beyond twenty", .track = "", .amount2 = 150,
                         .account = kVisa, .expiry = "1225"}
             .Make();
       },
       Head + "174001|210100700000|4111111111111111|1225|1000|150|aY|123456789A very long street n|aR|||||"},
      {"keyed JCB purchase",
       [] { return Purchase{.keyed = true, .track = "", .account = kJcb, .expiry = "1225"}.Make(); },
       Head + "009101|210100700000|3530111333300000|1225|1000||||aR|||||"},
      {"keyed JCB purchase with override",
       [] { return Purchase{.override = true, .keyed = true, .track = "", .account = kJcb, .expiry = "1225"}.Make(); },
       Head + "009111|210100700000|3530111333300000|1225|1000||||aR|||||"},
      {"swiped JCB card without an account number keeps the plain code",
       [] { return Purchase{.track = "3530111333300000=2512101"}.Make(); },
       Head + "003001|210100200000|3530111333300000=2512101|1000||||aR|||||"},
      {"keyed Visa with CVV2 presence 1 and a 2-digit value",
       [] {
         // The CVV2 field is six characters long and ends with the value, right-aligned in four
         // places: 12 becomes two blanks and 12. For Visa the two characters in front of it are
         // 11.
         return Purchase{.keyed = true, .track = "", .account = kVisa, .expiry = "1225", .cvv2Presence = "1",
                         .cvv2Value = "12"}
             .Make();
       },
       Head + "003001|210100700000|4111111111111111|1225|1000||aY||aR||||11  12|"},
      {"CVV2 presence 9 sends no CVV2 field",
       [] {
         // The value 12 is dropped although it was given. The field stays as an empty one, so the
         // number of separators is the same as with a value.
         return Purchase{.keyed = true, .track = "", .account = kVisa, .expiry = "1225", .cvv2Presence = "9",
                         .cvv2Value = "12"}
             .Make();
       },
       Head + "003001|210100700000|4111111111111111|1225|1000||aY||aR|||||"},
      {"recurring keyed Visa sends no CVV2 field",
       [] {
         // Presence 1 with a value would normally fill the field, but recurring takes precedence
         // and leaves it empty. The flag shows in two other places: fB in the brand data and the
         // changed POS condition code.
         return Purchase{.keyed = true, .recurring = true, .track = "", .account = kVisa, .expiry = "1225",
                         .cvv2Presence = "1", .cvv2Value = "12"}
             .Make();
       },
       Head + "003001|210140720000|4111111111111111|1225|1000||aYfB||aR|||||"},
      {"keyed MasterCard CVV2",
       [] {
         // For MasterCard the two leading characters are blank, so the 123 stands behind three
         // blanks: two for the lead and one from the alignment in four places.
         return Purchase{.keyed = true, .track = "", .account = kMasterCard, .expiry = "1225", .cvv2Presence = "1",
                         .cvv2Value = "123"}
             .Make();
       },
       Head + "003001|210100700000|5500000000000004|1225|1000||||aR||||   123|"},
      {"keyed Discover CVV2",
       [] {
         // For Discover the lead is 1 and a blank. The value already has four digits, so no more
         // blanks are added.
         return Purchase{.keyed = true, .track = "", .account = kDiscover, .expiry = "1225", .cvv2Presence = "1",
                         .cvv2Value = "1234"}
             .Make();
       },
       Head + "003001|210100700000|6011000000000004|1225|1000||||aR||||1 1234|"},
      {"card-not-present Visa additional data",
       [] {
         // Without the card the additional data start with aD and gain the amount as k1000 and the
         // customer code as mCUST9, behind the receipt as cR1.
         return Purchase{.keyed = true, .present = false, .receipt = "R1", .track = "", .customer = "CUST9",
                         .account = kVisa, .expiry = "1225"}
             .Make();
       },
       Head + "003001|600110610000|4111111111111111|1225|1000||aY||aDcR1k1000mCUST9|||||"},
      {"card-not-present American Express additional data",
       [] {
         // For American Express the receipt is marked d instead of c, the amount part is missing,
         // and the brand data field stays empty. The receipt and customer are those of the Visa
         // case above, so the brand accounts for the difference.
         return Purchase{.keyed = true, .present = false, .receipt = "R1", .track = "", .customer = "CUST9",
                         .account = kAmex, .expiry = "1225"}
             .Make();
       },
       Head + "003001|600110610000|371449635398431|1225|1000||||aDdR1mCUST9|||||"},
      {"routing data of 6 characters", [] { return Purchase{.routing = "ROUTE6"}.Make(); },
       "*02ROUTE6|" + Ids + "|CM1003001|210100200000|" + kTrack2 + "|1000||aY||aR|||||"},
      {"routing data of 25 characters is cut to 20",
       [] { return Purchase{.routing = "ABCDEFGHIJKLMNOPQRSTUVWXY"}.Make(); },
       "*02ABCDEFGHIJKLMNOPQRST|" + Ids + "|CM1003001|210100200000|" + kTrack2 + "|1000||aY||aR|||||"},
      {"bank and merchant id, shift and clerk from the arguments",
       [] {
         // The caller's ids replace both settings ids in the second field, and shift and clerk
         // fill the two fields behind the additional data. In the next case only the bank id is
         // given, and each id falls back to the settings by itself.
         return Purchase{.shift = "1", .clerk = "C001", .merchant = "222222222222222", .bank = "111111"}.Make();
       },
       "*02|111111222222222222222|CM1003001|210100200000|" + kTrack2 + "|1000||aY||aR|1|C001|||"},
      {"bank id from the argument, merchant id from the settings",
       [] { return Purchase{.bank = "111111"}.Make(); },
       "*02|111111900000000000123|CM1003001|210100200000|" + kTrack2 + "|1000||aY||aR|||||"},
      {"offline force with override",
       [] {
         // Offline sends account and expiry instead of the track, although the card is not marked
         // as keyed, and puts a 4 in the fifth place of the code. The override leaves no mark on
         // this Visa card: the next case has none and the same 4.
         return Capture{.override = true, .aci = "A", .transId = "0123456789", .account = kVisa, .expiry = "1225",
                        .offline = true}
             .Force();
       },
       Head + "183041|210100200000|4111111111111111|1225|1000|||123456||||aAb0123456789|aR|||||"},
      {"offline purchase-card force",
       [] {
         // The purchase card changes the third character of the code to 4, fills the second amount
         // with 150 and adds the customer code as mPO1, here even with the card present.
         return Capture{.purchaseCard = true, .aci = "A", .transId = "0123456789", .amount2 = 150,
                        .customer = "PO1", .account = kVisa, .expiry = "1225", .offline = true}
             .Force();
       },
       Head + "184041|210100200000|4111111111111111|1225|1000|150||123456||||aAb0123456789|aRmPO1|||||"},
      {"keyed card-not-present force with an authorised amount",
       [] {
         // The k part takes the authorised amount of 1200 and not the amount of 1000 being forced.
         // The acquirer reference stands in the field that holds the authorisation data
         // aAb0123456789 in the cases above.
         return Capture{.keyed = true, .present = false, .receipt = "R1", .avsResult = "Y", .origAuth = 1200,
                        .account = kVisa, .expiry = "1225", .cvv2Result = "M", .acquirerRef = "ACQREF"}
             .Force();
       },
       Head + "183001|600110610000|4111111111111111|1225|1000||1200|123456||||ACQREF|aDcR1k1200||||Y|M"},
      {"completion sends an authorised amount of 0", [] { return Capture{}.Completion(); },
       Head + "153001|210100200000|" + kTrack2 + "|1000||0|||aR||||123456||"},
      {"return with no item number and no batch number", [] { return Return{.customer = "NOT SENT"}.Make(); },
       Head + "203001|210100200000|" + kTrack2 + "|1000|||0|||||||"},
      {"keyed mail-order return of a purchase card",
       [] {
         // The original date and time are numbers and are joined as they print, so 1208 and 93000
         // give 120893000 with no zero before the 9. A time of 0 adds nothing, as the next case
         // shows with 1208 alone.
         return Return{.keyed = true, .purchaseCard = true, .track = "", .amount2 = 150, .account = kVisa,
                       .expiry = "1225", .batch = "12", .item = 5, .origDate = 1208, .origTime = 93000,
                       .market = "M"}
             .Make();
       },
       Head + "204001|600110610000|4111111111111111|1225|1000|150||12|5|120893000|||||"},
      {"return with an original date and no time",
       [] { return Return{.item = 5, .origDate = 1208}.Make(); },
       Head + "203001|210100200000|" + kTrack2 + "|1000|||0|5|1208|||||"},
      {"e-commerce void",
       [] {
         // Voids and adjustments have no struct with defaults here, so their arguments are given
         // by position. For a void the last two are the market type and the POS entry mode; the 3
         // behind the expiry is the item number, sent behind the amount and two empty fields.
         return std::make_unique<CCVoidTranReq>("", 1000, kVisa, "1225", 3, "", "", "", "", "E", "");
       },
       Head + "A43001|600100700000|4111111111111111|1225|1000|||3|||||"},
      {"JCB void", [] { return std::make_unique<CCVoidTranReq>("", 1000, kJcb, "1225", 3, "", "", "", "", "", ""); },
       Head + "A49101|210100700000|3530111333300000|1225|1000|||3|||||"},
      {"purchase-card adjustment",
       [] { return std::make_unique<CCAdjTranReq>(true, "", 1000, 150, kVisa, "1225", 3, "", "", "", "", ""); },
       Head + "024001|210100700000|4111111111111111|1225|1000|150|||3||||||"},
      {"swiped pre-authorisation", [] { return PreAuth{}.Make(); },
       Head + "143001|210100200000|" + kTrack2 + "|1000||aY|||||||"},
      {"keyed purchase-card pre-authorisation",
       [] {
         // Keyed entry without address data keeps the code at 14, and the purchase card changes
         // the digit behind it from 3 to 4.
         return PreAuth{.keyed = true, .purchaseCard = true, .track = "", .account = kVisa, .expiry = "1225"}.Make();
       },
       Head + "144001|210100700000|4111111111111111|1225|1000||aY|||||||"},
  };
}

std::vector<Case> PartialReversalCases() {
  // The position in this list is the reversal type, so the order matters. There are nine entries
  // for the types 0 to 8, which must match the bound of the loop below; types 0 and 8 share the
  // code 003061.
  const char* const codes[] = {"003061", "003031", "173031", "203031", "183031",
                               "153031", "000031", "200031", "003061"};
  std::vector<Case> cases;
  for (int type = 0; type <= 8; ++type) {
    // The type is captured by value, because the callable runs after this loop has ended and its
    // variable is gone. The new amount of 500 stands before the authorised 1000.
    cases.push_back({"partial reversal by type", [type] { return PartialReversal{.type = type}.Make(); },
                     Head + codes[type] + "|210100200000|4111111111111111|1225|500|1000|123456|aAbX1|"});
  }
  // Type 3 alone would send 203031. The purchase card replaces the whole code with 004061, so the
  // type no longer shows.
  cases.push_back({"purchase-card partial reversal",
                   [] { return PartialReversal{.type = 3, .purchaseCard = true}.Make(); },
                   Head + "004061|210100200000|4111111111111111|1225|500|1000|123456|aAbX1|"});
  cases.push_back({"partial reversal of a keyed JCB e-commerce sale with reference data",
                   [] {
                     // Unlike a keyed JCB purchase, this reversal keeps the ordinary code 003061.
                     // The reference REF99 takes the place of the authorisation data, so the
                     // default aAbX1 does not appear.
                     return PartialReversal{.account = kJcb, .acquirerRef = "REF99", .keyed = true,
                                            .market = "E"}
                         .Make();
                   },
                   Head + "003061|600550770000|3530111333300000|1225|500|1000|123456|REF99|"});
  return cases;
}

std::vector<Case> BatchAndCheckCases() {
  // Called while the table is being built, not by the factories, so it may be a local. The last
  // field holds the item number in four digits: item 7 gives 0BS0A00070000 for a single item. The
  // last item review drops a given item 7 and sends 0000 in that place.
  auto AdminMessage = [](const char* code, const char* tail) {
    return Head + code + "|||6R******|TWLSYS01|" + tail;
  };
  return {
      {"balance with zeros",
       [] {
         // Counts and amounts of 0 are sent as the digit 0 and not as empty fields, unlike an item
         // number of 0 in a return. The empty field at the end is the batch number.
         return std::make_unique<CBalTranReq>("", 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", "", "", "", "");
       },
       Head + "A10000|||6R******|TWLSYS01|0|0|0|0|0|0|0|0|0||"},
      {"balance of an e-commerce batch",
       [] {
         // Each pair is a count and its amount, and a negative amount keeps its sign, as in 1 and
         // -500. Market type E turns 6R into 6D, as M does in the totals review below.
         return std::make_unique<CBalTranReq>("", 3, 4500, 1, -500, 2, 3000, 0, 0, 6, "7", "1", "C001", "", "", "E");
       },
       Head + "A10000|1|C001|6D******|TWLSYS01|3|4500|1|-500|2|3000|0|0|6|7|"},
      {"single item review of item 7", [] { return testing::Admin{.kind = "Single Item Review", .item = 7}.Make(); },
       AdminMessage("A20001", "0BS0A00070000")},
      {"thru item review of item 7", [] { return testing::Admin{.kind = "Thru Item Review", .item = 7}.Make(); },
       AdminMessage("A30001", "0BB0A00070000")},
      {"last item review", [] { return testing::Admin{.kind = "Last Item Review", .item = 7}.Make(); },
       AdminMessage("A20001", "0BL0A00000000")},
      {"force balance", [] { return testing::Admin{.kind = "Force Balance"}.Make(); },
       AdminMessage("A50001", "0BA0A00000000")},
      {"clear host", [] { return testing::Admin{.kind = "Clear Host"}.Make(); },
       AdminMessage("A60001", "0BA0A00000000")},
      {"totals review for mail order", [] { return testing::Admin{.market = "M"}.Make(); },
       Head + "A30001|||6D******|TWLSYS01|0BA0A00000000"},
      {"check verification of type 3 with state code 5", [] { return CheckVerification{}.Make(); },
       Head + "045901|210100000000|CUST1|05||2500||||||"},
      {"check verification of type 8, business",
       [] {
         // Type 8 sends the date and, at the end, the 2 for business, the check number and the
         // additional customer. Type 1 in the next case is given a check number and still leaves
         // those last fields empty. An empty state code there stays empty and is not padded to two
         // zeros.
         return CheckVerification{.type = 8, .date = "20240105", .state = "12", .personalOrBusiness = 2,
                                  .checkNo = "1001", .additionalCustomer = "DL99", .shift = "1", .clerk = "C001"}
             .Make();
       },
       Head + "036401|210100000000|CUST1|12|20240105|2500|1|C001||2|1001|DL99"},
      {"check verification of type 1 does not send the type-8 fields",
       [] { return CheckVerification{.type = 1, .state = "", .checkNo = "1001"}.Make(); },
       Head + "045701|210100000000|CUST1|||2500||||||"},
  };
}

// The last byte can be worked out by hand. For the check type p the body is MID01:SPKT: and the
// XOR of its bytes is 0x5D; with the ETX, 0x03, that gives 0x5E, the '^' expected there. A change
// to a body therefore needs a new last byte. A scanned check sends CR, a keyed one KB and its
// check number behind an N. The ID type N leaves the ID out, so that field and its colon are
// missing.
std::vector<Case> ECheckCases() {
  return {
      {"e-check void", [] { return std::make_unique<ECheckVoidTranReq>(kMicr, "25.00", "20.00", "MID01"); },
       Frame("MID01:SPKT:V:CR:T123456789A987654C1001:25.00:20.00", 'z')},
      {"e-check override with ID type N",
       [] { return std::make_unique<ECheckOverrideTranReq>(kMicr, "25.00", "20.00", "N", "X9", "CA", "MID01"); },
       Frame("MID01:SPKT:71:CR:T123456789A987654C1001:25.00:20.00", '*')},
      {"e-check override with an ID",
       [] { return std::make_unique<ECheckOverrideTranReq>(kMicr, "25.00", "20.00", "D", "X9", "CA", "MID01"); },
       Frame("MID01:SPKT:71:CR:T123456789A987654C1001:25.00:20.00:DX9", '5')},
      {"scanned personal check, ID type N",
       [] { return ECheckVerification{.scanned = true, .idType = "N"}.Make(); },
       Frame("MID01:SPKT:7:CR:T123456789A987654C1001:25.00:20.00", '\x1B')},
      {"keyed personal check with an ID", [] { return ECheckVerification{}.Make(); },
       Frame("MID01:SPKT:7:KB:T123456789A987654C1001:25.00:20.00:N1001:DX9", 'h')},
      {"keyed personal check, ID type N", [] { return ECheckVerification{.idType = "N"}.Make(); },
       Frame("MID01:SPKT:7:KB:T123456789A987654C1001:25.00:20.00:N1001", 'w')},
      {"scanned ACH check", [] { return ECheckVerification{.checkType = "A", .scanned = true}.Make(); },
       Frame("MID01:SPKT:9:CR:T123456789A987654C1001:25.00:20.00:DX9", '\n')},
      {"keyed ACH check", [] { return ECheckVerification{.checkType = "A"}.Make(); },
       Frame("MID01:SPKT:9:KB:T123456789A987654C1001:25.00:20.00:N1001:DX9", 'f')},
      {"identification verification", [] { return ECheckVerification{.checkType = "I"}.Make(); },
       Frame("MID01:SPKT:5:DX9:N1001:A25.00:20.00", 'D')},
      {"other check type", [] { return ECheckVerification{.checkType = "p"}.Make(); }, Frame("MID01:SPKT:", '^')},
      {"e-check deposit", [] { return std::make_unique<ECheckDepositTranReq>("3", "75.00", "1", "25.00", "MID01"); },
       Frame("MID01:SPKT:L:NA=3,AA75.00,NV1,AV25.00", '>')},
  };
}

// Cash back changes the first two characters of the code from 00 to 09. The current date and time
// follow the code directly in the same field, and the key serial number is the last value, behind
// the PIN block and two empty fields.
std::vector<Case> DebitCases() {
  return {
      {"debit purchase without cash back or date", [] { return DebitPurchase{}.Make(); },
       Head + "000001|210100200000|" + kTrack2 + "|1000||||0123456789ABCDEF|||FFFF9876543210E0|"},
      {"debit purchase with cash back, date and time",
       [] { return DebitPurchase{.cashBack = 500, .date = "010524", .time = "093000"}.Make(); },
       Head + "090001010524093000|210100200000|" + kTrack2 + "|1000|500|||0123456789ABCDEF|||FFFF9876543210E0|"},
      {"debit purchase with cash back and override, a date without a time",
       [] {
         // The date has no time beside it, so neither is sent and the code stands alone. The
         // override changes the fifth character, 090001 to 090011, and the routing data follow *02
         // before the ids.
         return DebitPurchase{.override = true, .routing = "ROUTE6", .cashBack = 500, .date = "010524",
                              .shift = "1", .clerk = "C001"}
             .Make();
       },
       "*02ROUTE6|" + Ids + "|CM1090011|210100200000|" + kTrack2 + "|1000|500|1|C001|0123456789ABCDEF|||" +
           "FFFF9876543210E0|"},
      {"debit return with its dates, reference before trace number",
       [] {
         // The current date and time are joined to the code, the original ones to each other in a
         // field behind the item number. The next case lacks both times, so both dates disappear,
         // and its item number of 0 leaves that field empty, while batch 12 is still sent.
         return DebitReturn{.origDate = "010424", .origTime = "120000", .date = "010524", .time = "093000",
                            .shift = "1", .clerk = "C001"}
             .Make();
       },
       Head + "200001010524093000|210100200000|" + kTrack2 +
           "|1000||1|C001|12|5|010424120000|REF001|TRACE00001|0123456789ABCDEF|||FFFF9876543210E0|"},
      {"debit return with override, item 0 and no current time",
       [] { return DebitReturn{.override = true, .item = 0, .origDate = "010424", .date = "010524"}.Make(); },
       Head + "200011|210100200000|" + kTrack2 +
           "|1000||||12|||REF001|TRACE00001|0123456789ABCDEF|||FFFF9876543210E0|"},
  };
}

TEST_F(RequestMessagesTest, EveryRequestIsPackedByteForByte) {
  // The braced list keeps its own copies of the tables until the loop ends, so the references to
  // groups and cases stay valid throughout.
  for (const auto& group : {CreditCases(), PartialReversalCases(), BatchAndCheckCases(), ECheckCases(), DebitCases()}) {
    for (const Case& c : group) {
      SCOPED_TRACE(c.name);
      RequestPtr request = c.make();
      // The e-check frames pass through the same conversion, which is harmless as long as they
      // hold no bar. A frame whose check byte came out as 0x7C could not be written in these
      // tables, since Fs would change it.
      EXPECT_EQ(Pack(*request), Fs(c.expected));
    }
  }
}

// Every request frame through the one masker of the logs, as it went, as it
// may come back, cut at every length, with a NUL at every place and beyond
// the bound: no card number of the tables shows whole.
TEST_F(RequestMessagesTest, EveryRequestFrameIsLoggedWithoutItsCardNumber) {
  const std::vector<std::string> cards = {kVisa, kMasterCard, kAmex, kDiscover, kJcb};
  // The log text is printed with the card that was found, so a failure shows which part of the
  // frame got through.
  const auto expectNoCard = [&](const std::string& log) {
    for (const std::string& card : cards) EXPECT_EQ(log.find(card), std::string::npos) << card << " in " << log;
  };
  for (const auto& group : {CreditCases(), PartialReversalCases(), BatchAndCheckCases(), ECheckCases(), DebitCases()}) {
    for (const Case& c : group) {
      SCOPED_TRACE(c.name);
      RequestPtr request = c.make();
      const std::string frame = Pack(*request);
      // The bound includes the frame's own size, so the last turn covers the whole frame and a NUL
      // added behind its end.
      for (std::size_t at = 0; at <= frame.size(); ++at) {
        // A cut can leave the track, or any field behind the card number, incomplete, so the
        // masking may not depend on a finished message.
        expectNoCard(MaskedLogText(frame.substr(0, at)));
        std::string nul = frame;
        // The form with a count and a character is needed, because the literal "\0" passed as a C
        // string counts as empty and would insert nothing. A NUL inside a number tests that its
        // two halves are not joined again, one in front of it that the masking goes on behind the
        // NUL.
        nul.insert(at, 1, '\0');
        expectNoCard(MaskedLogText(nul));
      }
      // Whole frames are repeated until the text is longer than three times the limit, so that
      // card numbers lie on both sides of the place where the log text is cut.
      std::string oversize = frame;
      while (oversize.size() <= 3 * kLoggedTextLimit) oversize += frame;
      const std::string log = MaskedLogText(oversize);
      // The log text may pass the limit by 32 characters at most; its exact length is not part of
      // the test.
      EXPECT_LE(log.size(), kLoggedTextLimit + 32);
      expectNoCard(log);
    }
  }
}

TEST_F(RequestMessagesTest, RefusedMessagesLeaveTheCallersBufferAsItWas) {
  struct Refusal {
    const char* name;
    MakeRequest make;
    // Routing data of a wrong length give -1003, the other refusals in this table -1004.
    int code;
  };
  // The MICR line alone takes up 1500 bytes, so the location, the amounts and the separators
  // around it push the frame over that size.
  const std::string tooLong(1500, '1');
  // Some literals are split behind \x1C because a hex escape takes in all hex digits that follow:
  // with a 1 directly behind it the escape would read 0x1C1. In front of the S of Street no split
  // is needed. Cases with a value that is too long also give what makes its field go out: the
  // debit date of 7 characters comes with a time, and the CVV2 value of 5 with keyed entry and
  // presence 1.
  const Refusal refusals[] = {
      // Routing data of 1 to 5 characters, checked before anything else.
      {"routing data of 5 characters", [] { return Purchase{.routing = "ROUT5"}.Make(); }, -1003},
      {"routing data of 1 character before a bad shift id",
       [] { return Purchase{.routing = "R", .shift = "12"}.Make(); }, -1003},
      {"debit routing data", [] { return DebitPurchase{.routing = "ROUT5"}.Make(); }, -1003},
      {"balance routing data",
       [] { return std::make_unique<CBalTranReq>("R", 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", "", "", "", ""); }, -1003},
      {"partial reversal routing data", [] { return PartialReversal{.routing = "ROUT"}.Make(); }, -1003},
      // The limits of the fields.
      {"purchase receipt of 26 characters", [] { return Purchase{.receipt = std::string(26, '7')}.Make(); }, -1004},
      {"shift id of 2 characters", [] { return Purchase{.shift = "12"}.Make(); }, -1004},
      {"clerk id of 5 characters", [] { return Purchase{.clerk = "C0001"}.Make(); }, -1004},
      {"balance clerk id",
       [] { return std::make_unique<CBalTranReq>("", 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "1", "C0001", "", "", ""); },
       -1004},
      {"administrative shift id", [] { return Admin{.shift = "12"}.Make(); }, -1004},
      {"check verification clerk id", [] { return CheckVerification{.clerk = "C0001"}.Make(); }, -1004},
      {"force CVV2 result of 2 characters", [] { return Capture{.cvv2Result = "MM"}.Force(); }, -1004},
      {"completion CVV2 result of 2 characters", [] { return Capture{.cvv2Result = "MM"}.Completion(); }, -1004},
      {"debit shift id", [] { return DebitPurchase{.shift = "12"}.Make(); }, -1004},
      {"debit return clerk id", [] { return DebitReturn{.clerk = "C0001"}.Make(); }, -1004},
      {"account number of 25 characters",
       [] { return Purchase{.keyed = true, .account = std::string(25, '4'), .expiry = "1225"}.Make(); }, -1004},
      {"bank id of 7 characters", [] { return Purchase{.bank = "1234567"}.Make(); }, -1004},
      {"merchant id of 16 characters", [] { return Purchase{.merchant = std::string(16, '9')}.Make(); }, -1004},
      {"ZIP code of 10 characters", [] { return Purchase{.zip = "1234567890"}.Make(); }, -1004},
      {"CVV2 value of 5 characters",
       [] { return Purchase{.keyed = true, .account = kVisa, .cvv2Presence = "1", .cvv2Value = "12345"}.Make(); },
       -1004},
      {"force authorisation data over 99 characters",
       [] { return Capture{.aci = "A", .transId = std::string(60, '1'), .validation = std::string(40, '2')}.Force(); },
       -1004},
      {"partial reversal approval code of 7 characters",
       [] { return PartialReversal{.origApproval = "1234567"}.Make(); }, -1004},
      {"return batch number of 5 characters", [] { return Return{.batch = "12345"}.Make(); }, -1004},
      {"void item number above 9999",
       [] { return std::make_unique<CCVoidTranReq>("", 1000, kVisa, "1225", 10000, "", "", "", "", "", ""); }, -1004},
      {"administrative item number above 9999",
       [] { return Admin{.kind = "Single Item Review", .item = 10000}.Make(); }, -1004},
      {"balance count of 6 digits",
       [] { return std::make_unique<CBalTranReq>("", 100000, 0, 0, 0, 0, 0, 0, 0, 0, "", "", "", "", "", ""); },
       -1004},
      {"check state code of 3 characters", [] { return CheckVerification{.state = "123"}.Make(); }, -1004},
      {"check number of 21 characters", [] { return CheckVerification{.checkNo = std::string(21, '1')}.Make(); },
       -1004},
      {"debit PIN block of 17 characters", [] { return DebitPurchase{.pin = kPin + "0"}.Make(); }, -1004},
      {"debit trace number of 11 characters", [] { return DebitReturn{.trace = "TRACE000001"}.Make(); }, -1004},
      {"debit date of 7 characters", [] { return DebitPurchase{.date = "0105240", .time = "093000"}.Make(); }, -1004},
      {"unknown administrative kind", [] { return Admin{.kind = "totals review"}.Make(); }, -1004},
      {"check type 9", [] { return CheckVerification{.type = 9}.Make(); }, -1004},
      {"e-check frame over 1500 bytes",
       [tooLong] { return std::make_unique<ECheckVoidTranReq>(tooLong, "25.00", "20.00", "MID01"); }, -1004},
      // Characters that would move or end fields.
      {"FS in a receipt number", [] { return Purchase{.receipt = "R\x1C" "1"}.Make(); }, -1004},
      {"FS in an address", [] { return Purchase{.address = "1 Main\x1CStreet"}.Make(); }, -1004},
      {"FS in a customer code", [] { return Purchase{.customer = "C\x1C"}.Make(); }, -1004},
      {"ETX in a clerk id", [] { return Purchase{.clerk = "C\x03"}.Make(); }, -1004},
      {"DEL in track data", [] { return Purchase{.track = kTrack2 + "\x7F"}.Make(); }, -1004},
      {"FS in force market data", [] { return Capture{.marketData = "aR\x1C" "1"}.Force(); }, -1004},
      {"FS in an authorisation source", [] { return Capture{.authSource = "\x1C"}.Completion(); }, -1004},
      {"FS in routing data", [] { return Purchase{.routing = "ROUTE\x1C" "6"}.Make(); }, -1004},
      {"FS in a merchant id", [] { return Admin{.merchant = "9\x1C"}.Make(); }, -1004},
      {"FS in a balance batch number",
       [] { return std::make_unique<CBalTranReq>("", 0, 0, 0, 0, 0, 0, 0, 0, 0, "1\x1C", "", "", "", "", ""); },
       -1004},
      {"FS in a check customer id", [] { return CheckVerification{.customer = "C\x1C"}.Make(); }, -1004},
      {"FS in a debit key serial number", [] { return DebitReturn{.ksn = "F\x1C"}.Make(); }, -1004},
      {"STX in an e-check ID", [] { return ECheckVerification{.id = "X\x02"}.Make(); }, -1004},
      {"colon in an e-check location", [] { return ECheckVerification{.mid = "MID:01"}.Make(); }, -1004},
      {"colon in an e-check MICR line",
       [] { return std::make_unique<ECheckVoidTranReq>("T1:A2", "25.00", "20.00", "MID01"); }, -1004},
      {"colon in an unsent e-check state",
       [] { return std::make_unique<ECheckOverrideTranReq>(kMicr, "25.00", "20.00", "N", "", "C:", "MID01"); },
       -1004},
      {"comma in a deposit count",
       [] { return std::make_unique<ECheckDepositTranReq>("1,2", "75.00", "1", "25.00", "MID01"); }, -1004},
      {"comma in a deposit amount",
       [] { return std::make_unique<ECheckDepositTranReq>("3", "75.00", "1", "1,025.00", "MID01"); }, -1004},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    // Building the request succeeds even with bad arguments; the refusal comes from GetMessage.
    RequestPtr request = r.make();
    std::array<char, CRequest::kMessageSize> buffer;
    // The buffer and the length start with values that packing would not leave by chance. Z also
    // differs from the zero bytes of a cleared buffer, so clearing it before the refusal would be
    // noticed as well.
    buffer.fill('Z');
    std::int32_t length = 4321;
    EXPECT_EQ(request->GetMessage(buffer, length), r.code);
    EXPECT_EQ(length, 4321);
    // The whole buffer is looked at, not just its start, because a refusal may come late, after
    // many fields have been accepted.
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == 'Z'; }));
  }
}

TEST_F(RequestMessagesTest, CommasOutsideTheDepositFiguresAreSent) {
  // The comma separates only the deposit's figures; elsewhere it is plain text.
  ECheckDepositTranReq deposit("3", "75.00", "1", "25.00", "MID,01");
  // Position 0 is the STX, so the text is taken from position 1; MID,01:SPKT: is 12 characters
  // long.
  EXPECT_EQ(Pack(deposit).substr(1, 12), "MID,01:SPKT:");
  // The receipt is sent inside the additional data. With the card not present the amount follows
  // it as k1000, so the search below shows that the comma neither ends the receipt nor moves what
  // comes after it.
  Purchase purchase{.keyed = true, .present = false, .receipt = "R,1", .track = "", .account = kVisa};
  EXPECT_NE(Pack(*purchase.Make()).find("aDcR,1k1000"), std::string::npos);
}

TEST_F(RequestMessagesTest, EachCallPacksTheSameMessageAfresh) {
  auto purchase = Purchase{}.Make();
  const std::string first = Pack(*purchase);
  // Packing must leave the request as it was: a field changed or appended to by the first call
  // would show in the second message.
  EXPECT_EQ(Pack(*purchase), first);
  auto check = ECheckVerification{}.Make();
  const std::string frame = Pack(*check);
  // An e-check frame ends in a check byte computed over its body, so a sum carried over from the
  // first call would make the frames differ.
  EXPECT_EQ(Pack(*check), frame);
}

TEST_F(RequestMessagesTest, SettingsAreReadWhenTheMessageIsPacked) {
  // The request is made while the fixture's settings are still in place. If the constructor read
  // them, the message below would hold 213500 instead of 777777.
  auto purchase = Purchase{}.Make();
  root_.Write("TWL/DezOri.INI", "[MERCHANT DETAILS]\r\nBANKID=777777\r\nMERCHANTID=123\r\n");
  // The 14 characters are *02, a separator, the bank id of 6, the merchant id of 3 and another
  // separator. A merchant id of three digits is sent as it is, without filling to 15.
  EXPECT_EQ(Pack(*purchase).substr(0, 14), Fs("*02|777777123|"));
  // A missing file gives the settings' defaults.
  ::unlink(root_.File("TWL/DezOri.INI").c_str());
  // The balance is used because its message carries the system info as well as the ids, so one
  // comparison covers all three defaults: 000000 for the bank id, nothing for the merchant id, and
  // the default name for the system info.
  auto balance = std::make_unique<CBalTranReq>("", 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", "", "", "", "");
  EXPECT_EQ(Pack(*balance), Fs("*02|000000|CM1A10000|||6R******|TARNWELL|0|0|0|0|0|0|0|0|0||"));
}

// The processing server writes SYSINFO and APPLICATIONID between double
// quotes; the balance message carries the value without them, and a value
// written as two quotes is empty.
TEST_F(RequestMessagesTest, AQuotedSystemInfoIsSentWithoutItsQuotes) {
  // One pair of quotes is removed, and only when the value both starts and ends with one. ONE
  // written with one quote before and two behind keeps the inner quote, and OPEN with a quote just
  // in front is sent unchanged.
  const struct {
    const char* written;
    const char* sent;
  } cases[] = {{"\"TARNWELL\"", "TARNWELL"}, {"\"TWLSYS01\"", "TWLSYS01"}, {"\"\"", ""},
               {"\"ONE\"\"", "ONE\""}, {"\"OPEN", "\"OPEN"}, {"PLAIN", "PLAIN"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    // This replaces the fixture's whole file, so the merchant section is gone and the ids below
    // are the defaults, 000000 and nothing.
    root_.Write("TWL/DezOri.INI", std::string("[APPLICATION DETAILS]\r\nSYSINFO=") + c.written + "\r\n");
    auto balance = std::make_unique<CBalTranReq>("", 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", "", "", "", "");
    // For the value of two quotes this expects an empty field, not the default name that a missing
    // file gives.
    EXPECT_EQ(Pack(*balance), Fs(std::string("*02|000000|CM1A10000|||6R******|") + c.sent + "|0|0|0|0|0|0|0|0|0||"));
  }
}

}  // namespace
}  // namespace quorlen::testing
