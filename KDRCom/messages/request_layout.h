#pragma once
// The vocabulary in which every host request message is described: the
// fields a request holds, and a message as a table of rows (what is written,
// from which field, when, and whether a field separator follows) walked by
// the one packer of CRequest. A new message or a new variant of one is a new
// table, not new packing code.
#include <cstdint>
#include <span>

namespace quorlen {

// The texts a request holds. Numbers are kept as the decimal texts that are
// sent. The rows of one class use only the fields its constructor fills.
enum class TField : std::uint8_t {
  None,  // a row that writes only its literal (or an empty field)
  // Every request
  Routing, BankId, MerchantId, TranCode, PosCode, Track, Account, Expiry, Shift, Clerk, MarketType, BrandData,
  AdditionalData,
  // Card requests
  Amount, Amount2, ZipCode, Address, AvsData, Receipt, CustomerCode, Cvv2Presence, Cvv2Value, Cvv2Field, BatchNo,
  ItemNo, OrigDate, OrigTime, OrigApproval, OrigAuthAmount, AvsResult, OrigAuthData, Cvv2Result, PosEntryMode,
  MerchantType, AcquirerRef, MarketData, SentPosCode,
  // Batch balance and administrative requests
  CrPurCount, CrPurAmount, CrRetCount, CrRetAmount, DbPurCount, DbPurAmount, DbRetCount, DbRetAmount, ItemCount,
  ReviewData,
  // Check verification and e-check requests
  CustId, Date, StateCode, PersonalOrBusiness, CheckNo, AddCustId, CheckType, MICR, State, MIDLocation, CheckAmount,
  SaleAmount, IDType, ID, AuthCount, AuthAmount, VoidCount, VoidAmount,
  // Debit requests
  PinBlock, KeySerialNo, CashBack, DebitRouting, Time, TraceNo, ReferenceNo,
  // Values of the settings file, read when the message is packed
  ApplicationId, SysInfo,
  kCount
};

// The field as a refusal names it ("merchant id"): one row of the table in
// request_field_names.cpp for each field.
const char* RequestFieldName(TField field);

// When a row writes its literal and value. KeyedForm and SwipedForm choose
// between the two forms of a card message and drop the whole field with its
// separator; every other rule drops only the literal and the value, so an
// absent value still leaves its separator.
enum class TWhen : std::uint8_t {
  Always,
  KeyedForm,     // the card is sent as keyed (account and expiry)
  SwipedForm,    // the card is sent as swiped (track data)
  PurchaseCard,  // the purchase-card flag is set
  NotZero,       // the value does not read "0"
  Positive,      // the value is a number above zero
  Scanned,       // the check was scanned
  NotScanned,
  IdTypeGiven,   // the identification type is not "N"
  FullCheck,     // a check verification of the processor's own check service
};

struct TFieldRow {
  const char* Literal;  // written before the value
  TField Source;
  TWhen When;
  bool Separator;  // a field separator (FS) follows
};

// A field ended by FS.
constexpr TFieldRow Field(TField source, TWhen when = TWhen::Always) { return {"", source, when, true}; }
// A field ended by FS that begins with a fixed text.
constexpr TFieldRow Field(const char* literal, TField source) { return {literal, source, TWhen::Always, true}; }
// An empty field: its FS only.
constexpr TFieldRow Empty() { return {"", TField::None, TWhen::Always, true}; }
// A piece with nothing after it: the next row continues the same field (or
// ends the message, or the piece belongs to a body without separators).
constexpr TFieldRow Joined(TField source, TWhen when = TWhen::Always) { return {"", source, when, false}; }
constexpr TFieldRow Joined(const char* literal, TField source = TField::None, TWhen when = TWhen::Always) {
  return {literal, source, when, false};
}

// Routing data | bank id and merchant id | "CM1" and the transaction code |:
// the head of every message but the debit and e-check ones.
inline constexpr TFieldRow kCommonHead[] = {Field(TField::Routing), Joined(TField::BankId), Field(TField::MerchantId),
                                            Field("CM1", TField::TranCode)};

// A text that must fit its field (and be at least Minimum characters long)
// and hold none of the forbidden characters. Control characters are refused
// in every field of every request.
struct TTextLimit {
  TField Field;
  int Capacity;
  const char* Forbidden = "";
  int Minimum = 0;
};

inline constexpr int kUnbounded = 1 << 20;

enum class TFraming : std::uint8_t {
  Fields,       // "*" "02", then the rows
  FramedBody,   // STX, the rows, ETX and the LRC, in place of the prefix
};

struct TMessageSpec {
  std::span<const TFieldRow> Head;
  std::span<const TFieldRow> Body;
  std::span<const TTextLimit> Limits;  // in addition to those of every request
  TFraming Framing = TFraming::Fields;
};

}  // namespace quorlen
