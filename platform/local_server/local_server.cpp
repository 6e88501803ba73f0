#include "platform/local_server/local_server.h"

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>

#include "platform/clock.h"
#include "platform/local_server/frame_io.h"
#include "platform/error_info.h"
#include "platform/local_server/peer_credentials.h"
#include "platform/local_server/protocol.h"
#include "platform/local_server/server_connection.h"
#include "platform/local_server/socket_paths.h"
#include "platform/local_server/wire_codec.h"

namespace quorlen {

namespace {

using local_server_protocol::TOp;

// A client gets this long to send the rest of a request once it started one,
// so a stalled client cannot hold up everyone else's calls for long.
constexpr long kRequestLimitSeconds = 10;

// The reply's head: the result code and, when there is one, its error text (a
// failure without error information is not the same as an empty text).
TWireWriter ReplyHead(HRESULT hr, const std::string* errorText) {
  TWireWriter reply;
  reply.PutInt(hr);
  reply.PutByte(errorText != nullptr ? 1 : 0);
  reply.PutText(errorText != nullptr ? *errorText : std::string());
  return reply;
}

// A reply of the layer itself, with its own text for its failures.
std::string Reply(HRESULT hr) {
  const std::string text = LocalServerErrorText(hr);
  return ReplyHead(hr, Failed(hr) && !text.empty() ? &text : nullptr).Bytes();
}

std::string Reply(HRESULT hr, const std::string& errorText) { return ReplyHead(hr, &errorText).Bytes(); }

void SetTimeouts(int fd) {
  timeval limit{};
  limit.tv_sec = kRequestLimitSeconds;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool SomeoneListens(const std::string& socketPath) {
  std::shared_ptr<TServerConnection> connection;
  return TServerConnection::Connect(socketPath, connection) != TServerConnection::TConnectResult::NoServer;
}

}  // namespace

TLocalServer::TLocalServer(std::string serverName, std::vector<TLocalServerClass> classes,
                           TLocalServerOptions options)
    : name_(std::move(serverName)),
      classes_(std::move(classes)),
      options_(options),
      lock_(LocalServerLockName(name_)),
      socketPath_(LocalServerSocketPath(name_)) {}

TLocalServer::~TLocalServer() { Shutdown(); }

bool TLocalServer::Start(std::string& reason) {
  if (!EnsurePrivateLocalServerFolder()) {
    reason = "The folder " + LocalServerFolder() + " cannot be made private";
    return false;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath_.size() >= sizeof address.sun_path) {
    reason = "The socket path " + socketPath_ + " is too long";
    return false;
  }
  // An ending server of the same name still holds the lock for a moment;
  // one that answers is serving, and this copy is not needed.
  const auto deadline = MonotonicNow() + options_.lockWait;
  while (!lock_.Acquire()) {
    if (SomeoneListens(socketPath_) || MonotonicNow() >= deadline) {
      reason = "Another " + name_ + " server is running";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Holding the lock, any socket file left is a dead server's.
  ::unlink(socketPath_.c_str());
  std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(socketPath_.c_str(), 0600) != 0 || ::listen(listenFd_, 16) != 0) {
    reason = "Cannot listen on " + socketPath_ + ": " + std::strerror(errno);
    Shutdown();
    return false;
  }
  idleSince_ = MonotonicNow();
  return true;
}

void TLocalServer::Run() {
  // What the program did between its start and its serving (its recovery,
  // which may wait for the key service) is no idle time: the clients that
  // waited for it meanwhile are served before it could end.
  idleSince_ = MonotonicNow();
  while (listenFd_ >= 0) {
    int timeout = -1;
    if (objects_.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          idleSince_ + options_.idleDelay - MonotonicNow());
      if (left.count() <= 0) break;
      timeout = static_cast<int>(left.count()) + 1;
    }
    std::vector<pollfd> fds;
    fds.push_back(pollfd{listenFd_, POLLIN, 0});
    fds.push_back(pollfd{options_.stopFd, POLLIN, 0});
    for (const auto& [fd, client] : clients_) fds.push_back(pollfd{fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    // Calls run one at a time on this thread: a stop seen here comes between
    // two of them, the one in hand answered.
    if (fds[1].revents != 0) {
      AnswerWhatWasSent();
      break;
    }
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents != 0 && !Serve(fds[i].fd)) DropClient(fds[i].fd);
    }
    if (fds[0].revents & POLLIN) Accept();
  }
  Shutdown();
}

void TLocalServer::Accept() {
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  if (!PeerOfSocketAllowed(fd)) {
    ::close(fd);
    return;
  }
  SetTimeouts(fd);
  clients_[fd];
}

bool TLocalServer::Serve(int fd) {
  std::string request;
  if (!ReceiveFrame(fd, request)) return false;
  return SendFrame(fd, Handle(clients_[fd], request));
}

std::string TLocalServer::Handle(TClient& client, const std::string& request) {
  TWireReader reader(request);
  std::uint8_t op = 0;
  if (!reader.GetByte(op)) return Reply(local_server_error::InvalidArgument);

  if (op == static_cast<std::uint8_t>(TOp::Create)) {
    std::string classId;
    if (!reader.GetText(classId)) return Reply(local_server_error::InvalidArgument);
    for (const TLocalServerClass& entry : classes_) {
      if (::strcasecmp(entry.classId.c_str(), classId.c_str()) != 0) continue;
      std::unique_ptr<TDispatchObject> dispatch;
      try {
        dispatch = entry.create();
      } catch (const std::exception& error) {
        return Reply(local_server_error::Unexpected, error.what());
      } catch (...) {
        return Reply(local_server_error::Unexpected);
      }
      if (!dispatch) return Reply(local_server_error::ClassNotAvailable);
      const std::uint32_t id = nextObjectId_++;
      objects_[id] = TObject{std::move(dispatch), 1};
      client.references[id] = 1;
      TWireWriter reply = ReplyHead(S_OK, nullptr);
      reply.PutUInt(id);
      return reply.Bytes();
    }
    return Reply(local_server_error::ClassNotAvailable);
  }

  if (op != static_cast<std::uint8_t>(TOp::AddRef) && op != static_cast<std::uint8_t>(TOp::Release) &&
      op != static_cast<std::uint8_t>(TOp::Invoke)) {
    return Reply(local_server_error::InvalidArgument);
  }
  std::uint32_t id = 0;
  if (!reader.GetUInt(id)) return Reply(local_server_error::InvalidArgument);
  // A client reaches only the objects it holds.
  const auto held = client.references.find(id);
  if (held == client.references.end()) return Reply(local_server_error::Disconnected);

  switch (static_cast<TOp>(op)) {
    case TOp::AddRef:
      ++held->second;
      ++objects_[id].references;
      return Reply(S_OK);
    case TOp::Release:
      if (--held->second == 0) client.references.erase(held);
      ReleaseReferences(id, 1);
      return Reply(S_OK);
    case TOp::Invoke: {
      std::uint32_t index = 0;
      std::string name, kinds;
      TCallValues values;
      if (!reader.GetUInt(index) || !reader.GetText(name) || !reader.GetText(kinds) || !IsValidKinds(kinds) ||
          !reader.GetValues(kinds, values, false) || !reader.AtEnd()) {
        return Reply(local_server_error::InvalidArgument);
      }
      ClearThreadErrorInfo();
      HRESULT hr;
      try {
        hr = objects_[id].dispatch->Invoke(index, name, kinds, values);
      } catch (const std::exception& error) {
        hr = local_server_error::Unexpected;
        SetThreadErrorInfo("General error in " + name + ": " + error.what());
      } catch (...) {
        hr = local_server_error::Unexpected;
        SetThreadErrorInfo("General error in " + name);
      }
      std::string errorText;
      const bool hasText = TakeThreadErrorInfo(errorText);
      if (Failed(hr)) return ReplyHead(hr, hasText ? &errorText : nullptr).Bytes();
      TWireWriter reply = ReplyHead(hr, nullptr);
      reply.PutValues(kinds, values, true);
      return reply.Bytes();
    }
    default:
      break;
  }
  return Reply(local_server_error::InvalidArgument);
}

void TLocalServer::DropClient(int fd) {
  const auto found = clients_.find(fd);
  if (found == clients_.end()) return;
  const auto references = std::move(found->second.references);
  clients_.erase(found);
  ::close(fd);
  for (const auto& [id, count] : references) ReleaseReferences(id, count);
}

void TLocalServer::AnswerWhatWasSent() {
  // A client arriving now starts a new server instead of this ending one.
  if (listenFd_ >= 0) {
    ::unlink(socketPath_.c_str());
    ::close(listenFd_);
    listenFd_ = -1;
  }
  std::vector<int> dropped;
  for (auto& [fd, client] : clients_) {
    // From here a client's send fails, so it knows its call was never taken;
    // a call it sent whole before was delivered, and it waits for the answer.
    ::shutdown(fd, SHUT_RD);
    for (;;) {
      pollfd pending{fd, POLLIN, 0};
      if (::poll(&pending, 1, 0) <= 0 || (pending.revents & POLLIN) == 0) break;
      if (!Serve(fd)) {
        dropped.push_back(fd);
        break;
      }
    }
  }
  for (const int fd : dropped) DropClient(fd);
}

void TLocalServer::ReleaseReferences(std::uint32_t objectId, int count) {
  const auto found = objects_.find(objectId);
  if (found == objects_.end()) return;
  found->second.references -= count;
  if (found->second.references > 0) return;
  // Destroy it out of the table first, so a destructor that ends up here again
  // finds nothing.
  auto dispatch = std::move(found->second.dispatch);
  objects_.erase(found);
  dispatch.reset();
  // Every release restarts the wait for the idle end.
  if (objects_.empty()) idleSince_ = MonotonicNow();
}

void TLocalServer::Shutdown() {
  if (listenFd_ >= 0) {
    // The socket goes first, so a client arriving now starts a new server
    // instead of talking to this ending one.
    ::unlink(socketPath_.c_str());
    ::close(listenFd_);
    listenFd_ = -1;
  }
  while (!clients_.empty()) DropClient(clients_.begin()->first);
  objects_.clear();
  lock_.Release();
}

}  // namespace quorlen
