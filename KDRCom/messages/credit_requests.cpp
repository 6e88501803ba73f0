/*
 * Builds the fields of each credit-card request and holds the tables by which it is packed. A
 * constructor hands its message spec to the base class, stores the common fields, the flags and
 * the card, then the plain values, and last derives the codes and composed texts from them. That
 * order matters: the helpers without arguments, such as IsVisaCard and GetMarketTypeCode, work
 * from what the request already holds. The spec joins the common head, the field order and the
 * text limits, so a field can be set here and still not be sent if its layout does not list it.
 * The force and the completion share one constructor, steered by a table of rules.
 */
#include "KDRCom/messages/credit_requests.h"

#include "KDRCom/messages/card_rules.h"

namespace quorlen {

namespace {

using enum TField;
using enum TWhen;

// The address is cut to its first 20 characters before the AVS data is made from it; a shorter or
// empty one stays as it is.
constexpr std::size_t kAddressCapacity = 20;

// Layouts after the common head. A card is sent either as its track data or
// as account number and expiry date.
constexpr TFieldRow kPurchaseRows[] = {
    Field(PosCode), Field(Track, SwipedForm), Field(Account, KeyedForm), Field(Expiry, KeyedForm),
    Field(Amount),  Field(Amount2, PurchaseCard), Field(BrandData),      Field(AvsData),
    Field(AdditionalData), Field(Shift),      Field(Clerk),              Empty(),
    Field(Cvv2Field)};
// The same thirteen places as the purchase. Empty() stands where the purchase has its second
// amount and its additional data, so the later fields keep their positions.
constexpr TFieldRow kPreAuthRows[] = {
    Field(PosCode), Field(Track, SwipedForm), Field(Account, KeyedForm), Field(Expiry, KeyedForm),
    Field(Amount),  Empty(),                  Field(BrandData),          Field(AvsData),
    Empty(),        Field(Shift),             Field(Clerk),              Empty(),
    Field(Cvv2Field)};
// The item number, date and time are tested for zero because they come from integers, where a
// value that is not given can only be passed as zero. The batch number has no condition; the
// constructor puts "0" there when it is empty.
constexpr TFieldRow kReturnRows[] = {
    Field(PosCode), Field(Track, SwipedForm), Field(Account, KeyedForm), Field(Expiry, KeyedForm),
    Field(Amount),  Field(Amount2, PurchaseCard), Empty(),               Field(BatchNo),
    Field(ItemNo, NotZero), Joined(OrigDate, NotZero), Field(OrigTime, NotZero), Empty(),
    Empty(),        Field(Shift),             Field(Clerk)};
// The force and the completion end with their last field, without FS.
constexpr TFieldRow kForceRows[] = {
    Field(PosCode),  Field(Track, SwipedForm), Field(Account, KeyedForm), Field(Expiry, KeyedForm),
    Field(Amount),   Field(Amount2, PurchaseCard), Field(OrigAuthAmount, Positive), Field(OrigApproval),
    Empty(),         Empty(),                  Empty(),                   Field(BrandData),
    Field(AdditionalData), Field(Shift),       Field(Clerk),              Empty(),
    Field(AvsResult), Joined(Cvv2Result)};
// Close to the force but not interchangeable with it: the original approval follows the clerk
// here, while the force has it right after the original amount. The original amount is also sent
// without the force's Positive condition.
constexpr TFieldRow kCompletionRows[] = {
    Field(PosCode),  Field(Track, SwipedForm), Field(Account, KeyedForm), Field(Expiry, KeyedForm),
    Field(Amount),   Field(Amount2, PurchaseCard), Field(OrigAuthAmount), Empty(),
    Field(BrandData), Field(AdditionalData),   Field(Shift),              Field(Clerk),
    Empty(),         Field(OrigApproval),      Field(AvsResult),          Joined(Cvv2Result)};
// There is no track, so account and expiry carry no form condition and go out whatever the flags
// say.
constexpr TFieldRow kVoidRows[] = {
    Field(PosCode), Field(Account), Field(Expiry), Field(Amount), Empty(), Empty(),
    Field(ItemNo),  Empty(),        Empty(),       Field(Shift),  Field(Clerk)};
// The item number is the eighth entry here and the seventh in the void, because the second amount
// takes a place of its own.
constexpr TFieldRow kAdjustmentRows[] = {
    Field(PosCode), Field(Account), Field(Expiry), Field(Amount), Field(Amount2, PurchaseCard), Empty(),
    Empty(),        Field(ItemNo),  Empty(),       Empty(),       Empty(),                      Field(Shift),
    Field(Clerk)};
// No shift or clerk field.
constexpr TFieldRow kPartialReversalRows[] = {
    Field(SentPosCode), Field(Account), Field(Expiry), Field(Amount), Field(OrigAuthAmount), Field(OrigApproval),
    Field(BrandData)};

// Some limits are for fields the layout does not send by themselves, such as the zip code, receipt
// and customer code, which are parts of composed fields. The 29 of AvsData equals the 9 of the zip
// code plus the 20 kept of the address, so look at all three when changing one.
constexpr TTextLimit kPurchaseLimits[] = {
    {ZipCode, 9},      {AvsData, 29},  {Receipt, 25},   {CustomerCode, 16},
    {Cvv2Presence, 1}, {Cvv2Value, 4}, {Cvv2Field, 6}};
constexpr TTextLimit kPreAuthLimits[] = {
    {ZipCode, 9}, {AvsData, 29}, {Cvv2Presence, 1}, {Cvv2Value, 4}, {Cvv2Field, 6}};
constexpr TTextLimit kReturnLimits[] = {{BatchNo, 4}, {ItemNo, 4}, {OrigDate, 14}, {OrigTime, 14}};
// Shared by the force and the completion. BrandData and AdditionalData have no entry of their own;
// the texts they can be taken from, OrigAuthData, AcquirerRef and MarketData, have one each.
constexpr TTextLimit kCaptureLimits[] = {
    {OrigApproval, 7},  {Receipt, 25},     {AvsResult, 1},     {OrigAuthData, 99}, {Cvv2Result, 1},
    {CustomerCode, 16}, {PosEntryMode, 12}, {MerchantType, 4}, {AcquirerRef, 99},  {MarketData, 127}};
constexpr TTextLimit kVoidLimits[] = {{ItemNo, 4}, {PosEntryMode, 12}};
constexpr TTextLimit kAdjustmentLimits[] = {{ItemNo, 4}};
// The limit is on SentPosCode, the field this layout sends, and not on PosCode.
constexpr TTextLimit kPartialReversalLimits[] = {{OrigApproval, 6}, {SentPosCode, 12}};

constexpr TMessageSpec kPurchaseSpec{kCommonHead, kPurchaseRows, kPurchaseLimits};
constexpr TMessageSpec kPreAuthSpec{kCommonHead, kPreAuthRows, kPreAuthLimits};
constexpr TMessageSpec kReturnSpec{kCommonHead, kReturnRows, kReturnLimits};
constexpr TMessageSpec kForceSpec{kCommonHead, kForceRows, kCaptureLimits};
constexpr TMessageSpec kCompletionSpec{kCommonHead, kCompletionRows, kCaptureLimits};
constexpr TMessageSpec kVoidSpec{kCommonHead, kVoidRows, kVoidLimits};
constexpr TMessageSpec kAdjustmentSpec{kCommonHead, kAdjustmentRows, kAdjustmentLimits};
constexpr TMessageSpec kPartialReversalSpec{kCommonHead, kPartialReversalRows, kPartialReversalLimits};

// What sets the force and the completion apart. The members are references, so whatever a row
// names must have static storage, as the constants above do. Rows are found by the numeric value
// of TCapture, Force 0 and Completion 1, so the table must keep the order of the enum.
struct TCaptureRules {
  const TCodeRule& Codes;
  const TKeyedPosCodes& KeyedCodes;
  const TMessageSpec& Spec;
  bool RecurringBrandData;  // a recurring transaction sends the cardholder brand data
};

// By TCapture.
constexpr TCaptureRules kCaptureRules[] = {
    {kForceCodes, kForceKeyedCodes, kForceSpec, true},
    {kCompletionCodes, kCompletionKeyedCodes, kCompletionSpec, false},
};

// Mail or telephone order and e-commerce.
bool IsCardNotPresentMarket(char marketTypeCode) { return marketTypeCode == 'M' || marketTypeCode == 'E'; }

// The void's and the adjustment's own code.
std::string ManualPosCode(char marketTypeCode) {
  std::string code = kManualPosCode;
  // The mark is made in the local copy; the shared constant stays unchanged for the next request.
  if (IsCardNotPresentMarket(marketTypeCode)) MarkCardNotPresent(code);
  return code;
}

}  // namespace

// Keeps all three texts, however the card was read. Which of them are sent is decided at packing
// by the SwipedForm and KeyedForm conditions of the layout.
void CCreditReqBase::SetCard(const std::string& track, const std::string& account, const std::string& expiry) {
  Text(TField::Track) = track;
  Text(TField::Account) = account;
  Text(TField::Expiry) = expiry;
}

// Call it only after SetCommon, the flags and SetCard: it reads the market type, the flags and the
// card brand from the request, and would otherwise choose its codes from unset values.
void CCreditReqBase::SetCardholderFields(const std::string& zipCode, const std::string& address,
                                         const std::string& cvv2Presence, const std::string& cvv2Value) {
  Text(ZipCode) = zipCode;
  Text(Address) = address.substr(0, kAddressCapacity);
  Text(TField::Cvv2Presence) = cvv2Presence;
  Text(TField::Cvv2Value) = cvv2Value;
  // Only a keyed card's code depends on card presence, e-commerce and recurrence. A swiped card
  // passes an empty text and so gets the standard swiped code, with the contactless edit if
  // flagged.
  Text(PosCode) = flags_.Keyed ? KeyedPosCode(kCardholderKeyedCodes, flags_.CardPresent, GetMarketTypeCode() == 'E',
                                              flags_.Recurring)
                               : SwipedPosCode("");
  const bool visa = IsVisaCard();
  Text(BrandData) = CardholderBrandData(flags_.Recurring, visa, IsMasterCard());
  // Built from the stored address, already cut, so that the AVS data and the Address field agree.
  Text(AvsData) = MakeAvsData(zipCode, Text(Address));
  Text(Cvv2Field) =
      MakeCvv2Field(cvv2Presence, cvv2Value, flags_.Keyed, flags_.Recurring, visa, IsDiscoverCard());
}

// A code given by the caller takes the place of the standard one, but the contactless mark is
// still made on it. The given text itself is not changed.
std::string CCreditReqBase::SwipedPosCode(const std::string& given) const {
  std::string code = given.empty() ? kSwipedPosCode : given;
  if (flags_.Contactless) MarkContactless(code);
  return code;
}

CCPurTranReq::CCPurTranReq(bool override, const std::string& routing, bool keyed, bool cardPresent, bool recurring,
                           bool purchaseCard, bool contactless, const std::string& zipCode, const std::string& address,
                           const std::string& receiptNo, const std::string& track, std::int32_t amount,
                           std::int32_t amount2, const std::string& customerCode, const std::string& account,
                           const std::string& expiry, const std::string& cvv2Presence, const std::string& cvv2Value,
                           const std::string& shift, const std::string& clerk, const std::string& merchantId,
                           const std::string& bankId, const std::string& marketType)
    : CCreditReqBase(kPurchaseSpec) {
  SetCommon(routing, shift, clerk, merchantId, bankId, marketType);
  // Designated initializers must follow the order in which the members are declared, and members
  // not named keep their defaults. KeyedForm, which chooses between track and account in the
  // layout, simply follows keyed here; the force and completion set it differently.
  flags_ = {.Keyed = keyed, .CardPresent = cardPresent, .Recurring = recurring, .PurchaseCard = purchaseCard,
            .Override = override, .Contactless = contactless, .KeyedForm = keyed};
  SetCard(track, account, expiry);
  Text(Amount) = Number(amount);
  Text(Amount2) = Number(amount2);
  Text(Receipt) = receiptNo;
  Text(CustomerCode) = customerCode;
  // The presence of a zip code chooses the table of transaction codes. The last flag is the
  // offline one, which a purchase does not have.
  Text(TranCode) =
      MakeTranCode(zipCode.empty() ? kPurchaseCodes : kPurchaseZipCodes, purchaseCard, override, false, account);
  SetCardholderFields(zipCode, address, cvv2Presence, cvv2Value);
  const bool visa = IsVisaCard();
  // The elements are appended in a fixed order. A Visa card that is not present gives "aD", the
  // receipt element, "k" with the amount text, then the customer code under 'm'; a present card
  // starts with "aR" and has no "k". The amount must be stored before this point, since the "k"
  // element reads it back.
  std::string additional = cardPresent ? "aR" : "aD";
  additional += ReceiptElement(receiptNo, IsAmexCard(), visa);
  if (!cardPresent && visa) additional += "k" + Text(Amount);
  Text(AdditionalData) = additional + TaggedElements({{'m', customerCode}});
}

CCRetTranReq::CCRetTranReq(bool override, const std::string& routing, bool keyed, bool purchaseCard, bool contactless,
                           const std::string& track, std::int32_t amount, std::int32_t amount2,
                           const std::string& /*customerCode*/, const std::string& account, const std::string& expiry,
                           const std::string& batchNo, std::int32_t itemNo, std::int32_t origDate,
                           std::int32_t origTime, const std::string& shift, const std::string& clerk,
                           const std::string& merchantId, const std::string& bankId, const std::string& marketType)
    : CCreditReqBase(kReturnSpec) {
  SetCommon(routing, shift, clerk, merchantId, bankId, marketType);
  flags_ = {.Keyed = keyed, .PurchaseCard = purchaseCard, .Override = override, .Contactless = contactless,
            .KeyedForm = keyed};
  SetCard(track, account, expiry);
  Text(Amount) = Number(amount);
  Text(Amount2) = Number(amount2);
  // An empty batch number becomes "0", so the field always holds a text.
  Text(BatchNo) = batchNo.empty() ? "0" : batchNo;
  Text(ItemNo) = Number(itemNo);
  Text(OrigDate) = Number(origDate);
  Text(OrigTime) = Number(origTime);
  Text(TranCode) = MakeTranCode(kReturnCodes, purchaseCard, override, false, account);
  // A return is given neither card presence nor recurrence, so a keyed one takes its code from the
  // market type alone.
  Text(PosCode) = keyed ? ReturnKeyedPosCode(GetMarketTypeCode()) : SwipedPosCode("");
}

template <TCapture Kind>
TCaptureTranReq<Kind>::TCaptureTranReq(
    bool override, const std::string& routing, bool keyed, bool cardPresent, bool recurring, bool purchaseCard,
    bool contactless, const std::string& origApprovalCode, const std::string& receiptNo,
    const std::string& avsResultCode, const std::string& authCharIndicator, const std::string& transOrTraceId,
    const std::string& validationCode, const std::string& authSource, const std::string& responseCode,
    const std::string& track, std::int32_t amount, std::int32_t origAuthAmount, std::int32_t amount2,
    const std::string& customerCode, const std::string& account, const std::string& expiry,
    const std::string& cvv2Result, const std::string& shift, const std::string& clerk, const std::string& merchantId,
    const std::string& bankId, const std::string& marketType, bool offline, const std::string& posEntryMode,
    const std::string& acquirerRefData, const std::string& marketData, const std::string& merchantType)
    : CCreditReqBase(kCaptureRules[static_cast<std::size_t>(Kind)].Spec) {
  // The same row whose Spec went to the base class, so codes and layout belong to the same kind.
  const TCaptureRules& rules = kCaptureRules[static_cast<std::size_t>(Kind)];
  SetCommon(routing, shift, clerk, merchantId, bankId, marketType);
  // An offline transaction is sent with account and expiry even when its card was read.
  flags_ = {.Keyed = keyed, .CardPresent = cardPresent, .Recurring = recurring, .PurchaseCard = purchaseCard,
            .Override = override, .Contactless = contactless, .Offline = offline, .KeyedForm = keyed || offline};
  SetCard(track, account, expiry);
  Text(Amount) = Number(amount);
  Text(Amount2) = Number(amount2);
  Text(OrigAuthAmount) = Number(origAuthAmount);
  Text(OrigApproval) = origApprovalCode;
  Text(Receipt) = receiptNo;
  Text(AvsResult) = avsResultCode;
  Text(Cvv2Result) = cvv2Result;
  Text(CustomerCode) = customerCode;
  Text(PosEntryMode) = posEntryMode;
  Text(MerchantType) = merchantType;
  Text(AcquirerRef) = acquirerRefData;
  Text(MarketData) = marketData;
  // Kept apart from BrandData because it is only the fallback there, used when no acquirer data
  // was given.
  Text(OrigAuthData) = TaggedElements({{'a', authCharIndicator},
                                       {'b', transOrTraceId},
                                       {'c', validationCode},
                                       {'d', authSource},
                                       {'e', responseCode}});
  Text(TranCode) = MakeTranCode(rules.Codes, purchaseCard, override, offline, account);

  const char market = this->GetMarketTypeCode();
  // The test is on KeyedForm and not on keyed: an offline transaction whose card was read goes to
  // the other branch, in line with the account and expiry it sends.
  if (!flags_.KeyedForm) {
    Text(PosCode) = SwipedPosCode(posEntryMode);
  } else {
    // Later steps override earlier ones: the tabulated code, then the swiped code for an offline
    // card read at the counter, then the caller's entry mode. For example, keyed false, offline
    // and cardPresent true, market 'R', not recurring and no entry mode ends with kSwipedPosCode.
    const bool ecommerce = market == 'E';
    std::string code = KeyedPosCode(rules.KeyedCodes, cardPresent, ecommerce, recurring);
    // An offline card that was read at the counter.
    if (!keyed && cardPresent && !ecommerce && !recurring) code = kSwipedPosCode;
    if (!posEntryMode.empty()) code = posEntryMode;
    // Comes last on purpose of order: a mail or telephone order is marked even in a code the
    // caller gave, which the line above would otherwise put back unmarked.
    if (market == 'M') SetCodeChar(code, 7, '1');
    Text(PosCode) = code;
  }

  const bool visa = this->IsVisaCard();
  // Only a recurring force takes this branch. A recurring completion falls through to the acquirer
  // data, or to the tagged values of the original authorisation when there is none.
  if (rules.RecurringBrandData && recurring) {
    Text(BrandData) = CardholderBrandData(true, visa, this->IsMasterCard());
  } else {
    Text(BrandData) = acquirerRefData.empty() ? Text(OrigAuthData) : acquirerRefData;
  }

  std::string additional = "aR";
  // Here keyed itself counts, not KeyedForm, so an offline card that was read keeps the plain
  // "aR".
  if (keyed && !cardPresent) {
    additional = "aD" + ReceiptElement(receiptNo, this->IsAmexCard(), visa);
    // The amount under "k" is the one originally authorised, where the purchase uses its own
    // amount.
    if (visa) additional += "k" + Text(OrigAuthAmount);
  }
  if (purchaseCard) additional += "m" + customerCode;
  // Market data replaces the composed text as a whole; nothing is merged. Without it, a read
  // purchase card with customer code "PO7" gives "aRmPO7".
  Text(AdditionalData) = marketData.empty() ? additional : marketData;
}

// The constructor template is defined only in this source file and the header declares both
// instances extern, so these two lines supply the code that callers link to. A further TCapture
// value would need a rule row, a line here and one in the header.
template class TCaptureTranReq<TCapture::Force>;
template class TCaptureTranReq<TCapture::Completion>;

CCVoidTranReq::CCVoidTranReq(const std::string& routing, std::int32_t amount, const std::string& account,
                             const std::string& expiry, std::int32_t itemNo, const std::string& shift,
                             const std::string& clerk, const std::string& merchantId, const std::string& bankId,
                             const std::string& marketType, const std::string& posEntryMode)
    : CCreditReqBase(kVoidSpec) {
  SetCommon(routing, shift, clerk, merchantId, bankId, marketType);
  // The empty track is harmless to the message, as the void's layout has no track field.
  SetCard("", account, expiry);
  Text(Amount) = Number(amount);
  Text(ItemNo) = Number(itemNo);
  Text(PosEntryMode) = posEntryMode;
  Text(TranCode) = MakeTranCode(kVoidCodes, false, false, false, account);
  // A given entry mode is sent exactly as it is, without the card-not-present mark that
  // ManualPosCode may make.
  Text(PosCode) = posEntryMode.empty() ? ManualPosCode(GetMarketTypeCode()) : posEntryMode;
}

CCAdjTranReq::CCAdjTranReq(bool purchaseCard, const std::string& routing, std::int32_t amount, std::int32_t amount2,
                           const std::string& account, const std::string& expiry, std::int32_t itemNo,
                           const std::string& shift, const std::string& clerk, const std::string& merchantId,
                           const std::string& bankId, const std::string& marketType)
    : CCreditReqBase(kAdjustmentSpec) {
  SetCommon(routing, shift, clerk, merchantId, bankId, marketType);
  // The layout's condition on the second amount reads this flag, so it must be set although no
  // other flag is.
  flags_ = {.PurchaseCard = purchaseCard};
  SetCard("", account, expiry);
  Text(Amount) = Number(amount);
  Text(Amount2) = Number(amount2);
  Text(ItemNo) = Number(itemNo);
  Text(TranCode) = MakeTranCode(kAdjustmentCodes, purchaseCard, false, false, account);
  Text(PosCode) = ManualPosCode(GetMarketTypeCode());
}

CCPreAuthTranReq::CCPreAuthTranReq(const std::string& routing, bool keyed, bool cardPresent, bool recurring,
                                   bool purchaseCard, bool contactless, const std::string& zipCode,
                                   const std::string& address, const std::string& track, std::int32_t amount,
                                   const std::string& account, const std::string& expiry,
                                   const std::string& cvv2Presence, const std::string& cvv2Value,
                                   const std::string& shift, const std::string& clerk, const std::string& merchantId,
                                   const std::string& bankId, const std::string& marketType)
    : CCreditReqBase(kPreAuthSpec) {
  SetCommon(routing, shift, clerk, merchantId, bankId, marketType);
  flags_ = {.Keyed = keyed, .CardPresent = cardPresent, .Recurring = recurring, .PurchaseCard = purchaseCard,
            .Contactless = contactless, .KeyedForm = keyed};
  SetCard(track, account, expiry);
  Text(Amount) = Number(amount);
  // One table serves with or without a zip code, unlike the purchase, and there is no override to
  // pass on.
  Text(TranCode) = MakeTranCode(kPreAuthCodes, purchaseCard, false, false, account);
  // Left until the end because it needs the card and flags stored above; it also sets the POS
  // code, which is not assigned elsewhere in this constructor.
  SetCardholderFields(zipCode, address, cvv2Presence, cvv2Value);
}

CCParRevTranReq::CCParRevTranReq(std::int32_t typeToReverse, const std::string& account, const std::string& expiry,
                                 std::int32_t newAmount, std::int32_t origAuthAmount,
                                 const std::string& origApprovalCode, const std::string& origAuthCharIndicator,
                                 const std::string& origTransId, const std::string& origAcquirerRefData,
                                 bool origKeyed, bool origCardPresent, bool origRecurring, bool origPurchaseCard,
                                 const std::string& routing, const std::string& shift, const std::string& clerk,
                                 const std::string& merchantId, const std::string& bankId,
                                 const std::string& marketType)
    : CCreditReqBase(kPartialReversalSpec) {
  SetCommon(routing, shift, clerk, merchantId, bankId, marketType);
  // How the card was originally read is not kept in the flags; it only helps to choose the POS
  // code below.
  flags_ = {.Recurring = origRecurring, .PurchaseCard = origPurchaseCard};
  SetCard("", account, expiry);
  // The amount is what remains after the reversal, not what is taken off: bringing 10000 down to
  // 6000 passes 6000 here and 10000 as the original amount.
  Text(Amount) = Number(newAmount);
  Text(OrigAuthAmount) = Number(origAuthAmount);
  Text(OrigApproval) = origApprovalCode;
  // The code is kept as tabulated: no JCB digits here.
  Text(TranCode) = PartialReversalCode(typeToReverse, origPurchaseCard);
  Text(SentPosCode) = origKeyed ? KeyedPosCode(kPartialReversalKeyedCodes, origCardPresent, marketType == "E",
                                               origRecurring)
                                : kSwipedPosCode;
  // The mail-order and e-commerce mark goes into the base code, which this
  // message does not carry; the code sent stays as chosen above.
  if (IsCardNotPresentMarket(GetMarketTypeCode())) Text(PosCode) = "60";
  // Acquirer data from the original answer is used whole when present. Otherwise the two values
  // are tagged by hand: indicator "A" and transaction id "123" give "aAb123".
  Text(BrandData) = origAcquirerRefData.empty() ? "a" + origAuthCharIndicator + "b" + origTransId
                                                : origAcquirerRefData;
}

}  // namespace quorlen
