// Every log of the system, one row of the table of logs each: a line holding
// a card number that passes the Luhn check and a value of four mebibytes,
// written through the log's own writer, leaves the number masked to its last
// four and the line cut; amounts, item numbers and times stay as they are;
// the log's file is readable by no one outside the installation. A log added
// to the table without a writer here fails.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "KDRCom/storage/error_log.h"
#include "common/conversion/tran_file_convert.h"
#include "linkservers/link/link_dialect.h"
#include "linkservers/link/low_level_trace.h"
#include "linkservers/link/traffic_log.h"
#include "platform/event_log.h"
#include "platform/logged_text.h"
#include "platform/system_root.h"
#include "server/log/server_log.h"
#include "tests/support/temp_root.h"
#include "tools/keyservice/service_log.h"
#include "tools/maintenance/not_captured/not_captured_run.h"

namespace quorlen {
namespace {

using testing::TempRoot;

const std::string kCard = "4111111111111111";
const std::string kKept = "amount 1234.56 item 00000042 at 12:34:56";

// What a log's writer leaves: the texts shown (the file's bytes, the rows of
// a window) and the file's path, "" when the log has no file of its own.
struct TWritten {
  std::string shown;
  std::string file;
};
using TWriter = std::function<TWritten(const TempRoot& root, const std::string& line)>;

std::string ReadFile(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
  return bytes;
}

// A file a log may have moved aside just after the entry (the audit's).
std::string ReadFileIfThere(const std::string& path) {
  std::string bytes;
  (void)ReadWholeFile(path, bytes);
  return bytes;
}

// Standard error of this process while `body` runs.
std::string StandardErrorOf(const TempRoot& root, const std::function<void()>& body) {
  const std::string path = root.File("stderr.txt");
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  FILE* file = std::fopen(path.c_str(), "w");
  ::dup2(::fileno(file), STDERR_FILENO);
  body();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::fclose(file);
  return ReadFile(path);
}

bool AlwaysLog() { return true; }

const std::map<TLogSink, TWriter>& Writers() {
  static const std::map<TLogSink, TWriter> writers = {
      {TLogSink::ServerTrace,
       [](const TempRoot& root, const std::string& line) {
         const std::string file = root.File("Quorlen/QorlnSrv.log");
         TServerLog log([file] { return TLogFileSettings{true, file}; });
         log.SetLoggingOn(true);
         log.AddLogLine(true, line);
         std::string shown;
         for (const std::string& row : log.RowLines()) shown += row + "\n";
         return TWritten{shown + ReadFile(file), file};
       }},
      {TLogSink::EventLog,
       [](const TempRoot& root, const std::string& line) {
         // The file tests name, and the root's own file where no system log listens.
         const std::string named = root.File("events.log");
         ::setenv(kEventLogFileVariable, named.c_str(), 1);
         EXPECT_TRUE(TEventSource("Quorlen Server").Report(TEventType::Warning, 0, 1, {"first", line}));
         ::unsetenv(kEventLogFileVariable);
         SetSyslogSocketForTesting(root.File("no-syslog"));
         std::string warned;
         warned = StandardErrorOf(root, [&] {
           EXPECT_TRUE(TEventSource("Quorlen Client").Report(TEventType::Error, 0, 2, {line}));
         });
         SetSyslogSocketForTesting("");
         return TWritten{ReadFile(named) + warned + ReadFileIfThere(AuditFallbackPath()), AuditFallbackPath()};
       }},
      {TLogSink::KeyServiceLog,
       [](const TempRoot& root, const std::string& line) {
         const std::string named = root.File("events.log");
         ::setenv(kEventLogFileVariable, named.c_str(), 1);
         const std::string shown =
             StandardErrorOf(root, [&] { ServiceLog(TServiceLogLevel::Warning, "refused " + line); });
         ::unsetenv(kEventLogFileVariable);
         return TWritten{shown + ReadFile(named), ""};
       }},
      {TLogSink::ConversionErrors,
       [](const TempRoot&, const std::string& line) {
         TTranFileConvert::SaveErrorLog({"ParseText:  " + line, "ConvertAllFiles:  " + line});
         const std::string file = MapPath(TTranFileConvert::ErrorLogPath());
         return TWritten{ReadFile(file), file};
       }},
      {TLogSink::NotCapturedResults,
       [](const TempRoot& root, const std::string& line) {
         const std::string file = root.File("Saved/AP NOT CAPTURED.txt");
         ForceDirectories(root.File("Saved"));
         SaveNotCapturedLog({NotCapturedLogLine(" ! DECLINED - " + line)}, file);
         return TWritten{ReadFile(file), file};
       }},
      {TLogSink::LinkTraffic,
       [](const TempRoot& root, const std::string& line) {
         ForceDirectories(root.File("TWL"));
         TLinkDialect dialect{};
         dialect.TrafficLog = "C:\\TWL\\txrx.log";
         dialect.ShouldLog = AlwaysLog;
         {
           CTxRxLog log(dialect);
           log.Received(line);
           log.Event(line);
         }
         return TWritten{ReadFile(MapPath(dialect.TrafficLog)), MapPath(dialect.TrafficLog)};
       }},
      {TLogSink::LinkLowLevelTrace,
       [](const TempRoot& root, const std::string& line) {
         ForceDirectories(root.File("TWL"));
         {
           TLowLevelTrace trace("C:\\TWL\\", true);
           trace.Line(line);
         }
         const std::string file = root.File("TWL/txrx_lowlevel.log");
         return TWritten{ReadFile(file), file};
       }},
      {TLogSink::LinkErrors,
       [](const TempRoot& root, const std::string& line) {
         ForceDirectories(root.File("TWL"));
         CErrorLog().Write(line);
         const std::string file = MapPath(kErrorLogFile);
         return TWritten{ReadFile(file), file};
       }},
  };
  return writers;
}

// Every run of 13 or more digits that passes the Luhn check.
bool HoldsLuhnRun(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    for (std::size_t from = i; end - from >= 13; ++from) {
      for (std::size_t to = from + 13; to <= end && to - from <= 19; ++to) {
        int sum = 0;
        for (std::size_t k = 0; k < to - from; ++k) {
          int digit = text[to - 1 - k] - '0';
          if (k % 2 == 1) digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
          sum += digit;
        }
        if (sum % 10 == 0) return true;
      }
    }
    i = end;
  }
  return false;
}

TEST(LogSinksTest, EveryLogMasksCardNumbersAndCutsLongValuesAtItsSink) {
  for (const TLogSinkRule& rule : kLogSinks) {
    SCOPED_TRACE(rule.name);
    const auto writer = Writers().find(rule.sink);
    ASSERT_NE(writer, Writers().end()) << "a log of the table with no writer in this test";
    TempRoot root;
    ForceDirectories(root.File("Quorlen"));
    const std::string line = "Amount exceeds maximum allowed amount " + kCard + " " + kKept + " value " +
                             std::string(std::size_t{4} << 20, '7');
    const TWritten written = writer->second(root, line);
    EXPECT_NE(written.shown.find("XXXXXXXXXXXX1111 " + kKept), std::string::npos) << written.shown.substr(0, 300);
    EXPECT_EQ(written.shown.find(kCard), std::string::npos);
    EXPECT_FALSE(HoldsLuhnRun(written.shown));
    // Cut with its size said (a writer's own words before the line count in it).
    EXPECT_NE(written.shown.find("... (" + std::to_string(line.size()).substr(0, 3)), std::string::npos);
    EXPECT_LT(written.shown.size(), std::size_t{64} * 1024);
    if (!written.file.empty()) {
      struct stat st {};
      ASSERT_EQ(::stat(written.file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, rule.fileMode);
      EXPECT_EQ(st.st_mode & 07, 0u) << "readable by others";
    }
  }
}

// The logs written whole stop at their bound, with the number of lines left out.
TEST(LogSinksTest, ALogWrittenWholeStopsAtItsBound) {
  for (const TLogSinkRule& rule : kLogSinks) {
    if (rule.bound != TLogFileBound::Cut) continue;
    SCOPED_TRACE(rule.name);
    TempRoot root;
    ForceDirectories(root.File("Quorlen"));
    const std::string line = std::string(kLoggedTextLimit, 'A');
    std::string shown;
    // As many lines as the bound holds twice over, written one by one into the sink's list.
    std::vector<std::string> lines(2 * rule.fileLimit / kLoggedTextLimit, line);
    if (rule.sink == TLogSink::ConversionErrors) {
      TTranFileConvert::SaveErrorLog(lines);
      shown = ReadFile(MapPath(TTranFileConvert::ErrorLogPath()));
      EXPECT_TRUE(shown.ends_with("  ---\r\n"));
    } else {
      ForceDirectories(root.File("Saved"));
      SaveNotCapturedLog(lines, root.File("Saved/results.txt"));
      shown = ReadFile(root.File("Saved/results.txt"));
    }
    EXPECT_LE(shown.size(), rule.fileLimit + 128);
    EXPECT_NE(shown.find(" more lines not kept)\r\n"), std::string::npos);
  }
}

// The logs kept in rotation, each through its own writer: a file its bound
// would be passed by the next entry is moved aside under a stamped name and
// the entry goes into a new file under the log's name; files moved aside
// beyond the number kept are removed.
TEST(LogSinksTest, ALogKeptInRotationIsMovedAsideAtItsBound) {
  for (const TLogSinkRule& rule : kLogSinks) {
    if (rule.bound != TLogFileBound::Rotated) continue;
    SCOPED_TRACE(rule.name);
    const auto writer = Writers().find(rule.sink);
    ASSERT_NE(writer, Writers().end());
    TempRoot root;
    ForceDirectories(root.File("Quorlen"));
    const std::string file = writer->second(root, "first entry").file;
    ASSERT_FALSE(file.empty());
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    const std::string base = std::filesystem::path(file).filename().string();
    const auto aside = [&] {
      std::size_t count = 0;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(base + " ")) ++count;
      }
      return count;
    };
    // More files moved aside than are kept, from earlier days.
    for (std::size_t i = 0; i < rule.keptFiles + 2; ++i) {
      std::ofstream(folder / (base + " 01-" + (i < 9 ? "0" : "") + std::to_string(i + 1) + "-2020 10-00-00.log")) << "old";
    }
    ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(rule.fileLimit - 8)), 0);
    (void)writer->second(root, "the entry past the bound");
    std::uintmax_t size = 0;
    std::error_code error;
    size = std::filesystem::file_size(file, error);
    EXPECT_TRUE(error || size < rule.fileLimit / 2) << size;
    EXPECT_EQ(aside(), rule.keptFiles);
    // The oldest went, the one just moved aside stays.
    EXPECT_FALSE(std::filesystem::exists(folder / (base + " 01-01-2020 10-00-00.log")));
    bool full = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().filename().string().starts_with(base + " ") && entry.file_size() >= rule.fileLimit - 8) full = true;
    }
    EXPECT_TRUE(full);
  }
}

}  // namespace
}  // namespace quorlen
