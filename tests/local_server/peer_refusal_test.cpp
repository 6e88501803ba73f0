// A process of another user that reaches a server's socket is cut off before
// it can create anything. Needs root, to run the peer as another user and to
// open the private folder for it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "common/com/com_igeneral.h"
#include "platform/local_server/protocol.h"
#include "platform/local_server/wire_codec.h"
#include "platform/system_root.h"
#include "tests/local_server/test_server_fixture.h"

namespace quorlen::testing {
namespace {

constexpr uid_t kOtherUser = 65534;

class PeerRefusalTest : public TestServerFixture {};

TEST_F(PeerRefusalTest, ServerCutsOffAPeerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  std::shared_ptr<kdrcom::IGeneral> general;
  ASSERT_EQ(kdrcom::CreateGeneralObject("QuorlenTest.General", general), S_OK);

  // Let the other user reach the socket, so only the server's own check is left.
  const std::string socketPath = LocalServerSocketPath(kTestServerName);
  for (const std::string& folder : {QuorlenRoot(), JoinPath(QuorlenRoot(), "run"), LocalServerFolder()}) {
    ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
  }
  ASSERT_EQ(::chmod(socketPath.c_str(), 0666), 0);

  TWireWriter request;
  request.PutByte(static_cast<std::uint8_t>(local_server_protocol::TOp::Create));
  request.PutText("QuorlenTest.General");
  const auto size = static_cast<std::uint32_t>(request.Bytes().size());
  const std::string frame = std::string{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                                        static_cast<char>(size >> 8), static_cast<char>(size)} +
                            request.Bytes();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
    char reply[64];
    (void)!::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    ::_exit(::read(fd, reply, sizeof reply) > 0 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 2: could not connect, 3: could not change user";

  // The server goes on serving its own user.
  EXPECT_EQ(general->StartServer(), S_OK);
}

}  // namespace
}  // namespace quorlen::testing
