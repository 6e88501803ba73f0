#include "linkservers/support/record_texts.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "common/base/text_helpers.h"
#include "platform/logged_text.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// The fewest digits a card number of any issuer has, gift cards among them.
constexpr std::size_t kShortestCardNumber = 12;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string XAccountNumber(const std::string& account) {
  std::string masked = account.substr(0, 99);
  if (masked.size() <= 4 || masked[1] == 'X') return masked;
  masked.replace(0, masked.size() - 4, masked.size() - 4, 'X');
  return masked;
}

std::string MaskedLogText(std::string_view text) {
  const bool cut = text.size() > kLoggedTextLimit;
  const std::string_view kept = text.substr(0, kLoggedTextLimit);
  std::string masked;
  masked.reserve(kept.size());
  for (std::size_t i = 0; i < kept.size();) {
    if (!IsDigit(kept[i])) {
      masked += kept[i++];
      continue;
    }
    std::size_t end = i;
    while (end < kept.size() && IsDigit(kept[end])) ++end;
    const std::string run(kept.substr(i, end - i));
    if (end == kept.size() && cut && IsDigit(text[end])) {
      masked.append(run.size(), 'X');
    } else {
      masked += run.size() >= kShortestCardNumber ? MaskAccount(run) : run;
    }
    i = end;
  }
  if (cut) masked += CutTextMark(text.size());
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
  error = errno;
  if (error == ENOENT && !FileExists(from)) return TRollResult::NoFile;
  if (error == EEXIST) return TRollResult::NameTaken;
  return TRollResult::MoveFailed;
}

}  // namespace quorlen
