/*
 * Checks a transaction page before it is submitted, driven by a table of steps per page. CheckPage
 * takes the page's steps in order, skips those whose check type or box conditions do not hold, and
 * stops at the first failure, which carries the message and the box to focus. The steps are not
 * all pure tests: some write to the page, such as a card read at the pad, and later steps read
 * what was written. The order of the steps is therefore part of the rules, and TStepRunner shares
 * the page, settings and card data among them through one context.
 */
#include "terminal/shell/page_checks.h"

#include <algorithm>

#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"
#include "common/cards/cc_util.h"
#include "common/cards/field_validators.h"
#include "common/cards/micr_line.h"
#include "common/settings/vskkdr_ini.h"
#include "terminal/shell/transaction_pages.h"
#include "terminal/submission/value_checks.h"

namespace quorlen {

namespace {

enum class TTest {
  Amount,        // not negative
  SignedAmount,  // one leading '-' allowed
  CashBack,      // empty becomes "0.00", then the amount test
  Capture,       // the PIN-pad card prompt on `box` and the expiry `other`
  CardNumber,
  DebitCardNumber,  // skipped for an empty box when the pad reads the card
  Track2,           // the parser holds a track 2
  Expiry,
  Zip,
  Address,
  Cvv2,
  Receipt,
  GiftReceipt,
  Clerk,
  GiftClerk,
  NotEmpty,
  GiftAccount,
  Different,  // `box` differs from `other`
  Micr,       // routing, blank, account, blank, check number
  Date,       // MMDDYY
  StateListed,
  Fail,  // fails whenever its conditions hold
  AccountCount,
  Range,  // `box` start, `other` end
  List,
};

// A condition on the text of a box: equal to `text`, or (`equal` false) not.
struct TWhen {
  const char* box;
  const char* text;
  // False turns the test round: {"cmbECheckIDType", "<None>", false} holds for every text but
  // "<None>".
  bool equal = true;
};

// Check verification types as bits; the paper check is every type but 10.
using TTypes = unsigned;
// Type n is bit n, so Types({1, 3}) is 2 + 8 = 10.
constexpr TTypes Types(std::initializer_list<int> types) {
  TTypes bits = 0;
  for (const int type : types) bits |= 1u << type;
  return bits;
}
constexpr TTypes kElectronic = Types({10});
constexpr TTypes kAnyType = ~0u;
constexpr TTypes kPaper = kAnyType & ~kElectronic;

// The page tables fill these fields by position, so a new field belongs at the end with a default.
struct TStep {
  TTest test;
  std::string box;
  // NotEmpty, GiftAccount, Different, StateListed and Fail have no message of their own, so their
  // steps must give one here.
  std::string message = {};  // empty: the test's own
  std::string focus = {};    // empty: the box tested
  std::string other = {};
  // All of these must hold for the step to run; an empty list holds.
  std::vector<TWhen> when = {};
  TTypes types = kAnyType;
};

using TSteps = std::vector<TStep>;

constexpr const char* kInvalidAmount = "Invalid Amount";
constexpr const char* kInvalidCard = "Invalid Credit Card #";
constexpr const char* kInvalidAccount = "Invalid Account";
constexpr const char* kInvalidItem = "Invalid Item";
constexpr const char* kMicrFormat =
    "Invalid MICR format.  Correct format is <Routing#><Space><Account#><Space><Check#>.  \n"
    "Example - '021000021 1234567890 1234'";

// Amount, card capture, card number and expiry of the credit pages.
TSteps CardSteps(const char* amount, const char* card, const char* expiry, const char* amountFocus = "") {
  // The amount is tested before the pad prompts for a card, so a bad amount stops the page without
  // a swipe. Capture must precede the card number and expiry tests because it can fill both boxes.
  return {{TTest::Amount, amount, "", amountFocus},
          {TTest::Capture, card, "", "", expiry},
          {TTest::CardNumber, card},
          {TTest::Expiry, expiry}};
}

TSteps Join(std::initializer_list<TSteps> parts) {
  TSteps steps;
  for (const TSteps& part : parts) steps.insert(steps.end(), part.begin(), part.end());
  return steps;
}

TSteps PurchaseSteps(const char* amount, const char* card, const char* expiry, const char* zip, const char* address,
                     const char* cvv2, const char* receipt, const char* clerk) {
  return Join({CardSteps(amount, card, expiry),
               {{TTest::Zip, zip}, {TTest::Address, address}, {TTest::Cvv2, cvv2}, {TTest::Receipt, receipt},
                {TTest::Clerk, clerk}}});
}

TSteps DebitSteps(const char* amount, const char* cashBack, const char* card, const char* receipt,
                  const char* clerk) {
  TSteps steps = {{TTest::Amount, amount}};
  // A null cash back box leaves the step out, as the debit return page does.
  if (cashBack) steps.push_back({TTest::CashBack, cashBack});
  // Debit pages capture without an expiry box. The track 2 test follows the capture, which is the
  // step that prompts for the card.
  return Join({steps,
               {{TTest::Capture, card},
                {TTest::DebitCardNumber, card},
                {TTest::Track2, card},
                {TTest::Receipt, receipt},
                {TTest::Clerk, clerk}}});
}

// A gift account read at the pad or typed, then the gift account test.
TSteps GiftAccountSteps(const std::string& account, const char* message = kInvalidAccount) {
  // The message belongs to the account test; the capture step does not fail.
  return {{TTest::Capture, account}, {TTest::GiftAccount, account, message}};
}

// The stem is the middle of the box names: "Issue" gives txtGFIssueAmount, txtGFIssueAccount,
// txtGFIssueReceipt and cmbGFIssueClerk.
TSteps GiftSteps(const std::string& stem) {
  return Join({{{TTest::Amount, "txtGF" + stem + "Amount"}},
               GiftAccountSteps("txtGF" + stem + "Account"),
               {{TTest::GiftReceipt, "txtGF" + stem + "Receipt"}, {TTest::GiftClerk, "cmbGF" + stem + "Clerk"}}});
}

TSteps AccountPairSteps(const char* oldAccount, const char* newAccount, const char* receipt, const char* clerk) {
  // The accounts are compared only after both have been captured and found filled; a match puts
  // the focus on the new account.
  return Join({GiftAccountSteps(oldAccount), GiftAccountSteps(newAccount),
               {{TTest::Different, newAccount, "Old Account and New Account must be different", "", oldAccount},
                {TTest::GiftReceipt, receipt},
                {TTest::GiftClerk, clerk}}});
}

// Both kinds of check share one list, and the type bits pick the steps. Type 3 runs the paper
// amount, the MICR line and the clerk; type 9 runs the amount, a filled customer id, the check
// number and the clerk.
TSteps CheckSteps() {
  const TWhen noIdType{"cmbECheckIDType", "<None>"};
  // The sale amount is optional and tested only when filled. An ID type must be chosen for
  // ID-based verification and for payroll checks, a chosen one needs an ID, and a driver's license
  // needs a listed state as well.
  return {
      // The electronic check.
      {TTest::Amount, "txtECheckAmount", "", "", "", {}, kElectronic},
      {TTest::Amount, "txtECheckSaleAmount", "Invalid Sale Amount", "", "",
       {{"txtECheckSaleAmount", "", false}}, kElectronic},
      {TTest::NotEmpty, "txtECheckMICR", "Invalid MICR", "", "", {}, kElectronic},
      {TTest::Fail, "cmbECheckIDType", "Invalid ID Type", "", "",
       {{"cmbECheckCheckType", "ID-Based Verification"}, noIdType}, kElectronic},
      {TTest::NotEmpty, "txtECheckID", "Invalid ID", "", "", {{"cmbECheckIDType", "<None>", false}},
       kElectronic},
      {TTest::StateListed, "cmbECheckState", "Invalid State", "", "",
       {{"cmbECheckIDType", "Drivers License #"}}, kElectronic},
      {TTest::Fail, "cmbECheckIDType", "Invalid ID.  ID is required for Payroll Checks", "", "",
       {noIdType, {"cmbECheckCheckType", "Payroll Check"}}, kElectronic},
      // The paper check, by verification type.
      {TTest::Amount, "txtCheckAmt", "", "", "", {}, kPaper},
      {TTest::Micr, "txtCheckCustID", "", "", "", {}, Types({1, 3})},
      {TTest::NotEmpty, "txtCheckCustID", "Invalid Drivers License #", "", "", {},
       kPaper & ~Types({1, 3})},
      {TTest::Date, "txtCheckDate", "", "", "", {}, Types({2, 4, 5, 6, 7})},
      {TTest::NotEmpty, "cmbCheckState", "Invalid State", "", "", {}, kPaper & ~Types({1, 3, 9})},
      {TTest::NotEmpty, "txtCheckNumber", "Invalid Check Number", "", "", {}, Types({8, 9})},
      {TTest::Clerk, "cmbCheckClerk", "", "", "", {}, kPaper},
  };
}

TSteps MultiIssueSteps() {
  // Adds the kind of issue as a further condition to each step, so the steps of all three kinds
  // can stand in one list and only those of the chosen kind run. The receipt and clerk steps are
  // joined without it and apply to every kind.
  auto by = [](const char* type, TSteps steps) {
    for (TStep& step : steps) step.when.push_back({"cmbGFMultiType", type});
    return steps;
  };
  return Join({by("Count", Join({GiftAccountSteps("txtGFMultiCountStart"),
                                 {{TTest::Amount, "txtGFMultiCountAmount"},
                                  {TTest::AccountCount, "txtGFMultiCountCnt"}}})),
               by("Range", Join({GiftAccountSteps("txtGFMultiRangeStart"), GiftAccountSteps("txtGFMultiRangeEnd"),
                                 {{TTest::Range, "txtGFMultiRangeStart", "", "", "txtGFMultiRangeEnd"},
                                  {TTest::Amount, "txtGFMultiRangeAmount"}}})),
               by("List", {{TTest::List, "gridGFMultiList"}}),
               {{TTest::GiftReceipt, "txtGFMultiReceipt"}, {TTest::GiftClerk, "cmbGFMultiClerk"}}});
}

// The steps of every page, by page number.
std::vector<TSteps> MakePageSteps() {
  // Indexes are page numbers in the order of TransactionPages(), so moving a page there means
  // moving its steps here. The table must hold at least 19 pages for the assignments below. A page
  // given no steps passes unchecked.
  std::vector<TSteps> pages(TransactionPages().size());
  pages[0] = PurchaseSteps("txtPurchAmt", "txtPurchCC", "txtPurchExp", "cmbPurchZip", "txtPurchAddress",
                           "txtPurchCVV2", "txtPurchRcpt", "cmbPurchClerk");
  pages[1] = Join({CardSteps("txtRetAmt", "txtRetCC", "txtRetExp"),
                   {{TTest::Receipt, "txtRetRcpt"}, {TTest::Clerk, "cmbRetClerk"}}});
  pages[2] = DebitSteps("txtDebitPurchAmt", "txtDebitPurchCashBack", "txtDebitPurchCardScan", "txtDebitPurchReceipt",
                        "cmbDebitPurchClerk");
  pages[3] = DebitSteps("txtDebitReturnAmt", nullptr, "txtDebitReturnCardScan", "txtDebitReturnReceipt",
                        "cmbDebitReturnClerk");
  pages[4] = Join({CardSteps("txtForceAmt", "txtForceCC", "txtForceExp"),
                   {{TTest::NotEmpty, "txtForceAuth", "Invalid Authorization code"},
                    {TTest::Receipt, "txtForceRcpt"},
                    {TTest::Clerk, "cmbForceClerk"}}});
  pages[5] = PurchaseSteps("txtPreAuthAmt", "txtPreAuthCCNum", "txtPreAuthExpiration", "cmbPreAuthZip",
                           "txtPreAuthAddress", "txtPreAuthCVV2", "txtPreAuthRcpt", "cmbPreAuthClerk");
  // An item number is missing when no transaction has been picked, so the focus goes to the search
  // button instead of the box.
  pages[6] = Join({{{TTest::NotEmpty, "txtAdjustItemNo", kInvalidItem, "btnAdjustmentSearch"}},
                   CardSteps("txtAdjustAmt", "txtAdjustCC", "txtAdjustExp"),
                   {{TTest::Clerk, "cmbAdjustClerk"}}});
  // Here a bad amount also sends the clerk back to the browse button.
  pages[7] = Join({{{TTest::NotEmpty, "txtVoidItem", kInvalidItem, "btnItemBrowse"}},
                   CardSteps("txtVoidAmt", "txtVoidCC", "txtVoidExp", "btnItemBrowse"),
                   {{TTest::Clerk, "cmbVoidClerk"}}});
  pages[8] = CheckSteps();
  pages[9] = GiftSteps("Activate");
  pages[10] = GiftSteps("Issue");
  pages[11] = GiftSteps("Purch");
  pages[12] = GiftSteps("Return");
  // An adjustment is the one gift page that takes a negative amount.
  pages[13] = Join({{{TTest::SignedAmount, "txtGFAdjAmount"}},
                    GiftAccountSteps("txtGFAdjAccount"),
                    {{TTest::GiftReceipt, "txtGFAdjReceipt"}, {TTest::GiftClerk, "cmbGFAdjClerk"}}});
  pages[14] = Join({{{TTest::NotEmpty, "txtGFVoidBatchRefNo", kInvalidItem, "btnGFVoidSearch"},
                     {TTest::Amount, "txtGFVoidAmount"}},
                    GiftAccountSteps("txtGFVoidAccount", "Invalid Account #"),
                    {{TTest::NotEmpty, "txtGFVoidBatch", "Invalid Batch"}, {TTest::GiftClerk, "cmbGFVoidClerk"}}});
  // A balance inquiry has neither an amount nor a receipt to check.
  pages[15] = Join({GiftAccountSteps("txtGFBalanceAccount"), {{TTest::GiftClerk, "cmbGFBalanceClerk"}}});
  pages[16] = AccountPairSteps("txtGFReplaceAccount1", "txtGFReplaceAccount2", "txtGFReplaceReceipt",
                               "cmbGFReplaceClerk");
  pages[17] = AccountPairSteps("txtGFCombineAccount1", "txtGFCombineAccount2", "txtGFCombineReceipt",
                               "cmbGFCombineClerk");
  pages[18] = MultiIssueSteps();
  return pages;
}

const std::vector<TSteps>& PageSteps() {
  // Built on the first call and then shared by all later ones.
  static const std::vector<TSteps> steps = MakePageSteps();
  return steps;
}

// Strips spaces only, not tabs. For " 12 " the first other character is at 1 and the last at 2,
// giving two characters from 1; a text of spaces alone gives an empty one.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Takes a copy, so nothing the validator does to its argument reaches the caller's text.
bool AmountPasses(std::string text) { return ValidateAmountNotNegative(text); }

// One step's verdict: the message of a failure, or nothing.
class TStepRunner {
 public:
  explicit TStepRunner(TCheckContext& context) : c_(context) {}

  bool Applies(const TStep& step) const {
    const int type = c_.settings.CheckVerificationType;
    // The range test comes first because shifting by a negative count or by 32 and more is
    // undefined. A type outside 0 to 31 is not filtered by type at all.
    if (type >= 0 && type < 32 && !(step.types & (1u << type))) return false;
    // Comparing the match with `equal` covers both senses of a condition in one expression.
    return std::all_of(step.when.begin(), step.when.end(),
                       [&](const TWhen& when) { return (Text(when.box) == when.text) == when.equal; });
  }

  std::optional<TCheckFailure> Run(const TStep& step) {
    // Each step reads its box afresh, so the card tests see the number an earlier capture put
    // there.
    const std::string text = Text(step.box);
    const std::string& focus = step.focus.empty() ? step.box : step.focus;
    // A message in the table wins over the test's own.
    auto fail = [&](const std::string& own) -> std::optional<TCheckFailure> {
      return TCheckFailure{step.message.empty() ? own : step.message, focus};
    };
    // Without track data the card counts as keyed. The ZIP, address and CVV2 requirements bind
    // only then; a swiped card is let off them.
    const bool keyed = c_.cardUtil.DefaultTrackData.empty();
    const TVSKKDRini& s = c_.settings;
    switch (step.test) {
      case TTest::Amount:
        if (!AmountPasses(text)) return fail(kInvalidAmount);
        break;
      case TTest::SignedAmount:
        // One leading minus is taken off before the test: "-5.00" is tested as "5.00" and "--5" as
        // "-5". A lone "-" is passed on whole.
        if (!AmountPasses(text.size() > 1 && text[0] == '-' ? text.substr(1) : text)) return fail(kInvalidAmount);
        break;
      case TTest::CashBack:
        if (text.empty()) c_.page.SetText(step.box, "0.00");
        // Read again from the page, because `text` still holds the empty string from before the
        // "0.00" was written.
        if (!AmountPasses(Text(step.box))) return fail(kInvalidAmount);
        break;
      case TTest::Capture:
        // Passes whatever the pad returns; a card that was not read is left for the tests that
        // follow.
        Capture(step);
        break;
      case TTest::DebitCardNumber:
        // An empty box passes only if the pad will read the card. A filled box, or no pad
        // callback, falls through to the ordinary card number test.
        if (text.empty() && c_.padReadsCard && c_.padReadsCard()) break;
        [[fallthrough]];
      case TTest::CardNumber:
        if (!IsValidCardNumber(text)) return fail(kInvalidCard);
        break;
      case TTest::Track2:
        if (c_.cardUtil.Track2Data.empty()) return fail("Invalid Credit Card Scan.  Track 2 is required.");
        break;
      case TTest::Expiry: {
        // The validator works on a copy of the expiry and puts its message into `own`.
        std::string expiry = text, own;
        if (!ValidateExpiration(expiry, own)) return fail(own);
        break;
      }
      case TTest::Zip:
        // An empty ZIP passes unless it is required and the card was keyed, but a filled one is
        // tested in every case. Dashes are removed first, so "12345-6789" is tested as
        // "123456789".
        if (((s.RequireZip && keyed) || !text.empty()) && !IsValidZip(RemoveCharacter(text, '-'))) {
          return fail("Invalid ZIP code");
        }
        break;
      case TTest::Address:
        if (s.RequireAddress && keyed && text.empty()) return fail("Invalid Address");
        break;
      case TTest::Cvv2:
        if (s.RequireCVV2 && keyed && text.empty()) return fail("Invalid CVV2/CVC2");
        break;
      case TTest::Receipt:
      case TTest::GiftReceipt:
        // Credit and gift pages share the receipt rule but have separate settings for whether a
        // receipt is required; the clerk test below does the same.
        if (auto own = CheckReceiptNo(text, step.test == TTest::Receipt ? s.RequireReceiptNo : s.GiftRequireReceiptNo)) {
          return fail(*own);
        }
        break;
      case TTest::Clerk:
      case TTest::GiftClerk:
        if (auto own = CheckClerkID(text, step.test == TTest::Clerk ? s.RequireClerkID : s.GiftRequireClerkID)) {
          return fail(*own);
        }
        break;
      case TTest::NotEmpty:
        if (text.empty()) return fail({});
        break;
      case TTest::GiftAccount:
        // The swipe prompt can stand in the box as its text and must not pass for an account.
        if (text.empty() || text == PromptSwipeGift) return fail({});
        break;
      case TTest::Different:
        if (text == Text(step.other)) return fail({});
        break;
      case TTest::Micr:
        if (text.empty()) return fail("Invalid MICR");
        // Routing, account and check number, as the server splits the line.
        if (const TMicrLine micr = ReadMicrLine(text); micr.Fault != TMicrFault::None || micr.CheckNo.empty()) {
          return fail(kMicrFormat);
        }
        break;
      case TTest::Date:
        if (!IsValidDateMMDDYY(text)) return fail("Invalid Date");
        break;
      case TTest::StateListed: {
        const std::vector<std::string>& codes = StateCodes();
        // The match is exact, including case.
        if (std::find(codes.begin(), codes.end(), text) == codes.end()) return fail({});
        break;
      }
      case TTest::Fail:
        // Applies has already found the conditions true, and they are the whole test.
        return fail({});
      case TTest::AccountCount: {
        int32_t count = 0;
        // Text that is no number counts as 0 and fails as too few; 1 to 99 pass.
        if (!TryTextToInt(text, count)) count = 0;
        if (count < 1) return fail("Invalid # of accounts");
        if (count >= 100) return fail("Invalid # of accounts.  A maximum of 99 accounts can be multi-issued.");
        break;
      }
      case TTest::Range:
        return RangeFailure(text, step.other);
      case TTest::List:
        return ListFailure(focus);
    }
    return std::nullopt;
  }

 private:
  std::string Text(const std::string& box) const { return c_.page.Text(box); }

  void Capture(const TStep& step) {
    // Without a capture callback the boxes are left for the clerk to fill.
    if (!c_.captureCard) return;
    std::string card = Text(step.box);
    const bool hasExpiry = !step.other.empty();
    std::string expiry = hasExpiry ? Text(step.other) : std::string();
    const std::string cardBefore = card, expiryBefore = expiry;
    // The callback gets a null expiry when the step names no expiry box.
    c_.captureCard(card, hasExpiry ? &expiry : nullptr);
    // Written only when changed. TWindowPage reads a masked box as the whole number, so writing an
    // unchanged card back would replace the mask on the screen with that number.
    if (card != cardBefore) c_.page.SetText(step.box, card);
    if (hasExpiry && expiry != expiryBefore) c_.page.SetText(step.other, expiry);
  }

  // The range is counted as the request counts it, by the six-digit serial
  // before each account's check digit.
  std::optional<TCheckFailure> RangeFailure(const std::string& start, const std::string& endBox) const {
    const std::string end = Text(endBox);
    long long count = 0;
    // Counting an account against itself tests that account alone, so the failure can name the box
    // at fault. Only after both have passed is the real count taken from start to end.
    if (!GiftRangeAccountCount(start, start, count)) return TCheckFailure{kInvalidAccount, "txtGFMultiRangeStart"};
    if (!GiftRangeAccountCount(end, end, count)) return TCheckFailure{kInvalidAccount, endBox};
    (void)GiftRangeAccountCount(start, end, count);
    if (count < 2) return TCheckFailure{"Start Account must be less than the End Account", endBox};
    if (count > 100) return TCheckFailure{"A maximum of 99 accounts can be multi-issue", endBox};
    return std::nullopt;
  }

  std::optional<TCheckFailure> ListFailure(const std::string& grid) const {
    const std::vector<TGiftListRow> rows = c_.page.ListRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
      // The account is tested before the amount, and cells holding only spaces count as empty. A
      // list with no accounts fails too, since its one data row has an empty account cell.
      const char* message = Trimmed(rows[row].account).empty()  ? kInvalidAccount
                            : Trimmed(rows[row].amount).empty() ? kInvalidAmount
                                                                : nullptr;
      // The row is the grid's own number, in which the heading is 0.
      if (message) return TCheckFailure{message, grid, static_cast<int>(row)};
    }
    return std::nullopt;
  }

  TCheckContext& c_;
};

// Commas are refused even in an optional text. With "Invalid Clerk ID" as the message, "12,3"
// gives "Invalid Clerk ID.  Remove all commas", while an empty text fails only when required.
std::optional<std::string> CheckTextRule(const std::string& text, bool required, const std::string& message) {
  if (required && text.empty()) return message;
  if (text.find(',') != std::string::npos) return message + ".  Remove all commas";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckReceiptNo(const std::string& text, bool required) {
  return CheckTextRule(text, required, "Invalid Receipt Number");
}

std::optional<std::string> CheckClerkID(const std::string& text, bool required) {
  return CheckTextRule(text, required, "Invalid Clerk ID");
}

std::optional<TCheckFailure> CheckPage(int page, TCheckContext& context) {
  // A page number outside the table passes with nothing checked.
  if (page < 0 || page >= static_cast<int>(PageSteps().size())) return std::nullopt;
  TStepRunner runner(context);
  for (const TStep& step : PageSteps()[static_cast<std::size_t>(page)]) {
    if (!runner.Applies(step)) continue;
    // Stopping here also keeps later capture steps from prompting at the pad.
    if (auto failure = runner.Run(step)) return failure;
  }
  return std::nullopt;
}

}  // namespace quorlen
