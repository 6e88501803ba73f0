#include "KDRCom/storage/error_log.h"

#include <fmt/format.h>

#include "common/base/qv_exception.h"
#include "linkservers/support/record_texts.h"
#include "platform/clock.h"
#include "platform/log_file_appender.h"
#include "platform/logged_text.h"

namespace quorlen {

namespace {

constexpr std::size_t kMessageWidth = 255;

}  // namespace

void CErrorLog::Write(const std::string& text) const noexcept {
  try {
    const LocalDateTime now = LocalNow();
    const std::string line = fmt::format("{:02}/{:02}/{:02} {:02}:{:02}:{:02}.{:03}  ", now.month, now.day, now.year,
                                         now.hour, now.minute, now.second, now.millisecond) +
                             LoggedLine(TLogSink::LinkErrors, text) + "\r\n";
    // One write of the whole line, so lines of several threads never mix.
    (void)TLogFileAppender(TLogSink::LinkErrors).AppendLines(kErrorLogFile, line);
  } catch (...) {
    // The line is lost; the operation that logs goes on.
  }
}

void LogCaughtError(const std::string& operation) noexcept {
  try {
    try {
      throw;
    } catch (const EQuorlenError& e) {
      CErrorLog().Write("Error in " + operation + ": " + std::string(e.what()).substr(0, kMessageWidth));
    } catch (...) {
      CErrorLog().Write("General error in " + operation);
    }
  } catch (...) {
  }
}

}  // namespace quorlen
