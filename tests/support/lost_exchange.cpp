/*
 * Loses a real exchange on a socket, with the request read by the peer or not, and checks that the
 * layer reports which it was.
 */
#include "tests/support/lost_exchange.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/error_info.h"
#include "platform/local_server/server_connection.h"
#include "tests/support/one_connection_peer.h"

namespace quorlen::testing {

void LoseExchange(bool delivered) {
  const std::string request = "x";
  // The peer reads the whole frame (four bytes of length first) before it
  // ends, or ends at once.
  OneConnectionPeer peer([&](int fd) {
    // For "x" delivered this is 5 bytes, 4 of length and 1 of text; otherwise 0, and the read
    // returns at once.
    std::string frame(delivered ? 4 + request.size() : 0, '\0');
    (void)ReadWhole(fd, frame.data(), frame.size());
  });
  ASSERT_TRUE(peer.Listening());
  std::shared_ptr<TServerConnection> connection;
  EXPECT_EQ(TServerConnection::Connect(peer.Path(), connection), TServerConnection::TConnectResult::Connected);
  // Waits until the peer has closed its end, so that the request cannot arrive before the loss.
  if (!delivered) peer.Join();
  std::string reply;
  if (connection) {
    EXPECT_FALSE(connection->Exchange(request, reply));
  }
  peer.Join();
  EXPECT_EQ(LastRequestDelivered(), delivered);
}

HRESULT LinkProgramEnded(bool delivered) {
  LoseExchange(delivered);
  SetThreadErrorInfo(LocalServerErrorText(local_server_error::Disconnected));
  return local_server_error::Disconnected;
}

}  // namespace quorlen::testing
