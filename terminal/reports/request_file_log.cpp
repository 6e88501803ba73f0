/*
 * Lets a reader who types the access value see the request-file log, one unscrambled and masked
 * text a line. LoadRequestFileLog compares the typed text first, then reads and last records the
 * view, so a refused try leaves the caller's lines as they were. ReadRequestFileLog compares
 * nothing itself and relies on that order.
 */
#include "terminal/reports/request_file_log.h"

#include <cctype>

#include "common/base/text_helpers.h"
#include "common/crypto/key_material.h"
#include "common/crypto/qv_encrypt.h"
#include "common/system/sys_event_log.h"
#include "platform/ascii_text.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr std::size_t kCardDigits = 12;

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool RequestFileLogAccessMatches(const std::string& typed) {
  return typed == TQVEncrypt::UnscrambleHex(RequestFileLogAccessScrambled());
}

std::string MaskDigitRuns(const std::string& text) {
  std::string masked;
  masked.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = i;
    while (end < text.size() && IsDigit(text[end])) ++end;
    if (end == i) {
      masked += text[i++];
      continue;
    }
    const std::string run = text.substr(i, end - i);
    // The length of the whole run decides: 11 digits stay as they are, 12 go to MaskAccount.
    masked += run.size() >= kCardDigits ? MaskAccount(run) : run;
    i = end;
  }
  return masked;
}

std::vector<std::string> ReadRequestFileLog() {
  const std::string path = MapPath(kRequestFileLogPath);
  std::string bytes;
  if (!FileExists(path) || !ReadWholeFile(path, bytes)) return {kRequestFileLogNotFound};
  std::vector<std::string> lines = SplitTextLines(bytes);
  // Unscrambling comes first, because the digit runs to mask exist only in the clear text.
  for (std::string& line : lines) line = MaskDigitRuns(TQVEncrypt::UnscrambleHex(line));
  return lines;
}

bool LoadRequestFileLog(const std::string& typed, std::vector<std::string>& lines) {
  if (!RequestFileLogAccessMatches(typed)) return false;
  lines = ReadRequestFileLog();
  if (TSysEventLog* log = SysEventLog()) (void)log->LogReportView("", kRequestFileLogViewEntry, false);
  return true;
}

}  // namespace quorlen
