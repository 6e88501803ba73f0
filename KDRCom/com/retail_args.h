#pragma once
// What the methods' rule tables share: converting a run of text arguments,
// asking whether one is empty, and the result of an invalid argument.
#include <initializer_list>

#include "linkservers/support/bstr_arg.h"
#include "linkservers/support/com_errors.h"

namespace quorlen {

inline void ConvertAll(std::initializer_list<CBstrArg*> texts) {
  for (CBstrArg* text : texts) (void)text->Convert();
}

inline bool IsEmptyText(const CBstrArg& text) { return text.Text().empty(); }

inline constexpr HRESULT kInvalidParameterResult = MakeHResult(0x80040004);

}  // namespace quorlen
