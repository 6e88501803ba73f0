/*
 * Cuts a host answer into fields, judges whether it arrived whole and belongs to the request, and
 * turns it into a transaction row. Receive stores the description and user texts, then UnPackAs
 * counts separators, walks the layout's steps and checks the status block. The comparisons with
 * the request and the row builders read the values left by that walk, so an answer must be
 * unpacked before they are used. The row builders share one row, which NewRow clears for each new
 * record. Apart from this, the current batch is looked up in the record files, with the database
 * as fallback.
 */
#include "KDRCom/messages/response.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>

#include "KDRCom/storage/transaction_row.h"
#include "common/base/qv_constants.h"
#include "linkservers/support/leading_integer.h"
#include "linkservers/support/local_database.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

constexpr std::size_t kTransactionIdWidth = 15;
// The width of the date and of the time alike.
constexpr std::size_t kHostDateWidth = 6;

// A text of digits only, as a number.
bool Magnitude(std::string_view text, std::uint64_t& value) {
  // The parse stops at the first character that is not a digit, so "12A" is caught by the test of
  // the end. A sign or a number too large for 64 bits gives an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The batch a record file gives: its last record with a batch amount.
struct TBatchCandidate {
  std::string BatchNo;
  std::string BatchAmt;
  // Decides between the two files; it stays 0 when no record with an amount was found.
  std::int32_t TransTime = 0;
};

// Reads backwards from the end of the file, so the first record with an amount is the newest one
// and ends the search. When none has an amount, the candidate comes back empty.
template <typename File>
TBatchCandidate NewestBatch(File& file) {
  TBatchCandidate candidate;
  file.CloseFile();
  // A file that cannot be opened counts as one without records.
  if (file.OpenFile(CFiles::kReadWrite, CFiles::kShareReadWrite) != 0) return candidate;
  file.MoveFilePointer(CFiles::kEnd);
  std::string record;
  while (file.GetRecordFromEnd(record) == 0) {
    const std::string amount = Trim(File::GetBatchAmtFromRecord(record));
    if (!amount.empty()) {
      candidate.BatchNo = Trim(File::GetBatchNoFromRecord(record));
      candidate.BatchAmt = amount;
      candidate.TransTime = LeadingIntegerOrZero(File::GetTransTimeFromRecord(record));
      return candidate;
    }
    // Pauses briefly between records, so that a long search backwards does not hold the processor.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return candidate;
}

// The server's rule for the current batch, kept to the first processor.
std::string NewestStoredBatchNo() {
  CQVDatabase database;
  // The highest QVID is the newest row. Rows without a batch number are left out here, because
  // with limit 1 such a row would hide the older one that has it.
  database.Exec(
      "select BATCHNO from QVTRANSACTION where QVPROCESSOR = 1 and RESULTCODE = '000' and BATCHNO is not null "
      "and BATCHNO <> '' order by QVID desc limit 1");
  return database.Next() ? Trim(database.Column(1).AsString()) : "";
}

}  // namespace

// The commas are removed from the stored description itself, not from a copy, so later readers of
// it see the shortened text.
const std::string& CResponse::GetTranTypeText() {
  RemoveChar(description_, ',');
  return description_;
}

void CResponse::ChangeVerbiage(const std::string& verbiage) {
  RunGuarded("CResponse::ChangeVerbiage", [&] { Value(TAnswerField::Verbiage) = verbiage.substr(0, kVerbiageWidth); });
}

void CResponse::ChangeActionCode(const std::string& actionCode) {
  RunGuarded("CResponse::ChangeActionCode",
             [&] { Value(TAnswerField::ActionCode) = actionCode.substr(0, kActionCodeWidth); });
}

void CResponse::AppendUserDefinedParams() {
  RunGuarded("CResponse::AppendUserDefinedParams", [&] {
    row_->CLERK_RAW = userTexts_[0];
    row_->RECEIPTNO_RAW = userTexts_[1];
    row_->REGISTER_RAW = userTexts_[2];
  });
}

void CResponse::GetCurrentBatchAmtAndNoFromFiles(std::string& batchNo, std::string& batchAmt) {
  RunGuarded("CResponse::GetCurrentBatchAmtAndNoFromFiles", [&] {
    const TBatchCandidate card = NewestBatch(cardFile_);
    const TBatchCandidate debit = NewestBatch(debitFile_);
    // The later time wins, and a tie goes to the card file: card 101500 against debit 142000 gives
    // the debit batch. If neither file has a batch, both times are 0 and the empty card candidate
    // is used.
    const TBatchCandidate& newest = debit.TransTime > card.TransTime ? debit : card;
    batchNo = newest.BatchNo;
    batchAmt = newest.BatchAmt;
    // Only the number can come from the database; the amount stays as the files gave it, possibly
    // empty.
    if (batchNo.empty()) batchNo = NewestStoredBatchNo();
  });
}

void CResponse::RemoveChar(std::string& text, char c) { std::erase(text, c); }

// Keeps the characters from space (0x20) to "~" (0x7E). FS (0x1C) is removed as well, so a text
// cleaned by this can no longer be split into fields.
void CResponse::RemoveNonPrintable(std::string& text) {
  std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E; });
}

std::string_view CResponse::AnswerEnd(std::string_view answer) {
  // Cuts at the first ETX or null. The length 2 is given because a view built from the bare
  // literal would end at its null and search for ETX alone.
  return answer.substr(0, answer.find_first_of(std::string_view("\x03\0", 2)));
}

// Unlike AnswerEnd, this keeps a null in the middle so that JudgeWhole can find it. Without an
// ETX, "AB", null, "CD", null gives "AB", null, "CD" here, but only "AB" there.
std::string_view CResponse::AnswerText(std::string_view answer) {
  if (const std::size_t etx = answer.find(kETX); etx != std::string_view::npos) return answer.substr(0, etx);
  const std::size_t last = answer.find_last_not_of('\0');
  return answer.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

// An answer counts as whole with no null inside its text, at least the expected number of
// separators and at least the given length. Additional separators do no harm.
void CResponse::JudgeWhole(std::string_view answer, std::size_t separators, std::size_t length) {
  const std::string_view text = AnswerText(answer);
  whole_ = text.find('\0') == std::string_view::npos &&
           static_cast<std::size_t>(std::count(text.begin(), text.end(), kFS)) >= separators && text.size() >= length;
}

void CResponse::Receive(const TAnswerLayout& layout, const std::string& description, std::string_view answer,
                        const std::string& userText1, const std::string& userText2, const std::string& userText3) {
  Guard(layout, layout.ClassName, [&] {
    // Stored before unpacking, because StatusWhole chooses the approval rule by the description.
    description_ = description.substr(0, kDescriptionWidth);
    userTexts_ = {userText1.substr(0, kUserTextWidth), userText2.substr(0, kUserTextWidth),
                  userText3.substr(0, kUserTextWidth)};
    UnPackAs(layout, answer);
  });
}

void CResponse::UnPackAs(const TAnswerLayout& layout, std::string_view answer) {
  echoesAmount_ = layout.EchoesAmount;
  JudgeWhole(answer, layout.Separators);
  Guard(layout, "UnPackMessage", [&] { Walk(layout, answer); });
  // The status check can only withdraw the verdict of JudgeWhole, never restore it. It needs the
  // values from Walk, and is skipped for a layout whose first piece has no steps.
  if (whole_ && !layout.Steps[0].empty()) whole_ = StatusWhole(layout);
}

bool CResponse::StatusWhole(const TAnswerLayout& layout) {
  // A status block whose date and time are not digits, or whose action code
  // is short, is one whose fields have moved: a field is missing before it.
  const auto digits = [](const std::string& text, std::size_t width) {
    // The width is compared as well because all_of is true for an empty text.
    return text.size() == width && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(Value(TAnswerField::Date), kHostDateWidth) || !digits(Value(TAnswerField::Time), kHostDateWidth) ||
      Value(TAnswerField::ActionCode).size() != kActionCodeWidth) {
    return false;
  }
  const std::string& action = Value(TAnswerField::ActionCode);
  if (!IsFirstProcessorApproval(action)) return true;
  for (const TApprovalNeed& need : layout.Approval) {
    // The first rule that matches decides alone. One without a description matches every
    // transaction, so it has to stand after the specific ones.
    if (need.Description != nullptr && description_ != need.Description) continue;
    const auto needs = action == FirstProcessorNotCaptured ? need.NotCaptured : need.Captured;
    return std::none_of(needs.begin(), needs.end(), [&](TAnswerField field) { return Value(field).empty(); });
  }
  return true;
}

// Compares amounts as numbers without sign or credit mark: an echo of "00012500C" answers a
// request for "-12500", as both read 12500. An answer that echoes no amount has nothing to
// contradict and passes.
bool CResponse::AnswersAmount(std::string_view amount) const {
  if (!echoesAmount_) return true;
  std::string_view echoed = values_[static_cast<std::size_t>(TAnswerField::Amount)];
  if (echoed.empty()) return true;
  // A credit value carries its mark after the digits.
  if (echoed.back() == 'C' || echoed.back() == 'c') echoed.remove_suffix(1);
  if (!amount.empty() && amount.front() == '-') amount.remove_prefix(1);
  std::uint64_t answered = 0;
  std::uint64_t requested = 0;
  if (!Magnitude(echoed, answered)) return false;
  // An answer that is not an approval may carry a zero amount whatever was asked for; an approval
  // must carry the amount requested.
  if (answered == 0 && !IsFirstProcessorApproval(values_[static_cast<std::size_t>(TAnswerField::ActionCode)])) {
    return true;
  }
  return Magnitude(amount, requested) && answered == requested;
}

bool CResponse::AnswersItem(std::string_view itemNo) const {
  const std::string_view echoed = values_[static_cast<std::size_t>(TAnswerField::ItemNo)];
  if (echoed.empty()) return true;
  std::uint64_t answered = 0;
  std::uint64_t requested = 0;
  // "0003" echoes item 3; what is not a number echoes only itself.
  if (Magnitude(echoed, answered) && Magnitude(itemNo, requested)) return answered == requested;
  return echoed == itemNo;
}

// Field and Part stop at the next FS, Part also at its capacity; only Field and SkipFs then step
// over the FS. For "AB123", FS, "X", a Part of 2 takes "AB", the next Field takes "123" and moves
// to position 6, and another Field takes "X".
void CResponse::Walk(const TAnswerLayout& layout, std::string_view answer) {
  answer = AnswerEnd(answer);
  std::size_t at = 0;
  for (const TAnswerSteps piece : layout.Steps) {
    for (const TAnswerStep& step : piece) {
      std::size_t end = at;
      switch (step.Kind) {
        case TStepKind::Field:
          // Without another FS, find gives npos and the minimum turns it into the end of the
          // answer. The position thus never passes the end, and steps left over when the answer
          // runs out store empty texts.
          end = std::min(answer.find(kFS, at), answer.size());
          break;
        case TStepKind::Part:
          end = std::min({answer.find(kFS, at), answer.size(), at + step.Capacity});
          break;
        case TStepKind::Rest:
          end = answer.size();
          break;
        case TStepKind::SkipFs:
          break;
      }
      if (step.Field != TAnswerField::None) {
        // A value that is too long is stored cut, but the position still moves by its full length,
        // so the following fields stay in place.
        Value(step.Field) = answer.substr(at, std::min<std::size_t>(end - at, step.Capacity));
      }
      const bool passesFs = step.Kind == TStepKind::Field || step.Kind == TStepKind::SkipFs;
      at = passesFs && end < answer.size() && answer[end] == kFS ? end + 1 : end;
    }
  }
}

const std::string& CResponse::WithoutCommas(TAnswerField field) {
  RemoveChar(Value(field), ',');
  return Value(field);
}

// In the reference data "a" announces the one-character indicator and "b" the identifier:
// "aEb0123" gives "E" and "0123". Characters before the first marker are dropped.
void CResponse::UnPackAcqRefDataAs(const std::string& className) {
  RunGuarded(className + "::UnPackAcqRefData", [&] {
    std::string& indicator = Value(TAnswerField::AuthChar);
    std::string& identifier = Value(TAnswerField::TransactionId);
    // A pair already complete is kept. Otherwise both are cleared, so that the two values always
    // come from the same source.
    if (!indicator.empty() && !identifier.empty()) return;
    indicator.clear();
    identifier.clear();
    const std::string& data = Value(TAnswerField::AcqRefData);
    enum class TMode { None, Indicator, Identifier } mode = TMode::None;
    std::size_t at = 0;
    while (at < data.size() && identifier.size() < kTransactionIdWidth) {
      if (data[at] == 'a') {
        mode = TMode::Indicator;
        ++at;
      }
      // Not an else branch: in "ab0123" both markers are taken in one pass, and the indicator
      // stays empty instead of becoming "b".
      if (at < data.size() && data[at] == 'b') {
        mode = TMode::Identifier;
        ++at;
      }
      if (at >= data.size()) break;
      if (mode == TMode::Indicator && indicator.empty()) indicator = data[at];
      if (mode == TMode::Identifier) identifier += data[at];
      ++at;
    }
  });
}

// Unpacks before it reads, so callers need no order among themselves. Once both values are filled,
// the repeated unpacking returns at once.
const std::string& CResponse::AcqRefValueAs(const std::string& className, const char* operation, TAnswerField field) {
  RunGuarded(className + "::" + operation, [&] { UnPackAcqRefDataAs(className); });
  return WithoutCommas(field);
}

// Clearing has to come first, since the later steps only set columns. The same row is used again,
// so a reference from an earlier call shows the new record.
CTranData& CResponse::NewRow() {
  row_->Clear();
  row_->TRANTYPE = CDatabase::GetTranTypeCode(GetTranTypeText());
  AppendUserDefinedParams();
  return *row_;
}

void CResponse::FillColumns(const TAnswerLayout& layout, std::span<const TAnswerColumn> columns) {
  for (const TAnswerColumn& column : columns) {
    // The table holds a pointer to a member, which selects the text column of the row to be
    // written.
    std::string& target = (*row_).*column.Column;
    switch (column.Form) {
      case TColumnForm::AsSent:
        target = Read(layout, column.Field);
        break;
      case TColumnForm::Signed:
        target = CDatabase::FormatSignedAmount(Read(layout, column.Field));
        break;
      case TColumnForm::HostDateTime:
        // Joins two fields into one column, so the Field of this table entry is not looked at.
        target = CDatabase::FormatDateTime(Read(layout, TAnswerField::Date), Read(layout, TAnswerField::Time));
        break;
    }
  }
}

void CResponse::FillRequestColumns(const CRequest& request, CTranData& row) {
  row.CLERK = request.GetClerkId();
  row.POSENTRYMODE = request.GetPOSConditionCode();
  row.MARKETDATA = request.GetAdditionalData();
  row.MERCHANTTYPE = request.GetMarketType();
  row.MERCHANTID = request.GetMerchantId();
  row.BANKID = request.GetBankId();
  row.DATE_TIME_LOCAL = LocalDateTime();
}

// Takes the request as not const because the account and expiry may first have to be read from the
// track. ACCOUNT is set before the two columns derived from it.
void CResponse::FillAccountColumns(CRequest& request, CTranData& row) {
  row.ACCOUNT = request.GetAccountNo();
  row.EXPYYMM = request.GetExpDate();
  row.ACCOUNTX = CFiles::XAccountNumber(row.ACCOUNT);
  row.ACCOUNTTYPE = CFiles::GetCCType(row.ACCOUNT);
}

CTranData& CResponse::AnswerRecord(const TAnswerLayout& layout, const std::string& operation, const CRequest& request,
                                   std::initializer_list<std::span<const TAnswerColumn>> tables) {
  Guard(layout, operation, [&] {
    CTranData& row = NewRow();
    // Later tables overwrite earlier ones where they share a column, and the request's clerk,
    // merchant and bank set below overwrite them all.
    for (const auto& table : tables) FillColumns(layout, table);
    row.CLERK = request.GetClerkId();
    // The merchant the request was sent for (empty when the caller gave
    // none): a balance or review row is found under it like every other.
    row.MERCHANTID = request.GetMerchantId();
    row.BANKID = request.GetBankId();
  });
  return *row_;
}

// Uses the same formatter as the host's date and time, so that both columns have one form.
std::string CResponse::LocalDateTime() {
  return CDatabase::FormatDateTime(CFiles::GetLocalDateForTranFile(), CFiles::GetLocalTimeForTranFile());
}

}  // namespace quorlen
