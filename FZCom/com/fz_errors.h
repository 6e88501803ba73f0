#pragma once
// FennickCom's error vocabulary: its internal result codes, the HRESULTs its
// methods return for them, and the texts of its string table. An HRESULT is
// a base plus the code's last two decimal digits read as two hexadecimal
// digits (-1009 gives 0x80040009, -1010 0x80040010), but for -10010, -10011
// and -10012; a code outside the table gives "Unknown Error", never a
// success.
#include <cstdint>

#include "linkservers/support/com_errors.h"

namespace quorlen {

inline constexpr int kFennickComVersionStringId = 146;

const TComErrorVocabulary& FennickComErrors();

// The HRESULT of an internal result code in FennickCom's vocabulary.
HRESULT FZMapResultToHResult(std::int32_t code);

// Makes the text of the HRESULT's string id the call's error description.
void FZReportComError(HRESULT result);

}  // namespace quorlen
