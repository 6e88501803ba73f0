#pragma once
// What any log may hold of a text it did not make itself (a request's value,
// a host's frame, an error a caller quotes): every run of digits long enough
// to be a card number masked to its last four, and at most a bounded number
// of bytes. Each log applies this at its sink, whatever field the text came
// from: a card number typed into an amount box or written as a transaction
// type reaches the log through the same line as any other value, and whoever
// can put text in front of a program must not be able to make one entry of
// its trace, audit or logs as large as they like (that would push the rest of
// the log out of its rotation and hold the memory of every row shown).
//
// The logs themselves are one table (kLogSinks): each sink's name, how its
// file is kept within its bound and who may read it. Every writer of a log
// masks through the row of its sink; the tests walk the table.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/root_modes.h"

namespace quorlen {

// The most bytes of one logged text (a whole trace line, an audit string, a
// frame in a traffic log).
inline constexpr std::size_t kLoggedTextLimit = 2048;
// The most bytes of one value quoted inside a line ("Invalid amount ...").
inline constexpr std::size_t kLoggedValueLimit = 256;
// The fewest digits a card number of any issuer has, gift cards among them:
// a run this long is masked wherever it stands; amounts, item numbers, dates
// and times are shorter and stay as they are.
inline constexpr std::size_t kShortestCardNumber = 12;

// The text itself when it holds at most `limit` bytes; otherwise its first
// `limit` bytes, "..." and its size: "9999... (4194304 bytes)".
std::string BoundedLogText(std::string_view text, std::size_t limit = kLoggedTextLimit);
// What follows the kept bytes of a cut text of `size` bytes: "... (4194304 bytes)".
std::string CutTextMark(std::size_t size);

// The one masker of every log: every run of 12 or more digits shows only its
// last four ("XXXXXXXXXXXX1111"), whatever the text is and whatever request
// was in hand, since a gift card's number need pass no card check and a value
// can stand in any field; and the text is cut to `limit` bytes with its size
// said. A run of digits the cut falls into is masked whole: a number's first
// digits are no safer than all of them. Other bytes pass as they are.
std::string MaskedLogText(std::string_view text, std::size_t limit = kLoggedTextLimit);

// ---- The logs ------------------------------------------------------------------

enum class TLogSink : unsigned char {
  ServerTrace,         // the monitor window's rows and the server's trace file (QorlnSrv.log)
  EventLog,            // every program's event log and audit: the journal, the tests' file, Logs/audit.log
  KeyServiceLog,       // the key service's own lines on standard error (its events go through EventLog)
  ConversionErrors,    // QVConvert's and the server's /C "ConversionErrors.log"
  NotCapturedResults,  // QVAPNotCaptured's result list and the file it is saved to
  LinkTraffic,         // the link servers' host traffic log "txrx.log"
  LinkLowLevelTrace,   // the modem line's low-level trace "txrx_lowlevel.log"
  LinkErrors,          // KdrCom's error log "kdrcom_errors.log"
};

// How a log's file keeps within its bound.
enum class TLogFileBound : unsigned char {
  Rotated,   // moved aside past `fileLimit` bytes, the `keptFiles` newest files moved aside kept
  Cut,       // written whole, its lines cut after `fileLimit` bytes with the size said
  NoFile,    // no file of the system's own (a stream, the journal); lines are bounded
};

struct TLogSinkRule {
  TLogSink sink;
  const char* name;  // as the guides name it
  TLogFileBound bound;
  std::uintmax_t fileLimit;  // bytes, for Rotated and Cut
  unsigned fileMode;         // who may read and write the file (root_modes.h); none may read it besides
  std::size_t keptFiles;     // files moved aside that are kept, for Rotated
};

// Written in place by whichever member's program runs (kGroupWriteFileMode),
// replaced whole (kGroupReadFileMode), or saved by a user where they choose
// (kOwnerOnlyFileMode). No log of request content is readable by others.
// The link servers' logs are kept as the server's trace is: they are on in
// every installation (the traffic log) or switched on to look into a fault
// and then forgotten, and a link server runs for months.
inline constexpr TLogSinkRule kLogSinks[] = {
    {TLogSink::ServerTrace, "server trace (QorlnSrv.log, monitor window)", TLogFileBound::Rotated, 10'000'000,
     kGroupWriteFileMode, 10},
    {TLogSink::EventLog, "event log and audit (audit.log)", TLogFileBound::Rotated, 10'000'000, kOwnerOnlyFileMode,
     10},
    {TLogSink::KeyServiceLog, "key service log (standard error)", TLogFileBound::NoFile, 0, 0, 0},
    {TLogSink::ConversionErrors, "ConversionErrors.log", TLogFileBound::Cut, 4'000'000, kGroupReadFileMode, 0},
    {TLogSink::NotCapturedResults, "AP NOT CAPTURED results", TLogFileBound::Cut, 4'000'000, kOwnerOnlyFileMode, 0},
    {TLogSink::LinkTraffic, "host traffic log (txrx.log)", TLogFileBound::Rotated, 10'000'000, kGroupWriteFileMode,
     10},
    {TLogSink::LinkLowLevelTrace, "low-level trace (txrx_lowlevel.log)", TLogFileBound::Rotated, 10'000'000,
     kGroupWriteFileMode, 10},
    {TLogSink::LinkErrors, "link server error log (kdrcom_errors.log)", TLogFileBound::Rotated, 10'000'000,
     kGroupWriteFileMode, 10},
};

constexpr const TLogSinkRule& LogSinkRule(TLogSink sink) {
  for (const TLogSinkRule& rule : kLogSinks) {
    if (rule.sink == sink) return rule;
  }
  return kLogSinks[0];
}

// One line of a sink: MaskedLogText within the line bound.
std::string LoggedLine(TLogSink sink, std::string_view text);

// The lines of a log written whole (a Cut sink), each masked, each followed
// by CR LF; past the sink's file bound the rest is left out and one last line
// says how many lines were: "... (1234 more lines not kept)".
std::string LoggedFileText(TLogSink sink, std::span<const std::string> lines);

}  // namespace quorlen
