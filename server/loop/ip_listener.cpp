#include "server/loop/ip_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>

#include "common/base/qv_exception.h"
#include "common/system/transact_log.h"
#include "platform/clock.h"
#include "platform/fd_io.h"
#include "server/loop/connection_eviction.h"
#include "server/loop/not_taken_requests.h"
#include "server/loop/refused_connection.h"

namespace quorlen {

namespace {

constexpr char kEOT = '\x04';

void TraceError(const std::string& message) { TransactLog(true, 0, "IP Request Error - " + message); }

bool ParseIPv4(const std::string& text, std::uint32_t& address) {
  in_addr parsed{};
  if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
  address = ntohl(parsed.s_addr);
  return true;
}

}  // namespace

// ---- allow-list ----------------------------------------------------------------

TClientAllowList::TClientAllowList(const std::string& text) {
  std::string item;
  std::string normalised = text;
  for (char& c : normalised) {
    if (c == ',' || c == ';') c = ' ';
  }
  std::istringstream words(normalised);
  while (words >> item) {
    configured_ = true;
    Entry entry;
    std::string address = item;
    int bits = 32;
    const std::size_t slash = item.find('/');
    if (slash != std::string::npos) {
      address = item.substr(0, slash);
      const std::string count = item.substr(slash + 1);
      if (count.empty() || count.size() > 2 || count.find_first_not_of("0123456789") != std::string::npos) {
        continue;
      }
      bits = std::stoi(count);
      if (bits > 32) continue;
    }
    std::uint32_t value = 0;
    if (!ParseIPv4(address, value)) continue;
    entry.mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    entry.network = value & entry.mask;
    entries_.push_back(entry);
  }
}

bool TClientAllowList::Allows(const std::string& address) const {
  std::uint32_t value = 0;
  if (!ParseIPv4(address, value)) return false;
  if (!configured_) return (value >> 24) == 127;
  for (const Entry& entry : entries_) {
    if ((value & entry.mask) == entry.network) return true;
  }
  return false;
}

// ---- one connection --------------------------------------------------------------

// A connection holds one of the listener's slots from its accept until its
// reply is written or it is closed, whichever comes first: a client that sends
// its next request as soon as it has the answer finds its slot free again.
class TIPListener::Connection : public TRequestConnection {
 public:
  // `left`: the client had gone before it was let in (see TLoopbackClients).
  Connection(int fd, std::string peer, std::string share, std::atomic<int>& open, bool left)
      : fd_(fd),
        peer_(std::move(peer)),
        share_(std::move(share)),
        open_(open),
        left_(left),
        accepted_(std::chrono::steady_clock::now()) {}
  ~Connection() override {
    FreeSlot();
    ::close(fd_);
  }

  // A look that does not wait: the client that closed its side reads as
  // end of file (or a reset); one still waiting has nothing to read.
  bool Connected() const override {
    if (closed_.load() || left_) return false;
    char byte = 0;
    const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    // Bytes after the request: still there unless it closed behind them.
    pollfd one{fd_, POLLRDHUP, 0};
    return !(::poll(&one, 1, 0) > 0 && (one.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0);
  }
  // Writes the connection's last bytes (the reply); its slot is free from here on.
  void Write(const std::string& bytes) override {
    std::lock_guard<std::mutex> lock(writeLock_);
    FreeSlot();
    if (!SendAll(fd_, bytes)) throw EQuorlenError(std::string("Socket Error # ") + std::to_string(errno) + " " + std::strerror(errno));
  }
  void Answered() override { Wake(); }
  // Ends the connection from outside: a read in progress returns at once.
  void Close() {
    closed_.store(true);
    // The slot is free before the client can see the close: a client that
    // connects again at once must find it free.
    FreeSlot();
    ::shutdown(fd_, SHUT_RDWR);
    Wake();
  }
  // Waits until the request is answered or the connection closed, at most `limit`.
  void WaitForAnswer(const TRequest& request, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(waitLock_);
    wake_.wait_for(lock, limit, [&] { return request.IsDone() || closed_.load(); });
  }
  bool Closed() const { return closed_.load(); }
  bool HoldsSlot() const { return !slotFreed_.load(); }
  // Its whole request came (or it was answered without one).
  void RequestRead() { reading_.store(false); }
  // Its whole request came and is handed over: false when the connection
  // was closed meanwhile (the stop refused it). One step for a stop, which
  // finds it either still reading or with its request.
  bool Hand(TRequestPtr request) {
    std::lock_guard<std::mutex> lock(writeLock_);
    if (closed_.load()) return false;
    request_ = std::move(request);
    reading_.store(false);
    return true;
  }
  // At the stop: one still reading is refused and closed (true); otherwise
  // its request, when it has one, is in `request`.
  bool RefuseOrGive(const std::string& refusal, TRequestPtr& request) {
    {
      std::lock_guard<std::mutex> lock(writeLock_);
      if (closed_.load()) return false;
      if (!reading_.load()) {
        request = request_;
        return false;
      }
      reading_.store(false);
      (void)SendAll(fd_, refusal);
    }
    Close();
    return true;
  }
  // Still waiting for a whole request, since when.
  bool Reading() const { return reading_.load() && !closed_.load(); }
  std::chrono::steady_clock::time_point Accepted() const { return accepted_; }
  // Its slot goes to another client: told so, and closed. False when its
  // request came meanwhile (it keeps its slot).
  bool Evict(const std::string& reply) {
    {
      std::lock_guard<std::mutex> lock(writeLock_);
      if (!reading_.load() || closed_.load()) return false;
      reading_.store(false);
      (void)SendAll(fd_, reply);
    }
    Close();
    return true;
  }
  int Fd() const { return fd_; }
  const std::string& Peer() const { return peer_; }
  // Whose share of the slots it takes (see TLoopbackClients::Admits).
  const std::string& Share() const { return share_; }

 private:
  void FreeSlot() {
    if (!slotFreed_.exchange(true)) open_.fetch_sub(1);
  }
  void Wake() {
    std::lock_guard<std::mutex> lock(waitLock_);
    wake_.notify_all();
  }

  int fd_;
  std::string peer_;
  std::string share_;
  std::atomic<int>& open_;
  // Never processed: it reads as not connected from the start.
  const bool left_;
  std::chrono::steady_clock::time_point accepted_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> reading_{true};
  std::atomic<bool> slotFreed_{false};
  std::mutex writeLock_;
  TRequestPtr request_;
  std::mutex waitLock_;
  std::condition_variable wake_;
};

// ---- listener ----------------------------------------------------------------------

TIPListener::TIPListener(TIPRequestQueue& queue, std::function<bool()> serverRunning, std::chrono::seconds countPeriod)
    : queue_(queue),
      serverRunning_(std::move(serverRunning)),
      requestless_(countPeriod),
      flushWake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // A connection's thread that begins a minute of counts moves the accept
  // loop's next flush: it is woken to wait for that instead.
  requestless_.SetFlushMoved([this] {
    if (flushWake_ < 0) return;
    const std::uint64_t one = 1;
    (void)!::write(flushWake_, &one, sizeof one);
  });
}

TIPListener::~TIPListener() {
  Deactivate();
  if (flushWake_ >= 0) ::close(flushWake_);
}

void TIPListener::SetAllowList(TClientAllowList allowList) {
  std::lock_guard<std::mutex> lock(lock_);
  allowList_ = std::move(allowList);
}

int TIPListener::OpenConnections() const { return open_.load(); }

bool TIPListener::Activate(const std::string& address, int port) {
  if (Active() && address == address_ && (port == port_ || port == 0)) return true;
  // A request in hand keeps its connection; its answer goes out on it.
  StopListening();
  lastError_.clear();
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<std::uint16_t>(port));
  std::uint32_t value = INADDR_ANY;
  if (!address.empty() && !ParseIPv4(address, value)) {
    lastError_ = "invalid listen address " + address;
    return false;
  }
  local.sin_addr.s_addr = htonl(value);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    lastError_ = std::strerror(errno);
    return false;
  }
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    lastError_ = std::strerror(errno);
    ::close(fd);
    return false;
  }
  socklen_t length = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    lastError_ = std::strerror(errno);
    ::close(fd);
    return false;
  }
  listenFd_ = fd;
  port_ = ntohs(local.sin_port);
  address_ = address;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void TIPListener::StopListening() {
  if (listenFd_ >= 0) {
    const char byte = 1;
    (void)!::write(stopPipe_[1], &byte, 1);
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    listenFd_ = -1;
    stopPipe_[0] = stopPipe_[1] = -1;
  }
  std::vector<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (const auto& waiting : waiting_) connections.push_back(waiting);
    for (const auto& serving : serving_) {
      if (auto connection = serving.lock()) connections.push_back(std::move(connection));
    }
  }
  // Answered outside the lock: a connection's thread that takes the lock
  // meanwhile finds it answered and closed.
  for (const auto& connection : connections) {
    TRequestPtr request;
    if (connection->RefuseOrGive(std::string(kStopRefusal) + "\r\n\r\n", request)) {
      requestless_.Note("Connection closed by the server's stop before its request came (" + connection->Share() +
                        ")");
    } else if (request != nullptr && !request->IsDone() && connection->Connected()) {
      (void)AnswerNotTaken(*request, TNotTakenWhy::Stop, {});
    }
  }
  requestless_.Flush();
}

void TIPListener::Deactivate() {
  StopListening();
  StopPool();
}

void TIPListener::StopPool() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
    for (const auto& waiting : waiting_) waiting->Close();
    waiting_.clear();
    for (const auto& serving : serving_) {
      if (const auto connection = serving.lock()) connection->Close();
    }
    threads.swap(pool_);
  }
  poolWake_.notify_all();
  for (std::thread& thread : threads) thread.join();
  std::lock_guard<std::mutex> lock(lock_);
  stopping_ = false;
  idle_ = 0;
  serving_.clear();
}

void TIPListener::Dispatch(std::shared_ptr<Connection> connection) {
  std::lock_guard<std::mutex> lock(lock_);
  waiting_.push_back(std::move(connection));
  // Each connection waiting has a thread waiting for it, or gets a new one.
  if (idle_ >= static_cast<int>(waiting_.size())) {
    poolWake_.notify_one();
    return;
  }
  pool_.emplace_back([this] { PoolThread(); });
}

void TIPListener::PoolThread() {
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    ++idle_;
    poolWake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    --idle_;
    if (stopping_) return;
    std::shared_ptr<Connection> connection = std::move(waiting_.front());
    waiting_.pop_front();
    const auto serving = serving_.insert(serving_.end(), connection);
    lock.unlock();
    Serve(connection);
    connection.reset();
    lock.lock();
    serving_.erase(serving);
    if (stopping_) return;
  }
}

void TIPListener::AcceptLoop() {
  // The counts of a storm's last minute are traced once it is over, even
  // when nothing comes after it: the loop waits for a connection, the stop
  // or that moment, and sleeps while nothing is counted.
  std::optional<std::chrono::steady_clock::time_point> flushAt = requestless_.NextFlush();
  for (;;) {
    if (flushAt && MonotonicNow() >= *flushAt) {
      requestless_.Flush();
      flushAt = requestless_.NextFlush();
    }
    int timeOut = -1;
    if (flushAt) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*flushAt - MonotonicNow()).count();
      timeOut = static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
    } else if (flushWake_ < 0) {
      // Nothing would tell the loop of a minute begun: it looks each second.
      timeOut = 1000;
    }
    pollfd fds[3] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}, {flushWake_, POLLIN, 0}};
    if (::poll(fds, 3, timeOut) < 0) {
      if (errno == EINTR) continue;
      TraceError(std::strerror(errno));
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[2].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      (void)!::read(flushWake_, &count, sizeof count);
      flushAt = requestless_.NextFlush();
    }
    if ((fds[0].revents & POLLIN) == 0) continue;
    sockaddr_in remote{};
    socklen_t length = sizeof remote;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&remote), &length, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors (or alike): the pending connection stays readable,
      // so wait a moment (or for the stop) instead of spinning on it.
      if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
        pollfd stop = {stopPipe_[0], POLLIN, 0};
        if (::poll(&stop, 1, 100) > 0) return;
      }
      continue;
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &remote.sin_addr, text, sizeof text);
    const std::string peer = text;
    bool allowed;
    {
      std::lock_guard<std::mutex> lock(lock_);
      allowed = allowList_.Allows(peer);
    }
    if (!allowed) {
      requestless_.Note("Connection refused for client " + peer + " (not in the allowed clients)");
      ::close(fd);
      continue;
    }
    std::string share = peer;
    const TLoopbackClients::TVerdict verdict = localClients_.Admits(fd, share);
    if (verdict == TLoopbackClients::TVerdict::Refused) {
      RefuseConnection(fd, std::string(TLoopbackClients::kRefusal) + "\r\n\r\n");
      continue;
    }
    if (open_.load() >= limits_.maxConnections && !EvictFor(share)) {
      RefuseConnection(fd, std::string(kRefusal) + "\r\n\r\n");
      continue;
    }
    open_.fetch_add(1);
    Dispatch(std::make_shared<Connection>(fd, peer, share, open_, verdict == TLoopbackClients::TVerdict::Left));
  }
}

bool TIPListener::EvictFor(const std::string& newcomer) {
  std::vector<std::shared_ptr<Connection>> connections;
  std::vector<TSlotHolder> holders;
  {
    std::lock_guard<std::mutex> lock(lock_);
    const auto consider = [&](const std::shared_ptr<Connection>& connection) {
      if (connection == nullptr || !connection->HoldsSlot() || connection->Closed()) return;
      connections.push_back(connection);
      holders.push_back({connection->Share(), connection->Reading(), connection->Accepted()});
    };
    for (const auto& waiting : waiting_) consider(waiting);
    for (const auto& serving : serving_) consider(serving.lock());
  }
  const int victim =
      ChooseEviction(holders, newcomer, clientShare_.load(), limits_.evictAfter, std::chrono::steady_clock::now());
  if (victim < 0) return false;
  return connections[static_cast<std::size_t>(victim)]->Evict(std::string(kInvalidRequest) + kEOT);
}

void TIPListener::Serve(std::shared_ptr<Connection> connection) {
  TRequestPtr request;
  // In every case the connection ends here. After ReleasePeer no reply is
  // written on it, and one being written has finished; the main thread may
  // still hold the request, which stays alive until it lets go.
  struct Finish {
    TRequestPtr& request;
    Connection& connection;
    ~Finish() {
      if (request != nullptr) request->ReleasePeer();
      connection.Close();
    }
  } finish{request, *connection};
  try {
    // Read up to EOT; a time-out gives an empty text.
    std::string text;
    bool complete = false;
    bool tooLarge = false;
    bool peerClosed = false;
    const auto deadline = MonotonicNow() + limits_.readTimeout;
    std::string buffer;
    char chunk[4096];
    while (!complete && !tooLarge && !connection->Closed()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - MonotonicNow());
      if (left.count() <= 0) break;
      pollfd one{connection->Fd(), POLLIN, 0};
      const int ready = ::poll(&one, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      const ssize_t n = ::recv(connection->Fd(), chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        if (connection->Closed()) return;
        requestless_.Note(std::string("Socket Error # ") + std::to_string(errno) + " " + std::strerror(errno) + " (" +
                          connection->Share() + ")");
        return;
      }
      if (n == 0) {
        peerClosed = true;
        break;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
      const std::size_t end = buffer.find(kEOT);
      if (end != std::string::npos) {
        text = buffer.substr(0, end);
        complete = true;
      }
      if ((complete ? text.size() : buffer.size()) > limits_.maxRequestBytes) tooLarge = true;
    }
    if (connection->Closed()) return;
    // A request to queue stops reading as it is handed over (Hand).
    if (!complete || tooLarge || text.empty()) connection->RequestRead();
    if (tooLarge) {
      const std::string& who = connection->Share();
      requestless_.Note("Request of more than " + std::to_string(limits_.maxRequestBytes) + " bytes from " +
                        connection->Peer() + " refused" + (who != connection->Peer() ? " (" + who + ")" : ""));
      connection->Write(std::string(kInvalidRequest) + kEOT);
      return;
    }
    if (peerClosed) {
      requestless_.Note("Connection Closed Gracefully. (" + connection->Share() + ")");
      return;
    }
    if (text.empty()) {
      connection->Write(std::string(kInvalidRequest) + kEOT);
      return;
    }
    request = std::make_shared<TRequest>(TRequest::kIPRequest, "", connection->Peer(), text, connection);
    if (!connection->Hand(request)) return;
    queue_.Add(request);
    // A client that leaves before its answer ends the wait too: the request
    // loop then finds it gone and does not process it. One the server will
    // not take (it ends, or the wait's limit came first) is answered not
    // sent; one the loop took waits for its answer, which its call bounds.
    const auto queued = MonotonicNow();
    for (int poll = 0;; ++poll) {
      if (request->IsDone() || connection->Closed() || !connection->Connected()) break;
      const bool ending = serverRunning_ && !serverRunning_();
      if (ending || poll >= limits_.maxPolls) {
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(MonotonicNow() - queued);
        if (AnswerNotTaken(*request, ending ? TNotTakenWhy::Stop : TNotTakenWhy::WaitLimit, waited)) break;
      }
      connection->WaitForAnswer(*request, limits_.pollInterval);
    }
  } catch (const std::exception& e) {
    TraceError(e.what());
  } catch (...) {
    TraceError("unknown error");
  }
}

}  // namespace quorlen
