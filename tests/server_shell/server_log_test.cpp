// The log view's rows and the server log file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <memory>
#include <thread>

#include "common/system/transact_log.h"
#include "platform/log_batch.h"
#include "platform/logged_text.h"
#include "platform/system_root.h"
#include "server/log/log_ring.h"
#include "server/log/server_log.h"
#include "server/log/server_log_file.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::FixClock;
using testing::PromptScript;
using testing::TempRootTest;

const std::string kDashes(150, '-');

TEST(CleanLogTextTest, TrimsDropsLineBreaksAndDrawsTheSeparator) {
  struct Case {
    const char* text;
    std::string clean;
  } cases[] = {
      {"  ~LINE~  ", kDashes},
      {"first\r\nsecond\r\n", "firstsecond"},
      {"\tpadded text ", "padded text"},
      {"~LINE~ and more", "~LINE~ and more"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanLogText(c.text), c.clean) << c.text;
}

TEST(LogFileLineTest, TimeColonTwoBlanksText) {
  LocalDateTime t;
  t.year = 2026;
  t.month = 3;
  t.day = 4;
  t.hour = 5;
  t.minute = 6;
  t.second = 7;
  EXPECT_EQ(LogFileLine(t, "Quorlen Server Started"), "03/04 05:06:07:  Quorlen Server Started");
}

class LogFileTest : public TempRootTest {
 protected:
  std::string Path(const std::string& name) const { return root_.File("Quorlen/" + name); }
  void MakeFileOfSize(const std::string& path, off_t size) {
    ForceDirectories(root_.File("Quorlen"));
    root_.Write("Quorlen/Server.log", "");
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
  }
};

TEST_F(LogFileTest, RotationMovesOnlyAFileAboveTenMillionBytes) {
  FixClock(2006, 12, 31, 23, 59, 59);
  const std::string path = Path("Server.log");
  MakeFileOfSize(path, 10'000'000);
  EXPECT_FALSE(RotateLogFile(path));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 10'000'000);

  ASSERT_EQ(::truncate(path.c_str(), 10'000'001), 0);
  EXPECT_TRUE(RotateLogFile(path));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  const std::string moved = path + " 12-31-2006 23-59-59.log";
  ASSERT_EQ(::stat(moved.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 10'000'001);
}

TEST_F(LogFileTest, ElevenRotationsKeepTheTenNewestFiles) {
  const std::string path = Path("Server.log");
  MakeFileOfSize(path, 0);
  root_.Write("Quorlen/Server.log.bak", "kept");
  root_.Write("Quorlen/Server.log notes.log", "kept");
  root_.Write("Quorlen/Other.log 12-24-2006 00-00-00.log", "kept");
  // Ten days across the turn of the year, then a second rotation within the
  // last second: names do not sort by their text, and none may replace another.
  for (int i = 0; i < 11; ++i) {
    const int day = 25 + std::min(i, 9);
    if (day <= 31) {
      FixClock(2006, 12, day, 8, 0, 0);
    } else {
      FixClock(2007, 1, day - 31, 8, 0, 0);
    }
    ASSERT_EQ(::truncate(path.c_str(), 10'000'001), 0);
    ASSERT_TRUE(RotateLogFile(path)) << i;
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root_.File("Quorlen"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {
      "Other.log 12-24-2006 00-00-00.log",
      "Server.log",
      "Server.log 01-01-2007 08-00-00.log",
      "Server.log 01-02-2007 08-00-00.log",
      "Server.log 01-03-2007 08-00-00.log",
      "Server.log 01-03-2007 08-00-00 (2).log",
      "Server.log 12-26-2006 08-00-00.log",
      "Server.log 12-27-2006 08-00-00.log",
      "Server.log 12-28-2006 08-00-00.log",
      "Server.log 12-29-2006 08-00-00.log",
      "Server.log 12-30-2006 08-00-00.log",
      "Server.log 12-31-2006 08-00-00.log",
      "Server.log notes.log",
      "Server.log.bak",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

TEST_F(LogFileTest, RotationCreatesAMissingFileEmpty) {
  ForceDirectories(root_.File("Quorlen"));
  EXPECT_FALSE(RotateLogFile("C:\\Quorlen\\New.log"));
  EXPECT_TRUE(FileExists(Path("New.log")));
}

TEST_F(LogFileTest, ReadOnlyFileIsMadeWritableAndAppended) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes a read-only file anyway";
  ForceDirectories(root_.File("Quorlen"));
  root_.Write("Quorlen/Server.log", "old\r\n");
  ASSERT_EQ(::chmod(Path("Server.log").c_str(), 0444), 0);
  EXPECT_EQ(AppendLogFileLine(Path("Server.log"), "new"), TLogAppendResult::MadeWritable);
  EXPECT_EQ(root_.Read("Quorlen/Server.log"), "old\r\nnew\r\n");
}

TEST(LogRingTest, KeepsFiveHundredRowsAndStartsWithOneEmptyRow) {
  TLogRing ring;
  ASSERT_EQ(ring.Rows().size(), 1u);
  EXPECT_EQ(ring.Add("t", "line 1"), 0u);  // the first line fills the empty row
  for (int i = 2; i <= 500; ++i) ring.Add("t", "line " + std::to_string(i));
  ASSERT_EQ(ring.Rows().size(), 500u);
  EXPECT_FALSE(ring.Shifted());
  ring.Add("t", "line 501");
  ASSERT_EQ(ring.Rows().size(), 500u);
  EXPECT_TRUE(ring.Shifted());
  EXPECT_EQ(ring.Rows().front().text, "line 2");
  EXPECT_EQ(ring.Rows().back().text, "line 501");

  ring.AddNotice("t", "notice");  // outside the limit
  EXPECT_EQ(ring.Rows().size(), 501u);

  ring.Clear();
  ASSERT_EQ(ring.Rows().size(), 1u);
  EXPECT_EQ(ring.Add("t", "after clear"), 0u);
  EXPECT_EQ(ring.Rows().size(), 1u);
}

TEST(LogRingTest, CountersTellAFollowingViewWhatChangedSinceItLooked) {
  TLogRing ring;
  EXPECT_EQ(ring.Rows().front().serial, 0u);  // the empty row
  const std::uint64_t clears = ring.Clears();
  for (int i = 1; i <= 600; ++i) ring.Add("t", "line " + std::to_string(i));
  EXPECT_EQ(ring.Dropped(), 100u);
  // Each line has a serial of its own, rising from the front to the end.
  for (std::size_t i = 1; i < ring.Rows().size(); ++i) {
    ASSERT_EQ(ring.Rows()[i].serial, ring.Rows()[i - 1].serial + 1);
  }
  ring.AddNotice("t", "notice");
  EXPECT_EQ(ring.Dropped(), 100u);
  const std::uint64_t last = ring.Rows().back().serial;
  ring.Clear();
  EXPECT_EQ(ring.Clears(), clears + 1);
  EXPECT_EQ(ring.Dropped(), 0u);
  ring.Add("t", "after");
  EXPECT_GT(ring.Rows().front().serial, last);  // never given twice
}

class ServerLogTest : public TempRootTest {
 protected:
  ServerLogTest() : log_([this] { return settings_; }) {
    log_.SetLoggingOn(true);
    ForceDirectories(root_.File("Quorlen"));
  }
  TLogFileSettings settings_{true, "C:\\Quorlen\\QorlnSrv.log"};
  TServerLog log_;
};

TEST_F(ServerLogTest, EachLineGoesToTheViewAndTheFile) {
  FixClock(2026, 12, 13, 14, 15, 16);
  log_.AddLogLine(false, " Quorlen Server Started\r\n");
  log_.AddLogLine(true, "~LINE~");
  EXPECT_EQ(root_.Read("Quorlen/QorlnSrv.log"),
            "12/13 14:15:16:  Quorlen Server Started\r\n12/13 14:15:16:  " + kDashes + "\r\n");
  ASSERT_EQ(log_.Ring().Rows().size(), 2u);
  EXPECT_EQ(log_.Ring().Rows()[0].time, "12/13 14:15:16");
  EXPECT_EQ(log_.RowLines()[0], "12/13 14:15:16     Quorlen Server Started");

  settings_.toFile = false;
  log_.AddLogLine(false, "only shown");
  EXPECT_EQ(log_.Ring().Rows().size(), 3u);
  EXPECT_EQ(root_.Read("Quorlen/QorlnSrv.log").find("only shown"), std::string::npos);

  log_.SetLoggingOn(false);
  log_.AddLogLine(false, "dropped");
  EXPECT_EQ(log_.Ring().Rows().size(), 3u);
}

// A request's value of megabytes quoted in a line: the file and the rows of
// the view hold its first bytes and its size, so that 500 such rows hold a
// megabyte or so, not gigabytes, and the file is not rotated away. The run
// of digits the cut falls into is masked whole.
TEST_F(ServerLogTest, ALineOfARequestsHugeValueIsCutWithItsSize) {
  FixClock(2026, 12, 13, 14, 15, 16);
  const std::string amount(std::size_t{4} << 20, '9');
  const std::string line = "ERROR: Invalid amount " + amount;
  for (std::size_t i = 0; i < TLogRing::kMaxRows; ++i) log_.AddLogLine(true, line);
  const std::string head = "ERROR: Invalid amount ";
  const std::string shown =
      head + std::string(kLoggedTextLimit - head.size(), 'X') + "... (" + std::to_string(line.size()) + " bytes)";
  std::size_t held = 0;
  for (const TLogRow& row : log_.Ring().Rows()) {
    EXPECT_EQ(row.text, shown);
    held += row.text.size();
  }
  EXPECT_LE(held, TLogRing::kMaxRows * (kLoggedTextLimit + 32));
  const std::string file = root_.Read("Quorlen/QorlnSrv.log");
  EXPECT_EQ(file.substr(0, file.find("\r\n")), "12/13 14:15:16:  " + shown);
  EXPECT_EQ(file.size(), TLogRing::kMaxRows * ("12/13 14:15:16:  " + shown + "\r\n").size());
  // A line up to the bound is written whole.
  const std::string whole = "A" + std::string(kLoggedTextLimit - 2, 'b') + "C";
  log_.AddLogLine(false, whole);
  EXPECT_EQ(log_.Ring().Rows().back().text, whole);
}

TEST_F(ServerLogTest, ALineThatWouldPassTheLimitGoesToANewFile) {
  FixClock(2026, 12, 13, 14, 15, 16);
  const std::string path = root_.File("Quorlen/QorlnSrv.log");
  const std::string line = "12/13 14:15:16:  crossing\r\n";
  root_.Write("Quorlen/QorlnSrv.log", "");
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kLogFileRotateSize - line.size())), 0);
  log_.AddLogLine(false, "crossing");  // fills the file exactly
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::uintmax_t>(st.st_size), kLogFileRotateSize);

  log_.AddLogLine(false, "crossing");
  EXPECT_EQ(root_.Read("Quorlen/QorlnSrv.log"), line);
  const std::string moved = path + " 12-13-2026 14-15-16.log";
  ASSERT_EQ(::stat(moved.c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::uintmax_t>(st.st_size), kLogFileRotateSize);
  log_.AddLogLine(false, "next");
  EXPECT_EQ(root_.Read("Quorlen/QorlnSrv.log"), line + "12/13 14:15:16:  next\r\n");
  EXPECT_EQ(log_.Ring().Rows().size(), 3u);  // no notice row
}

TEST_F(ServerLogTest, AnotherNameInTheSettingsTakesTheNextLine) {
  FixClock(2026, 12, 13, 14, 15, 16);
  log_.AddLogLine(false, "one");
  settings_.fileName = "C:\\Quorlen\\Other.log";
  log_.AddLogLine(false, "two");
  EXPECT_EQ(root_.Read("Quorlen/Other.log"), "12/13 14:15:16:  two\r\n");
  EXPECT_EQ(root_.Read("Quorlen/QorlnSrv.log"), "12/13 14:15:16:  one\r\n");
}

// A batch's lines are shown at once and written together, in their order,
// when it is flushed or closes, or before a line of another file name; a
// batch that would pass the limit moves the file aside first, as a line does.
TEST_F(ServerLogTest, LinesOfABatchReachTheFileTogetherInTheirOrder) {
  FixClock(2026, 12, 13, 14, 15, 16);
  const auto line = [](const std::string& text) { return "12/13 14:15:16:  " + text + "\r\n"; };
  log_.AddLogLine(false, "before");
  {
    TLogLineBatch batch;
    log_.AddLogLine(false, "one");
    log_.AddLogLine(false, "~LINE~");
    EXPECT_EQ(root_.Read("Quorlen/QorlnSrv.log"), line("before"));
    EXPECT_EQ(log_.Ring().Rows().size(), 3u);
    {
      const TLogLinesAtOnce atOnce;
      EXPECT_EQ(root_.Read("Quorlen/QorlnSrv.log"), line("before") + line("one") + line(kDashes));
      log_.AddLogLine(false, "at once");
      EXPECT_EQ(root_.Read("Quorlen/QorlnSrv.log"), line("before") + line("one") + line(kDashes) + line("at once"));
    }
    log_.AddLogLine(false, "two");
    settings_.fileName = "C:\\Quorlen\\Other.log";
    log_.AddLogLine(false, "three");
    EXPECT_EQ(root_.Read("Quorlen/QorlnSrv.log"),
              line("before") + line("one") + line(kDashes) + line("at once") + line("two"));
    EXPECT_FALSE(FileExists(root_.File("Quorlen/Other.log")));
    TLogLineBatch::Flush();
    EXPECT_EQ(root_.Read("Quorlen/Other.log"), line("three"));
    log_.AddLogLine(false, "four");
  }
  EXPECT_EQ(root_.Read("Quorlen/Other.log"), line("three") + line("four"));

  const std::string path = root_.File("Quorlen/Full.log");
  root_.Write("Quorlen/Full.log", "");
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kLogFileRotateSize - line("five").size())), 0);
  settings_.fileName = "C:\\Quorlen\\Full.log";
  {
    TLogLineBatch batch;
    log_.AddLogLine(false, "five");  // would fill the file exactly
    log_.AddLogLine(false, "six");
  }
  EXPECT_EQ(root_.Read("Quorlen/Full.log"), line("five") + line("six"));
  EXPECT_TRUE(FileExists(path + " 12-13-2026 14-15-16.log"));
  EXPECT_EQ(log_.Ring().Rows().size(), 9u);  // no notice row
}

// The log file's name is looked at once a second at most (a clock of the
// test's here): what the owner does to the file in between, and where each
// line written meanwhile ends up.
class FollowedLogFileTest : public LogFileTest {
 protected:
  FollowedLogFileTest() { ForceDirectories(root_.File("Quorlen")); }
  void Line(const std::string& text) { ASSERT_EQ(appender_->Append(path_, text), TLogAppendResult::Appended); }
  void ASecondLater() { now_ += std::chrono::milliseconds(1001); }
  std::string Log() const { return root_.Read("Quorlen/QorlnSrv.log"); }
  std::string Removed() const { return Path("QorlnSrv.log"); }

  const std::string path_ = "C:\\Quorlen\\QorlnSrv.log";
  std::chrono::steady_clock::time_point now_{};
  std::unique_ptr<TLogFileAppender> appender_ =
      std::make_unique<TLogFileAppender>([this] { return now_; });
};

TEST_F(FollowedLogFileTest, LinesWrittenIntoARemovedFileAreWrittenAgainIntoTheNewOne) {
  Line("one");
  ASecondLater();
  Line("two");  // looks: the file is still there
  ASSERT_EQ(::unlink(Removed().c_str()), 0);
  Line("three");  // into the removed file, kept for the look
  Line("four");
  ASecondLater();
  Line("five");
  // "one" was in the file when the owner removed it after the last look;
  // "two" may have gone into it after the removal, so it is written again.
  EXPECT_EQ(Log(), "two\r\nthree\r\nfour\r\nfive\r\n");
  Line("six");
  EXPECT_EQ(Log(), "two\r\nthree\r\nfour\r\nfive\r\nsix\r\n");
}

TEST_F(FollowedLogFileTest, LinesAppendedTogetherIntoARemovedFileAreWrittenAgainIntoTheNewOne) {
  Line("one");
  ASecondLater();
  ASSERT_EQ(appender_->AppendLines(path_, "two\r\nthree\r\n"), TLogAppendResult::Appended);
  ASSERT_EQ(::unlink(Removed().c_str()), 0);
  ASSERT_EQ(appender_->AppendLines(path_, "four\r\nfive\r\n"), TLogAppendResult::Appended);
  ASecondLater();
  Line("six");
  EXPECT_EQ(Log(), "two\r\nthree\r\nfour\r\nfive\r\nsix\r\n");
}

// Two writers of one file (two programs appending to it): each writes again
// only its own lines of the removed file, so none is doubled.
TEST_F(FollowedLogFileTest, EachWriterOfARemovedFileWritesAgainOnlyItsOwnLines) {
  TLogFileAppender other([this] { return now_; });
  const auto otherLine = [&](const std::string& text) {
    ASSERT_EQ(other.Append(path_, text), TLogAppendResult::Appended);
  };
  Line("a1");
  otherLine("b1");
  ASecondLater();
  Line("a2");  // each looks: the file is still there
  otherLine("b2");
  ASSERT_EQ(::unlink(Removed().c_str()), 0);
  Line("a3");
  otherLine("b3");
  ASecondLater();
  Line("a4");
  otherLine("b4");
  EXPECT_EQ(Log(), "a2\r\na3\r\na4\r\nb2\r\nb3\r\nb4\r\n");
}

TEST_F(FollowedLogFileTest, AFileRenamedOverTheLogTakesTheLinesThatWentIntoTheOldOne) {
  Line("one");
  ASecondLater();
  Line("two");
  root_.Write("Quorlen/new.tmp", "new file\r\n");
  ASSERT_EQ(std::rename(Path("new.tmp").c_str(), Removed().c_str()), 0);
  Line("three");
  ASecondLater();
  Line("four");
  EXPECT_EQ(Log(), "new file\r\ntwo\r\nthree\r\nfour\r\n");
}

TEST_F(FollowedLogFileTest, AFileMovedAsideKeepsItsLinesAndTheNameGetsTheNextOnes) {
  Line("one");
  ASSERT_EQ(std::rename(Removed().c_str(), Path("kept.log").c_str()), 0);
  Line("two");  // a reader finds it in the file moved aside
  ASecondLater();
  Line("three");
  EXPECT_EQ(root_.Read("Quorlen/kept.log"), "one\r\ntwo\r\n");
  EXPECT_EQ(Log(), "three\r\n");
}

TEST_F(FollowedLogFileTest, LinesOfAFileRemovedJustBeforeTheEndAreWrittenAgainAtTheEnd) {
  Line("one");
  ASSERT_EQ(::unlink(Removed().c_str()), 0);
  Line("two");
  appender_.reset();
  EXPECT_EQ(Log(), "one\r\ntwo\r\n");
}

// The owner's rotation while a thread writes: every line is in exactly one of
// the files a reader finds, in its order.
TEST_F(LogFileTest, EveryLineWrittenWhileTheLogIsMovedAsideLandsInAFileOnce) {
  ForceDirectories(root_.File("Quorlen"));
  const std::string name = Path("QorlnSrv.log");
  std::atomic<bool> stop{false};
  int lines = 0;
  std::thread writer([&] {
    // Looks a thousand times as often as the server's clock would.
    TLogFileAppender appender(
        [] { return std::chrono::steady_clock::time_point{} + 1000 * MonotonicNow().time_since_epoch(); });
    while (!stop) appender.Append(name, std::to_string(lines++));
  });
  int moves = 0;
  while (moves < 20) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (std::rename(name.c_str(), Path("kept " + std::to_string(moves) + ".log").c_str()) == 0) ++moves;
  }
  stop = true;
  writer.join();
  std::vector<int> seen;
  for (int i = 0; i <= moves; ++i) {
    const std::string text = root_.Read(i < moves ? "Quorlen/kept " + std::to_string(i) + ".log" : "Quorlen/QorlnSrv.log");
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
      seen.push_back(std::stoi(text.substr(at, end - at)));
    }
  }
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(lines));
  for (int i = 0; i < lines; ++i) ASSERT_EQ(seen[i], i);
}

TEST_F(ServerLogTest, AnEmptyFileNameWarnsOnceAndWritesNothing) {
  PromptScript prompt;
  settings_.fileName.clear();
  log_.AddLogLine(false, "one");
  log_.AddLogLine(false, "two");
  EXPECT_EQ(prompt->Texts(), std::vector<std::string>{TServerLog::kEmptyFileNameWarning});
  EXPECT_EQ(log_.Ring().Rows().size(), 2u);

  // A name set in the setup is used again, and a later empty name warns again.
  settings_.fileName = "C:\\Quorlen\\QorlnSrv.log";
  log_.AddLogLine(false, "three");
  EXPECT_NE(root_.Read("Quorlen/QorlnSrv.log").find("three"), std::string::npos);
  settings_.fileName.clear();
  log_.AddLogLine(false, "four");
  EXPECT_EQ(prompt->Texts().size(), 2u);
}

TEST_F(ServerLogTest, AFileThatCannotBeWrittenShowsANoticeRow) {
  settings_.fileName = "C:\\Quorlen\\missing folder\\QorlnSrv.log";
  log_.AddLogLine(false, "line");
  ASSERT_EQ(log_.Ring().Rows().size(), 2u);
  EXPECT_EQ(log_.Ring().Rows()[1].text, "Error saving Quorlen Server log file to: " + settings_.fileName);
}

TEST_F(ServerLogTest, LinesOfOtherThreadsWaitForTheMainThreadInTheirOrder) {
  int wakes = 0;
  log_.SetWake([&] { ++wakes; });
  log_.RegisterAsTraceSink();
  std::thread other([] {
    TransactLog(false, 0, "from the listener 1");
    TransactLog(false, 0, "from the listener 2");
  });
  other.join();
  EXPECT_EQ(wakes, 2);
  EXPECT_TRUE(log_.Ring().Rows().front().text.empty());  // nothing shown yet

  log_.AddLogLine(false, "main thread");  // shows the waiting lines first
  ASSERT_EQ(log_.Ring().Rows().size(), 3u);
  EXPECT_EQ(log_.Ring().Rows()[0].text, "from the listener 1");
  EXPECT_EQ(log_.Ring().Rows()[1].text, "from the listener 2");
  EXPECT_EQ(log_.Ring().Rows()[2].text, "main thread");
  const std::string file = root_.Read("Quorlen/QorlnSrv.log");
  EXPECT_LT(file.find("listener 2"), file.find("main thread"));
}

// A line of another thread meets the main thread's in every order: in the
// file at once and once, after what the main thread held before it, whether
// the main thread is inside a batch (a call), has not logged yet, or ends
// before it takes the line for its rows (a stop).
TEST_F(ServerLogTest, ALineOfAnotherThreadIsInTheFileAtOnceAfterWhatCameBeforeIt) {
  FixClock(2026, 12, 13, 14, 15, 16);
  const auto line = [](const std::string& text) { return "12/13 14:15:16:  " + text + "\r\n"; };
  const auto other = [](const char* text) { std::thread([text] { TransactLog(false, 0, text); }).join(); };
  struct Case {
    const char* name;
    std::function<void(TServerLog& log)> run;
    std::string file;       // the file once the run is done, the log still there
    std::string fileAtEnd;  // the file once the log is gone (a stop)
  };
  const Case cases[] = {
      {"inside the main thread's batch",
       [&](TServerLog& log) {
         log.AddLogLine(false, "before");
         TLogLineBatch batch;
         log.AddLogLine(false, "held");
         other("other");
         EXPECT_EQ(root_.Read("Quorlen/QorlnSrv.log"), line("before") + line("held") + line("other"));
         log.AddLogLine(false, "after");
       },
       line("before") + line("held") + line("other") + line("after"),
       line("before") + line("held") + line("other") + line("after")},
      {"before the main thread's line",
       [&](TServerLog& log) {
         log.AddLogLine(false, "before");
         other("other");
         log.AddLogLine(false, "after");
       },
       line("before") + line("other") + line("after"),
       line("before") + line("other") + line("after")},
      {"before the main thread said where the file is",
       [&](TServerLog&) { other("other"); },
       "",
       line("other")},
      {"and the main thread ends before it shows the line",
       [&](TServerLog& log) {
         log.AddLogLine(false, "before");
         other("other");
       },
       line("before") + line("other"),
       line("before") + line("other")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(root_.File("Quorlen/QorlnSrv.log").c_str());
    {
      auto log = std::make_unique<TServerLog>([this] { return settings_; });
      log->SetLoggingOn(true);
      log->RegisterAsTraceSink();
      c.run(*log);
      EXPECT_EQ(FileExists(root_.File("Quorlen/QorlnSrv.log")) ? root_.Read("Quorlen/QorlnSrv.log") : "", c.file);
    }
    EXPECT_EQ(root_.Read("Quorlen/QorlnSrv.log"), c.fileAtEnd);
  }
}

// Two writers at once: every line once in the file, each thread's in its own
// order, and the rows the same once the main thread has shown them.
TEST_F(ServerLogTest, LinesOfTwoThreadsAtOnceReachTheFileOnceEachInTheirOrder) {
  log_.RegisterAsTraceSink();
  log_.AddLogLine(false, "start");
  constexpr int kLines = 200;
  std::thread other([] {
    for (int i = 0; i < kLines; ++i) TransactLog(false, 0, "other " + std::to_string(i));
  });
  for (int i = 0; i < kLines; ++i) {
    TLogLineBatch batch;
    log_.AddLogLine(false, "main " + std::to_string(i));
  }
  other.join();
  log_.DrainPending();
  const std::string file = root_.Read("Quorlen/QorlnSrv.log");
  for (const char* who : {"main ", "other "}) {
    std::size_t at = 0;
    for (int i = 0; i < kLines; ++i) {
      const std::string text = "  " + std::string(who) + std::to_string(i) + "\r\n";
      const std::size_t found = file.find(text);
      ASSERT_NE(found, std::string::npos) << text;
      EXPECT_EQ(file.find(text, found + 1), std::string::npos) << text;
      EXPECT_GE(found, at) << text;
      at = found;
    }
  }
  EXPECT_EQ(log_.Ring().Rows().size(), static_cast<std::size_t>(2 * kLines + 1));
}

}  // namespace
}  // namespace quorlen
