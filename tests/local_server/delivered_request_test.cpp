// Whether a lost exchange had handed its request to the server: a server that
// ended after reading it may have acted on it; one that was gone before never
// saw it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/local_server/server_connection.h"
#include "tests/support/one_connection_peer.h"

namespace quorlen {
namespace {

// A server that, once it has read `readFirst` bytes of its connection (none:
// at once), closes it.
std::function<void(int)> ClosingAfter(std::size_t readFirst) {
  return [readFirst](int peer) {
    std::string bytes(readFirst, '\0');
    (void)testing::ReadWhole(peer, bytes.data(), readFirst);
  };
}

TEST(DeliveredRequestTest, ALostExchangeTellsWhetherTheServerHadTheRequest) {
  const std::string request = "a request of some bytes";
  {
    // The server reads the whole request (its frame: four bytes of length
    // first) and ends before its reply.
    testing::OneConnectionPeer peer(ClosingAfter(4 + request.size()));
    ASSERT_TRUE(peer.Listening());
    std::shared_ptr<TServerConnection> connection;
    ASSERT_EQ(TServerConnection::Connect(peer.Path(), connection), TServerConnection::TConnectResult::Connected);
    std::string reply;
    EXPECT_FALSE(connection->Exchange(request, reply));
    EXPECT_TRUE(LastRequestDelivered());
    // The connection stays lost: the next request goes nowhere.
    EXPECT_FALSE(connection->Exchange(request, reply));
    EXPECT_FALSE(LastRequestDelivered());
  }
  {
    // The server has ended before the request.
    testing::OneConnectionPeer peer(ClosingAfter(0));
    ASSERT_TRUE(peer.Listening());
    std::shared_ptr<TServerConnection> connection;
    ASSERT_EQ(TServerConnection::Connect(peer.Path(), connection), TServerConnection::TConnectResult::Connected);
    peer.Join();
    std::string reply;
    EXPECT_FALSE(connection->Exchange(request, reply));
    EXPECT_FALSE(LastRequestDelivered());
  }
}

}  // namespace
}  // namespace quorlen
