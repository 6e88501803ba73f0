// The credit purchase: its argument rules in their order, its request and
// its answer, the approval code.
#include "KDRCom/com/retail.h"
#include "KDRCom/messages/credit_responses.h"
#include "linkservers/support/leading_integer.h"

namespace quorlen {

namespace {

// The purchase's arguments as given and as converted.
struct TPurchaseArgs {
  // Kept as the caller's raw values, since the rules test them in two ways: CCPresent is compared
  // with 0 in one rule and put through IsTrue in others.
  ComBool Keyed, CCPresent, Recurring, PurchaseCard;
  // The call fills this struct by position, and these members share one type, so two swapped names
  // would still compile and send one text in the other's place.
  CBstrArg MarketType, UsrParam1, UsrParam2, UsrParam3, RoutData, TrackData, ZipCode, Address, ReceiptNo, CustCode,
      AccNo, ExpDt, ShiftId, ClerkId, MerchantID, BankID, CVV2Presence, CVV2Value;

  // Anything but 0 counts as keyed, while the other flags reach the request through IsTrue, which
  // takes TRUE alone.
  bool IsKeyed() const { return Keyed != 0; }
  // Only "E", with its case, is e-commerce.
  bool IsECommerce() const { return MarketType.Text() == "E"; }
  // The presence indicator's leading number, read as atoi reads it.
  std::int32_t CVV2Number() const { return LeadingIntegerOrZero(CVV2Presence.Text()); }
};

// Reads the converted text, so a rule may use it only below the step that converts that member.
bool Empty(const CBstrArg& text) { return text.Text().empty(); }

// An entry either converts texts or tests the arguments and names its error, and the order carries
// meaning. MarketType is converted first because the e-commerce tests read it, the CVV2 pair just
// before its own tests. Narrow tests stand above wide ones: a keyed "E" sale without a ZIP code
// answers 0x80040035, and the plain keyed test below it would give 0x80040032.
constexpr TRetailRule<TPurchaseArgs> kPurchaseRules[] = {
    {[](TPurchaseArgs& a) { (void)a.MarketType.Convert(); }, nullptr, S_OK},
    {nullptr, [](const TPurchaseArgs& a) { return !a.IsKeyed() && a.CCPresent == 0; }, MakeHResult(0x80040040)},
    {nullptr, [](const TPurchaseArgs& a) { return IsTrue(a.CCPresent) && a.IsECommerce(); },
     MakeHResult(0x80040041)},
    {[](TPurchaseArgs& a) {
       // Pointers, so that the conversion happens in the caller's struct and lasts for the later
       // rules and the request. The results are dropped; what refuses a call is the tests. A text
       // member added to the struct needs a place here or in a step of its own.
       for (CBstrArg* text : {&a.UsrParam1, &a.UsrParam2, &a.UsrParam3, &a.RoutData, &a.TrackData, &a.ZipCode,
                              &a.Address, &a.ReceiptNo, &a.CustCode, &a.AccNo, &a.ExpDt, &a.ShiftId, &a.ClerkId,
                              &a.MerchantID, &a.BankID}) {
         (void)text->Convert();
       }
     },
     nullptr, S_OK},
    {nullptr, [](const TPurchaseArgs& a) { return !a.IsKeyed() && a.IsECommerce(); }, MakeHResult(0x80040034)},
    {nullptr, [](const TPurchaseArgs& a) { return !a.IsKeyed() && IsTrue(a.Recurring); }, MakeHResult(0x80040038)},
    {nullptr, [](const TPurchaseArgs& a) { return IsTrue(a.Recurring) && Empty(a.ReceiptNo); },
     MakeHResult(0x80040036)},
    {nullptr, [](const TPurchaseArgs& a) { return a.IsKeyed() && Empty(a.ExpDt); }, MakeHResult(0x80040044)},
    {nullptr,
     [](const TPurchaseArgs& a) { return a.IsKeyed() && a.IsECommerce() && (Empty(a.ZipCode) || Empty(a.ReceiptNo)); },
     MakeHResult(0x80040035)},
    {nullptr, [](const TPurchaseArgs& a) { return a.IsKeyed() && Empty(a.ZipCode); }, MakeHResult(0x80040032)},
    {nullptr, [](const TPurchaseArgs& a) { return a.IsKeyed() && !IsTrue(a.CCPresent) && Empty(a.ReceiptNo); },
     MakeHResult(0x80040039)},
    {nullptr, [](const TPurchaseArgs& a) { return IsTrue(a.PurchaseCard) && Empty(a.CustCode); },
     MakeHResult(0x80040205)},
    {[](TPurchaseArgs& a) {
       (void)a.CVV2Presence.Convert();
       (void)a.CVV2Value.Convert();
     },
     nullptr, S_OK},
    {nullptr, [](const TPurchaseArgs& a) { return Empty(a.CVV2Presence) && !Empty(a.CVV2Value); },
     MakeHResult(0x80040304)},
    {nullptr,
     [](const TPurchaseArgs& a) {
       // A presence text without a leading number gives 0 and passes as indicator 0; "9x" gives 9
       // and passes, "12" gives 12 and is refused.
       const std::int32_t n = a.CVV2Number();
       return !Empty(a.CVV2Presence) && n != 0 && n != 1 && n != 2 && n != 9;
     },
     MakeHResult(0x80040042)},
    {nullptr, [](const TPurchaseArgs& a) { return a.CVV2Number() != 1 && !Empty(a.CVV2Value); },
     MakeHResult(0x80040304)},
    {nullptr, [](const TPurchaseArgs& a) { return a.CVV2Number() == 1 && Empty(a.CVV2Value); },
     MakeHResult(0x80040304)},
    {nullptr, [](const TPurchaseArgs& a) { return a.IsKeyed() && Empty(a.AccNo); }, MakeHResult(0x80040045)},
    {nullptr, [](const TPurchaseArgs& a) { return a.IsKeyed() && Empty(a.ExpDt); }, MakeHResult(0x80040044)},
};

}  // namespace

// Runs the rules over the arguments, builds the request from the same converted texts and lets the
// frame make the exchange, which fills pvarAppCode through GetAppCode. The two amounts and the
// override and contactless flags pass through without a rule.
HRESULT CRetail::CCPurchaseReq(ComBool vbKeyed, ComBool vbCCPresent, ComBool vbIsRecurring, ComBool vbIsPurchaseCard,
                               ComBool vbIsOverride, ComBool vbIsContactless, ComLong lTransAmt, ComLong lAmount2,
                               ComText bstrZipCode, ComText bstrAddress, ComText bstrReceiptNo, ComText bstrCustCode,
                               ComText bstrTrackData, ComText bstrAccNo, ComText bstrExpDt, ComText bstrCVV2Presence,
                               ComText bstrCVV2Value, ComText bstrRoutData, ComText bstrShiftId,
                               ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID,
                               ComText bstrMarketType, ComText bstrUsrParam1, ComText bstrUsrParam2,
                               ComText bstrUsrParam3, ComTextRef pvarAppCode) {
  CRetailFrame frame("CCPurchaseReq", engine_);
  // The body captures by reference, and each return inside it gives Run its result rather than
  // leaving the method directly.
  return frame.Run([&] {
    // The order here must follow the members of TPurchaseArgs exactly, flags first.
    TPurchaseArgs a{vbKeyed,
                    vbCCPresent,
                    vbIsRecurring,
                    vbIsPurchaseCard,
                    CBstrArg(bstrMarketType),
                    CBstrArg(bstrUsrParam1),
                    CBstrArg(bstrUsrParam2),
                    CBstrArg(bstrUsrParam3),
                    CBstrArg(bstrRoutData),
                    CBstrArg(bstrTrackData),
                    CBstrArg(bstrZipCode),
                    CBstrArg(bstrAddress),
                    CBstrArg(bstrReceiptNo),
                    CBstrArg(bstrCustCode),
                    CBstrArg(bstrAccNo),
                    CBstrArg(bstrExpDt),
                    CBstrArg(bstrShiftId),
                    CBstrArg(bstrClerkId),
                    CBstrArg(bstrMerchantID),
                    CBstrArg(bstrBankID),
                    CBstrArg(bstrCVV2Presence),
                    CBstrArg(bstrCVV2Value)};
    // A refused call ends here, before a request is built or anything is handed to Transact.
    if (const HRESULT result = frame.Check<TPurchaseArgs>(kPurchaseRules, a); result != S_OK) return result;
    const bool override = IsTrue(vbIsOverride);
    const bool keyed = a.IsKeyed();
    // A swiped card is present, whatever the caller says.
    const bool cardPresent = keyed ? IsTrue(vbCCPresent) : true;
    const CCPurTranReq request(override, a.RoutData.Text(), keyed, cardPresent, IsTrue(vbIsRecurring),
                               IsTrue(vbIsPurchaseCard), IsTrue(vbIsContactless), a.ZipCode.Text(),
                               a.Address.Text(), a.ReceiptNo.Text(), a.TrackData.Text(), lTransAmt, lAmount2,
                               a.CustCode.Text(), a.AccNo.Text(), a.ExpDt.Text(), a.CVV2Presence.Text(),
                               a.CVV2Value.Text(), a.ShiftId.Text(), a.ClerkId.Text(), a.MerchantID.Text(),
                               a.BankID.Text(), a.MarketType.Text());
    // The override changes the description as well as the request's first argument, so the two
    // kinds can be told apart by their text.
    const TRetailTexts texts{override ? "CC Purchase Override" : "CC Purchase", a.UsrParam1.Text(),
                             a.UsrParam2.Text(), a.UsrParam3.Text()};
    TRetailCourse course;
    // "1" needs both ZIP code and address empty; either one alone gives "2". As the rules refuse a
    // keyed sale without a ZIP code, "1" arises only for swiped cards.
    course.LostCallReversal = Empty(a.ZipCode) && Empty(a.Address) ? "1" : "2";
    return frame.Transact<CCTranResp>(request, texts, course, pvarAppCode, &CCTranResp::GetAppCode);
  });
}

}  // namespace quorlen
