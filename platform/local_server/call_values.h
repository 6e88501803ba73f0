#pragma once
// The arguments of one call as they cross between client and server. A method
// is described by its argument kinds, one letter per argument in order; both
// sides encode and decode by that text, so a value carries no tag of its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen {

namespace arg_kind {
inline constexpr char Integer = 'i';     // 32-bit integer, in
inline constexpr char Text = 't';        // byte string, in
inline constexpr char IntegerOut = 'I';  // 32-bit integer, in and out
inline constexpr char TextOut = 'T';     // byte string, in and out
}  // namespace arg_kind

struct TCallValue {
  std::int32_t integer = 0;
  std::string text;
};

using TCallValues = std::vector<TCallValue>;

bool IsOutKind(char kind);
bool IsTextKind(char kind);
// Only known letters.
bool IsValidKinds(std::string_view kinds);

}  // namespace quorlen
