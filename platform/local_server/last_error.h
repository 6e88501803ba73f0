#pragma once
// Earlier names of the thread's error description of a failed local-server
// call; the description itself lives in platform/error_info.h, which new code
// uses directly.
#include <string>

#include "platform/error_info.h"

namespace quorlen {

inline void SetLastCallError(const std::string& text) { SetThreadErrorInfo(text); }
inline void ClearLastCallError() { ClearThreadErrorInfo(); }
inline bool TakeLastCallError(std::string& text) { return TakeThreadErrorInfo(text); }

}  // namespace quorlen
