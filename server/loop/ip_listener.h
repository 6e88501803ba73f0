#pragma once
// The TCP request listener: each connection is served by a thread of a pool
// (made as connections need them, up to the connection limit, and kept for
// the next ones), which reads one request up to EOT, queues it for the main
// thread and waits until the main thread has written the answer on the
// connection (which wakes it at once), or the server ends, the client leaves
// or the wait runs out; then the connection is closed. A request the server
// will not answer (it stops, or its wait ran out before its turn) is answered
// not sent first, and a client still sending its request when the server
// stops is refused: no client is left to learn it from the close. Only
// clients of the allow-list are served, and a request has a size limit. A connection
// refused, or ended before its request, is traced once a minute for its
// source with how many came (requestless_connections.h).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/intake/ip_request_queue.h"
#include "server/loop/loopback_clients.h"
#include "server/loop/requestless_connections.h"

namespace quorlen {

struct TIPListenerLimits {
  // A client has this long from its connect to send a whole request.
  std::chrono::milliseconds readTimeout{2000};
  // With every slot taken, a client takes the place of its own address's
  // connection that has waited longest for its request, once it has waited
  // this long (see ChooseEviction).
  std::chrono::milliseconds evictAfter{500};
  // While it waits for its answer, a connection looks this often whether its
  // client and the server are still there; after maxPolls looks (about 180 s)
  // a request the loop has not taken is answered not sent.
  std::chrono::milliseconds pollInterval{250};
  int maxPolls = 721;
  int maxConnections = 50;
  std::size_t maxRequestBytes = 65536;
};

// Who may connect: exact IPv4 addresses or networks "a.b.c.d/n". Empty: only
// loopback clients.
class TClientAllowList {
 public:
  TClientAllowList() = default;
  // Comma- or blank-separated entries; an entry that is not an address
  // admits nobody (a list of only such entries admits no client at all).
  explicit TClientAllowList(const std::string& text);
  bool Allows(const std::string& address) const;
  bool Empty() const { return !configured_; }

 private:
  struct Entry {
    std::uint32_t network = 0;
    std::uint32_t mask = 0;
  };
  std::vector<Entry> entries_;
  bool configured_ = false;
};

class TIPListener {
 public:
  static constexpr const char* kRefusal = "NConnection Refused - Max IP connections exceeded";
  static constexpr const char* kInvalidRequest = "NInvalid IP Request";
  static constexpr const char* kStopRefusal = "NConnection Refused - Server stopped";
  static constexpr int kDefaultClientShare = 25;

  // `serverRunning` is asked between polls; a connection stops waiting once
  // it gives false. `countPeriod`: how long the connections without a
  // request of one source are counted before their line (a minute; tests
  // shorten it).
  TIPListener(TIPRequestQueue& queue, std::function<bool()> serverRunning,
              std::chrono::seconds countPeriod = std::chrono::minutes(1));
  ~TIPListener();
  TIPListener(const TIPListener&) = delete;
  TIPListener& operator=(const TIPListener&) = delete;

  void SetLimits(const TIPListenerLimits& limits) { limits_ = limits; }
  void SetAllowList(TClientAllowList allowList);
  // How many slots one client address may hold while others want one.
  void SetClientShare(int share) { clientShare_.store(share); }

  // Listens on the IPv4 address (empty: every local address) and port (0:
  // any free one). A listener already active on the same address and port
  // stays as it is; otherwise it is closed first. Why it failed is
  // LastError's (the caller says it).
  bool Activate(const std::string& address, int port);
  std::string LastError() const { return lastError_; }
  // Stops listening, whatever is in hand: no client connects any more, one
  // still sending its request is refused, and one whose request waits
  // untaken is answered not sent, each traced as closed by the server's
  // stop. The connection of a request the loop has taken stays until its
  // answer is written (or Deactivate).
  void StopListening();
  // Stops listening and closes every open connection.
  void Deactivate();
  bool Active() const { return listenFd_ >= 0; }
  int Port() const { return port_; }
  // Connections that hold a slot: accepted, and neither answered nor closed.
  int OpenConnections() const;

 private:
  class Connection;
  void AcceptLoop();
  // Hands the connection to an idle thread of the pool, or to a new one.
  void Dispatch(std::shared_ptr<Connection> connection);
  void PoolThread();
  void Serve(std::shared_ptr<Connection> connection);
  void StopPool();
  // With every slot taken: closes the connection ChooseEviction picks for
  // a new client of `newcomer`; false when it picks none.
  bool EvictFor(const std::string& newcomer);

  TIPRequestQueue& queue_;
  std::function<bool()> serverRunning_;
  TIPListenerLimits limits_;
  mutable std::mutex lock_;
  TClientAllowList allowList_;
  // What connections without a request leave in the trace, counted.
  TRequestlessConnections requestless_;
  TLoopbackClients localClients_{&requestless_};
  std::atomic<int> clientShare_{kDefaultClientShare};
  std::string address_;
  std::string lastError_;
  int listenFd_ = -1;
  int port_ = 0;
  int stopPipe_[2] = {-1, -1};
  // Readable when a note began a minute of counts (an eventfd).
  const int flushWake_;
  std::thread acceptThread_;
  // The pool: connections waiting for a thread, the threads, how many are
  // idle, and the connections being served (closed by Deactivate).
  std::condition_variable poolWake_;
  std::list<std::shared_ptr<Connection>> waiting_;
  std::vector<std::thread> pool_;
  int idle_ = 0;
  bool stopping_ = false;
  std::list<std::weak_ptr<Connection>> serving_;
  std::atomic<int> open_{0};
};

}  // namespace quorlen
