#pragma once
// Argument types of the local servers' interfaces. Amounts and counts are
// 32-bit integers (whole cents for amounts); a boolean is the automation
// boolean, true written as -1; texts are byte strings. A reference argument is
// an out value: on success the server's value replaces it, on failure it keeps
// what the caller passed.
#include <cstdint>
#include <string>

#include "platform/local_server/hresult.h"

namespace quorlen {

using ComBool = std::int32_t;
using ComLong = std::int32_t;
using ComText = const std::string&;
using ComTextRef = std::string&;
using ComBoolRef = std::int32_t&;

inline constexpr ComBool kComTrue = -1;
inline constexpr ComBool kComFalse = 0;

}  // namespace quorlen
