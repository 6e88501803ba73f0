#pragma once
// Texts both local servers put into their rows, record files and logs: the
// masked account number and the history name of a record file.
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/logged_text.h"

namespace quorlen {

// At most the first 99 characters of the number, every one but the last four
// replaced by 'X', unless the second character is an 'X' already (a masked
// number). A number of four characters or fewer is returned unchanged.
std::string XAccountNumber(const std::string& account);

// The one masker of everything a link server writes to a log (the traffic
// log, the low-level trace, the error log, an audit entry that quotes a
// frame) is the one of every log: MaskedLogText (platform/logged_text.h).

// The file's full name followed by the date as YYYYMMDD, "_" and the time as
// the number h*10000 + m*100 + s without leading zeros: "CC_CHFile.dat" at
// 09:05:07 on 8 December 2006 becomes "CC_CHFile.dat20061208_90507".
std::string HistoryFileName(const std::string& path, const LocalDateTime& when);

enum class TRollResult {
  Rolled,       // the file now has its history name
  NoFile,       // there was nothing to roll
  NameTaken,    // a file of that history name exists; nothing was moved
  MoveFailed,   // the file could not be moved; `error` tells why
};

// Moves the file to its history name at the current local time. An existing
// file of that name is never replaced: two roll-overs within one second leave
// the first history file as it was and report NameTaken.
TRollResult RollToHistoryName(const std::string& path, std::string& historyName, int& error);

}  // namespace quorlen
