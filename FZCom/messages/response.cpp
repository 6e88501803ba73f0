#include "FZCom/messages/response.h"

#include <algorithm>

#include "common/base/text_helpers.h"
#include "common/settings/settings_helpers.h"

namespace quorlen {

namespace {

constexpr std::size_t Index(TFZAnswerField field) { return static_cast<std::size_t>(field); }

// A value as one column of the record line: a CR, LF or comma would start a
// new line or column for the history converter that reads the file.
std::string ColumnText(std::string value) {
  std::replace_if(
      value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == ','; }, ' ');
  return value;
}

// The result group's amounts. A field missing before them moves another
// field into their place, which is then no amount.
constexpr TFZAnswerField kAmountFields[] = {TFZAnswerField::Balance, TFZAnswerField::PrevBalance,
                                            TFZAnswerField::Amount, TFZAnswerField::VoidAmount};

// Empty, or digits with a sign before or after them and a decimal point
// between them: what a declining answer may carry without being unreadable.
bool IsAmountText(std::string_view text) {
  if (text.empty()) return true;
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  if (!text.empty() && (text.back() == '+' || text.back() == '-')) text.remove_suffix(1);
  const std::size_t point = text.find('.');
  const auto digits = [](std::string_view part) {
    return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return point == std::string_view::npos ? digits(text) : digits(text.substr(0, point)) && digits(text.substr(point + 1));
}

constexpr std::string_view kApprovingCodes[] = {"0045", "0046", "0047", "0048", "0049"};

std::string Shown(std::string_view field, TFZShown shown) {
  switch (shown) {
    case TFZShown::AsIs:
      break;
    case TFZShown::Account:
      return MaskAccount(std::string(field));
    case TFZShown::Customer:
      return std::string(field.size(), ' ');
    case TFZShown::LetterAndAccount:
      return field.empty() ? std::string() : field.front() + MaskAccount(std::string(field.substr(1)));
  }
  return std::string(field);
}

}  // namespace

bool IsFZAmount(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.size() < 2) return false;
  const char sign = text.back();
  if (sign != '+' && sign != '-' && sign != ' ') return false;
  text.remove_suffix(1);
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsFZApproval(std::string_view responseCode) {
  return std::find(std::begin(kApprovingCodes), std::end(kApprovingCodes), responseCode) != std::end(kApprovingCodes);
}

// One pass over the answer. Every operation stops at the answer's end and
// marks the walk ended; what it read until then is kept. The log text is
// written beside the walk.
class CFZResponse::TWalk {
 public:
  explicit TWalk(std::string_view answer) : answer_(answer) {
    // The walk ends before the answer's closing ETX.
    if (!answer_.empty() && answer_.back() == kETX) answer_.remove_suffix(1);
  }

  bool Ended() const { return ended_; }

  // A step the answer did not hold in whole: a separator or characters it
  // lacks, or any step due after its end.
  bool Short() const { return short_; }
  void MarkShort() { short_ = true; }
  void ForgiveShort() { short_ = false; }

  // Gives the last field passed.
  std::string Pass(std::size_t separators, TFZShown shown) {
    std::string_view field;
    for (std::size_t i = 0; i < separators && !ended_; ++i) {
      const std::size_t fs = answer_.find(kFS, at_);
      if (fs == std::string_view::npos) short_ = true;
      field = Take(fs == std::string_view::npos ? Rest() : fs - at_);
      log_ += Shown(field, shown);
      if (!ended_) {
        log_ += kFS;
        ++at_;
      }
    }
    return std::string(field);
  }
  void Skip(std::size_t characters) { log_ += Take(characters); }
  std::string Copy(std::size_t characters) {
    const std::string_view copied = Take(characters);
    log_ += copied;
    return std::string(copied);
  }
  std::string CopyToSeparator() {
    const std::size_t fs = answer_.find(kFS, at_);
    std::string copied = Copy(fs == std::string_view::npos ? Rest() : fs - at_);
    if (at_ < answer_.size()) {
      log_ += kFS;
      ++at_;
    } else {
      ended_ = true;
    }
    return copied;
  }
  // The log of what was walked and the rest of the answer as it is.
  std::string LogText(std::string_view whole) const { return log_ + std::string(whole.substr(at_)); }

 private:
  std::size_t Rest() const { return answer_.size() - at_; }
  // Up to `count` bytes from the position on; fewer at the answer's end, which ends the walk.
  std::string_view Take(std::size_t count) {
    if (count > Rest()) short_ = true;
    if (count >= Rest()) {
      ended_ = true;
      count = Rest();
    }
    const std::string_view taken = answer_.substr(at_, count);
    at_ += count;
    return taken;
  }

  std::string_view answer_;
  std::size_t at_ = 0;
  bool ended_ = false;
  bool short_ = false;
  std::string log_;
};

CFZResponse::CFZResponse(const TFZAnswerLayout& layout, const std::string& recordType, const std::string& recordName,
                         std::string_view answer, const std::string& userParam1, const std::string& userParam2,
                         const std::string& userParam3)
    : recordType_(recordType.substr(0, kRecordTypeWidth)),
      recordName_(recordName.substr(0, kRecordNameWidth)),
      userParams_{userParam1.substr(0, kUserParamWidth), userParam2.substr(0, kUserParamWidth),
                  userParam3.substr(0, kUserParamWidth)} {
  UnPackMessage(layout, answer);
}

CFZResponse::~CFZResponse() = default;

void CFZResponse::UnPackMessage(const TFZAnswerLayout& layout, std::string_view answer) {
  // Read even when the answer ends early: it is the moment the answer came, not a value of it.
  if (layout.LocalClock) {
    CFZFiles::GetLocalDateTime(values_[Index(TFZAnswerField::Date)], values_[Index(TFZAnswerField::Time)]);
  }
  TWalk walk(answer);
  std::string indicator;
  const auto keep = [this](TFZAnswerField field, const std::string& text) {
    values_[Index(field)] = text.substr(0, kFZAnswerWidths[Index(field)]);
  };
  const auto run = [&](TFZSteps steps) {
    for (const TFZStep& step : steps) {
      if (walk.Ended()) {
        // The answer ended exactly before this field: an empty last field
        // (an announced description with no text) needs no separator.
        if (step.Kind == TFZStepKind::CopyToSeparator && !walk.Short()) {
          keep(step.Field, std::string());
          continue;
        }
        walk.MarkShort();
        return;
      }
      switch (step.Kind) {
        case TFZStepKind::Pass:
          if (step.Field == TFZAnswerField::None) {
            (void)walk.Pass(step.Count, step.Shown);
          } else {
            keep(step.Field, walk.Pass(step.Count, step.Shown));
          }
          break;
        case TFZStepKind::Skip:
          walk.Skip(step.Count);
          break;
        case TFZStepKind::Copy:
          keep(step.Field, walk.Copy(step.Count));
          break;
        case TFZStepKind::CopyToSeparator:
          keep(step.Field, walk.CopyToSeparator());
          break;
        case TFZStepKind::Indicator:
          indicator = walk.Copy(step.Count);
          break;
      }
    }
  };
  const auto marked = [&indicator](std::size_t position) {
    return position < indicator.size() && indicator[position] == '1';
  };

  for (const TFZSteps steps : layout.Steps) run(steps);
  for (std::size_t position = 0; position < layout.Groups.size(); ++position) {
    const TFZAnswerGroup group = layout.Groups[position];
    if (group != TFZAnswerGroup::None && marked(position)) groupFlags_[static_cast<std::size_t>(group)] = true;
  }
  for (const TFZTailGroup& group : layout.Tail) {
    const bool taken = group.Position < 0 || marked(static_cast<std::size_t>(group.Position));
    // The place-holder of an absent group may end the answer; a group the
    // indicator announces may not.
    const bool wasShort = walk.Short();
    run(taken ? group.Present : group.Absent);
    if (!taken && !wasShort) walk.ForgiveShort();
  }
  logText_ = walk.LogText(answer);
  std::string_view text = answer;
  if (!text.empty() && text.back() == kETX) text.remove_suffix(1);
  // A decline moves no money: cut short after its response code, it is read
  // as far as it came, the fields it lacks empty. An approval must be whole.
  const std::string& code = Value(TFZAnswerField::ResponseCode);
  const bool digits = std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
  const bool readableDecline = code.size() == 4 && digits && !IsGiftApprovalCode(code) && !IsFZApproval(code);
  whole_ = (!walk.Short() || readableDecline) && text.find('\0') == std::string_view::npos &&
           std::all_of(std::begin(kAmountFields), std::end(kAmountFields),
                       [this](TFZAnswerField field) { return IsAmountText(values_[Index(field)]); });
  // An approval that would store or tell a wrong amount cannot be taken.
  if (whole_ && IsFZApproval(Value(TFZAnswerField::ResponseCode))) {
    whole_ = std::all_of(layout.ApprovalNeeds.begin(), layout.ApprovalNeeds.end(),
                         [this](TFZAnswerField field) { return IsFZAmount(Value(field)); });
  }
}

namespace {

// Where an answer's transaction code begins: after its first two separators.
constexpr std::size_t kSeparatorsBeforeCode = 2;
constexpr std::size_t kCodeWidth = 4;

// A frame read by its own code's layout, for its values and its log text.
class CFZReadFrame : public CFZResponse {
 public:
  CFZReadFrame(const TFZAnswerLayout& layout, std::string_view answer)
      : CFZResponse(layout, "", "", answer, "", "", "") {}
  using CFZResponse::Value;
};

const TFZEchoRow* RowOfFrame(std::string_view answer) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < kSeparatorsBeforeCode; ++i) {
    at = answer.find(CFZResponse::kFS, at);
    if (at == std::string_view::npos) return nullptr;
    ++at;
  }
  return FZEchoRowOf(answer.substr(at, kCodeWidth));
}

}  // namespace

const TFZEchoRow* FZEchoRowOf(std::string_view code) {
  for (const TFZEchoRow& row : kFZAnswerEchoes) {
    if (code == row.Code) return &row;
  }
  return nullptr;
}

TFZFrame ReadFZFrame(std::string_view frame) {
  TFZFrame read;
  read.Row = RowOfFrame(frame);
  if (read.Row == nullptr) return read;
  const CFZReadFrame answer(FZAnswerLayout(read.Row->Answer), frame);
  read.Whole = answer.IsWhole();
  for (std::size_t field = 0; field < read.Values.size(); ++field) {
    read.Values[field] = answer.Value(static_cast<TFZAnswerField>(field));
  }
  read.Log = answer.GetLogText();
  return read;
}

std::string FZAnswerLogText(std::string_view answer) {
  TFZFrame read = ReadFZFrame(answer);
  return read.Row == nullptr ? std::string(answer) : std::move(read.Log);
}

void CFZResponse::AppendColumn(const std::string& value) {
  recordLine_ += ColumnText(value);
  recordLine_ += " , ";
}

void CFZResponse::AppendUserDefinedParams() {
  recordLine_ += ColumnText(userParams_[0]) + " ,  " + ColumnText(userParams_[1]) + " ,  " + ColumnText(userParams_[2]);
  record_->CLERK_RAW = userParams_[0];
  record_->RECEIPTNO_RAW = userParams_[1];
  record_->REGISTER_RAW = userParams_[2];
}

}  // namespace quorlen
