#include "platform/local_server/server_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/local_server/frame_io.h"
#include "platform/log_batch.h"
#include "platform/local_server/peer_credentials.h"

namespace quorlen {

namespace {
constexpr long kCallLimitSeconds = 300;
thread_local bool requestDelivered = false;
thread_local std::uint64_t requestsDelivered = 0;
}  // namespace

bool LastRequestDelivered() { return requestDelivered; }

std::uint64_t RequestsDelivered() { return requestsDelivered; }

TServerConnection::TConnectResult TServerConnection::Connect(const std::string& socketPath,
                                                             std::shared_ptr<TServerConnection>& connection) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) return TConnectResult::NoServer;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return TConnectResult::NoServer;
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd);
    return TConnectResult::NoServer;
  }
  if (!PeerOfSocketAllowed(fd)) {
    ::close(fd);
    return TConnectResult::Refused;
  }
  // A server's methods bound their own waits (a host exchange is 30 s); this
  // only keeps a client from hanging on a server that stopped answering.
  timeval limit{};
  limit.tv_sec = kCallLimitSeconds;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  connection.reset(new TServerConnection(fd));
  return TConnectResult::Connected;
}

TServerConnection::~TServerConnection() { ::close(fd_); }

bool TServerConnection::Exchange(const std::string& request, std::string& reply) {
  // A call may take as long as a host does: the lines that led to it first.
  TLogLineBatch::Flush();
  std::lock_guard lock(mutex_);
  requestDelivered = false;
  if (dead_) return false;
  requestDelivered = SendFrame(fd_, request);
  if (requestDelivered) ++requestsDelivered;
  if (requestDelivered && ReceiveFrame(fd_, reply)) return true;
  dead_ = true;
  ::shutdown(fd_, SHUT_RDWR);
  return false;
}

bool TServerConnection::Alive() const {
  std::lock_guard lock(mutex_);
  if (dead_) return false;
  // A server never speaks unasked: between calls, anything to read or a hang-up
  // means its end of the connection is closed (the process has gone).
  pollfd watch{fd_, POLLIN | POLLRDHUP, 0};
  int ready;
  do {
    ready = ::poll(&watch, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready > 0 && (watch.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) {
    dead_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    return false;
  }
  return true;
}

}  // namespace quorlen
