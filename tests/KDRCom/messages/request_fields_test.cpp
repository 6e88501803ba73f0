// What the requests derive from their arguments and what the response side
// reads back: card data from the track, brand tests, POS condition codes,
// accessors, and copies.
#include <string>
#include <vector>

#include "tests/KDRCom/messages/request_builders.h"

namespace quorlen::testing {
namespace {

using RequestFieldsTest = RequestTest;

// The field after the common head: the POS condition code as sent.
std::string SentPosCode(CRequest& request) {
  // The fixture's Pack is a protected member, out of reach of this free function, so the packing
  // is repeated here. A refused request leaves length at 0 and gives an empty message.
  const std::string message = [&] {
    std::array<char, CRequest::kMessageSize> buffer{};
    std::int32_t length = 0;
    EXPECT_EQ(request.GetMessage(buffer, length), 0);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
  }();
  // Three separators are passed over: behind *02 and the routing data, behind the ids, and behind
  // CM1 with the transaction code. For a default purchase start goes from 0 to 4, 26 and 36, where
  // 210100200000 begins. In an empty message find gives npos, npos + 1 is 0, and the result is an
  // empty text rather than an exception. E-check frames have no such head and cannot be read this
  // way.
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) start = message.find(kFS, start) + 1;
  return message.substr(start, message.find(kFS, start) - start);
}

TEST_F(RequestFieldsTest, AccountAndExpiryComeFromTheTrackWhenNotGiven) {
  struct Case {
    std::string track, account, expiry;
    const char* expectedAccount;
    const char* expectedExpiry;
  };
  // The account loses a leading B and ends at '^' or '='. The expiry is up to four characters
  // behind the second '^' or behind the '='. A track that stops early gives what it has:
  // 4111111111111111=25 yields the expiry 25, and a track without a second '^' yields none.
  const Case cases[] = {
      {kTrack1, "", "", "4111111111111111", "2512"},
      {kTrack2, "", "", "4111111111111111", "2512"},
      {"", "", "", "", ""},
      {"B4111111111111111", "", "", "4111111111111111", ""},
      {"B4111111111111111^DOE/JOHN", "", "", "4111111111111111", ""},
      {"4111111111111111", "", "", "4111111111111111", ""},
      {"4111111111111111=25", "", "", "4111111111111111", "25"},
      // Given values win over the track.
      {kTrack2, kMasterCard, "0930", "5500000000000004", "0930"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    auto request = Return{.track = c.track, .account = c.account, .expiry = c.expiry}.Make();
    EXPECT_EQ(request->GetAccountNo(), c.expectedAccount);
    EXPECT_EQ(request->GetExpDate(), c.expectedExpiry);
    // This accessor reads the track even where the caller's account wins: the last case reports
    // the MasterCard number two checks above and still 4111111111111111 here.
    EXPECT_EQ(request->GetAccountFromTrack(), c.track.empty() ? "" : "4111111111111111");
  }
}

TEST_F(RequestFieldsTest, BrandTestsLookAtTheAccountNumber) {
  struct Case {
    std::string account;
    bool visa, master, discover, amex;
  };
  // The numbers mark the edges of the ranges: 51 and 55 count as MasterCard and 56 does not; 6011
  // and 6500 count as Discover and 6510 does not; 34 and 37 are American Express, while 3530
  // matches none of the four tests. An empty account matches none either.
  const Case cases[] = {
      {"4111111111111111", true, false, false, false}, {"5100000000000008", false, true, false, false},
      {"5500000000000004", false, true, false, false}, {"5600000000000003", false, false, false, false},
      {"6011000000000004", false, false, true, false}, {"6500000000000002", false, false, true, false},
      {"6510000000000001", false, false, false, false}, {"341111111111111", false, false, false, true},
      {"371449635398431", false, false, false, true},   {"3530111333300000", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    // The default track is cleared so that the given account alone decides; the empty account
    // would otherwise be filled from the Visa track.
    auto request = Return{.track = "", .account = c.account}.Make();
    EXPECT_EQ(request->IsVisaCard(), c.visa);
    EXPECT_EQ(request->IsMasterCard(), c.master);
    EXPECT_EQ(request->IsDiscoverCard(), c.discover);
    EXPECT_EQ(request->IsAmexCard(), c.amex);
  }
  // A swiped card is tested by the account in its track.
  auto swiped = DebitPurchase{}.Make();
  // No accessor has been called on this request yet, so the brand test has to fetch the account
  // from the track by itself.
  EXPECT_TRUE(swiped->IsVisaCard());
  EXPECT_EQ(swiped->GetAccountNo(), kVisa);
}

TEST_F(RequestFieldsTest, PosConditionCodesFollowEntryPresenceMarketAndRecurrence) {
  struct Case {
    const char* name;
    MakeRequest make;
    const char* expected;
  };
  // Gives back a factory that the loop calls later. It must copy its arguments, since they are
  // gone by then; the copied market pointer stays valid because the callers pass string literals.
  auto KeyedPurchase = [](bool present, const char* market, bool recurring) {
    return [=] {
      return Purchase{.keyed = true, .present = present, .recurring = recurring, .account = kVisa,
                      .market = market}
          .Make();
    };
  };
  // Gives back the arguments instead of a request, so that a case can choose the force or the
  // completion. The choice matters: keyed, not present and retail is 600110610000 for a force and
  // 600100610000 for a completion.
  auto KeyedForce = [](bool present, const char* market) {
    return Capture{.keyed = true, .present = present, .account = kVisa, .market = market};
  };
  // Recurring turns a keyed retail purchase with the card present from 210100700000 into
  // 210140720000, changing characters 5 and 8. A force edits a given POS entry mode in place:
  // keyed mail order sets character 8 to 1, so 901000000000 becomes 901000010000, and contactless
  // sets character 1 to 4 and character 7 to 9, giving 401000900000. A mode of 90 has no character
  // 7, so 40 goes out. A void sends a given mode unchanged, even with market type E.
  const Case cases[] = {
      {"purchase, present, e-commerce", KeyedPurchase(true, "E", false), "600550770000"},
      {"purchase, present, e-commerce, recurring", KeyedPurchase(true, "E", true), "600240620000"},
      {"purchase, present, retail", KeyedPurchase(true, "", false), "210100700000"},
      {"purchase, present, retail, recurring", KeyedPurchase(true, "", true), "210140720000"},
      {"purchase, not present, e-commerce", KeyedPurchase(false, "E", false), "600550670000"},
      {"purchase, not present, e-commerce, recurring", KeyedPurchase(false, "E", true), "600240620000"},
      {"purchase, not present, mail order", KeyedPurchase(false, "M", false), "600110610000"},
      {"purchase, not present, retail, recurring", KeyedPurchase(false, "", true), "600240620000"},
      {"purchase, market type tested by its first character", KeyedPurchase(true, "Ecom", false), "600550770000"},
      {"pre-authorisation, not present, retail",
       [] { return PreAuth{.keyed = true, .present = false, .account = kVisa}.Make(); }, "600110610000"},
      {"contactless pre-authorisation", [] { return PreAuth{.contactless = true}.Make(); }, "410100900000"},
      {"contactless return", [] { return Return{.contactless = true}.Make(); }, "410100900000"},
      {"keyed e-commerce return", [] { return Return{.keyed = true, .account = kVisa, .market = "E"}.Make(); },
       "600550670000"},
      {"keyed mail-order return", [] { return Return{.keyed = true, .account = kVisa, .market = "M"}.Make(); },
       "600110610000"},
      {"keyed retail return", [] { return Return{.keyed = true, .account = kVisa}.Make(); }, "210100600000"},
      {"keyed force, present, retail", [=] { return KeyedForce(true, "").Force(); }, "210100600000"},
      {"keyed force, not present, retail", [=] { return KeyedForce(false, "").Force(); }, "600110610000"},
      {"keyed completion, not present, retail", [=] { return KeyedForce(false, "").Completion(); }, "600100610000"},
      {"keyed completion, present, e-commerce", [=] { return KeyedForce(true, "E").Completion(); }, "600550770000"},
      {"keyed mail-order force: 8th character 1", [=] { return KeyedForce(true, "M").Force(); }, "210100610000"},
      {"offline force of a card read at the counter",
       [] { return Capture{.account = kVisa, .offline = true}.Force(); }, "210100200000"},
      {"offline completion, not present",
       [] { return Capture{.present = false, .account = kVisa, .offline = true}.Completion(); }, "600100610000"},
      {"keyed force with a given POS entry mode and mail order",
       [] { return Capture{.keyed = true, .account = kVisa, .market = "M", .posEntry = "901000000000"}.Force(); },
       "901000010000"},
      {"swiped contactless force with a given POS entry mode",
       [] { return Capture{.contactless = true, .posEntry = "901000000000"}.Force(); }, "401000900000"},
      {"swiped contactless completion", [] { return Capture{.contactless = true}.Completion(); }, "410100900000"},
      {"swiped mail-order force keeps its code", [] { return Capture{.market = "M"}.Force(); }, "210100200000"},
      {"short given POS entry mode is not lengthened",
       [] { return Capture{.contactless = true, .posEntry = "90"}.Force(); }, "40"},
      {"mail-order void",
       [] { return std::make_unique<CCVoidTranReq>("", 1, kVisa, "1225", 1, "", "", "", "", "M", ""); },
       "600100700000"},
      {"void with a given POS entry mode",
       [] { return std::make_unique<CCVoidTranReq>("", 1, kVisa, "1225", 1, "", "", "", "", "E", "901000000000"); },
       "901000000000"},
      {"retail adjustment",
       [] { return std::make_unique<CCAdjTranReq>(false, "", 1, 0, kVisa, "1225", 1, "", "", "", "", ""); },
       "210100700000"},
      {"mail-order adjustment",
       [] { return std::make_unique<CCAdjTranReq>(false, "", 1, 0, kVisa, "1225", 1, "", "", "", "", "M"); },
       "600100700000"},
      {"partial reversal of a swiped sale", [] { return PartialReversal{.market = "E"}.Make(); }, "210100200000"},
      {"partial reversal, keyed, present", [] { return PartialReversal{.keyed = true}.Make(); }, "210100700000"},
      {"partial reversal, keyed, present, recurring",
       [] { return PartialReversal{.keyed = true, .recurring = true}.Make(); }, "210140720000"},
      {"partial reversal, keyed, not present", [] { return PartialReversal{.keyed = true, .present = false}.Make(); },
       "210110610000"},
      {"partial reversal, keyed, not present, recurring",
       [] { return PartialReversal{.keyed = true, .present = false, .recurring = true}.Make(); }, "210140620000"},
      {"partial reversal, keyed, not present, e-commerce",
       [] { return PartialReversal{.keyed = true, .present = false, .market = "E"}.Make(); }, "600550670000"},
      {"partial reversal compares the market type whole",
       [] { return PartialReversal{.keyed = true, .market = "Ecom"}.Make(); }, "210100700000"},
      {"check verification", [] { return CheckVerification{}.Make(); }, "210100000000"},
      {"debit return", [] { return DebitReturn{}.Make(); }, "210100200000"},
  };
  for (const Case& c : cases) {
    // Many cases expect the same code, so the name is needed to tell which one failed.
    SCOPED_TRACE(c.name);
    RequestPtr request = c.make();
    EXPECT_EQ(SentPosCode(*request), c.expected);
  }
}

// With market type M or E a keyed partial reversal holds the two characters 60 for the response
// side, while its message carries a full code of 12 characters, such as 600550670000 for the
// e-commerce case without the card in the table above. Code that needs the sent value cannot take
// it from this accessor.
TEST_F(RequestFieldsTest, ThePartialReversalsMailOrderMarkStaysOutOfItsMessage) {
  for (const char* market : {"M", "E"}) {
    auto reversal = PartialReversal{.keyed = true, .market = market}.Make();
    EXPECT_EQ(reversal->GetPOSConditionCode(), "60") << market;
  }
  auto retail = PartialReversal{.keyed = true}.Make();
  EXPECT_EQ(retail->GetPOSConditionCode(), "");
  EXPECT_EQ(retail->GetEntryMode(), "Keyed");
  // The default reversal has keyed set to false and still answers Keyed; it is built from an
  // account and an expiry and takes no track.
  EXPECT_EQ(PartialReversal{}.Make()->GetEntryMode(), "Keyed");
  EXPECT_EQ(PartialReversal{.recurring = true}.Make()->GetRecurring(), "T");
  // The parts run together, an a before aci and a b before transId, so A and X1 give aAbX1.
  EXPECT_EQ(retail->GetBrandData(), "aAbX1");
}

TEST_F(RequestFieldsTest, TheResponseSideReadsTheCallersValues) {
  // Keyed and contactless are both set, which shows that the entry mode and the contactless mark
  // are answered independently of each other.
  auto purchase = Purchase{.keyed = true, .present = false, .recurring = true, .contactless = true, .receipt = "R77",
                           .customer = "CUST9", .account = kVisa, .expiry = "1225", .shift = "2", .clerk = "C9",
                           .market = "M"}
                      .Make();
  EXPECT_EQ(purchase->GetReceiptNo(), "R77");
  EXPECT_EQ(purchase->GetEntryMode(), "Keyed");
  EXPECT_EQ(purchase->GetRecurring(), "T");
  EXPECT_EQ(purchase->GetContactless(), "T");
  EXPECT_EQ(purchase->GetShiftId(), "2");
  EXPECT_EQ(purchase->GetClerkId(), "C9");
  EXPECT_EQ(purchase->GetMarketType(), "M");
  EXPECT_EQ(purchase->GetMarketTypeCode(), 'M');
  // The Visa account brings aY and the recurring flag adds fB.
  EXPECT_EQ(purchase->GetBrandData(), "aYfB");
  // The card is not present, hence aD instead of aR. Then follow c with the receipt, k with the
  // amount and m with the customer code, with nothing between the parts.
  EXPECT_EQ(purchase->GetAdditionalData(), "aDcR77k1000mCUST9");
  // The caller's ids, empty when the settings values are sent.
  EXPECT_EQ(purchase->GetBankId(), "");
  EXPECT_EQ(purchase->GetMerchantId(), "");

  auto swiped = Return{}.Make();
  EXPECT_EQ(swiped->GetEntryMode(), "Swiped");
  EXPECT_EQ(swiped->GetContactless(), "F");
  // An empty market type counts as R.
  EXPECT_EQ(swiped->GetMarketTypeCode(), 'R');
  EXPECT_EQ(swiped->GetBrandData(), "");

  // Force market data replaces the additional data.
  auto force = Capture{.receipt = "R1", .marketData = "MKT"}.Force();
  EXPECT_EQ(force->GetAdditionalData(), "MKT");
  // The receipt can still be read back, although the market data pushed it out of the additional
  // data.
  EXPECT_EQ(force->GetReceiptNo(), "R1");
  EXPECT_EQ(force->GetRecurring(), "F");

  auto debit = DebitPurchase{.routing = "ROUTE6", .cashBack = 500}.Make();
  // This accessor stays empty for a debit purchase even when routing data is given; the packed
  // message does carry that data behind *02.
  EXPECT_EQ(debit->GetRoutingData(), "");
  // Zero means no cash back and reads as an empty text, while other amounts, even -200, come back
  // as their digits and sign.
  EXPECT_EQ(debit->GetCashBackAmt(), "500");
  EXPECT_EQ(debit->GetMarketTypeCode(), 'R');
  EXPECT_EQ(debit->GetExpDate(), "2512");
  EXPECT_EQ(DebitPurchase{}.Make()->GetCashBackAmt(), "");
  EXPECT_EQ(DebitPurchase{.cashBack = -200}.Make()->GetCashBackAmt(), "-200");

  auto routed = Purchase{.routing = "ABCDEFGHIJKLMNOPQRSTUVWXY"}.Make();
  // Of the 25 letters the first 20, A to T, are kept, the same cut as in the message.
  EXPECT_EQ(routed->GetRoutingData(), "ABCDEFGHIJKLMNOPQRST");

  auto check = CheckVerification{.customer = "DL12345", .state = "7"}.Make();
  EXPECT_EQ(check->GetCustId(), "DL12345");
  // The padding to two digits is already visible here, not just in the packed message.
  EXPECT_EQ(check->GetStateCode(), "07");

  auto verification = ECheckVerification{.scanned = true}.Make();
  EXPECT_TRUE(verification->GetScanned());
  EXPECT_EQ(verification->GetCheckType(), "P");
  EXPECT_EQ(verification->GetMICR(), kMicr);
  EXPECT_EQ(verification->GetCheckNumber(), "1001");
  EXPECT_EQ(verification->GetCheckAmount(), "25.00");
  EXPECT_EQ(verification->GetSaleAmount(), "20.00");
  EXPECT_EQ(verification->GetIDType(), "D");
  EXPECT_EQ(verification->GetID(), "X9");
  EXPECT_EQ(verification->GetState(), "CA");
  EXPECT_EQ(verification->GetMIDLocation(), "MID01");
  EXPECT_EQ(verification->GetClerkId(), "");
  ECheckDepositTranReq deposit("3", "75.00", "1", "25.00", "MID02");
  // Joining the four answers checks them at once: 3, 75.00, 1 and 25.00 all differ, so two
  // accessors that were mixed up would change the text.
  EXPECT_EQ(deposit.GetAuthCount() + deposit.GetAuthAmount() + deposit.GetVoidCount() + deposit.GetVoidAmount(),
            "375.00125.00");
  EXPECT_EQ(deposit.GetMIDLocation(), "MID02");
}

TEST_F(RequestFieldsTest, ACopyCarriesEveryFieldAndPacksTheSameMessage) {
  // The pointer from Make is a temporary that is gone after this statement, so the object is
  // copied out of it. Make returns the concrete class, so the copy loses no derived part.
  CCPurTranReq original = *Purchase{.receipt = "R5", .track = kTrack1, .clerk = "C1", .bank = "111111"}.Make();
  const std::string message = Pack(original);
  CCPurTranReq copy = original;
  // The copy was taken after the original had been packed, so anything that packing left behind in
  // the object would show here as a different message.
  EXPECT_EQ(Pack(copy), message);
  EXPECT_EQ(copy.GetAccountNo(), kVisa);
  EXPECT_EQ(copy.GetExpDate(), "2512");
  EXPECT_EQ(copy.GetReceiptNo(), "R5");
  EXPECT_EQ(copy.GetClerkId(), "C1");
  EXPECT_EQ(copy.GetBankId(), "111111");
  EXPECT_EQ(copy.GetBrandData(), "aY");
  // With the card present there is no k part with the amount, unlike in a card-not-present sale.
  EXPECT_EQ(copy.GetAdditionalData(), "aRcR5");

  // Values taken from the track before the copy travel with it.
  CDBRetTranReq debit = *DebitReturn{}.Make();
  EXPECT_EQ(debit.GetAccountNo(), kVisa);
  CDBRetTranReq debitCopy = debit;
  EXPECT_EQ(debitCopy.GetAccountNo(), kVisa);
  EXPECT_EQ(Pack(debitCopy), Pack(debit));

  ECheckOverrideTranReq echeck(kMicr, "25.00", "20.00", "D", "X9", "NY", "MID01");
  ECheckOverrideTranReq echeckCopy = echeck;
  // The override's message does not contain the state, so the comparison of the packed frames
  // below would not notice a lost one.
  EXPECT_EQ(echeckCopy.GetState(), "NY");
  EXPECT_EQ(Pack(echeckCopy), Pack(echeck));
}

}  // namespace
}  // namespace quorlen::testing
