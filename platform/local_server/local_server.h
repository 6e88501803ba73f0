#pragma once
// The serving side of a local server program: listens on the program's
// socket, creates objects of its classes for clients, runs their calls one at
// a time on the serving thread, and counts references so that the program can
// end a while after the last object is released. A client whose connection
// closes (because it ended or died) releases every reference it held.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/local_server/dispatch_object.h"
#include "platform/named_lock.h"

namespace quorlen {

struct TLocalServerClass {
  std::string classId;  // "KdrCom.Retail"
  std::function<std::unique_ptr<TDispatchObject>()> create;
};

struct TLocalServerOptions {
  // How long the server stays up with no object (also once it begins to
  // serve, whatever its start did before).
  std::chrono::milliseconds idleDelay{5000};
  // How long a starting server waits for an ending one of the same name.
  std::chrono::milliseconds lockWait{5000};
  // Readable once the program is asked to stop (a signal): the call in hand
  // is finished, a call a client had already sent is answered, no other is
  // taken, and the server ends. -1: only the idle delay ends it.
  int stopFd = -1;
};

class TLocalServer {
 public:
  TLocalServer(std::string serverName, std::vector<TLocalServerClass> classes,
               TLocalServerOptions options = {});
  ~TLocalServer();
  TLocalServer(const TLocalServer&) = delete;
  TLocalServer& operator=(const TLocalServer&) = delete;

  // Takes the server's lock and listens. False, with the reason, when another
  // server of that name serves already or the socket cannot be made.
  [[nodiscard]] bool Start(std::string& reason);
  // Serves until the idle delay has passed with no object alive, or until
  // asked to stop (TLocalServerOptions::stopFd).
  void Run();

  int LiveObjectCount() const { return static_cast<int>(objects_.size()); }

 private:
  struct TObject {
    std::unique_ptr<TDispatchObject> dispatch;
    int references = 0;
  };
  struct TClient {
    std::map<std::uint32_t, int> references;  // object id -> counts this client holds
  };

  void Accept();
  // False when the client is to be dropped.
  bool Serve(int fd);
  std::string Handle(TClient& client, const std::string& request);
  void DropClient(int fd);
  // Asked to stop between two calls: clients can send nothing more, and what
  // each had sent whole before is answered.
  void AnswerWhatWasSent();
  void ReleaseReferences(std::uint32_t objectId, int count);
  void Shutdown();

  std::string name_;
  std::vector<TLocalServerClass> classes_;
  TLocalServerOptions options_;
  TNamedLock lock_;
  std::string socketPath_;
  int listenFd_ = -1;
  std::map<int, TClient> clients_;
  std::map<std::uint32_t, TObject> objects_;
  std::uint32_t nextObjectId_ = 1;
  std::chrono::steady_clock::time_point idleSince_;
};

}  // namespace quorlen
