// The hidden window's stand-in: found by class, messages posted to it, and the
// start-up clean-up and the command switches that use it.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/message_window.h"
#include "server/loop/server_command_line.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::TempRootTest;

class Received {
 public:
  void Add(unsigned message) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(message);
    changed_.notify_all();
  }
  std::vector<unsigned> WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return messages_.size() >= count; });
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<unsigned> messages_;
};

using MessageWindowTest = TempRootTest;

TEST_F(MessageWindowTest, AWindowIsFoundByItsClassAndReceivesPostedMessages) {
  EXPECT_FALSE(FindWindowOfClass(kMonitorWindowClass));
  EXPECT_FALSE(PostWindowMessage(kMonitorWindowClass, kShowMonitorMessage));

  Received received;
  TMessageWindow window;
  ASSERT_TRUE(window.Create(kMonitorWindowClass, [&](unsigned m) { received.Add(m); }));
  EXPECT_TRUE(FindWindowOfClass(kMonitorWindowClass));
  EXPECT_FALSE(FindWindowOfClass("AnotherClass"));
  EXPECT_TRUE(PostWindowMessage(kMonitorWindowClass, kShowMonitorMessage));
  EXPECT_TRUE(PostWindowMessage(kMonitorWindowClass, kShutdownMessage));
  EXPECT_EQ(received.WaitFor(2), (std::vector<unsigned>{1025, 1026}));

  struct stat st {};
  ASSERT_EQ(::stat(MessageWindowPath(kMonitorWindowClass).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  window.Destroy();
  EXPECT_FALSE(FindWindowOfClass(kMonitorWindowClass));
}

TEST_F(MessageWindowTest, ASecondWindowOfTheClassIsRefusedWhileTheFirstAnswers) {
  TMessageWindow first;
  TMessageWindow second;
  ASSERT_TRUE(first.Create(kMonitorWindowClass, [](unsigned) {}));
  EXPECT_FALSE(second.Create(kMonitorWindowClass, [](unsigned) {}));
  EXPECT_TRUE(FindWindowOfClass(kMonitorWindowClass));
}

TEST_F(MessageWindowTest, TheSocketLeftByADeadServerIsReplaced) {
  // A bound socket nobody listens on any more, as a crashed server leaves it.
  const std::string path = MessageWindowPath(kMonitorWindowClass);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  EXPECT_FALSE(FindWindowOfClass(kMonitorWindowClass));

  Received received;
  TMessageWindow window;
  ASSERT_TRUE(window.Create(kMonitorWindowClass, [&](unsigned m) { received.Add(m); }));
  EXPECT_TRUE(PostWindowMessage(kMonitorWindowClass, kShutdownMessage));
  EXPECT_EQ(received.WaitFor(1), std::vector<unsigned>{1026});
}

TEST_F(MessageWindowTest, ShutdownPostsAtMostElevenTimesAndNoneWithoutAServer) {
  EXPECT_EQ(PostShutdownMessages(11), 0);
  Received received;
  TMessageWindow window;
  ASSERT_TRUE(window.Create(kMonitorWindowClass, [&](unsigned m) { received.Add(m); }));
  EXPECT_EQ(PostShutdownMessages(11), 11);
  EXPECT_EQ(received.WaitFor(11).size(), 11u);
}

// A sent message is taken only when the window's program says so: one that
// takes it, one whose program drops it unsaid, one that holds it unsaid (a
// hung program whose socket thread still runs), and no window at all.
TEST_F(MessageWindowTest, ASentMessageIsTakenOnlyWhenTheProgramSaysSo) {
  enum class TProgram { Takes, Drops, Holds, Refuses, RefusesLong };
  struct Case {
    TProgram program;
    TSendResult result;
    // What the sender reads of a refusal.
    std::string refusal;
  };
  const std::string line = "the set-up form holds the place\nand\r\x01 says why";
  const std::string longLine(3 * kWindowRefusalLimit, 'x');
  const Case cases[] = {
      {TProgram::Takes, TSendResult::Taken, ""},
      {TProgram::Drops, TSendResult::NotTaken, ""},
      {TProgram::Holds, TSendResult::NotTaken, ""},
      // One line, its control bytes gone; a long one cut at the limit.
      {TProgram::Refuses, TSendResult::Refused, "the set-up form holds the place and  says why"},
      {TProgram::RefusesLong, TSendResult::Refused, std::string(kWindowRefusalLimit, 'x')},
  };
  EXPECT_EQ(SendWindowMessage(kMonitorWindowClass, kShowMonitorMessage, 200ms), TSendResult::NoWindow);
  for (const Case& c : cases) {
    Received received;
    std::vector<TMessageWindow::Taken> held;
    std::mutex heldLock;
    TMessageWindow window;
    ASSERT_TRUE(window.Create(kMonitorWindowClass, TMessageWindow::TakingHandler([&](unsigned m, auto taken) {
                                received.Add(m);
                                if (c.program == TProgram::Takes && taken) taken();
                                if (c.program == TProgram::Refuses) taken.Refuse(line);
                                if (c.program == TProgram::RefusesLong) taken.Refuse(longLine);
                                const std::lock_guard lock(heldLock);
                                if (c.program == TProgram::Holds) held.push_back(std::move(taken));
                              })));
    std::string refusal;
    EXPECT_EQ(SendWindowMessage(kMonitorWindowClass, kShowMonitorMessage, 500ms, &refusal), c.result)
        << static_cast<int>(c.program);
    EXPECT_EQ(refusal, c.refusal) << static_cast<int>(c.program);
    EXPECT_EQ(received.WaitFor(1), std::vector<unsigned>{kShowMonitorMessage});
    // A plain post to the same window is handed over and not answered.
    EXPECT_TRUE(PostWindowMessage(kMonitorWindowClass, kShutdownMessage));
    EXPECT_EQ(received.WaitFor(2), (std::vector<unsigned>{kShowMonitorMessage, kShutdownMessage}));
    window.Destroy();
  }
}

// What another program writes to the window: a line that is not a message
// (empty, cut, a NUL, letters, the answer's mark alone or twice, too long)
// is dropped, unanswered; the valid ones, posted and sent, each handed over.
TEST_F(MessageWindowTest, OnlyWholeMessageLinesAreHandedOver) {
  struct Case {
    std::string bytes;
    bool handed;
  } cases[] = {
      {"", false},           {"\n", false},           {"1025", false},          {std::string("10\0" "25\n", 6), false},
      {"10a5\n", false},     {"?\n", false},          {"1025??\n", false},     {"1025?1\n", false},
      {std::string(40, '1') + "\n", false},           {"1025\n", true},        {"1026?\n", true},
  };
  for (const Case& c : cases) {
    Received received;
    TMessageWindow window;
    ASSERT_TRUE(window.Create(kMonitorWindowClass, TMessageWindow::TakingHandler([&](unsigned m, auto taken) {
                                received.Add(m);
                                if (taken) taken();
                              })));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, MessageWindowPath(kMonitorWindowClass).c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), 0), static_cast<ssize_t>(c.bytes.size()));
    ::shutdown(fd, SHUT_WR);
    char answer = 0;
    const bool answered = ::recv(fd, &answer, 1, 0) == 1;
    ::close(fd);
    // The window is done with the line once the connection closes.
    window.Destroy();
    const std::vector<unsigned> got = received.WaitFor(c.handed ? 1 : 0);
    EXPECT_EQ(got.size(), c.handed ? 1u : 0u) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(answered, c.bytes.find('?') != std::string::npos && c.handed) << ::testing::PrintToString(c.bytes);
  }
}

TEST(ServerSwitchTest, WholeSwitchesInAnyCase) {
  struct Case {
    const char* argument;
    TServerSwitch value;
  } cases[] = {
      {"/shutdown", TServerSwitch::Shutdown}, {"/SHUTDOWNNOW", TServerSwitch::None},
      {"/Uninstall", TServerSwitch::Uninstall}, {"/s", TServerSwitch::Show},
      {"/c", TServerSwitch::Convert},          {"/P", TServerSwitch::Setup},
      {"/u", TServerSwitch::RegisterAutoStart}, {"/T", TServerSwitch::None},
      {"S", TServerSwitch::None},
  };
  for (const Case& c : cases) EXPECT_EQ(ServerSwitchOf(c.argument), c.value) << c.argument;
}

TEST(ServerSwitchTest, TheFirstEndingSwitchEndsTheWalk) {
  EXPECT_EQ(EntrySwitch({"QorlnSrv", "/S", "/shutdown", "/UNINSTALL"}), TServerSwitch::Shutdown);
  EXPECT_EQ(EntrySwitch({"QorlnSrv", "/S", "/T"}), TServerSwitch::None);

  TStartupSwitches s = StartupSwitches({"QorlnSrv", "/s", "/u", "/c"});
  EXPECT_TRUE(s.show);
  EXPECT_EQ(s.ending, TServerSwitch::RegisterAutoStart);
  s = StartupSwitches({"QorlnSrv", "/P", "/S"});
  EXPECT_FALSE(s.show);
  EXPECT_EQ(s.ending, TServerSwitch::Setup);
  s = StartupSwitches({"QorlnSrv", "/T"});
  EXPECT_FALSE(s.show);
  EXPECT_EQ(s.ending, TServerSwitch::None);
}

}  // namespace
}  // namespace quorlen
