#pragma once
// What any log line may hold of a text it did not make itself (a request's
// value, a host's frame): at most a bounded number of its bytes. Whoever can
// put text in front of a program must not be able to make one entry of its
// trace, audit or logs as large as they like: that would push the rest of the
// log out of its rotation and hold the memory of every row shown.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorlen {

// The most bytes of one logged text (a whole trace line, an audit string, a
// frame in a traffic log).
inline constexpr std::size_t kLoggedTextLimit = 2048;
// The most bytes of one value quoted inside a line ("Invalid amount ...").
inline constexpr std::size_t kLoggedValueLimit = 256;

// The text itself when it holds at most `limit` bytes; otherwise its first
// `limit` bytes, "..." and its size: "9999... (4194304 bytes)".
std::string BoundedLogText(std::string_view text, std::size_t limit = kLoggedTextLimit);
// What follows the kept bytes of a cut text of `size` bytes: "... (4194304 bytes)".
std::string CutTextMark(std::size_t size);

}  // namespace quorlen
