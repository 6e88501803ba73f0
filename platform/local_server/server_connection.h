#pragma once
// A client's connection to one local server process. Requests on it are
// answered in order, so one request and its reply run under the connection's
// lock; several threads of the client may share it.
#include <cstdint>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quorlen {

class TServerConnection {
 public:
  enum class TConnectResult { Connected, NoServer, Refused };

  // Connects to the socket and checks that the server runs as this user (or
  // root). NoServer when nothing listens there.
  static TConnectResult Connect(const std::string& socketPath, std::shared_ptr<TServerConnection>& connection);

  ~TServerConnection();
  TServerConnection(const TServerConnection&) = delete;
  TServerConnection& operator=(const TServerConnection&) = delete;

  // Sends one request and reads its reply. False when the connection is lost;
  // it then stays dead.
  [[nodiscard]] bool Exchange(const std::string& request, std::string& reply);
  // The same for a request the caller may give up while its reply is
  // awaited: `keepWaiting` is asked between short waits, and false ends the
  // connection (the server then releases whatever it made for it). Only for
  // a request that moves nothing (an object's create), never for a call.
  [[nodiscard]] bool Exchange(const std::string& request, std::string& reply,
                              const std::function<bool()>& keepWaiting);
  // False once an exchange failed or the server's end is closed.
  bool Alive() const;

 private:
  TServerConnection(int fd, std::string server) : fd_(fd), server_(std::move(server)) {}
  // Exchange, given up when `keepWaiting` (if any) says so.
  bool ExchangeGivenUpBy(const std::string& request, std::string& reply, const std::function<bool()>* keepWaiting);
  // Until the reply can be read: the calling thread's wait steps run between
  // short waits. False when the call's limit passed first, or `keepWaiting`
  // (if any) said to give up.
  bool AwaitReply(const std::function<bool()>* keepWaiting);

  mutable std::mutex mutex_;
  int fd_;
  // The server's name as its socket gives it (in lower case).
  const std::string server_;
  mutable bool dead_ = false;
};

// Whether the last exchange of this thread handed its whole request to the
// server, whatever came of the reply: a call that failed before (its
// connection already lost, or lost while sending) never reached the server.
bool LastRequestDelivered();
// How many requests this thread has handed whole to a server: a call reached
// its server when the count moved while it ran, whatever came of the reply.
std::uint64_t RequestsDelivered();

// The call whose reply the calling thread awaits now (asked from its wait
// step): the server's name as its socket gives it (in lower case), and since
// when its request went; nothing while no reply is awaited.
struct TCallAwaited {
  std::string server;
  std::chrono::steady_clock::time_point since;
};
std::optional<TCallAwaited> CallAwaited();

// What the calling thread does while one of its calls waits for its reply:
// `step` runs between short waits until the reply can be read (a program's
// main thread serves its window's events so, however long the host holds the
// call). Each thread has its own; without one (the default) a call simply
// blocks. A call made from within a step waits without it, and one on the
// connection whose reply is awaited fails at once, never sent, rather than
// wait for itself. A step must not raise: one that does ends the connection
// (the reply it came between can no longer be told from the next).
void SetCallWait(std::function<void()> step);

// Waits, up to `limit`, until `done` holds, running the calling thread's step
// (above) between short waits as a call awaiting its reply does, so that a
// thread that serves a window keeps serving it; true when `done` held. A
// call made from within a step waits without it, as within a call's wait.
bool AwaitWithCallWait(const std::function<bool(std::chrono::milliseconds)>& done, std::chrono::milliseconds limit);

}  // namespace quorlen
