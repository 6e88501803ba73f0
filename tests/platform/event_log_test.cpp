#include "platform/event_log.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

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
