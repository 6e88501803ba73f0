// How long a test server process lives: it ends a short while after the last
// reference of all its clients is gone, a client that dies gives its
// references back, and only one server of a name serves.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "common/com/com_igeneral.h"
#include "platform/local_server/protocol.h"
#include "platform/local_server/wire_codec.h"
#include "tests/local_server/test_server_fixture.h"

// POSIX leaves the declaration of environ to the program; the spawned server gets this
// environment.
extern char** environ;

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;

// The inherited SetUp puts the idle delay at 400 ms. A test that needs another sets it before its
// first creation, because a server process reads the variable once, as it starts.
class ServerLifetimeTest : public TestServerFixture {};

// A failed call is reported as a test failure, yet the text is still returned, so the caller's
// comparison runs as well.
std::string VersionOf(kdrcom::IGeneral& general) {
  std::string version;
  EXPECT_EQ(general.GetVersionInfo(version), S_OK);
  return version;
}

TEST_F(ServerLifetimeTest, EndsTheIdleDelayAfterTheLastRelease) {
  SetIdleDelay(300ms);
  std::shared_ptr<kdrcom::IGeneral> general;
  ASSERT_EQ(kdrcom::CreateGeneralObject("QuorlenTest.General", general), S_OK);
  EXPECT_EQ(general->StartServer(), S_OK);
  // 400 ms is longer than the 300 ms delay, so a server that counted its idle time from the last
  // call instead of the last release would be gone by now.
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(ServerRunning()) << "a held object keeps the server";

  ExpectLocalServerEndAfterLastRelease(kTestServerName, [&] { general.reset(); }, 300ms);
}

TEST_F(ServerLifetimeTest, ACreationWithinTheDelayKeepsTheSameServer) {
  // Long enough that the creation comes within it however busy the machine is.
  SetIdleDelay(3s);
  std::shared_ptr<kdrcom::IGeneral> general;
  ASSERT_EQ(kdrcom::CreateGeneralObject("QuorlenTest.PidGeneral", general), S_OK);
  // This class answers with "pid " and its process id, so equal texts mean the same process
  // answered.
  const std::string first = VersionOf(*general);
  general.reset();
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(kdrcom::CreateGeneralObject("QuorlenTest.PidGeneral", general), S_OK);
  EXPECT_EQ(VersionOf(*general), first);
  general.reset();
  // The limit has to exceed the 3 s delay, which starts afresh with this release.
  ASSERT_TRUE(WaitForServerEnd(10s));

  // After the end, a creation starts a new server.
  ASSERT_EQ(kdrcom::CreateGeneralObject("QuorlenTest.PidGeneral", general), S_OK);
  EXPECT_NE(VersionOf(*general), first);
}

// A duplicated reference must hold the server by itself. The original is dropped first, and the
// 500 ms wait outlasts the 200 ms delay, so only the copy can explain a server that still runs.
TEST_F(ServerLifetimeTest, EveryReferenceCountsUntilReleased) {
  SetIdleDelay(200ms);
  std::shared_ptr<TRemoteObject> object, copy;
  ASSERT_EQ(CreateLocalServerObject("QuorlenTest.General", object), S_OK);
  ASSERT_EQ(object->Duplicate(copy), S_OK);
  object.reset();
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(ServerRunning());
  TCallValues none;
  // The call shows that the copy still reaches a live object, not merely that the process exists.
  // The empty kinds string goes with the empty value list.
  EXPECT_EQ(copy->Invoke(0, "StartServer", "", none), S_OK);
  copy.reset();
  EXPECT_TRUE(WaitForServerEnd(5s));
}

// The bytes of a creation request, framed, built before any fork.
std::string CreateFrame(const std::string& classId) {
  TWireWriter request;
  request.PutByte(static_cast<std::uint8_t>(local_server_protocol::TOp::Create));
  request.PutText(classId);
  const auto size = static_cast<std::uint32_t>(request.Bytes().size());
  // The length goes first, high byte first, and counts the body without these four bytes: a body
  // of 300 bytes gives 0, 0, 1, 44.
  std::string frame{static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                    static_cast<char>(size)};
  return frame + request.Bytes();
}

TEST_F(ServerLifetimeTest, AClientThatDiesReleasesItsObjects) {
  SetIdleDelay(200ms);
  std::shared_ptr<kdrcom::IGeneral> general;
  ASSERT_EQ(kdrcom::CreateGeneralObject("QuorlenTest.General", general), S_OK);

  const std::string frame = CreateFrame("QuorlenTest.General");
  const std::string socketPath = LocalServerSocketPath(kTestServerName);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The extra byte copies the terminating zero of the path.
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // A second client process that creates an object and then dies holding it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // After a fork in a process that may have threads, the child can rely only on async-signal-safe
  // calls. It therefore uses plain system calls on data prepared earlier, and leaves by _exit so
  // that no exit handlers of the test program run in it.
  if (child == 0) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    char reply[64];
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()) ||
        ::read(fd, reply, sizeof reply) <= 0) {
      ::_exit(1);
    }
    (void)!::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  // The byte is sent only after the child has read the server's reply, so its request has been
  // answered before the parent lets its own object go.
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);

  general.reset();
  // Three times the 200 ms delay passes with the parent's object released.
  std::this_thread::sleep_for(600ms);
  EXPECT_TRUE(ServerRunning()) << "the other client still holds an object";

  ::kill(child, SIGKILL);
  // SIGKILL gives the child no chance to send a release, so the server has to let go because the
  // connection closed. Waiting for the child also keeps it from staying a zombie.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WaitForServerEnd(5s));
}

TEST_F(ServerLifetimeTest, ASecondServerOfTheSameNameEndsAtOnce) {
  std::shared_ptr<kdrcom::IGeneral> general;
  ASSERT_EQ(kdrcom::CreateGeneralObject("QuorlenTest.PidGeneral", general), S_OK);
  const std::string first = VersionOf(*general);

  std::string path = QUORLEN_TEST_SERVER_PATH;
  // posix_spawn takes pointers to non-const characters, hence the path in a string of its own.
  char* argv[] = {path.data(), nullptr};
  pid_t second = -1;
  ASSERT_EQ(::posix_spawn(&second, path.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(second, &status, 0), second);
  // The server program returns 1 when its start fails. Checking WIFEXITED first keeps a death by
  // signal from passing as that refusal.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  EXPECT_EQ(VersionOf(*general), first) << "the first server still serves";
}

// The object is created first because a running server is needed for its socket to exist. The mask
// 0777 leaves only the permission bits, which must grant nothing to group or others.
TEST_F(ServerLifetimeTest, SocketIsPrivate) {
  std::shared_ptr<kdrcom::IGeneral> general;
  ASSERT_EQ(kdrcom::CreateGeneralObject("QuorlenTest.General", general), S_OK);
  struct stat info{};
  ASSERT_EQ(::stat(LocalServerFolder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(LocalServerSocketPath(kTestServerName).c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace quorlen::testing
