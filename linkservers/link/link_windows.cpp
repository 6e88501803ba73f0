/*
 * Starts from the default windows and applies the comma-separated items of an environment variable
 * one after another, so that an item can lower a window but not raise it. The name table ties each
 * item to the member it changes. The dialling budget is worked out from whatever windows the
 * caller passes in.
 */
#include "linkservers/link/link_windows.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace quorlen {

namespace {

struct TWindowName {
  std::string_view Name;
  TLinkWindows::ms TLinkWindows::*Field;
};

constexpr TWindowName kNames[] = {
    {"carrier", &TLinkWindows::Carrier},   {"enq", &TLinkWindows::Enq},
    {"frame", &TLinkWindows::Frame},       {"deadline", &TLinkWindows::Deadline},
    {"overhead", &TLinkWindows::DialOverhead}, {"drop", &TLinkWindows::DropWait},
};

// One "name=milliseconds" item; unknown names, bad numbers and values that
// would lengthen a window are ignored.
void Shorten(TLinkWindows& windows, std::string_view item) {
  const std::size_t eq = item.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view name = item.substr(0, eq);
  const std::string_view digits = item.substr(eq + 1);
  long long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text after the equals sign has to be a number: "2000ms", an empty value or one too
  // large for long long leaves the window alone, while 0 is accepted.
  if (error != std::errc() || end != digits.data() + digits.size() || value < 0) return;
  for (const TWindowName& n : kNames) {
    if (n.Name == name && TLinkWindows::ms(value) < windows.*n.Field) windows.*n.Field = TLinkWindows::ms(value);
  }
}

}  // namespace

TLinkWindows LinkWindows() {
  TLinkWindows windows;
  const char* text = std::getenv(kLinkWindowsVariable);
  std::string_view rest = text == nullptr ? std::string_view() : std::string_view(text);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    Shorten(windows, rest.substr(0, comma));
    // The last item has no comma, and npos + 1 would wrap to 0 and hand the same text to the loop
    // for ever.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return windows;
}

std::chrono::milliseconds DiallingBudget(const TLinkWindows& windows, std::int32_t dialAttempts) {
  // With the default windows and 3 attempts this gives 6 dials of 80 s, 480 s in all.
  const std::int64_t dials = 2 * std::clamp<std::int64_t>(dialAttempts, 1, 9999);
  return dials * (windows.Carrier + windows.Enq + windows.DialOverhead);
}

}  // namespace quorlen
