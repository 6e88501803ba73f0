/*
 * Sorts argument kind letters by direction and by type, and checks a method's whole kinds text.
 */
#include "platform/local_server/call_values.h"

namespace quorlen {

bool IsOutKind(char kind) { return kind == arg_kind::IntegerOut || kind == arg_kind::TextOut; }

bool IsTextKind(char kind) { return kind == arg_kind::Text || kind == arg_kind::TextOut; }

bool IsValidKinds(std::string_view kinds) {
  for (char kind : kinds) {
    if (kind != arg_kind::Integer && kind != arg_kind::Text && !IsOutKind(kind)) return false;
  }
  // Empty kinds pass: no arguments.
  return true;
}

}  // namespace quorlen
