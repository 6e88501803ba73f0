#pragma once
// CRequest: the base of every host request of KdrCom. A request is a plain
// value: its texts and flags, built once from a method's arguments, packed
// once into the host message and then copied whole into the response that
// reads it back. Its message is described by a table (request_layout.h) that
// the one packer below walks.
//
// A message is at most 1500 bytes of text whose fields end with FS (0x1C).
// Nothing an outside caller hands in may change where a field begins or ends,
// so every text is checked before anything is packed.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "KDRCom/messages/request_layout.h"

namespace quorlen {

class CIniFile;

// Internal result codes of the message builders.
inline constexpr int kErrorInRoutingData = -1003;  // "Error in Routing Data"
inline constexpr int kInvalidParameter = -1004;    // "Invalid parameter passed"

inline constexpr char kFS = 0x1C;

class CRequest {
 public:
  static constexpr std::size_t kMessageSize = 1500;

  virtual ~CRequest() = default;

  // Packs the message ("*" "02" and the class's fields, or the class's own
  // frame) and copies it into the caller's buffer. On failure the code is
  // returned and the buffer and length are left as they were. Each call packs
  // afresh, so a second call gives the same message.
  [[nodiscard]] int GetMessage(std::span<char, kMessageSize> buffer, std::int32_t& length);

  // Track 1 (beginning with "B"): the characters after the "B" up to the first
  // "^"; any other track: up to the first "=". Kept as the account number.
  std::string GetAccountFromTrack();
  // The account number, taken from the track data on first use when none was given.
  const std::string& GetAccountNo();
  // The expiry date as given, else the 4 characters after the second "^"
  // (track 1) or the first "=" (other tracks), kept once taken.
  const std::string& GetExpDate();

  bool IsVisaCard();
  bool IsMasterCard();
  bool IsDiscoverCard();
  bool IsAmexCard();

  const std::string& GetClerkId() const { return Text(TField::Clerk); }
  const std::string& GetShiftId() const { return Text(TField::Shift); }
  const std::string& GetPOSConditionCode() const { return Text(TField::PosCode); }
  const std::string& GetMarketType() const { return Text(TField::MarketType); }
  // The caller's own ids, empty when the settings values were sent.
  const std::string& GetMerchantId() const { return Text(TField::MerchantId); }
  const std::string& GetBankId() const { return Text(TField::BankId); }
  const std::string& GetBrandData() const { return Text(TField::BrandData); }
  const std::string& GetAdditionalData() const { return Text(TField::AdditionalData); }
  const std::string& GetRoutingData() const { return Text(TField::Routing); }
  // The amount as sent (whole cents), empty for the requests without one.
  const std::string& GetAmount() const { return Text(TField::Amount); }
  // The first character of the market type; "R" (retail) when it is empty.
  char GetMarketTypeCode() const;
  // A field as the request holds it, for the test of what an answer echoes
  // of it (answer_echoes.h); empty for a field the request has not got.
  const std::string& Sent(TField field) const { return Text(field); }

 protected:
  struct TFlags {
    bool Keyed = false;
    bool CardPresent = false;
    bool Recurring = false;
    bool PurchaseCard = false;
    bool Override = false;
    bool Contactless = false;
    bool Offline = false;
    bool KeyedForm = false;  // the message carries account and expiry instead of the track
    bool Scanned = false;
    bool FullCheck = false;
  };

  explicit CRequest(const TMessageSpec& spec) : spec_(&spec) {}
  CRequest(const CRequest&) = default;
  CRequest& operator=(const CRequest&) = default;

  // The fields every host request carries; the routing data is cut to 20 characters.
  void SetCommon(const std::string& routing, const std::string& shift, const std::string& clerk,
                 const std::string& merchantId, const std::string& bankId, const std::string& marketType);

  int PackPrefix();
  // Checks every text, then writes the rows of the class's table.
  virtual int PackMessage();

  const std::string& Text(TField field) const { return fields_[static_cast<std::size_t>(field)]; }
  std::string& Text(TField field) { return fields_[static_cast<std::size_t>(field)]; }
  static std::string Number(std::int32_t value) { return std::to_string(value); }

  // Accessors that several request classes publish for the response side.
  const std::string& GetReceiptNo() const { return Text(TField::Receipt); }
  std::string GetEntryMode() const { return flags_.Keyed ? "Keyed" : "Swiped"; }
  std::string GetRecurring() const { return flags_.Recurring ? "T" : "F"; }
  std::string GetContactless() const { return flags_.Contactless ? "T" : "F"; }

  TFlags flags_;

 private:
  int CheckTexts() const;
  bool Holds(TWhen when, const std::string& value) const;
  // The value a row sends: the field, or for the ids the caller left empty and
  // for the application values, the settings file's.
  std::string SentValue(TField field, CIniFile& settings) const;
  void AppendRows(std::span<const TFieldRow> rows, CIniFile& settings, std::string& out) const;

  const TMessageSpec* spec_;
  std::string message_;
  std::array<std::string, static_cast<std::size_t>(TField::kCount)> fields_{};
};

}  // namespace quorlen
