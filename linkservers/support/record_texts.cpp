/*
 * Masks account numbers and moves a record file aside under a time-stamped name. The roll takes
 * its target from the mapped path and the local clock and leaves it to the kernel to refuse a
 * taken name, so no separate check can race with the move.
 */
#include "linkservers/support/record_texts.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/logged_text.h"
#include "platform/system_root.h"

namespace quorlen {

std::string XAccountNumber(const std::string& account) {
  std::string masked = account.substr(0, 99);
  if (masked.size() <= 4 || masked[1] == 'X') return masked;
  // A ten-character "1234567890" has its first 10 - 4 = 6 characters replaced and becomes
  // "XXXXXX7890".
  masked.replace(0, masked.size() - 4, masked.size() - 4, 'X');
  return masked;
}

std::string HistoryFileName(const std::string& path, const LocalDateTime& when) {
  return path + std::to_string(when.year * 10000 + when.month * 100 + when.day) + "_" +
         std::to_string(when.hour * 10000 + when.minute * 100 + when.second);
}

TRollResult RollToHistoryName(const std::string& path, std::string& historyName, int& error) {
  const std::string from = MapPath(path);
  historyName = HistoryFileName(from, LocalNow());
  error = 0;
  int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, historyName.c_str(), RENAME_NOREPLACE);
  if (result != 0 && errno == EINVAL) {
    // A file system without the no-replace move: a new link refuses a taken name too.
    result = ::link(from.c_str(), historyName.c_str());
    if (result == 0) ::unlink(from.c_str());
  }
  if (result == 0) return TRollResult::Rolled;
  // Belongs to the call that failed last: the link when the fallback ran, else the rename.
  error = errno;
  if (error == ENOENT && !FileExists(from)) return TRollResult::NoFile;
  if (error == EEXIST) return TRollResult::NameTaken;
  return TRollResult::MoveFailed;
}

}  // namespace quorlen
