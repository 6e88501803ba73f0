/*
 * Turns the arguments of a request into the single text line sent for it. Each row of kLayouts
 * joins a code, its argument names and a field table whose numbers index the caller's arguments,
 * so call order and line order may differ. A row, such as one found by FindRequestLineLayout, goes
 * to BuildRequestLine, which checks the argument count, has FieldText make each field, drops empty
 * trailing fields and joins the quoted rest. The tables are constants and nothing is kept between
 * calls.
 */
#include "common/submission/request_lines.h"

#include <array>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/submission/cc_term_trans.h"

namespace quorlen {

namespace {

// The number is a zero-based index into the argument names of the same row, so an argument name
// inserted in the middle shifts the later indexes of every field table used with those names.
constexpr TLineField Arg(int argument) { return {TLineValue::Argument, argument, ""}; }
constexpr TLineField NoBlanks(int argument) { return {TLineValue::NoBlanks, argument, ""}; }
constexpr TLineField NoDashes(int argument) { return {TLineValue::NoDashes, argument, ""}; }
constexpr TLineField Keyed(int argument) { return {TLineValue::KeyedFlag, argument, ""}; }
// The index -1 stands for no argument; FieldText must return the text before it looks an argument
// up.
constexpr TLineField Fixed(const char* text) { return {TLineValue::Fixed, -1, text}; }
constexpr TLineField kEmpty = Fixed("");
// Takes the field by value, so Trailing(kEmpty) marks a copy and the shared kEmpty stays a field
// that is sent even when empty.
constexpr TLineField Trailing(TLineField field) {
  field.trailing = true;
  return field;
}

// ---- Credit, debit and settlement ------------------------------------------

constexpr const char* kSaleArgs[] = {"swipe data", "amount", "card number", "expiry", "ZIP",
                                     "address",    "CVV2",   "clerk",       "receipt"};
// Swipe data is used twice, first as the keyed flag and later as the data itself. With empty swipe
// data the first field is "T" and the seventh is empty, while card number and expiry follow in
// fields eight and nine.
constexpr TLineField kSale[] = {Keyed(0), Arg(1), NoDashes(4), Arg(5),      Arg(6),
                                Arg(8),   Arg(0), NoBlanks(2), Arg(3),      Arg(7)};

constexpr const char* kReturnArgs[] = {"swipe data", "amount", "card number", "expiry", "clerk", "receipt"};
// The four kEmpty fields are not trailing, so they hold their places and keep the receipt tenth
// and the clerk eleventh.
constexpr TLineField kReturn[] = {Keyed(0), Arg(1), Arg(0), NoBlanks(2), Arg(3), kEmpty,
                                  kEmpty,   kEmpty, kEmpty, Arg(5),      Arg(4)};

// The void and the force of a call of unknown outcome picked in the picker
// carry its name after the approval code field the server does not read.
constexpr const char* kForceArgs[] = {"swipe data", "amount", "card number", "expiry",
                                      "authorisation code", "clerk", "receipt", "picked row"};
// With no picked row both trailing fields fall away and eight fields remain; with one, all ten are
// sent, the empty ninth keeping the row's name in tenth place.
constexpr TLineField kForce[] = {Keyed(0), Arg(1), Arg(4), Arg(0), NoBlanks(2), Arg(3), Arg(6), Arg(5),
                                 Trailing(kEmpty), Trailing(Arg(7))};

constexpr const char* kVoidArgs[] = {"amount", "card number", "expiry", "item number", "clerk", "merchant ID",
                                     "picked row"};
// The same trailing pair as in kForce: six fields without a picked row, eight with one.
constexpr TLineField kVoid[] = {NoBlanks(1), Arg(2), Arg(0), Arg(3), Arg(4), Arg(5), Trailing(kEmpty), Trailing(Arg(6))};

constexpr const char* kCheckArgs[] = {"amount", "customer ID", "date",      "state",
                                      "check kind", "check number", "second customer ID", "clerk"};
// The fixed "?" comes before the arguments, so argument n is field n + 2 of the line, not counting
// the code.
constexpr TLineField kCheck[] = {Fixed("?"), Arg(0), Arg(1), Arg(2), Arg(3), Arg(4), Arg(5), Arg(6), Arg(7)};

constexpr const char* kBalanceArgs[] = {"merchant ID",           "credit purchase count", "credit purchase amount",
                                        "credit return count",   "credit return amount",  "debit purchase count",
                                        "debit purchase amount", "debit return count",    "debit return amount",
                                        "batch total count",     "batch number"};
// Settling with forced values is never asked for from the terminal.
constexpr TLineField kBalance[] = {Fixed("F"), Arg(0), Arg(1), Arg(2), Arg(3), Arg(4), Arg(5),
                                   Arg(6),     Arg(7), Arg(8), Arg(9), Arg(10), kEmpty};

constexpr const char* kForceBalanceArgs[] = {"merchant ID", "trailing value"};
// The middle field stays empty where kTotalsReview sends its qualifier. The argument named
// "trailing value" is not marked trailing, so it is written even when empty.
constexpr TLineField kForceBalance[] = {Arg(0), kEmpty, Arg(1)};

constexpr const char* kTotalsReviewArgs[] = {"merchant ID", "trailing value", "review qualifier"};
// The qualifier is the last argument but the middle field, hence the order 0, 2, 1.
constexpr TLineField kTotalsReview[] = {Arg(0), Arg(2), Arg(1)};

constexpr const char* kAdjustmentArgs[] = {"card number", "expiry", "amount", "item number", "purchase card", "clerk"};
// The amount fills two neighbouring fields, so six arguments make seven fields.
constexpr TLineField kAdjustment[] = {NoBlanks(0), Arg(1), Arg(2), Arg(2), Arg(3), Arg(4), Arg(5)};

constexpr const char* kDebitSaleArgs[] = {"track data",      "PIN block", "key serial number", "total amount",
                                          "cash-back amount", "clerk",     "receipt"};
// Only the track data loses its blanks; the PIN block and key serial number pass through
// unchanged.
constexpr TLineField kDebitSale[] = {NoBlanks(0), Arg(1), Arg(2), Arg(3), Arg(4), Arg(5), Arg(6)};

constexpr const char* kDebitReturnArgs[] = {"track data", "PIN block", "key serial number",
                                            "amount",     "clerk",     "receipt"};
constexpr TLineField kDebitReturn[] = {NoBlanks(0), Arg(1), Arg(2), Arg(3), Arg(4), Arg(5)};

// Ten arguments make eleven fields, since the swipe data gives both the keyed flag and the field
// after it.
constexpr const char* kPreAuthArgs[] = {"swipe data", "amount", "card number",   "expiry", "ZIP",
                                        "address",    "CVV2",   "purchase card", "clerk",  "receipt"};
// The card number goes as entered; the swipe data loses its blanks.
constexpr TLineField kPreAuth[] = {Keyed(0),    NoBlanks(0), Arg(1), Arg(2), Arg(3), NoDashes(4),
                                   Arg(5),      Arg(6),      Arg(7), Arg(8), Arg(9)};

// ---- Gift cards: every value as handed over ---------------------------------

constexpr const char* kGiftCardAmountArgs[] = {"amount", "account", "mode", "receipt", "clerk", "register"};
// Shared by the issue, activate, redeem and return rows, so a change here alters all four lines.
// The amount is the first argument but the third field.
constexpr TLineField kGiftCardAmount[] = {Arg(1), Arg(2), Arg(0), Arg(3), Arg(4), Arg(5)};

constexpr const char* kGiftAdjustArgs[] = {"account", "mode", "amount", "adjustment method",
                                           "receipt", "clerk", "register"};
constexpr TLineField kGiftAdjust[] = {Arg(0), Arg(1), Arg(2), Arg(3), Arg(4), Arg(5), Arg(6)};

constexpr const char* kGiftVoidArgs[] = {"account", "mode",         "receipt",                "clerk",
                                         "register", "batch number", "batch reference number", "item number"};
// The batch number, batch reference number and item number are handed over last but sent ahead of
// receipt, clerk and register.
constexpr TLineField kGiftVoid[] = {Arg(0), Arg(1), Arg(5), Arg(6), Arg(7), Arg(2), Arg(3), Arg(4)};

constexpr const char* kGiftBalanceArgs[] = {"account", "mode", "receipt", "clerk", "register"};
constexpr TLineField kGiftBalance[] = {Arg(0), Arg(1), Arg(2), Arg(3), Arg(4)};

constexpr const char* kGiftTwoCardsArgs[] = {"first account", "second account", "mode", "receipt", "clerk", "register"};
constexpr TLineField kGiftTwoCards[] = {Arg(0), Arg(1), Arg(2), Arg(3), Arg(4), Arg(5)};

constexpr const char* kGiftMultiIssueArgs[] = {"accounts", "range type", "group count", "account count", "values",
                                               "modes",    "receipt",    "clerk",       "register"};
// The modes are the sixth argument but go second, right after the accounts.
constexpr TLineField kGiftMultiIssue[] = {Arg(0), Arg(5), Arg(1), Arg(2), Arg(3), Arg(4), Arg(6), Arg(7), Arg(8)};

constexpr const char* kGiftBatchCloseArgs[] = {"clerk", "register"};
constexpr TLineField kGiftBatchClose[] = {Arg(0), Arg(1)};

// The rows hold spans over the arrays above, so those arrays need static storage. BuildRequestLine
// uses only the count of the argument names, which must therefore match what callers pass.
constexpr auto kLayouts = std::to_array<TRequestLineLayout>({
    {"WriteSale", "QV_SALE", kSaleArgs, kSale},
    {"WriteReturn", "QV_RETURN", kReturnArgs, kReturn},
    {"WriteForce", "QV_FORCE", kForceArgs, kForce},
    {"WriteVoid", "QV_VOID", kVoidArgs, kVoid},
    {"WriteCheck", "QV_CHECK", kCheckArgs, kCheck},
    {"WriteBalance", "QV_BALANCE", kBalanceArgs, kBalance},
    {"WriteForceBalance", "QV_FORCE_BAL", kForceBalanceArgs, kForceBalance},
    {"WriteTotalsReview", "QV_TOT_REV", kTotalsReviewArgs, kTotalsReview},
    {"WriteAdjustment", "QV_ADJUSTMENT", kAdjustmentArgs, kAdjustment},
    {"WriteDebitSale", "QV_DEBITSALE", kDebitSaleArgs, kDebitSale},
    {"WriteDebitReturn", "QV_DEBITRETURN", kDebitReturnArgs, kDebitReturn},
    {"WritePreAuth", "QV_PREAUTH", kPreAuthArgs, kPreAuth},
    {"WriteGiftIssue", "GCISSUE", kGiftCardAmountArgs, kGiftCardAmount},
    {"WriteGiftActivate", "GCACTIVATE", kGiftCardAmountArgs, kGiftCardAmount},
    {"WriteGiftRedeem", "GCREDEEM", kGiftCardAmountArgs, kGiftCardAmount},
    {"WriteGiftReturn", "GCRETURN", kGiftCardAmountArgs, kGiftCardAmount},
    {"WriteGiftAdjust", "GCADJUST", kGiftAdjustArgs, kGiftAdjust},
    {"WriteGiftVoid", "GCQVVOID", kGiftVoidArgs, kGiftVoid},
    {"WriteGiftBalance", "GCBALANCE", kGiftBalanceArgs, kGiftBalance},
    {"WriteGiftCombine", "GCCOMBINE", kGiftTwoCardsArgs, kGiftTwoCards},
    {"WriteGiftReplace", "GCREPLACE", kGiftTwoCardsArgs, kGiftTwoCards},
    {"WriteGiftMultiIssue", "GCMULTIISSUE", kGiftMultiIssueArgs, kGiftMultiIssue},
    {"WriteGiftBatchClose", "GCBATCHCLOSE", kGiftBatchCloseArgs, kGiftBatchClose},
});

std::string FieldText(const TLineField& field, const std::vector<std::string>& arguments) {
  if (field.value == TLineValue::Fixed) return field.fixed;
  // Fixed fields have returned by now: their -1 would become a huge index here and at() would
  // throw.
  const std::string& argument = arguments.at(static_cast<std::size_t>(field.argument));
  switch (field.value) {
    case TLineValue::NoBlanks:
      return RemoveCharacter(argument, ' ');
    case TLineValue::NoDashes:
      return RemoveCharacter(argument, '-');
    case TLineValue::KeyedFlag:
      // Only the emptiness of the argument counts; its content is sent by a separate field of the
      // row.
      return argument.empty() ? "T" : "F";
    default:
      return argument;
  }
}

}  // namespace

std::span<const TRequestLineLayout> RequestLineLayouts() { return kLayouts; }

const TRequestLineLayout* FindRequestLineLayout(const std::string& code) {
  for (const TRequestLineLayout& layout : kLayouts) {
    // The code must match exactly, case included.
    if (code == layout.code) return &layout;
  }
  return nullptr;
}

// Too few and too many values are refused alike; a sale given 8 values raises "WriteSale takes 9
// values, not 8".
void CheckWriterArguments(const char* writer, std::size_t expected, std::size_t given) {
  if (given != expected) {
    throw EQuorlenError(std::string(writer) + " takes " + std::to_string(expected) + " values, not " +
                        std::to_string(given));
  }
}

std::string BuildRequestLine(const TRequestLineLayout& layout, const std::vector<std::string>& arguments) {
  // Checked before any field is made, so that an index valid for the row's names is also valid for
  // the arguments.
  CheckWriterArguments(layout.writer, layout.arguments.size(), arguments.size());
  std::vector<std::string> texts;
  for (const TLineField& field : layout.fields) texts.push_back(FieldText(field, arguments));
  // Each text stands at the index of its field, so both are tested with end - 1. The loop stops at
  // the first field from the end that has text or is not trailing, so an empty trailing field
  // before a filled one survives.
  for (std::size_t end = texts.size(); end > 0 && layout.fields[end - 1].trailing && texts[end - 1].empty(); --end) {
    texts.pop_back();
  }
  // The code is always there, so each field can simply put a comma in front of itself.
  std::string line = TCCTermTrans::Quote(layout.code);
  for (const std::string& text : texts) line += "," + TCCTermTrans::Quote(text);
  return line;
}

}  // namespace quorlen
