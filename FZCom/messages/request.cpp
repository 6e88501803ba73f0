/*
 * Turns a request's arguments into the host message by walking layout tables. The constructor
 * stores each argument through Fill, then DecidePresence settles which optional groups are sent.
 * PackMessage later appends the header rows and the body to a TPacking, which grows the message
 * and its masked log text in step, and finally writes the length and the presence flags over their
 * placeholders in both. Those last writes use the same offsets in both texts, so a masked value
 * must be as long as the real one.
 */
#include "FZCom/messages/request.h"

#include <algorithm>
#include <new>

#include "FZCom/storage/record_files.h"
#include "FZCom/storage/settings_file.h"
#include "common/base/text_helpers.h"
#include "linkservers/support/leading_integer.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

using enum TFZField;

constexpr std::size_t Index(TFZField field) { return static_cast<std::size_t>(field); }
constexpr std::size_t Index(TFZGroup group) { return static_cast<std::size_t>(group); }

struct TEntryLetter {
  std::int32_t Type;
  char Letter;
};
// Any other input type is sent as 'M'.
constexpr TEntryLetter kEntryLetters[] = {{1, 'S'}, {2, 'B'}, {3, 'M'}, {4, 'P'}};
constexpr char kOtherEntryLetter = 'M';

// What the traffic log must not show: account numbers keep their last four
// characters; the customer's own data is blanked.
constexpr TFZField kAccountFields[] = {AccountNo, NewAccNo, MultAccountNo, MultAccountList, AssocId};
constexpr TFZField kCustomerFields[] = {PrefixName, FirstName, MiddleName, LastName1, LastName2,
                                        SuffixName, Addr1,     Addr2,      City,      State,
                                        Zip,        Phone1,    Phone2,     Email,     Birth};

bool IsOneOf(TFZField field, std::span<const TFZField> fields) {
  return std::find(fields.begin(), fields.end(), field) != fields.end();
}

std::string Logged(TFZField field, const std::string& value) {
  if (IsOneOf(field, kAccountFields)) return MaskAccount(value);
  if (IsOneOf(field, kCustomerFields)) return std::string(value.size(), ' ');
  return value;
}

// An AsIs value goes out at its own length, whatever the row's Width.
std::string Aligned(const TFZRow& row, const std::string& value) {
  switch (row.Align) {
    case TFZAlign::AsIs:
      return value;
    case TFZAlign::RightBlank:
      return PadLeft(value, ' ', row.Width);
    case TFZAlign::RightZero:
      return PadLeft(value, '0', row.Width);
  }
  return value;
}

// Gives null for a code without a row; PackMessage then leaves the indicator at its zeros.
const TFZIndicatorRow* IndicatorOf(const std::string& code) {
  for (const TFZIndicatorRow& row : fz_tables::kIndicators) {
    if (code == row.Code) return &row;
  }
  return nullptr;
}

}  // namespace

// The message and its log text, written side by side.
struct CFZRequest::TPacking {
  explicit TPacking(const std::string& code) : Code(code) {}

  std::string Code;
  // These values are taken once per packing, so every row of one message shows the same date even
  // if midnight passes meanwhile.
  std::string ClientId = FZIniFile().GetClientId();
  std::string StoreNumber = FZIniFile().GetStoreNumber();
  std::string Date = CFZFiles::GetLocalDate();
  std::string Message;
  std::string Log;
  std::size_t IndicatorAt = 0;

  void Append(const TFZRow& row, const std::string& value) {
    Message += row.Literal;
    Log += row.Literal;
    // Noted after the literal and before the value, so it points at the first flag character
    // itself.
    if (row.Source == Indicator) IndicatorAt = Message.size();
    Message += Aligned(row, value);
    Log += Aligned(row, Logged(row.Source, value));
    if (row.Separator) {
      Message += kFS;
      Log += kFS;
    }
  }
  void AppendText(const char* text) {
    Message += text;
    Log += text;
  }
};

CFZRequest::CFZRequest(const TFZRequestClass& requestClass, std::initializer_list<TFZArgument> arguments)
    : class_(&requestClass) {
  // Arguments and rows are paired by position: fields without an argument stay empty, and
  // arguments beyond the last row are ignored.
  const TFZArgument* next = arguments.begin();
  for (const auto& part : requestClass.Arguments) {
    for (const TFZArgRow& row : part) {
      if (next == arguments.end()) break;
      Fill(row, *next++);
    }
  }
  DecidePresence();
}

void CFZRequest::Fill(const TFZArgRow& row, const TFZArgument& argument) {
  const std::size_t member = Index(row.Member);
  switch (row.Kind) {
    case TFZArgKind::Text:
      // The whole text is tested before the cut, so a control character beyond Width also makes
      // Pack refuse.
      if (HasControlCharacter(argument.Text())) invalidArgument_ = true;
      fields_[member] = argument.Text().substr(0, row.Width);
      given_[member] = !argument.Text().empty();
      break;
    case TFZArgKind::List:
      if (HasControlCharacter(argument.Text())) invalidArgument_ = true;
      // A list is kept uncut. If memory runs out, construction still succeeds and the list is
      // marked missing, which PackBody reports as kAllocationError when the list's group is sent.
      try {
        fields_[member] = argument.Text();
        missing_[member] = argument.Missing();
      } catch (const std::bad_alloc&) {
        missing_[member] = true;
      }
      given_[member] = !argument.Text().empty();
      break;
    case TFZArgKind::EntryType:
      entryType_ = argument.Number();
      break;
    case TFZArgKind::TipMark:
      tipMark_ = argument.Flag();
      break;
    case TFZArgKind::Count: {
      // The decimal text keeps its first characters and is read back: 123 in
      // two characters is 12, -15 is -1, and -3 in one character is 0.
      const std::string cut = std::to_string(argument.Number()).substr(0, row.Width);
      fields_[member] = std::to_string(LeadingIntegerOrZero(cut));
      // Presence goes by the number passed, not by the cut text: -3 in one character is stored as
      // 0 but still counts as given.
      given_[member] = argument.Number() != 0;
      break;
    }
  }
}

void CFZRequest::DecidePresence() {
  for (const TFZGroupLayout* group : class_->Body) {
    if (group->Flag == TFZGroup::None) continue;
    // The first row that has a source speaks for the whole group. If its argument was not given,
    // the group is absent and its other members are emptied even when they were given, so the
    // getters return them empty too.
    const auto lead =
        std::find_if(group->Rows.begin(), group->Rows.end(), [](const TFZRow& row) { return row.Source != None; });
    const bool present = lead != group->Rows.end() && given_[Index(lead->Source)];
    flags_[Index(group->Flag)] = present;
    if (present) continue;
    for (const auto& rows : {group->Rows, group->ItemRows}) {
      for (const TFZRow& row : rows) Member(row.Source).clear();
    }
  }
  if (!HasGroup(TFZGroup::Demographics)) return;
  // A lone last name is the second one; an empty privacy is sent as a blank.
  if (Text(LastName2).empty()) std::swap(Member(LastName1), Member(LastName2));
  if (Text(Privacy).empty()) Member(Privacy) = " ";
}

int CFZRequest::Pack(std::span<char, kMessageSize> out, std::int32_t& length, const std::string& code) {
  return PackMessage(out, length, code, TAccountHeader::Loyalty);
}

int CFZRequest::PackMessage(std::span<char, kMessageSize> out, std::int32_t& length, const std::string& code,
                            TAccountHeader header) {
  // Refused before anything is built; out, length and the log text are written only after the last
  // check, so a failure leaves them as they were.
  if (invalidArgument_) return kInvalidParameter;
  TPacking packing(code);
  const auto appendRows = [&](std::span<const TFZRow> rows) {
    for (const TFZRow& row : rows) packing.Append(row, SentValue(row.Source, packing));
  };
  appendRows(fz_tables::kTransactionHeaderRows);
  appendRows(fz_tables::kRegisterHeaderRows);
  if (class_->SendsAccountHeader) {
    appendRows(header == TAccountHeader::Loyalty ? std::span<const TFZRow>(fz_tables::kLoyAccountHeaderRows)
                                                 : std::span<const TFZRow>(fz_tables::kSVAccountHeaderRows));
  }
  if (const int result = PackBody(packing); result != 0) return result;
  // Checked before the length is written, so the number is at most 2000 and fits its four digits.
  if (packing.Message.size() > kMessageSize) return kAllocationError;

  // The length counts the whole message, its own four digits included.
  const std::string lengthText = PadLeft(std::to_string(packing.Message.size()), '0', 4);
  // Four characters replace four, which keeps IndicatorAt valid: a message of 87 bytes begins with
  // 0087.
  packing.Message.replace(0, 4, lengthText);
  packing.Log.replace(0, 4, lengthText);
  // Each slot of the code's row stands for one group, and a slot of None keeps its 0. With the
  // groups of the first and third slots present and the others absent, the indicator reads 1010.
  if (const TFZIndicatorRow* indicator = IndicatorOf(code)) {
    for (std::size_t i = 0; i < indicator->Flags.size(); ++i) {
      if (indicator->Flags[i] == TFZGroup::None) continue;
      const char flag = HasGroup(indicator->Flags[i]) ? '1' : '0';
      packing.Message[packing.IndicatorAt + i] = flag;
      packing.Log[packing.IndicatorAt + i] = flag;
    }
  }

  std::copy(packing.Message.begin(), packing.Message.end(), out.begin());
  length = static_cast<std::int32_t>(packing.Message.size());
  logText_ = std::move(packing.Log);
  return 0;
}

int CFZRequest::PackBody(TPacking& packing) const {
  for (const TFZGroupLayout* group : class_->Body) {
    // An absent optional group still leaves its Absent text in the message; a group whose Flag is
    // None is sent without asking.
    if (group->Flag != TFZGroup::None && !HasGroup(group->Flag)) {
      packing.AppendText(group->Absent);
      continue;
    }
    for (const TFZRow& row : group->Rows) packing.Append(row, SentValue(row.Source, packing));
    if (group->ItemRows.empty()) continue;
    // Looked at before the first item is appended, and only for a group that is sent, so a missing
    // list in an absent group does no harm.
    for (const TFZRow& row : group->ItemRows) {
      if (missing_[Index(row.Source)]) return kAllocationError;
    }
    // A count of 2 or more splits each list at ';' into that many items (an
    // item a list lacks is sent empty); any other count sends the lists whole.
    const std::int32_t count = LeadingIntegerOrZero(Text(group->CountField));
    const bool split = count >= 2;
    // Items go out one after another, each with all its rows: with a count of 2, the lists A;B and
    // 5;7 are sent as A, 5, B, 7. A count of 3 adds a third item with both values empty.
    for (std::int32_t item = 0; item < (split ? count : 1); ++item) {
      for (const TFZRow& row : group->ItemRows) {
        packing.Append(row, split ? DelimitedField(Text(row.Source), ';', item) : Text(row.Source));
      }
    }
  }
  return 0;
}

// Frame values come from the packing and the entry letter and tip mark from the request's own
// state; any other field is the stored member.
std::string CFZRequest::SentValue(TFZField field, const TPacking& packing) const {
  switch (field) {
    case ClientId:
      return packing.ClientId;
    case StoreNumber:
      return packing.StoreNumber;
    case Code:
      return packing.Code;
    case Date:
      return packing.Date;
    case EntryLetter: {
      const auto* row = std::find_if(std::begin(kEntryLetters), std::end(kEntryLetters),
                                     [&](const TEntryLetter& r) { return r.Type == entryType_; });
      return std::string(1, row == std::end(kEntryLetters) ? kOtherEntryLetter : row->Letter);
    }
    // Both forms are two characters, so the mark does not shift what follows.
    case TipMarker:
      return tipMark_ ? " T" : "  ";
    case Indicator:
      // A placeholder that holds the four positions until PackMessage writes the flags, once the
      // body is packed.
      return "0000";
    default:
      return Text(field);
  }
}

}  // namespace quorlen
