#pragma once
// The vocabulary in which the gift-card host's answers are described: each
// answer is a list of steps (pass n separators, skip n characters, copy n
// characters, copy to the separator, read the indicator) and a tail of
// optional groups, each taken or not by one character of the indicator. The
// one walker of CFZResponse follows them; a new answer layout is a new table
// (response_tables.h), not new parsing code.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorlen {

// The values an answer gives, each cut to its width when it is read.
enum class TFZAnswerField : std::uint8_t {
  None,
  ResponseCode,
  Date,
  Time,
  HostTransId,
  Balance,
  PrevBalance,
  Amount,
  VoidAmount,
  SixthField,
  Description,
  // What the answer echoes of its request (answer_echoes.h): its transaction
  // code, register, batch and reference numbers, the account header (the
  // entry letter and the account number) and the purchase amount.
  Code,
  Register,
  BatchNo,
  BatchRefNo,
  Account,
  PurchAmt,
  kCount
};

// An echoed value is kept whole up to this width, longer than any the
// request sends, so that a longer echo never compares equal by its start.
inline constexpr std::size_t kFZEchoWidth = 40;
inline constexpr std::size_t kFZAnswerWidths[] = {0,  4,  8,  6,  15, 15, 15, 14, 14, 15, 60, kFZEchoWidth,
                                                  kFZEchoWidth, kFZEchoWidth, kFZEchoWidth, kFZEchoWidth, kFZEchoWidth};
static_assert(std::size(kFZAnswerWidths) == static_cast<std::size_t>(TFZAnswerField::kCount));
// The values of an answer, by field.
using TFZAnswerValues = std::array<std::string, static_cast<std::size_t>(TFZAnswerField::kCount)>;

// The optional groups an answer's indicator announces, each with its flag.
enum class TFZAnswerGroup : std::uint8_t {
  None,  // an indicator character the class ignores
  Demographics,
  FiveCharacter,
  Description,
  AfterDescription,
  OneField,
  VoidDetail,
  VoidSpecific,
  AccountDetail,
  Adjustment,
  MultipleAccountWithValue,
  Association,
  Preference,
  Product,
  RedemptionOption,
  NewAccount,
  kCount
};
// The base keeps seventeen group flags.
inline constexpr std::size_t kFZGroupFlags = 17;
static_assert(static_cast<std::size_t>(TFZAnswerGroup::kCount) <= kFZGroupFlags);

// How the traffic log shows the fields a step passes.
enum class TFZShown : std::uint8_t {
  AsIs,
  Account,   // all but the last four characters masked
  Customer,  // blanked
  // The entry letter as it is, the account number after it masked as Account
  LetterAndAccount,
};

enum class TFZStepKind : std::uint8_t { Pass, Skip, Copy, CopyToSeparator, Indicator };

struct TFZStep {
  TFZStepKind Kind;
  std::uint8_t Count;
  TFZAnswerField Field;
  TFZShown Shown;
};

using TFZSteps = std::span<const TFZStep>;

// One optional group of the tail: taken as Present when its indicator
// character is '1', as Absent otherwise. Position -1 marks steps taken always.
struct TFZTailGroup {
  std::int8_t Position;
  TFZSteps Present;
  TFZSteps Absent = {};
};

struct TFZAnswerLayout {
  // Walked in order: the header, the account part, the middle part and the result group.
  std::array<TFZSteps, 5> Steps;
  // The group flag each indicator character sets.
  std::array<TFZAnswerGroup, 4> Groups;
  std::span<const TFZTailGroup> Tail;
  // The stored-value answers skip the host's date and time and take the PC's.
  bool LocalClock = false;
  // The values without which an approval would store or tell a wrong amount:
  // each must be an amount in the answer's unit (IsFZAmount).
  std::span<const TFZAnswerField> ApprovalNeeds = {};
};

// An amount as the gift-card host writes it: whole cents in digits (leading
// blanks and zeros allowed), then one sign position, "+", "-" or a blank:
// "1597+", "2500-". Anything else, the empty text or "10.00" among them, is
// not one.
bool IsFZAmount(std::string_view text);

// The response codes with which the host approves a stored-value transaction.
bool IsFZApproval(std::string_view responseCode);

namespace fz_steps {

constexpr TFZStep Pass(std::uint8_t separators, TFZShown shown = TFZShown::AsIs) {
  return {TFZStepKind::Pass, separators, TFZAnswerField::None, shown};
}
// Passes one separator as Pass does, keeping the field it passes.
constexpr TFZStep Keep(TFZAnswerField field, TFZShown shown = TFZShown::AsIs) {
  return {TFZStepKind::Pass, 1, field, shown};
}
constexpr TFZStep Skip(std::uint8_t characters) {
  return {TFZStepKind::Skip, characters, TFZAnswerField::None, TFZShown::AsIs};
}
constexpr TFZStep Copy(std::uint8_t characters, TFZAnswerField field) {
  return {TFZStepKind::Copy, characters, field, TFZShown::AsIs};
}
constexpr TFZStep CopyTo(TFZAnswerField field) { return {TFZStepKind::CopyToSeparator, 0, field, TFZShown::AsIs}; }
constexpr TFZStep Indicator() { return {TFZStepKind::Indicator, 4, TFZAnswerField::None, TFZShown::AsIs}; }

}  // namespace fz_steps

}  // namespace quorlen
