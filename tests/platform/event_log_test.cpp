#include "platform/event_log.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/logged_text.h"
#include "platform/system_root.h"

#include "tests/support/audit_capture.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

TEST_F(TempRootTest, FileSinkKeepsEveryEntryWholeAndInOrder) {
  testing::AuditCapture audit;
  testing::FixClock(2026, 3, 4, 5, 6, 7);
  auto source = RegisterEventSource("Quorlen Server");
  ASSERT_TRUE(source);
  ASSERT_TRUE(source->Report(TEventType::Warning, 0, 9, {"N/A", "clerk", "Return", "a\tb\nc\\d", ""}));
  ASSERT_TRUE(source->Report(TEventType::Information, 0, 1, {"Manager", "clerk", "Success"}));

  const auto entries = audit.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].time, "2026-03-04 05:06:07");
  EXPECT_EQ(entries[0].source, "Quorlen Server");
  EXPECT_EQ(entries[0].type, TEventType::Warning);
  EXPECT_EQ(entries[0].eventId, 9u);
  EXPECT_EQ(entries[0].strings, (std::vector<std::string>{"N/A", "clerk", "Return", "a\tb\nc\\d", ""}));
  EXPECT_EQ(entries[1].type, TEventType::Information);
  EXPECT_EQ(entries[1].eventId, 1u);
}

// A string that quotes a request's value of megabytes keeps its first bytes
// (the run of digits the cut falls into masked whole) and its size; the
// entry's other strings stay whole.
TEST_F(TempRootTest, AnEntrysOversizeStringIsCutWithItsSize) {
  testing::AuditCapture audit;
  auto source = RegisterEventSource("Quorlen Server");
  ASSERT_TRUE(source);
  const std::string value = "Invalid amount " + std::string(std::size_t{4} << 20, '9');
  const std::string full(kLoggedTextLimit, 'x');
  ASSERT_TRUE(source->Report(TEventType::Warning, 0, 9, {"N/A", value, full}));
  const auto entries = audit.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].strings, (std::vector<std::string>{
                                    "N/A",
                                    "Invalid amount " + std::string(kLoggedTextLimit - 15, 'X') + "... (4194319 bytes)",
                                    full}));
}

// Without a file named by the environment and without a syslog socket, every
// entry is kept in the fallback file and the process warns once.
class EventLogFallbackTest : public TempRootTest {
 protected:
  EventLogFallbackTest() {
    ::unsetenv(kEventLogFileVariable);
    SetSyslogSocketForTesting(root_.File("run/no-syslog"));
    SetEventLogWarningSink([this](const std::string& text) { warnings_.push_back(text); });
  }
  ~EventLogFallbackTest() override {
    SetEventLogWarningSink({});
    SetSyslogSocketForTesting("");
  }
  std::vector<std::string> warnings_;
};

TEST_F(EventLogFallbackTest, EntriesLandInTheAuditFileWithOneWarning) {
  const std::string path = root_.File("Logs/audit.log");
  EXPECT_EQ(AuditFallbackPath(), path);
  auto source = RegisterEventSource("Quorlen Server");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(source->Report(TEventType::Warning, 0, 9, {"N/A", "clerk", "Return", "line\nbreak", ""}));
  EXPECT_TRUE(source->Report(TEventType::Information, 0, 1, {"Manager", "clerk", "Success"}));
  const std::string err = ::testing::internal::GetCapturedStderr();

  const auto entries = ReadEventLogFile(path);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].source, "Quorlen Server");
  EXPECT_EQ(entries[0].eventId, 9u);
  EXPECT_EQ(entries[0].strings, (std::vector<std::string>{"N/A", "clerk", "Return", "line\nbreak", ""}));
  EXPECT_EQ(entries[1].strings, (std::vector<std::string>{"Manager", "clerk", "Success"}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(root_.File("Logs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find(path), std::string::npos) << warnings_[0];
  EXPECT_EQ(err, warnings_[0] + "\n");
}

// The audit's own file is bounded as the server's trace is: past ten
// million bytes it is moved aside under a dated name, the ten newest kept,
// and no entry is lost in the move.
TEST_F(EventLogFallbackTest, TheAuditFileIsMovedAsideAtItsBoundAndTheNewestTenKept) {
  const std::string path = root_.File("Logs/audit.log");
  ASSERT_TRUE(ForceDirectories(root_.File("Logs"), 0700));
  for (int month = 1; month <= 10; ++month) {
    char name[64];
    std::snprintf(name, sizeof name, "Logs/audit.log %02d-01-2020 00-00-00.log", month);
    ASSERT_TRUE(WriteFileAtomic(root_.File(name), "", 0600));
  }
  auto source = RegisterEventSource("VURazodiru");
  ::testing::internal::CaptureStderr();
  // No string of an entry is longer than its bound: an entry of a million
  // bytes is five hundred strings of two thousand.
  const std::vector<std::string> big(500, std::string(2000, 'x'));
  int entries = 0;
  struct stat st {};
  for (; entries < 20; ++entries) {
    std::vector<std::string> strings = {std::to_string(entries)};
    strings.insert(strings.end(), big.begin(), big.end());
    ASSERT_TRUE(source->Report(TEventType::Warning, 0, 0, strings));
    if (::stat(path.c_str(), &st) != 0) break;  // moved aside; the next entry makes it again
  }
  // Ten million bytes: ten entries of a million and their fields.
  EXPECT_EQ(entries + 1, 10);
  ASSERT_TRUE(source->Report(TEventType::Information, 0, 0, {"after the move"}));
  (void)::testing::internal::GetCapturedStderr();

  const auto fresh = ReadEventLogFile(path);
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].strings, (std::vector<std::string>{"after the move"}));
  std::vector<std::string> rotated;
  for (const auto& entry : std::filesystem::directory_iterator(root_.File("Logs"))) {
    if (entry.path().filename() != "audit.log") rotated.push_back(entry.path().string());
  }
  EXPECT_EQ(rotated.size(), 10u);
  EXPECT_FALSE(FileExists(root_.File("Logs/audit.log 01-01-2020 00-00-00.log")));
  EXPECT_TRUE(FileExists(root_.File("Logs/audit.log 02-01-2020 00-00-00.log")));
  std::size_t moved = 0;
  for (const std::string& file : rotated) moved += ReadEventLogFile(file).size();
  EXPECT_EQ(moved, static_cast<std::size_t>(entries + 1));
}

TEST_F(EventLogFallbackTest, AnUnwritableFallbackFileIsReportedAsAFailure) {
  // A folder where the file should be: nothing can be appended.
  ASSERT_TRUE(ForceDirectories(root_.File("Logs/audit.log")));
  auto source = RegisterEventSource("Quorlen Server");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(source->Report(TEventType::Information, 0, 1, {"Manager", "clerk", "Success"}));
  EXPECT_FALSE(source->Report(TEventType::Information, 0, 1, {"Manager", "clerk", "Success"}));
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("cannot be written"), std::string::npos) << warnings_[0];
}

int BindSyslog(const std::string& socketPath) {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) return -1;
  std::strcpy(address.sun_path, socketPath.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

std::string Received(int fd) {
  char datagram[4096] = {};
  const ssize_t received = ::recv(fd, datagram, sizeof datagram - 1, MSG_DONTWAIT);
  return received > 0 ? std::string(datagram, static_cast<std::size_t>(received)) : std::string();
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The connection to the system log is kept between entries; a log that was
// started again (a new socket under the same name) or went away loses no entry.
TEST_F(EventLogFallbackTest, ASyslogStartedAgainOrGoneLosesNoEntry) {
  const std::string socketPath = root_.File("run/syslog");
  ASSERT_TRUE(ForceDirectories(root_.File("run")));
  int fd = BindSyslog(socketPath);
  ASSERT_GE(fd, 0);
  SetSyslogSocketForTesting(socketPath);
  auto source = RegisterEventSource("Quorlen Test");
  EXPECT_TRUE(source->Report(TEventType::Information, 0, 2, {"a", "1"}));
  EXPECT_TRUE(source->Report(TEventType::Information, 0, 2, {"a", "2"}));
  EXPECT_TRUE(EndsWith(Received(fd), "event 2: a | 1"));
  EXPECT_TRUE(EndsWith(Received(fd), "event 2: a | 2"));

  ::close(fd);
  ::unlink(socketPath.c_str());
  fd = BindSyslog(socketPath);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(source->Report(TEventType::Information, 0, 2, {"a", "3"}));
  EXPECT_TRUE(EndsWith(Received(fd), "event 2: a | 3"));

  ::close(fd);
  ::unlink(socketPath.c_str());
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(source->Report(TEventType::Information, 0, 2, {"a", "4"}));
  ::testing::internal::GetCapturedStderr();
  const auto entries = ReadEventLogFile(root_.File("Logs/audit.log"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].strings, (std::vector<std::string>{"a", "4"}));
  EXPECT_EQ(warnings_.size(), 1u);
}

// The audit file's name is looked at once a second at most: an entry that
// went into the file after it was removed is written again into the new one.
TEST_F(TempRootTest, AnAuditFileRemovedWhileEntriesComeLosesNone) {
  testing::AuditCapture audit;
  auto source = RegisterEventSource("Quorlen Server");
  ASSERT_TRUE(source->Report(TEventType::Information, 0, 2, {"entry", "before"}));
  const std::string file = audit.Path();
  ASSERT_EQ(::unlink(file.c_str()), 0);
  ASSERT_TRUE(source->Report(TEventType::Information, 0, 2, {"entry", "after"}));
  // Entries go on until the removal is seen (within about a second).
  int ticks = 0;
  while (ReadEventLogFile(file).empty() && ticks < 1000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(source->Report(TEventType::Information, 0, 2, {"tick", std::to_string(ticks++)}));
  }
  std::vector<std::vector<std::string>> strings;
  for (const auto& entry : ReadEventLogFile(file)) strings.push_back(entry.strings);
  ASSERT_FALSE(strings.empty());
  // The entry before the removal was written after the last look: it may
  // have gone into the removed file after the removal, so it comes again.
  ASSERT_EQ(strings.size(), static_cast<std::size_t>(ticks + 2));
  EXPECT_EQ(strings[0], (std::vector<std::string>{"entry", "before"}));
  EXPECT_EQ(strings[1], (std::vector<std::string>{"entry", "after"}));
  for (int i = 0; i < ticks; ++i) EXPECT_EQ(strings[i + 2], (std::vector<std::string>{"tick", std::to_string(i)}));
}

TEST_F(EventLogFallbackTest, AListeningSyslogSocketTakesTheEntries) {
  const std::string socketPath = root_.File("run/syslog");
  ASSERT_TRUE(ForceDirectories(root_.File("run")));
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  SetSyslogSocketForTesting(socketPath);

  EXPECT_TRUE(RegisterEventSource("Quorlen Test")->Report(TEventType::Information, 0, 2, {"a", "b"}));
  // The program's name is the identifier (`journalctl -t` selects it; a
  // source with a blank could not be), the source leads the entry's text.
  char datagram[4096] = {};
  const ssize_t received = ::recv(fd, datagram, sizeof datagram - 1, MSG_DONTWAIT);
  ::close(fd);
  ASSERT_GT(received, 0);
  const std::string entry(datagram, static_cast<std::size_t>(received));
  const std::string identifier = std::string(program_invocation_short_name) + "[" + std::to_string(::getpid()) + "]: ";
  EXPECT_EQ(entry.rfind("<14>", 0), 0u) << entry;
  const std::size_t at = entry.find(identifier);
  ASSERT_NE(at, std::string::npos) << entry;
  EXPECT_EQ(entry.substr(at + identifier.size()), "Quorlen Test: event 2: a | b");
  EXPECT_EQ(std::string(program_invocation_short_name).find(' '), std::string::npos);
  EXPECT_FALSE(FileExists(root_.File("Logs/audit.log")));
  EXPECT_TRUE(warnings_.empty());
}

}  // namespace
}  // namespace quorlen
