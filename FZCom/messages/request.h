#pragma once
// CFZRequest: the base of every request FennickCom sends to the gift-card
// host, and CSVRequest, the base of the stored-value ones. A request is a
// plain value: its texts, cut to their widths, and the presence flags of its
// optional groups, built once from a method's arguments and packed once into
// the host message. The classes themselves are rows of the class table
// (request_tables.h); the one packer below walks their group tables.
//
// A message is at most 2,000 bytes of ASCII text. Nothing a caller hands in
// may move a field of it, so a text argument holding a control character
// (below 0x20, or DEL: the field separator among them) makes the request
// refuse to pack. The constructors take any argument; the refusal comes from
// Pack, before anything is sent.
#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "FZCom/messages/request_layout.h"
#include "FZCom/messages/request_tables.h"

namespace quorlen {

class CFZRequest {
 public:
  static constexpr std::size_t kMessageSize = 2000;
  // Internal result codes of packing.
  static constexpr int kInvalidParameter = -1004;  // "Invalid parameter passed"
  // A list the request could not keep, or a message beyond kMessageSize.
  static constexpr int kAllocationError = -1012;  // "Error allocating memory.Probably insufficient memory"
  static constexpr char kFS = 0x1C;

  virtual ~CFZRequest() = default;

  // Packs the message for the four-character transaction code with the
  // loyalty Account Header group (none for a batch close) and copies it into
  // the caller's buffer. 0, or the failure; on failure the buffer, the length
  // and the log text are left as they were.
  [[nodiscard]] int Pack(std::span<char, kMessageSize> out, std::int32_t& length, const std::string& code);

  // The last packed message as the traffic log may show it: every account
  // number masked but its last four characters, the customer's names,
  // addresses, phone numbers, e-mail and birth date blanked. It has the
  // message's length and layout.
  const std::string& GetLogText() const { return logText_; }

  // The request's values for the transaction record and history row.
  const std::string& GetReconTransId() const { return Text(TFZField::ReconTransId); }
  const std::string& GetReconAmt() const { return Text(TFZField::ReconAmt); }
  const std::string& GetRegister() const { return Text(TFZField::Register); }
  const std::string& GetBatchNo() const { return Text(TFZField::BatchNo); }
  const std::string& GetBatchRefNo() const { return Text(TFZField::BatchRefNo); }
  const std::string& GetSalesPersonNo() const { return Text(TFZField::SalesPerNo); }
  const std::string& GetAccountNo() const { return Text(TFZField::AccountNo); }
  // The host transaction id a void takes back (empty for any other request).
  const std::string& GetPrevTransId() const { return Text(TFZField::PrevTransId); }
  // The purchase amount in cents as sent (empty for a request without one).
  const std::string& GetPurchaseAmount() const { return Text(TFZField::PurchAmt); }
  std::int32_t GetAccountEntryType() const { return entryType_; }
  bool HasGroup(TFZGroup group) const { return flags_[static_cast<std::size_t>(group)]; }

 protected:
  enum class TAccountHeader { Loyalty, StoredValue };

  // Fills the members from the arguments, in the order of the class's rows
  // (FZAccepts has checked their number and kinds).
  CFZRequest(const TFZRequestClass& requestClass, std::initializer_list<TFZArgument> arguments);
  CFZRequest(const CFZRequest&) = default;
  CFZRequest& operator=(const CFZRequest&) = default;

  int PackMessage(std::span<char, kMessageSize> out, std::int32_t& length, const std::string& code,
                  TAccountHeader header);

  const std::string& Text(TFZField field) const { return fields_[static_cast<std::size_t>(field)]; }

 private:
  struct TPacking;

  void Fill(const TFZArgRow& row, const TFZArgument& argument);
  // Sets the flags of the class's optional groups and empties the members of those that are absent.
  void DecidePresence();
  int PackBody(TPacking& packing) const;
  // The value a row sends: the member, or a value of the frame.
  std::string SentValue(TFZField field, const TPacking& packing) const;
  std::string& Member(TFZField field) { return fields_[static_cast<std::size_t>(field)]; }

  const TFZRequestClass* class_;
  std::array<std::string, static_cast<std::size_t>(TFZField::kCount)> fields_{};
  std::bitset<static_cast<std::size_t>(TFZField::kCount)> given_;    // the argument was not empty (or not 0)
  std::bitset<static_cast<std::size_t>(TFZField::kCount)> missing_;  // a list the request does not hold
  std::bitset<static_cast<std::size_t>(TFZGroup::kCount)> flags_;
  std::int32_t entryType_ = 0;
  bool tipMark_ = false;
  bool invalidArgument_ = false;
  std::string logText_;
};

class CSVRequest : public CFZRequest {
 public:
  // Packs with the stored-value Account Header and Amount Transaction Groups
  // (none for the batch close-out).
  [[nodiscard]] int PackSV(std::span<char, kMessageSize> out, std::int32_t& length, const std::string& code) {
    return PackMessage(out, length, code, TAccountHeader::StoredValue);
  }

 protected:
  using CFZRequest::CFZRequest;
};

// A request class: its constructor takes the arguments of its row of the
// class table, in that order and of those kinds; anything else does not compile.
template <class Base, TFZClass Class>
class TFZRequestOf : public Base {
 public:
  template <class... A>
  requires(FZAccepts<A...>(FZRequestClass(Class))) explicit TFZRequestOf(const A&... arguments)
      : Base(FZRequestClass(Class), {TFZArgument(arguments)...}) {}
};

}  // namespace quorlen
