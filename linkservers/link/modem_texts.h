#pragma once
// The trace texts of the telephony errors the modem line reports.
#include <cstdint>

#include "platform/modem_line.h"

namespace quorlen {

// The error codes this modem line produces.
inline constexpr std::uint32_t kLineErrInvalCallHandle = 0x80000018;
inline constexpr std::uint32_t kLineErrInvalParam = 0x80000032;
inline constexpr std::uint32_t kLineErrNoDevice = 0x80000042;
inline constexpr std::uint32_t kLineErrOperationFailed = 0x80000048;
inline constexpr std::uint32_t kLineErrResourceUnavail = 0x8000004B;

// The error code of a line that could not be taken.
std::uint32_t LineErrorOf(TLineResult result);

// "TAPI ERROR - ..." for the code; "TAPI ERROR - Unknown...!" for a code of no name.
const char* TapiErrorText(std::uint32_t code);

}  // namespace quorlen
