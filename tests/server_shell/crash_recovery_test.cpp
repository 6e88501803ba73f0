// The real QorlnSrv killed (SIGKILL) in the middle of a long request file and
// started again once its point of sale gave up on it: the answers it had
// given are not lost, the request is kept encrypted for the operator, who
// reads it with "QorlnSrv /DECRYPT", and no card number is left in clear
// anywhere below the system root.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <ctime>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/settings/monitor_setup.h"
#include "platform/event_log.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "platform/test_stop_point.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/intake_text.h"
#include "tests/support/card_number_scan.h"
#include "tests/support/real_server.h"
#include "tests/support/unwritable_folder.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::RealServerTest;

const std::string kCard = "4111111111111111";
const std::string kMerchant = "Quorlen/Transactions/Merchant1/";
constexpr int kLines = 2000;

std::string LongRequest() {
  std::string text;
  for (int i = 0; i < kLines; ++i) {
    text += "C1,CLERK1," + std::to_string(i) + "," + kCard + ",3012,10.00,55555,ADDR,123\r\n";
  }
  return text;
}

unsigned ModeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class CrashRecoveryTest : public RealServerTest {
 protected:
  // The audit entries whose location is the request.
  std::vector<TEventLogEntry> AuditedFor(const std::string& location) const {
    std::vector<TEventLogEntry> found;
    for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
      if (!entry.strings.empty() && entry.strings.back() == location) found.push_back(entry);
    }
    return found;
  }

  // The one folder the start-up moved the files of the crashed run into.
  std::string MovedAsideFolder() const {
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(root_.File("Quorlen/History"))) {
      if (entry.path().filename().string().rfind("Left at start-up ", 0) == 0) folders.push_back(entry.path());
    }
    EXPECT_EQ(folders.size(), 1u);
    return folders.empty() ? std::string() : folders.front();
  }

  // QorlnSrv /DECRYPT: its exit status and what it wrote (standard output and error).
  int Decrypt(const std::string& path, std::string& output) {
    const pid_t pid = testing::Start({Program(), "/DECRYPT", path}, root_.File("decrypt.out"));
    const int status = testing::WaitExit(pid);
    output.clear();
    (void)ReadWholeFile(root_.File("decrypt.out"), output);
    std::filesystem::remove(root_.File("decrypt.out"));
    return status;
  }
};

TEST_F(CrashRecoveryTest, AServerKilledInALongRequestLosesNothingItAnswered) {
  StartServer();
  const std::string request = LongRequest();
  // The server stops itself after each line it journals, twenty times, and
  // is killed there: in the middle of the request however busy the machine.
  testing::AskToStopAt("QorlnSrv", kStepLineJournalled);
  WriteRequest(kMerchant + "BIG.req", request);
  const std::string journal = root_.File(kMerchant + "BIG.qvh");
  for (int line = 1; line <= 20; ++line) {
    ASSERT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("QorlnSrv"); }, testing::Stretched(60s)));
    if (line == 20) break;
    testing::AskToStopAt("QorlnSrv", kStepLineJournalled);
    ASSERT_EQ(::kill(server_, SIGCONT), 0);
  }
  ASSERT_EQ(::kill(server_, SIGKILL), 0);
  ::waitpid(server_, nullptr, 0);
  server_ = -1;
  const std::size_t audited = AuditedFor(root_.File(kMerchant + "BIG")).size();
  ASSERT_GE(audited, 20u);

  // Its point of sale waits a second, and has given up by the next start:
  // the request is set aside, not answered.
  TMemIniFile settings(TMonitorSetup::FileName());
  settings.WriteString("SETUP", "ANSWERWAITTIME", "1");
  ASSERT_TRUE(settings.UpdateFile());
  std::this_thread::sleep_for(2500ms);
  LaunchServer();
  const std::string aside = MovedAsideFolder();
  EXPECT_EQ(ModeOf(aside), 0700u);
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "BIG.hld")));
  EXPECT_FALSE(FileExists(journal));

  // The request, encrypted, as its client wrote it.
  std::string held;
  ASSERT_TRUE(ReadWholeFile(aside + "/BIG.hld", held));
  EXPECT_EQ(ModeOf(aside + "/BIG.hld"), 0600u);
  std::string clear;
  ASSERT_TRUE(DecryptRequestContent(held, clear));
  EXPECT_EQ(clear, request);

  // The answers of the lines the audit shows answered (the kill may have come
  // between a line's audit entry and its answer, never the other way round).
  std::string answers;
  ASSERT_TRUE(ReadWholeFile(aside + "/BIG.qvh", answers));
  EXPECT_EQ(ModeOf(aside + "/BIG.qvh"), 0600u);
  const std::vector<std::string> lines = SplitTextLines(answers);
  EXPECT_TRUE(lines.size() == audited || lines.size() + 1 == audited) << lines.size() << " of " << audited;
  for (const std::string& line : lines) EXPECT_EQ(line, "\"YTRNING\"");

  const std::string interrupted = "Request file " + root_.File(kMerchant + "BIG.req") + " was interrupted: " +
                                  std::to_string(lines.size()) + " of " + std::to_string(kLines) +
                                  " lines were answered before the server stopped; see " + aside;
  EXPECT_NE(Log().find(interrupted), std::string::npos) << Log();
  const std::vector<TEventLogEntry> reported = AuditedFor(root_.File(kMerchant + "BIG"));
  ASSERT_FALSE(reported.empty());
  EXPECT_NE(std::find(reported.back().strings.begin(), reported.back().strings.end(), interrupted),
            reported.back().strings.end());

  // Not even the requests it wrote itself, now that they are kept.
  testing::ExpectNoCardNumbers(root_.Path());

  // The operator reads the request back.
  std::string output;
  EXPECT_EQ(Decrypt(aside + "/BIG.hld", output), 0);
  EXPECT_EQ(output, request);
  EXPECT_EQ(Decrypt(aside + "/BIG.qvh", output), 1);
  EXPECT_NE(output.find("cannot be decrypted"), std::string::npos) << output;
  EXPECT_EQ(Decrypt(aside + "/missing.hld", output), 1);
  EXPECT_NE(output.find("cannot read " + aside + "/missing.hld"), std::string::npos) << output;
  EXPECT_EQ(Decrypt("", output), 1);
  EXPECT_NE(output.find("/DECRYPT needs the path of the file to show"), std::string::npos) << output;
}

// The server killed at each step of putting a finished request's answer in
// place (written whole; ready under its hidden name; the hold deleted): at
// the next start the request gets that answer, whole, and nothing of it is
// set aside or answered twice.
class AnswerPlacingKillTest : public CrashRecoveryTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AnswerPlacingKillTest, TheAnswerIsInPlaceAfterTheNextStart) {
  StartServer();
  testing::AskToStopAt("QorlnSrv", GetParam());
  WriteRequest(kMerchant + "CUT.req", "C1,CLERK1,77," + kCard + ",3012,10.00,55555,ADDR,123\r\n" +
                                          "C1,CLERK1,78," + kCard + ",3012,12.00,55555,ADDR,123\r\n");
  ASSERT_TRUE(Eventually([&] { return testing::StoppedAtItsPoint("QorlnSrv"); }, std::chrono::seconds(60))) << Log();
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "CUT.ans")));
  ASSERT_EQ(::kill(server_, SIGKILL), 0);
  ::waitpid(server_, nullptr, 0);
  server_ = -1;

  LaunchServer();
  EXPECT_EQ(Answer(kMerchant + "CUT.ans"), "\"YTRNING\"\r\n\"YTRNING\"\r\n");
  for (const char* gone : {"CUT.hld", "CUT.qvh", ".CUT.ans.qvh"}) {
    EXPECT_FALSE(FileExists(root_.File(kMerchant + gone))) << gone;
  }
  EXPECT_FALSE(FileExists(root_.File("Quorlen/History"))) << "set aside";
  const std::string placed = "its answer is put in place: " + root_.File(kMerchant + "CUT.ans");
  EXPECT_NE(Log().find(placed), std::string::npos) << Log();
  bool audited = false;
  for (const TEventLogEntry& entry : AuditedFor(root_.File(kMerchant + "CUT"))) {
    for (const std::string& text : entry.strings) audited = audited || text.find(placed) != std::string::npos;
  }
  EXPECT_TRUE(audited);
  testing::ExpectNoCardNumbers(root_.Path());
}

INSTANTIATE_TEST_SUITE_P(EachStep, AnswerPlacingKillTest,
                         ::testing::Values("answer-written", "answer-ready", "hold-deleted"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

// Files of a run that ended without a crash's partial answer: requests and
// hold files kept encrypted, answers as they are, all for the server's user only.
TEST_F(CrashRecoveryTest, FilesLeftFromTheLastRunAreKeptForTheOperatorOnly) {
  const std::string sale = "C1,CLERK1,77," + kCard + ",3012,10.00,55555,ADDR,123\r\n";
  WriteRequest(kMerchant + "WAITING.req", sale);
  root_.Write(kMerchant + "OLD.ans", "\"YOLD\"\r\n");
  StartServer();
  const std::string aside = MovedAsideFolder();
  EXPECT_EQ(ModeOf(aside + "/WAITING.req"), 0600u);
  EXPECT_EQ(ModeOf(aside + "/OLD.ans"), 0600u);
  std::string answer;
  ASSERT_TRUE(ReadWholeFile(aside + "/OLD.ans", answer));
  EXPECT_EQ(answer, "\"YOLD\"\r\n");
  std::string output;
  EXPECT_EQ(Decrypt(aside + "/WAITING.req", output), 0);
  EXPECT_EQ(output, sale);
  // Not even the requests it wrote itself, now that they are kept.
  testing::ExpectNoCardNumbers(root_.Path());
}

// What a restart leaves to the points of sale: an answer placed and not yet
// read, and a request dropped while the server was down.
class RestartTest : public CrashRecoveryTest {
 protected:
  static std::string Sale(int item, const std::string& amount) {
    return "C1,CLERK1," + std::to_string(item) + "," + kCard + ",3012," + amount + ",55555,ADDR,123\r\n";
  }

  void ShutDown() {
    EXPECT_EQ(testing::WaitExit(testing::Start({Program(), "/SHUTDOWN"}, root_.File("shutdown.out"))), 0);
    EXPECT_EQ(testing::WaitExit(server_), 0);
    server_ = -1;
  }

  void Kill() {
    ASSERT_EQ(::kill(server_, SIGKILL), 0);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
  }

  // A sale answered and its answer left unread, vouched for by the record of
  // the answers placed (its line is written and synced before the answer is
  // renamed into place).
  void PlaceAnUnreadSaleAnswer(struct stat& placed) {
    WriteRequest(kMerchant + "SALE.req", Sale(1, "10.00"));
    ASSERT_EQ(Answer(kMerchant + "SALE.ans"), "\"YTRNING\"\r\n");
    ASSERT_EQ(::lstat(root_.File(kMerchant + "SALE.ans").c_str(), &placed), 0);
    ASSERT_TRUE(Eventually([&] {
      std::string record;
      return ReadWholeFile(root_.File("Quorlen/Restart/PlacedAnswers"), record) &&
             record.find("SALE.ans") != std::string::npos;
    })) << Log();
  }

  // The files the start-ups set aside, by name.
  std::vector<std::string> SetAside() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& folder : std::filesystem::directory_iterator(root_.File("Quorlen/History"), error)) {
      if (!folder.is_directory()) continue;
      for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
      }
    }
    return names;
  }

  bool IsSetAside(const std::string& name) const {
    const std::vector<std::string> names = SetAside();
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  // A file of the root written `ago` before now.
  void WrittenAgo(const std::string& relative, std::chrono::seconds ago) {
    timespec times[2];
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &times[0]), 0);
    times[0].tv_sec -= ago.count();
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, root_.File(relative).c_str(), times, 0), 0);
  }

  // The mark of when the server last ran, moved to `ago` before now.
  void MarkLastRun(std::chrono::seconds ago) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t at = (std::int64_t{now.tv_sec} - ago.count()) * 1'000'000'000 + now.tv_nsec;
    root_.Write("Quorlen/Restart/LastRun", std::to_string(at) + "\n");
  }
};

// An approved answer placed and not read, then "/SHUTDOWN" and a start, or a
// kill and a start 5 s later: the answer is still there as it was, and a
// request under its name meanwhile is set aside until it is read.
class AnswerAcrossRestartTest : public RestartTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AnswerAcrossRestartTest, AnAnswerNotYetReadStandsAcrossTheRestart) {
  const bool killed = GetParam();
  StartServer();
  const std::string answer = "\"YTRNING\"\r\n";
  struct stat placed {};
  ASSERT_NO_FATAL_FAILURE(PlaceAnUnreadSaleAnswer(placed));
  if (killed) {
    Kill();
    std::this_thread::sleep_for(5s);  // as the unit starts it again
  } else {
    ShutDown();
  }
  LaunchServer();
  const std::string stays = "Answer file " + root_.File(kMerchant + "SALE.ans") +
                            " placed by the last run and not yet read stays in place";
  EXPECT_NE(Log().find(stays), std::string::npos) << Log();
  std::string read;
  ASSERT_TRUE(ReadWholeFile(root_.File(kMerchant + "SALE.ans"), read));
  EXPECT_EQ(read, answer);
  struct stat now {};
  ASSERT_EQ(::lstat(root_.File(kMerchant + "SALE.ans").c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, placed.st_ino);
  EXPECT_FALSE(IsSetAside("SALE.ans"));

  // More under its name before the answer is read: the rest of the one answered.
  WriteRequest(kMerchant + "SALE.req", Sale(2, "12.00"));
  ASSERT_TRUE(Eventually([&] { return !FileExists(root_.File(kMerchant + "SALE.req")); })) << Log();
  // The log's line follows the file's move.
  EXPECT_TRUE(Eventually([&] {
    return Log().find("was made while its name's request was answered, its answer not yet read") !=
           std::string::npos;
  })) << Log();
  ASSERT_TRUE(ReadWholeFile(root_.File(kMerchant + "SALE.ans"), read));
  EXPECT_EQ(read, answer);

  // Read: the next request of the name is a new one, and answered.
  std::filesystem::remove(root_.File(kMerchant + "SALE.ans"));
  WriteRequest(kMerchant + "SALE.req", Sale(3, "13.01"));
  EXPECT_EQ(Answer(kMerchant + "SALE.ans"), "\"N Decline training transaction\"\r\n");
  testing::ExpectNoCardNumbers(root_.Path());
}

INSTANTIATE_TEST_SUITE_P(ShutdownOrKill, AnswerAcrossRestartTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "KilledAndStarted5sLater" : "ShutDownAndStarted");
                         });

// An answer of a run that ended longer ago than a point of sale waits: its
// point of sale gave up, and it is set aside as before.
TEST_F(RestartTest, AnAnswerOlderThanTheLongestWaitIsSetAside) {
  StartServer();
  {
    TMemIniFile settings(TMonitorSetup::FileName());
    settings.WriteString("SETUP", "ANSWERWAITTIME", "1");
    ASSERT_TRUE(settings.UpdateFile());
  }
  WriteRequest(kMerchant + "OLD.req", Sale(1, "10.00"));
  ASSERT_EQ(Answer(kMerchant + "OLD.ans"), "\"YTRNING\"\r\n");
  ShutDown();
  std::this_thread::sleep_for(2s);  // older than the one second it waits
  LaunchServer();
  EXPECT_TRUE(Eventually([&] { return IsSetAside("OLD.ans"); }, 10s)) << Log();
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "OLD.ans")));
}

// The unit starts a server that crashes again and again (each start killed
// once it listens) while its points of sale have not read their answers yet:
// the record of the answers placed keeps one line per answer through every
// start, and at the end every answer still stands. (10,000 answers through 40
// starts were run by hand.)
TEST_F(RestartTest, UnreadAnswersStandThroughACrashLoop) {
  constexpr int kAnswers = 300;
  constexpr int kStarts = 6;
  StartServer();
  const auto name = [](int i) { return "L" + std::to_string(i); };
  for (int i = 0; i < kAnswers; ++i) WriteRequest(kMerchant + name(i) + ".req", Sale(i, "10.00"));
  const auto recordLines = [&] {
    std::string record;
    if (!ReadWholeFile(root_.File("Quorlen/Restart/PlacedAnswers"), record)) return -1L;
    return static_cast<long>(std::count(record.begin(), record.end(), '\n'));
  };
  // Every request finished, not only answered: a kill between an answer's
  // record and the end of its request leaves a hold the next start answers
  // again, a line of its own.
  const auto holdsLeft = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(root_.File(kMerchant))) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".hld" || extension == ".qvh") return true;
    }
    return false;
  };
  ASSERT_TRUE(Eventually([&] { return recordLines() == kAnswers && !holdsLeft(); }, testing::Stretched(60s)))
      << Log();
  for (int start = 0; start < kStarts; ++start) {
    Kill();
    LaunchServer();
    EXPECT_EQ(recordLines(), kAnswers) << "start " << start;
  }
  Kill();
  LaunchServer();
  EXPECT_EQ(SetAside(), std::vector<std::string>()) << Log();
  for (int i = 0; i < kAnswers; ++i) EXPECT_TRUE(FileExists(root_.File(kMerchant + name(i) + ".ans"))) << name(i);
  EXPECT_NE(Log().find(std::to_string(kAnswers) + " answer files placed by the last run and not yet read stay in "
                       "place for their points of sale: " + std::to_string(kAnswers) + " in "),
            std::string::npos)
      << Log();
}

// The wall clock set an hour forward or back while the server was down for 5
// s (as NTP or an administrator sets it at boot): the answer placed and not
// read stands, and the request dropped meanwhile is answered.
class ClockSetBetweenRunsTest : public RestartTest, public ::testing::WithParamInterface<int> {};

TEST_P(ClockSetBetweenRunsTest, TheUnreadAnswerStandsAndTheWindowsRequestIsAnswered) {
  StartServer();
  const std::string answer = "\"YTRNING\"\r\n";
  struct stat placed {};
  ASSERT_NO_FATAL_FAILURE(PlaceAnUnreadSaleAnswer(placed));
  Kill();
  WriteRequest(kMerchant + "WINDOW.req", Sale(2, "10.00"));
  std::this_thread::sleep_for(5s);
  ::setenv("QUORLEN_TEST_WALL_CLOCK_OFFSET_S", std::to_string(GetParam()).c_str(), 1);
  LaunchServer();
  ::unsetenv("QUORLEN_TEST_WALL_CLOCK_OFFSET_S");
  EXPECT_EQ(Answer(kMerchant + "WINDOW.ans"), "\"YTRNING\"\r\n") << Log();
  std::string read;
  ASSERT_TRUE(ReadWholeFile(root_.File(kMerchant + "SALE.ans"), read));
  EXPECT_EQ(read, answer);
  struct stat now {};
  ASSERT_EQ(::lstat(root_.File(kMerchant + "SALE.ans").c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, placed.st_ino);
  EXPECT_EQ(SetAside(), std::vector<std::string>()) << Log();
}

INSTANTIATE_TEST_SUITE_P(HourForwardOrBack, ClockSetBetweenRunsTest, ::testing::Values(3600, -3600),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param > 0 ? "AnHourForward" : "AnHourBack");
                         });

// A request dropped while the server was down for a restart is answered; one
// from a run that ended an hour before is set aside, as the point of sale that
// sent it gave up long ago.
TEST_F(RestartTest, ARequestOfTheRestartWindowIsAnsweredOneOfAnHourAgoSetAside) {
  StartServer();
  ShutDown();
  MarkLastRun(5s);
  WriteRequest(kMerchant + "WINDOW.req", Sale(1, "10.00"));
  LaunchServer();
  EXPECT_EQ(Answer(kMerchant + "WINDOW.ans"), "\"YTRNING\"\r\n");
  EXPECT_FALSE(IsSetAside("WINDOW.req"));

  ShutDown();
  MarkLastRun(3600s);
  WriteRequest(kMerchant + "HOUR.req", Sale(2, "10.00"));
  // Written an hour ago: a request is as old as its writing, not its finding.
  WrittenAgo(kMerchant + "HOUR.req", 3600s);
  LaunchServer();
  EXPECT_TRUE(IsSetAside("HOUR.req")) << Log();
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "HOUR.req")));
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "HOUR.ans")));
  EXPECT_NE(Log().find("Request file left from the last run moved: " + root_.File(kMerchant + "HOUR.req")),
            std::string::npos)
      << Log();
}

// A point of sale that gave up on its own time-out while the server was down,
// kept its file and sent the sale again under another name: after a stop
// longer than the terminal waits, the sale is answered once, under its new
// name; the file its point of sale gave up on is set aside, traced and
// audited, never answered (a real host would have charged it twice).
TEST_F(RestartTest, ASaleSentAgainUnderAnotherNameWhileTheServerWasDownIsAnsweredOnce) {
  StartServer();
  ShutDown();
  MarkLastRun(200s);
  WriteRequest(kMerchant + "GAVEUP.req", Sale(1, "10.00"));
  WrittenAgo(kMerchant + "GAVEUP.req", 150s);  // its point of sale waited 90 s, then sent it again
  WriteRequest(kMerchant + "AGAIN.req", Sale(1, "10.00"));
  LaunchServer();
  EXPECT_EQ(Answer(kMerchant + "AGAIN.ans"), "\"YTRNING\"\r\n") << Log();
  EXPECT_TRUE(IsSetAside("GAVEUP.req")) << Log();
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "GAVEUP.req")));
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "GAVEUP.ans")));
  const std::string notWaited = "Request file " + root_.File(kMerchant + "GAVEUP.req") +
                                " was written longer ago than its point of sale waits for an answer; it is not "
                                "answered";
  EXPECT_NE(Log().find(notWaited), std::string::npos) << Log();
  bool audited = false;
  for (const TEventLogEntry& entry : AuditedFor(root_.File(kMerchant + "GAVEUP"))) {
    for (const std::string& text : entry.strings) audited = audited || text.find(notWaited) != std::string::npos;
  }
  EXPECT_TRUE(audited);

  // The same within a short stop: what the mark says came after the last
  // run counts only as long as its point of sale waits.
  ShutDown();
  MarkLastRun(5s);
  WriteRequest(kMerchant + "OLDER.req", Sale(2, "10.00"));
  WrittenAgo(kMerchant + "OLDER.req", 150s);
  WriteRequest(kMerchant + "NEWER.req", Sale(2, "10.00"));
  LaunchServer();
  EXPECT_EQ(Answer(kMerchant + "NEWER.ans"), "\"YTRNING\"\r\n") << Log();
  EXPECT_TRUE(IsSetAside("OLDER.req")) << Log();
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "OLDER.ans")));
}

// An answer the last run left ready that its folder refuses at start joins
// the loop's tries: its point of sale has it within seconds of the folder
// taking it again, with no start in between.
TEST_F(RestartTest, AnAnswerItsFolderRefusesAtStartIsPlacedOnceTheFolderTakesIt) {
  StartServer();
  testing::AskToStopAt("QorlnSrv", "answer-ready");
  WriteRequest(kMerchant + "LOCKED.req", Sale(1, "10.00"));
  ASSERT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("QorlnSrv"); })) << Log();
  Kill();
  testing::UnwritableFolder folder(root_.File(kMerchant));
  if (!folder.Hold()) GTEST_SKIP() << "this file system cannot make a folder unwritable for this user";
  LaunchServer();
  const std::string hold = root_.File(kMerchant + "LOCKED.hld");
  ASSERT_TRUE(Eventually([&] { return Log().find(hold + " cannot be put in place now") != std::string::npos; }))
      << Log();
  std::this_thread::sleep_for(3s);  // the folder stays so for a while
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "LOCKED.ans")));
  ASSERT_TRUE(folder.Release());
  EXPECT_TRUE(Eventually([&] { return FileExists(root_.File(kMerchant + "LOCKED.ans")); }, 5s)) << Log();
  EXPECT_EQ(Answer(kMerchant + "LOCKED.ans"), "\"YTRNING\"\r\n");
  EXPECT_FALSE(FileExists(hold));
  EXPECT_FALSE(FileExists(root_.File(kMerchant + ".LOCKED.ans.qvh")));
  EXPECT_FALSE(IsSetAside("LOCKED.hld"));
}

// A drop of many requests at once, the server killed in the middle of the
// drain and started again a second later: the requests of the batch it had
// taken but not begun go back and are answered, so every request is answered
// once, with its own outcome, and nothing of the drop is set aside. (The
// same with 1,500 requests and the kill 2 s into the drain was run by hand.)
TEST_F(RestartTest, ADropKilledInItsDrainIsAnsweredOnceWholly) {
  constexpr int kRequests = 400;
  StartServer();
  const std::string received = root_.File("pos/received/");
  ASSERT_TRUE(ForceDirectories(received));
  // Written under hidden names, which the server leaves alone, then renamed
  // into place at once.
  // Every third a fixed record (".inp"), whose format reads no request
  // back in the form the server keeps its holds in.
  const auto name = [](int i) { return "D" + std::to_string(i); };
  const auto cents = [](int i) { return 100 + i; };
  const auto fixed = [](int i) { return i % 3 == 1; };
  const auto file = [&](int i, const char* line, const char* record) { return name(i) + (fixed(i) ? record : line); };
  for (int i = 0; i < kRequests; ++i) {
    pointOfSaleRequests_.push_back(file(i, ".req", ".inp"));
    char amount[16];
    std::snprintf(amount, sizeof amount, "%d.%02d", cents(i) / 100, cents(i) % 100);
    std::string text = Sale(i, amount);
    if (fixed(i)) {
      text.assign(256, ' ');
      for (const auto& [column, value] : {std::pair<std::size_t, std::string>{61, "01"}, {37, kCard}, {57, "1230"},
                                          {64, amount}, {190, name(i)}}) {
        text.replace(column - 1, value.size(), value);
      }
    }
    root_.Write(kMerchant + "." + file(i, ".req", ".inp"), text);
  }
  for (int i = 0; i < kRequests; ++i) {
    ASSERT_EQ(std::rename(root_.File(kMerchant + "." + file(i, ".req", ".inp")).c_str(),
                          root_.File(kMerchant + file(i, ".req", ".inp")).c_str()),
              0);
  }
  // The point of sale takes each answer as it comes; a second answer to one
  // request would be taken too, and counted. Each is its own by the training
  // rule on its amount (approved when even), a record's by its name too.
  std::vector<int> answers(kRequests, 0);
  std::vector<std::string> wrong;
  const auto own = [&](int i, const std::string& text) {
    const bool approved = cents(i) % 2 == 0;
    if (!fixed(i)) return text == (approved ? "\"YTRNING\"\r\n" : "\"N Decline training transaction\"\r\n");
    const std::string result = approved ? "CAPTURED" : "NOT CAPTURED";
    return text.size() >= 128 && text.substr(0, 21) == result + std::string(21 - result.size(), ' ') &&
           text.substr(59, 10) == name(i) + std::string(10 - name(i).size(), ' ');
  };
  const auto take = [&] {
    int taken = 0;
    for (int i = 0; i < kRequests; ++i) {
      const std::string answer = root_.File(kMerchant + file(i, ".ans", ".out"));
      const std::string kept = received + name(i) + "." + std::to_string(answers[i]);
      if (std::rename(answer.c_str(), kept.c_str()) != 0) continue;
      ++answers[i];
      ++taken;
      std::string text;
      if (!ReadWholeFile(kept, text) || !own(i, text)) wrong.push_back(name(i) + ": " + text);
    }
    return taken;
  };
  const auto holding = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(root_.File(kMerchant))) {
      if (entry.path().extension() == ".hld" || entry.path().extension() == ".pro") return true;
    }
    return false;
  };
  // Killed once the drain is under way, with a batch held.
  int taken = 0;
  ASSERT_TRUE(Eventually([&] {
    taken += take();
    return taken > 0 && holding();
  })) << Log();
  Kill();
  // The unit starts it again a second later; the point of sale takes what
  // was answered before the kill meanwhile.
  const auto killed = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < killed + 1s) {
    take();
    std::this_thread::sleep_for(10ms);
  }
  LaunchServer();
  const auto all = [&] {
    take();
    return std::all_of(answers.begin(), answers.end(), [](int n) { return n > 0; });
  };
  EXPECT_TRUE(Eventually(all, testing::Stretched(60s))) << Log();
  std::this_thread::sleep_for(500ms);  // a second answer to any of them would come now
  take();
  for (int i = 0; i < kRequests; ++i) EXPECT_EQ(answers[i], 1) << name(i);
  EXPECT_EQ(wrong, std::vector<std::string>());
  EXPECT_EQ(SetAside(), std::vector<std::string>()) << Log();
  const std::string log = Log();
  int again = 0;
  for (std::size_t at = 0; (at = log.find("was taken but not begun", at)) != std::string::npos; ++at) ++again;
  std::printf("%d requests; the kill found %d taken but not begun\n", kRequests, again);
}

}  // namespace
}  // namespace quorlen
