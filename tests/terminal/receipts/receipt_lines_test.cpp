/*
 * Fixes the text of card, gift and check receipts line by line, by calling the line builders
 * directly with a record, a store heading and, for cards, a set time. Expected output is put
 * together from shared pieces: a head that depends on the training and reprint flags, a body from
 * the case table, and blocks for signature, agreement and policies. Cases copy a few base records
 * and change single fields. Strings are compared exactly, so leading and trailing blanks count,
 * and an empty line differs from a line of one blank.
 */
#include "terminal/receipts/receipt_lines.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorlen {
namespace {

using Lines = std::vector<std::string>;

// Printed month first with a two-digit year, so 5 March 2026 becomes 03/05/26. Cases without a
// stored DateTime expect this time.
const LocalDateTime kNow{2026, 3, 5, 14, 7, 9};
constexpr const char* kTime = "03/05/26 14:07:09";

// The values follow the order of the heading's fields, so a field added in the middle of that type
// would shift them. The second of the three policies holds only blanks and is expected to vanish,
// which is why kPolicies has two lines.
TReceiptHeading Heading() {
  return {"QUORLEN TEST STORE",
          "12 Main Street",
          "Suite 4",
          "Springfield",
          "IL",
          "62701",
          "No refunds after 30 days",
          "   ",
          "Thank you",
          "CHK900"};
}

// Builds the lines that open both card and check receipts. Text is centred on 40 columns, rounding
// down: the 21 characters of the city line get (40 - 21) / 2 = 9 blanks. The training lines come
// before REPRINT, and one more blank line closes the head whatever the flags are.
Lines Head(bool training = false, bool reprint = false) {
  Lines head = {" ",
                " ",
                " ",
                "           QUORLEN TEST STORE",
                "             12 Main Street",
                "                Suite 4",
                "         Springfield, IL 62701",
                " "};
  if (training) {
    head.insert(head.end(), {"********* NOT A VALID RECEIPT *********", "**********   TRAINING MODE   **********"});
  }
  if (reprint) head.push_back("                REPRINT");
  head.push_back(" ");
  return head;
}

const Lines kPolicies = {"No refunds after 30 days", "Thank you"};
const Lines kSignature = {"Signature", " ", " ", " ", "X_______________________________________"};
// In training the warning goes above the line to sign and TRAINING MODE into it, so the signature
// line itself carries the mark.
const Lines kTrainingSignature = {
    "Signature", " ", " ", " ", "          NOT A VALID RECEIPT           ", "X____________TRAINING MODE______________"};
// Expected just where a card receipt asks for a signature; the debit, gift, void and adjustment
// bodies go from the total straight to the policies.
const Lines kAgreement = {
    " ", "BUYER AGREES TO PAY TOTAL AMOUNT ABOVE", "ACCORDING TO CARDHOLDER'S AGREEMENT", "WITH ISSUER", " ", " "};

// Joins the pieces in the order given, so a case can put lines of its own in braces between the
// named blocks.
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

using R = Rcpt_Data;

// A record with the texts and flags given, everything else empty.
Rcpt_Data Record(std::initializer_list<std::pair<std::string Rcpt_Data::*, const char*>> texts,
                 std::initializer_list<bool Rcpt_Data::*> flags = {}) {
  // Fields that a case does not name stay empty or false. Several cases depend on this to show
  // that a line is left out when its field has no value.
  Rcpt_Data record;
  for (const auto& [field, value] : texts) record.*field = value;
  for (bool Rcpt_Data::*flag : flags) record.*flag = true;
  return record;
}

struct ReceiptCase {
  const char* name;
  Rcpt_Data record;
  bool reprint;
  Lines body;  // after the head
};

// The expected Terminal# line carries the MerchantId, 700001, and T9 occurs in no expected line.
// Keyed gives the word after the masked card number; without it the line says Swiped.
const Rcpt_Data kKeyedCredit = Record({{&R::TranType, "CC Purchase"},
                                       {&R::ReceiptNo, "1001"},
                                       {&R::CardNumber, "4111111111111111"},
                                       {&R::Approval, "123456"},
                                       {&R::Amount, "25.00"},
                                       {&R::Batch, "12"},
                                       {&R::Item, "3"},
                                       {&R::MerchantId, "700001"},
                                       {&R::TerminalId, "T9"}},
                                      {&R::Keyed});
// The total of a gift receipt comes from GiftAmount, since Amount is left empty here.
const Rcpt_Data kGift = Record({{&R::TranType, "Gift Redeem"},
                                {&R::ReceiptNo, "55"},
                                {&R::GiftAccount, "6001234"},
                                {&R::GiftAmount, "10.00"},
                                {&R::GiftBalance, "40.00"}},
                               {&R::IsGift});
// CheckResult is both the caption and the choice of receipt kind, so cases turn this sale into a
// void or decline by changing that field alone. The CheckNote is expected on the decline and is
// absent from the sale and the void.
const Rcpt_Data kCheckSale = Record({{&R::ReceiptNo, "77"},
                                     {&R::CheckResult, "SALE"},
                                     {&R::RoutingNo, "021000021"},
                                     {&R::Micr, "123456789"},
                                     {&R::CheckNo, "1050"},
                                     {&R::CheckAmount, "42.10"},
                                     {&R::CheckApproval, "AP9"},
                                     {&R::CheckBatch, "B3"},
                                     {&R::CheckNote, "?"}},
                                    {&R::IsCheck});

// Takes the record by value, so the shared constants stay as they are and cases cannot affect each
// other. The change is a plain function pointer, so a lambda passed here must not capture
// anything.
Rcpt_Data With(Rcpt_Data record, void (*change)(Rcpt_Data&)) {
  change(record);
  return record;
}

// The lines that a sale and a void have in common. The empty string after the one-blank line is a
// line of its own and must stay empty.
const Lines kCheckSold = {"021000021",     "123456789",      "1050",         " ", "Total:   $ 42.10", " ", "",
                          "Receipt#   77", "Ap Code:   AP9", "Batch#     B3"};
const Lines kCheckTop = {"Merchant ID: CHK900", " "};

// Masking keeps the last four digits and puts an X for each one before them: 16 digits give 12,
// the 15-digit American Express number 11. Receipt, batch, terminal and card lines are left out
// when their fields are empty, while the approval line stays even with no number to show. A stored
// DateTime takes the place of the current time.
const std::vector<ReceiptCase>& CardCases() {
  // A reprint adds its own time: alone when no DateTime is stored, below the stored one otherwise.
  // A gift reprint says Balance Not Available although the record holds 40.00, and a balance of ?
  // gives the same text on a first print. The name DOE/JANE Q is turned round at the slash and
  // keeps a trailing blank. A debit return has no Cash Back line because that field is empty.
  static const std::vector<ReceiptCase> cases = {
      {"keyed credit purchase", kKeyedCredit, false,
       Join({{"Receipt# 1001", kTime, "Batch# 12   Item# 3", "Terminal# 700001", "Card# XXXXXXXXXXXX1111  Keyed",
              "VISA", "Approval 123456", "CC Purchase", " ", "               Total Amount $25.00", " "},
             kSignature,
             kAgreement,
             kPolicies})},
      {"swiped card of no known brand, with the cardholder's name",
       Record({{&R::DateTime, "03/01/26 09:00:00"},
               {&R::TranType, "Purchase"},
               {&R::CardNumber, "9999888877776666"},
               {&R::CardholderName, "DOE/JANE Q"},
               {&R::Approval, "A1"},
               {&R::Amount, "5.00"}}),
       false,
       Join({{"03/01/26 09:00:00", "Card# XXXXXXXXXXXX6666  Swiped", "Other", "Approval A1", "Purchase", " ",
              "               Total Amount $5.00", " "},
             kSignature,
             {" ", "JANE Q DOE "},
             kAgreement,
             kPolicies})},
      {"debit purchase with cash back",
       Record({{&R::TranType, "Debit Purchase"},
               {&R::CardNumber, "5500000000000004"},
               {&R::Approval, "D1"},
               {&R::Batch, "7"},
               {&R::Item, "1"},
               {&R::DebitAmount, "20.00"},
               {&R::CashBack, "10.00"},
               {&R::DebitTotal, "30.00"}},
              {&R::IsDebit}),
       false,
       Join({{kTime, "Batch# 7   Item# 1", "Card# XXXXXXXXXXXX0004  Swiped", "MasterCard (Debit)", "Approval D1",
              "Debit Purchase", " ", "                     Amount $20.00", "                  Cash Back $10.00",
              "               Total Amount $30.00", " "},
             kPolicies})},
      {"debit return: no cash back, no signature",
       Record({{&R::TranType, "Debit Return"},
               {&R::CardNumber, "5500000000000004"},
               {&R::Approval, "D2"},
               {&R::DebitAmount, "12.00"},
               {&R::DebitTotal, "12.00"}},
              {&R::IsDebit}),
       false,
       Join({{kTime, "Card# XXXXXXXXXXXX0004  Swiped", "MasterCard (Debit)", "Approval D2", "Debit Return", " ",
              "                     Amount $12.00", "               Total Amount $12.00", " "},
             kPolicies})},
      {"gift redeem without a balance", With(kGift, [](Rcpt_Data& r) { r.GiftBalance = "?"; }), false,
       Join({{"Receipt# 55", kTime, "Account# 6001234", "Balance Not Available", " ", "               Gift Redeem",
              "               Total Amount $10.00", " "},
             kPolicies})},
      {"gift redeem with a balance", kGift, false,
       Join({{"Receipt# 55", kTime, "Account# 6001234", "Balance 40.00", " ", "               Gift Redeem",
              "               Total Amount $10.00", " "},
             kPolicies})},
      {"gift reprint", kGift, true,
       Join({{"Receipt# 55", "Reprinted 03/05/26 14:07:09", "Account# 6001234", "Balance Not Available", " ",
              "               Gift Redeem", "               Total Amount $10.00", " "},
             kPolicies})},
      {"pre-authorisation",
       Record({{&R::TranType, "Pre-Authorization"},
               {&R::CardNumber, "371449635398431"},
               {&R::Approval, "P1"},
               {&R::Amount, "80.00"}}),
       false,
       Join({{kTime, "Card# XXXXXXXXXXX8431  Swiped", "American Express", "Approval P1", "Pre-Authorization", " ",
              "               Amount $ 80.00", " ", "                  Tip $_________________", " ",
              "                Total $_________________", " "},
             kSignature,
             kAgreement,
             kPolicies})},
      {"void: no signature", With(kKeyedCredit, [](Rcpt_Data& r) { r.TranType = "CC Void"; }), false,
       Join({{"Receipt# 1001", kTime, "Batch# 12   Item# 3", "Terminal# 700001", "Card# XXXXXXXXXXXX1111  Keyed",
              "VISA", "Approval 123456", "CC Void", " ", "               Total Amount $25.00", " "},
             kPolicies})},
      {"training mode",
       With(kKeyedCredit,
            [](Rcpt_Data& r) {
              // The flag changes the head and the signature block; the other lines are those of an
              // ordinary return.
              r.Training = true;
              r.TranType = "CC Return";
            }),
       false,
       Join({{"Receipt# 1001", kTime, "Batch# 12   Item# 3", "Terminal# 700001", "Card# XXXXXXXXXXXX1111  Keyed",
              "VISA", "Approval 123456", "CC Return", " ", "               Total Amount $25.00", " "},
             kTrainingSignature,
             kAgreement,
             kPolicies})},
      {"reprint with a stored time, nothing but a caption",
       Record({{&R::DateTime, "02/02/26 10:00:00"}, {&R::TranType, "Adjustment"}}), true,
       Join({{"02/02/26 10:00:00", "Reprinted 03/05/26 14:07:09", "Approval ", "Adjustment", " ",
              "               Total Amount $", " "},
             kPolicies})},
  };
  return cases;
}

// The kind is matched without regard to case, yet printed as the record spells it, so void in
// lower case takes the void path and stays lower case. A sale goes on to the authorisation text
// and signature, while a void ends with blank lines and the policies. A decline stops after the
// CheckNote and shows no check data.
const std::vector<ReceiptCase>& CheckCases() {
  // The Override line stands between the batch number and the authorisation text.
  static const std::vector<ReceiptCase> cases = {
      {"e-check sale with the override flag", With(kCheckSale, [](Rcpt_Data& r) { r.Override = true; }), false,
       Join({kCheckTop,
             {"                  SALE", " ", "<provider name & phone #>"},
             kCheckSold,
             {"\"Override\"", " ", " I authorize the merchant to convert my", " check to an Electronic Funds Transfer",
              "or Paper Draft, and to debit my account", " for the amount of the transaction.  In",
              "   the event that my draft or EFT is", " returned unpaid, I agree that a fee of",
              "  $25.00 or as allowable by law may be", "charged to my account via draft or EFT.", " ", " ", " ",
              "X_______________________________________", "               Signature", " ", " ", " "},
             kPolicies})},
      {"e-check void, kind in lower case", With(kCheckSale, [](Rcpt_Data& r) { r.CheckResult = "void"; }), false,
       Join({kCheckTop,
             {"                  void", " ", "<provider name & phone #>"},
             kCheckSold,
             {" ", " ", " "},
             kPolicies})},
      {"e-check decline: the message, no policies", With(kCheckSale, [](Rcpt_Data& r) { r.CheckResult = "DECLINE"; }),
       false, Join({kCheckTop, {"                DECLINE", " ", "<provider name & phone #>", "?"}})},
  };
  return cases;
}

TEST(ReceiptLinesTest, CardAndGiftReceiptsGiveTheirExactLines) {
  for (const ReceiptCase& c : CardCases()) {
    SCOPED_TRACE(c.name);
    // The head is rebuilt from the same two flags that the builder gets, so the table's bodies
    // need not repeat it.
    EXPECT_EQ(CardReceiptLines(c.record, c.reprint, Heading(), kNow),
              Join({Head(c.record.Training, c.reprint), c.body}));
  }
}

TEST(ReceiptLinesTest, ECheckReceiptsGiveTheirExactLines) {
  for (const ReceiptCase& c : CheckCases()) {
    SCOPED_TRACE(c.name);
    // No time is passed, and none of the expected check receipts has a time line, not even for a
    // reprint flag left false here.
    EXPECT_EQ(ECheckReceiptLines(c.record, c.reprint, Heading()), Join({Head(c.record.Training, c.reprint), c.body}));
  }
  // Training is tested apart from the table. The search finds the three lines wherever they are,
  // but only next to each other and in this order. On a check the word Signature stands below the
  // line to sign, on a card receipt above it.
  Rcpt_Data training = kCheckSale;
  training.Training = true;
  const Lines lines = ECheckReceiptLines(training, false, Heading());
  const Lines pair = {"          NOT A VALID RECEIPT           ", "X____________TRAINING MODE______________",
                      "               Signature"};
  EXPECT_NE(std::search(lines.begin(), lines.end(), pair.begin(), pair.end()), lines.end());
}

TEST(ReceiptLinesTest, HeadFollowsTheStoreSettings) {
  struct HeadCase {
    const char* name;
    void (*change)(TReceiptHeading&);
    Lines head;
  };
  // Static, so the lambda below can use it without a capture; one with a capture would not convert
  // to the function pointer in HeadCase.
  static const std::string kLongName(45, 'N');
  // An empty second address line is dropped, making the head one line shorter, while an empty
  // store name or place keeps its line as 20 blanks. Without city and state the comma goes too,
  // and the five digits left get (40 - 5) / 2 = 17 blanks. A name of 45 characters exceeds the 40
  // columns and is neither cut nor indented.
  const HeadCase cases[] = {
      {"no second address line",
       [](TReceiptHeading& h) { h.address2.clear(); },
       {" ", " ", " ", "           QUORLEN TEST STORE", "             12 Main Street", "         Springfield, IL 62701",
        " ", " "}},
      {"empty store name: 20 blanks",
       [](TReceiptHeading& h) { h.storeName.clear(); },
       {" ", " ", " ", std::string(20, ' '), "             12 Main Street", "                Suite 4",
        "         Springfield, IL 62701", " ", " "}},
      {"no city nor state: no lone comma",
       [](TReceiptHeading& h) { h.city.clear(), h.state.clear(); },
       {" ", " ", " ", "           QUORLEN TEST STORE", "             12 Main Street", "                Suite 4",
        "                 62701", " ", " "}},
      {"nothing of the place at all: a blank line",
       [](TReceiptHeading& h) { h.city.clear(), h.state.clear(), h.zip.clear(); },
       {" ", " ", " ", "           QUORLEN TEST STORE", "             12 Main Street", "                Suite 4",
        std::string(20, ' '), " ", " "}},
      {"store name longer than a line, unchanged",
       [](TReceiptHeading& h) { h.storeName = kLongName; },
       {" ", " ", " ", kLongName, "             12 Main Street", "                Suite 4",
        "         Springfield, IL 62701", " ", " "}},
  };
  // A decline serves here because it has few lines of its own and only the head is compared.
  Rcpt_Data none;
  none.IsCheck = true;
  none.CheckResult = "DECLINE";
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TReceiptHeading heading = Heading();
    c.change(heading);
    const Lines lines = ECheckReceiptLines(none, false, heading);
    // Compares as many lines as the case's head has, 8 or 9, so the body may change without
    // touching this test. The receipt must have at least that many lines for the range to be
    // valid.
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<long>(c.head.size())), c.head);
  }
}

TEST(ReceiptLinesTest, CenterTextAndSignatureCaptions) {
  // Text of the full 40 columns gets no blanks. For three characters half of the remaining 37 is
  // 18.5, rounded down to 18, and nothing is added on the right.
  EXPECT_EQ(CenterText(std::string(40, 'x')), std::string(40, 'x'));
  EXPECT_EQ(CenterText("abc"), std::string(18, ' ') + "abc");

  // The whole caption has to match, in exact case: Purchase asks for a signature, but cc purchase
  // and Debit Purchase do not. The gift flag outweighs the caption, so a gift Purchase goes
  // unsigned.
  const struct {
    const char* caption;
    bool gift;
    bool signs;
  } cases[] = {{"CC Purchase", false, true},
               {"CC Purchase Override", false, true},
               {"Purchase", false, true},
               {"CC Force", false, true},
               {"CC Pre-Auth Completion", false, true},
               {"Force", false, true},
               {"CC Return", false, true},
               {"CC Return Override", false, true},
               {"Return", false, true},
               {"CC Pre-Auth", false, true},
               {"Pre-Authorization", false, true},
               {"Purchase", true, false},
               {"cc purchase", false, false},
               {"CC Void", false, false},
               {"Void", false, false},
               {"Debit Purchase", false, false},
               {"", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(SignatureRequired(c.caption, c.gift), c.signs) << c.caption << " gift " << c.gift;
  }
}

TEST(ReceiptLinesTest, ClearEmptiesTheRecord) {
  // Sets flags and texts beyond those of a check sale, so that Clear is tried on both kinds of
  // field. A value left behind would turn up on the next receipt made from the same record.
  Rcpt_Data record = With(kCheckSale, [](Rcpt_Data& r) {
    r.Override = true;
    r.Training = true;
    r.TerminalId = "T1";
  });
  record.Clear();
  EXPECT_FALSE(record.IsCheck || record.Override || record.Training);
  EXPECT_TRUE(record.CheckResult.empty() && record.TerminalId.empty() && record.RoutingNo.empty());
}

}  // namespace
}  // namespace quorlen
