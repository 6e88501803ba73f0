#include "tests/support/lost_exchange.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/error_info.h"
#include "platform/local_server/server_connection.h"

namespace quorlen::testing {

void LoseExchange(bool delivered) {
  char folder[] = "/tmp/quorlen-lost-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/peer";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  const std::string request = "x";
  // The peer reads the whole frame (four bytes of length first) before it
  // ends, or ends at once.
  std::thread peer([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    std::size_t want = delivered ? 4 + request.size() : 0;
    char byte = 0;
    while (want > 0 && ::read(fd, &byte, 1) == 1) --want;
    ::close(fd);
  });
  std::shared_ptr<TServerConnection> connection;
  EXPECT_EQ(TServerConnection::Connect(path, connection), TServerConnection::TConnectResult::Connected);
  if (!delivered) peer.join();
  std::string reply;
  if (connection) {
    EXPECT_FALSE(connection->Exchange(request, reply));
  }
  if (peer.joinable()) peer.join();
  ::close(listener);
  ::unlink(path.c_str());
  ::rmdir(folder);
  EXPECT_EQ(LastRequestDelivered(), delivered);
}

HRESULT LinkProgramEnded(bool delivered) {
  LoseExchange(delivered);
  SetThreadErrorInfo(LocalServerErrorText(local_server_error::Disconnected));
  return local_server_error::Disconnected;
}

}  // namespace quorlen::testing
