#include "platform/local_server/server_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/local_server/frame_io.h"
#include "platform/log_batch.h"
#include "platform/thread_role.h"
#include "platform/local_server/peer_credentials.h"

namespace quorlen {

namespace {
constexpr long kCallLimitSeconds = 300;
// How long a call waits between two of its thread's wait steps: the window
// answers a click within it.
constexpr int kWaitStepMilliseconds = 20;
thread_local bool requestDelivered = false;
thread_local std::uint64_t requestsDelivered = 0;
thread_local std::function<void()> callWait;
// The connection whose reply this thread awaits while its wait step runs.
thread_local const void* awaitedOn = nullptr;
// The server and the moment of the call whose reply this thread awaits.
thread_local const std::string* awaitedServer = nullptr;
thread_local std::chrono::steady_clock::time_point awaitedSince{};

// The server's name in a socket path (".../kdrcom.sock").
std::string ServerOfSocket(const std::string& socketPath) {
  std::string name = socketPath.substr(socketPath.find_last_of('/') + 1);
  if (name.ends_with(".sock")) name.resize(name.size() - 5);
  return name;
}
}  // namespace

std::optional<TCallAwaited> CallAwaited() {
  if (awaitedServer == nullptr) return std::nullopt;
  return TCallAwaited{*awaitedServer, awaitedSince};
}

bool LastRequestDelivered() { return requestDelivered; }

std::uint64_t RequestsDelivered() { return requestsDelivered; }

void SetCallWait(std::function<void()> step) { callWait = std::move(step); }

bool AwaitWithCallWait(const std::function<bool(std::chrono::milliseconds)>& done, std::chrono::milliseconds limit) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  // No connection's reply is awaited: a mark that is none of them keeps the
  // step's own calls from stepping in turn.
  static const char kNoReplyAwaited = 0;
  for (;;) {
    const bool stepped = callWait && awaitedOn == nullptr;
    const auto now = std::chrono::steady_clock::now();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - now);
    const std::chrono::milliseconds wait =
        stepped ? std::min(left, std::chrono::milliseconds(kWaitStepMilliseconds)) : left;
    if (done(std::max(wait, std::chrono::milliseconds(0)))) return true;
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    if (!stepped) continue;
    awaitedOn = &kNoReplyAwaited;
    try {
      callWait();
    } catch (...) {
    }
    awaitedOn = nullptr;
  }
}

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
  connection.reset(new TServerConnection(fd, ServerOfSocket(socketPath)));
  return TConnectResult::Connected;
}

TServerConnection::~TServerConnection() { ::close(fd_); }

bool TServerConnection::Exchange(const std::string& request, std::string& reply) {
  return ExchangeGivenUpBy(request, reply, nullptr);
}

bool TServerConnection::Exchange(const std::string& request, std::string& reply,
                                 const std::function<bool()>& keepWaiting) {
  return ExchangeGivenUpBy(request, reply, keepWaiting ? &keepWaiting : nullptr);
}

bool TServerConnection::ExchangeGivenUpBy(const std::string& request, std::string& reply,
                                          const std::function<bool()>* keepWaiting) {
  NoteThreadDuty(TThreadDuty::LinkCall);
  // A call may take as long as a host does: the lines that led to it first.
  TLogLineBatch::Flush();
  requestDelivered = false;
  // Its lock is this thread's own, held for the reply awaited.
  if (awaitedOn == this) return false;
  std::lock_guard lock(mutex_);
  if (dead_) return false;
  requestDelivered = SendFrame(fd_, request);
  if (requestDelivered) ++requestsDelivered;
  // Told to the thread's wait step, which says so while the wait lasts; a
  // call made within a step leaves the outer call's mark as it was.
  const std::string* outerServer = awaitedServer;
  const auto outerSince = awaitedSince;
  if (requestDelivered && outerServer == nullptr) {
    awaitedServer = &server_;
    awaitedSince = std::chrono::steady_clock::now();
  }
  const bool replied = requestDelivered && AwaitReply(keepWaiting);
  awaitedServer = outerServer;
  awaitedSince = outerSince;
  if (replied && ReceiveFrame(fd_, reply)) return true;
  dead_ = true;
  ::shutdown(fd_, SHUT_RDWR);
  return false;
}

bool TServerConnection::AwaitReply(const std::function<bool()>* keepWaiting) {
  const bool stepped = callWait && awaitedOn == nullptr;
  // Without steps (or within one) the reply is read under the socket's own limit.
  if (!stepped && keepWaiting == nullptr) return true;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(kCallLimitSeconds);
  for (;;) {
    // Readable: the reply, or the server's end, which reading it tells.
    pollfd watch{fd_, POLLIN, 0};
    const int ready = ::poll(&watch, 1, kWaitStepMilliseconds);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    if (keepWaiting != nullptr && !(*keepWaiting)()) return false;
    if (!stepped) continue;
    awaitedOn = this;
    bool raised = false;
    try {
      callWait();
    } catch (...) {
      raised = true;
    }
    awaitedOn = nullptr;
    // What a step's own calls delivered is theirs: this request went whole.
    requestDelivered = true;
    if (raised) return false;
  }
}

bool TServerConnection::Alive() const {
  // Its reply is awaited by this very thread, under the lock.
  if (awaitedOn == this) return true;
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
