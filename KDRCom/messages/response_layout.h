#pragma once
// The vocabulary in which every host answer is described: the values an
// answer gives, its layout as a list of steps walked by the one unpacker of
// CResponse, and the row columns each value feeds. A new answer or a new
// variant of one is a new table, not new parsing code.
//
// Walking rules shared by every layout: one pass from the start; an answer
// ends at its first ETX, and nothing past that end is ever read, the steps
// after it finding nothing; each value is cut to its capacity; no value is
// tested. Whether the answer may stand for the host's outcome at all is
// decided beside the walk: it must hold no NUL byte, reach its status block,
// whose date, time and action code must be whole, and, when it carries the
// transaction out, give what its layout's approval table asks.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "linkservers/support/tran_data.h"

namespace quorlen {

enum class TAnswerField : std::uint8_t {
  None,  // read and dropped
  Leading, Verbiage, ActionCode, ApprovalCode, Date, Time, BatchNo, ItemNo, BatchAmt, BatchCount, AvsResult, Amount,
  Amount2, AcqRefData, ReversalNo, Cvv2Result, TransactionId, AuthChar,
  CCPurchaseCount, CCPurchaseAmt, CCReturnCount, CCReturnAmt, DBPurchaseCount, DBPurchaseAmt, DBReturnCount,
  DBReturnAmt, ControlNo,
  AccountType, ReferenceNo, TraceNo,
  Header, AnswerText, ResultText, StatusCode,
  kCount
};

enum class TStepKind : std::uint8_t {
  Field,   // up to the next FS, which it passes, or to the end
  Part,    // at most Capacity characters of a block, stopping before an FS
  Rest,    // to the end, any FS included
  SkipFs,  // passes one FS when one comes next
};

struct TAnswerStep {
  TStepKind Kind;
  TAnswerField Field;
  std::uint8_t Capacity;
};

namespace answer_steps {

constexpr TAnswerStep Field(TAnswerField field, std::uint8_t capacity) { return {TStepKind::Field, field, capacity}; }
constexpr TAnswerStep Part(TAnswerField field, std::uint8_t capacity) { return {TStepKind::Part, field, capacity}; }
constexpr TAnswerStep Rest(TAnswerField field, std::uint8_t capacity) { return {TStepKind::Rest, field, capacity}; }
constexpr TAnswerStep Skip() { return {TStepKind::Field, TAnswerField::None, 0}; }
constexpr TAnswerStep SkipFs() { return {TStepKind::SkipFs, TAnswerField::None, 0}; }

}  // namespace answer_steps

// How a value reaches its column.
enum class TColumnForm : std::uint8_t {
  AsSent,
  Signed,        // a trailing credit mark "C" becomes a leading "-"
  HostDateTime,  // the host's date with its time, "YYYY-MM-DD hh:mm:ss"
};

struct TAnswerColumn {
  TAnswerField Field;
  std::string TQVTransactionValues::*Column;
  TColumnForm Form = TColumnForm::AsSent;
};

using TAnswerSteps = std::span<const TAnswerStep>;

// What an answer that carries the transaction out must give, for one kind of
// request (Description, the request's description; nullptr: every other
// kind): the values without which the row or the point of sale's answer
// would be wrong, for the codes that capture the transaction into the batch
// and for the code that approves it without ("0NC"). A value the layout
// lets be empty is in neither list.
struct TApprovalNeed {
  const char* Description;
  std::span<const TAnswerField> Captured;
  std::span<const TAnswerField> NotCaptured;
};

// The two lists most approvals need: the amount alone (held funds, "0NC",
// reversals) and the amount with the batch and item numbers (a capture).
inline constexpr TAnswerField kNeedsAmount[] = {TAnswerField::Amount};
inline constexpr TAnswerField kNeedsAmountBatchItem[] = {TAnswerField::Amount, TAnswerField::BatchNo,
                                                         TAnswerField::ItemNo};

// An answer class: the name its failures are logged under, its layout (pieces
// walked one after the other), whether it guards its own operations (the
// debit answer lets a failure reach the calling method) and whether its
// accessors remove commas (the debit and e-check answers keep them), how
// many field separators come before its status block (an answer with fewer
// is cut before it and cannot be read), its table of what an approval
// needs (empty: nothing beyond the status block), and whether its amount
// echoes the request's (the credit answers), so that an answer with another
// amount is known to answer another request.
struct TAnswerLayout {
  const char* ClassName;
  std::array<TAnswerSteps, 4> Steps;
  bool Guarded = true;
  bool RemovesCommas = true;
  std::uint8_t Separators = 0;
  std::span<const TApprovalNeed> Approval = {};
  bool EchoesAmount = false;
};

}  // namespace quorlen
