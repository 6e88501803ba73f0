#pragma once
// What the gift reports share: the type captions they pick rows by, and the
// date of a row read back as a date.
#include <string>

namespace quorlen {

inline constexpr const char* kGiftIssuance = "SV ISSUANCE";
inline constexpr const char* kGiftActivation = "SV ACTIVATION";
inline constexpr const char* kGiftRedemption = "SV REDEMPTION";
inline constexpr const char* kGiftVoid = "SV TRANSACTION VOID";
inline constexpr const char* kGiftAdjustment = "SV ADJUSTMENT";
inline constexpr const char* kGiftReturn = "SV RETURN ISSUANCE";
inline constexpr const char* kGiftBatchCloseout = "SV BATCH CLOSEOUT";

// A "YYYYMMDD" (or "YYMMDD") date as "MM/DD/YY". Raises EQuorlenError when
// the text is no valid date, so a garbled row never prints as a date.
std::string GiftReportDate(const std::string& date);

}  // namespace quorlen
