// Whether a lost exchange had handed its request to the server: a server that
// ended after reading it may have acted on it; one that was gone before never
// saw it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/local_server/server_connection.h"

namespace quorlen {
namespace {

// A peer on a socket of its own that takes one connection and, once it has
// read `readFirst` bytes of it (none: at once), closes it.
class ClosingPeer {
 public:
  explicit ClosingPeer(std::size_t readFirst) {
    char folder[] = "/tmp/quorlen-delivered-XXXXXX";
    folder_ = ::mkdtemp(folder) != nullptr ? folder : "";
    path_ = folder_ + "/peer";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    listening_ = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(listener_, 1) == 0;
    thread_ = std::thread([this, readFirst] {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      std::string bytes(readFirst, '\0');
      std::size_t got = 0;
      while (got < readFirst) {
        const ssize_t n = ::read(peer, bytes.data() + got, readFirst - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      ::close(peer);
    });
  }
  ~ClosingPeer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
  }
  bool Listening() const { return listening_; }
  const std::string& Path() const { return path_; }
  void Join() { thread_.join(); thread_ = std::thread([] {}); }

 private:
  std::string folder_;
  std::string path_;
  int listener_ = -1;
  bool listening_ = false;
  std::thread thread_;
};

TEST(DeliveredRequestTest, ALostExchangeTellsWhetherTheServerHadTheRequest) {
  const std::string request = "a request of some bytes";
  {
    // The server reads the whole request (its frame: four bytes of length
    // first) and ends before its reply.
    ClosingPeer peer(4 + request.size());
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
    ClosingPeer peer(0);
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
