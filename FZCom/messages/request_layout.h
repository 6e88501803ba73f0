#pragma once
// The vocabulary in which FennickCom's host requests are described: the
// fields a request holds, the arguments of each request class as rows
// (argument -> field, kind, width), and each group of the message as rows
// (literal, field, alignment, width, separator) walked by the one packer of
// CFZRequest. A new transaction code is a new row of the class table
// (request_tables.h), not new packing code.
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

namespace quorlen {

// The texts a request holds, each cut to its width when the request is made.
enum class TFZField : std::uint8_t {
  None,  // a row that writes only its literal
  // Values of the message's frame, worked out while packing
  ClientId, StoreNumber, Code, Date, EntryLetter, TipMarker, Indicator,
  // Every request
  ReconTransId, ReconAmt, Register, BatchNo, BatchRefNo, SalesPerNo, AccountNo,
  // Amount Transaction Group
  RegData, PurchAmt, Points, PointsConv,
  // Demographics group
  PrefixName, FirstName, MiddleName, LastName1, LastName2, SuffixName, Addr1, Addr2, City, State, Zip, Country,
  Phone1, Phone2, Email, Birth, Privacy,
  // Associated Account Group and preference group
  AssocCount, AssocType, AssocSharing, AssocId, PreferenceCount, PreferenceType, Preference,
  // Redemption options
  RedemptionOption1, RedemptionOption2,
  // ProductDefinition and ProductAmountDefinition Groups
  ProdCount, ProdType, ProdData, ProdAmount, ProdConv, ProdPoints,
  // Void Specific Values and AdjustmentSpecific groups
  PrevBatchNo, PrevBatchRefNo, PrevTransId, AdjustedAmt, AdjustedMRAmt, AdjustedPoints, AdjustmentMethod,
  // Replacement account
  NewAccType, NewAccNo,
  // MultipleAccount and MultipleAccountwithValue groups
  MultRange, MultCount, MultNumAccounts, MultAccountNo, MultInputType, MultValueList, MultAccountList,
  MultInputTypeList,
  // TipCrossReference Group
  CrossRef1, CrossRef2, CrossRef3, CrossRef4,
  // Batch totals
  TotalAcc, TotalRejected, SummaryCount, PacketTypeList, PacketCountList, PacketTotAmtList, PacketTotPointsList,
  kCount
};

// The optional groups, each with its presence flag.
enum class TFZGroup : std::uint8_t {
  None,  // a group that is always sent, or an indicator character that is always '0'
  Demographics, Association, Preference, Product, RedemptionOption1, RedemptionOption2, MultipleAccount,
  MultipleAccountWithValue, TipCrossReference,
  kCount
};

// ---- The arguments of a request class --------------------------------------

enum class TFZArgKind : std::uint8_t {
  Text,       // cut to the row's width
  List,       // copied whole: a list of items separated by ';'
  EntryType,  // the account's input type (a number)
  Count,      // a number whose decimal text is cut to the row's width and read back
  TipMark,    // true for a tip redemption
};

struct TFZArgRow {
  TFZField Member;
  TFZArgKind Kind;
  std::uint8_t Width;
};


// ---- The groups of a message ------------------------------------------------

enum class TFZAlign : std::uint8_t {
  AsIs,        // variable length
  RightBlank,  // padded on the left with blanks to the width (never cut: the members are cut already)
  RightZero,   // padded on the left with zeros to the width
};

struct TFZRow {
  const char* Literal;  // written before the value
  TFZField Source;
  TFZAlign Align;
  std::uint8_t Width;
  bool Separator;  // FS follows
};

// A group: present when its flag is set (or always, for TFZGroup::None).
// Groups of list items end with the items: their count is read from
// CountField; a count of 2 or more splits every list at ';' into that many
// items, any other count sends each list whole as one item.
struct TFZGroupLayout {
  TFZGroup Flag;
  std::span<const TFZRow> Rows;
  std::span<const TFZRow> ItemRows = {};
  TFZField CountField = TFZField::None;
  const char* Absent = "";  // sent in the group's place when it is absent
};

// ---- A request class ---------------------------------------------------------

// A run of argument rows. (A plain pointer and size: the compiler cannot read
// a default std::span inside a constant table while checking a constructor.)
struct TFZArgPart {
  const TFZArgRow* Rows = nullptr;
  std::size_t Size = 0;

  constexpr TFZArgPart() = default;
  template <std::size_t N>
  constexpr TFZArgPart(const TFZArgRow (&rows)[N]) : Rows(rows), Size(N) {}  // NOLINT: tables convert implicitly
  constexpr TFZArgPart(std::span<const TFZArgRow> rows) : Rows(rows.data()), Size(rows.size()) {}  // NOLINT
  constexpr const TFZArgRow* begin() const { return Rows; }
  constexpr const TFZArgRow* end() const { return Rows + Size; }
};

struct TFZRequestClass {
  // The constructor's arguments in order: the parts are read one after the other.
  std::array<TFZArgPart, 4> Arguments;
  // The groups PackBody appends, in order.
  std::span<const TFZGroupLayout* const> Body;
  // The batch close-outs send no Account Header group.
  bool SendsAccountHeader = true;
};

// The builders of the rows, for the tables.
namespace fz_rows {

constexpr TFZArgRow Text(TFZField member, std::uint8_t width) { return {member, TFZArgKind::Text, width}; }
constexpr TFZArgRow List(TFZField member) { return {member, TFZArgKind::List, 0}; }
constexpr TFZArgRow Count(TFZField member, std::uint8_t width) { return {member, TFZArgKind::Count, width}; }

// A field ended by FS.
constexpr TFZRow Field(TFZField source) { return {"", source, TFZAlign::AsIs, 0, true}; }
// A fixed text ended by FS, or a fixed text in front of a field ended by FS.
constexpr TFZRow Field(const char* literal, TFZField source = TFZField::None) {
  return {literal, source, TFZAlign::AsIs, 0, true};
}
// A field with nothing after it.
constexpr TFZRow Joined(TFZField source) { return {"", source, TFZAlign::AsIs, 0, false}; }
constexpr TFZRow Literal(const char* literal) { return {literal, TFZField::None, TFZAlign::AsIs, 0, false}; }
// Right-aligned, without FS.
constexpr TFZRow Blanks(TFZField source, std::uint8_t width) { return {"", source, TFZAlign::RightBlank, width, false}; }
constexpr TFZRow Zeros(TFZField source, std::uint8_t width) { return {"", source, TFZAlign::RightZero, width, false}; }

}  // namespace fz_rows

// ---- Arguments as the callers hand them --------------------------------------

enum class TFZValueKind : std::uint8_t { Text, Number, Flag, Other };

// One argument of a request constructor: a text (a null pointer is a missing
// text), a number or a flag.
class TFZArgument {
 public:
  TFZArgument(const std::string& text) : text_(text) {}  // NOLINT: arguments convert implicitly
  TFZArgument(const char* text) : text_(text == nullptr ? "" : text), missing_(text == nullptr) {}  // NOLINT
  TFZArgument(std::nullptr_t) : missing_(true) {}                                                // NOLINT
  template <std::integral Number>
    requires(!std::same_as<Number, bool>)
  TFZArgument(Number number) : number_(static_cast<std::int32_t>(number)) {}  // NOLINT
  TFZArgument(bool flag) : flag_(flag) {}                                    // NOLINT

  const std::string& Text() const { return text_; }
  bool Missing() const { return missing_; }
  std::int32_t Number() const { return number_; }
  bool Flag() const { return flag_; }

 private:
  std::string text_;
  bool missing_ = false;
  std::int32_t number_ = 0;
  bool flag_ = false;
};

template <class A>
constexpr TFZValueKind FZValueKindOf() {
  using D = std::remove_cvref_t<A>;
  if constexpr (std::same_as<D, bool>) {
    return TFZValueKind::Flag;
  } else if constexpr (std::integral<D>) {
    return TFZValueKind::Number;
  } else if constexpr (std::convertible_to<const A&, const char*> || std::convertible_to<const A&, std::string>) {
    return TFZValueKind::Text;
  } else {
    return TFZValueKind::Other;
  }
}

constexpr TFZValueKind FZValueKindOf(TFZArgKind kind) {
  switch (kind) {
    case TFZArgKind::Text:
    case TFZArgKind::List: return TFZValueKind::Text;
    case TFZArgKind::EntryType:
    case TFZArgKind::Count: return TFZValueKind::Number;
    case TFZArgKind::TipMark: return TFZValueKind::Flag;
  }
  return TFZValueKind::Other;
}

// True when the arguments A... are, in number and kind, those the class's rows take.
template <class... A>
constexpr bool FZAccepts(const TFZRequestClass& requestClass) {
  const std::array<TFZValueKind, sizeof...(A)> given{FZValueKindOf<A>()...};
  std::size_t next = 0;
  for (const auto& part : requestClass.Arguments) {
    for (const TFZArgRow& row : part) {
      if (next == given.size() || given[next] != FZValueKindOf(row.Kind)) return false;
      ++next;
    }
  }
  return next == given.size();
}

}  // namespace quorlen
