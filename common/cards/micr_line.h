#pragma once
// A paper check's MICR line as the store's forms carry it: the routing
// (transit) number, the account (on-us) number and the check number, one
// blank between each ("021000021 1234567890 1234"); the check number may be
// left out ("021000021 1234567890"). A line a check scanner read keeps the
// transit symbol 'T' around the routing number and the on-us symbol 'O'
// after the account or around the check number ("T021000021T 1234567890O
// 1234"): they mark the fields, they are not digits of them, and are dropped.
//
// Every form that carries a check by its MICR line splits it here and
// nowhere else: the terminal's check page (before its request goes), the
// comma check request, and the EFSNet check call's MICR text. A line cut by
// the blanks exactly as the store's forms always have: each single blank
// separates, two blanks in a row enclose an empty part, a part beyond the
// third is not read. What the line lacks (an account, a check number) the
// transaction's own checks refuse with their words.
#include <cstdint>
#include <string>
#include <string_view>

namespace quorlen {

// Why a text is no MICR line a host could take (None: it is one).
enum class TMicrFault : std::uint8_t {
  None,
  Empty,        // nothing given
  Unreadable,   // a NUL or another control character: no part is read
  TooLong,      // longer than kMicrLineMaximum: no part is read
  NoRouting,    // the first part is empty
  NoAccount,    // the second part is empty or missing
  NotDigits,    // a part holds more than digits (and the account's dashes)
  OddBlanks,    // a blank at either end, two in a row, or more than three parts
};

// The longest line a scanner hands over (its buffer of 100, the terminator
// included) or a clerk could mean.
inline constexpr std::size_t kMicrLineMaximum = 99;

struct TMicrLine {
  std::string Routing, Account, CheckNo;
  TMicrFault Fault = TMicrFault::None;
};

// The parts of `text` and whether it reads as a MICR line. The parts are
// filled whatever the fault, but for Empty, Unreadable and TooLong, which
// leave them empty.
TMicrLine ReadMicrLine(std::string_view text);

// The fault in words, for a trace or a clerk ("" for None).
const char* MicrFaultText(TMicrFault fault);

// Whether a check verification service of the first processor reads the
// check by its MICR line (Scan Full MICR, Scan Partial MICR, Tarnwell Check
// MICR) rather than by the customer's licence.
bool CheckServiceReadsMicr(int service);

}  // namespace quorlen
