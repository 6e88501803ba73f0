#pragma once
// A client's reference to an object that lives in a local server process. The
// reference holds one count on the server's object and gives it back when it
// is destroyed; the server ends some time after the last count of all its
// clients is gone (and a client that dies gives its counts back by closing its
// connection). Every failure also fills the calling thread's last-error slot
// with the error text of the result code.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/local_server/call_values.h"
#include "platform/local_server/hresult.h"

namespace quorlen {

class TServerConnection;

struct TCreateOptions {
  // How long to wait for a server program that had to be started.
  std::chrono::milliseconds startLimit{10000};
};

class TRemoteObject {
 public:
  TRemoteObject(std::shared_ptr<TServerConnection> connection, std::uint32_t objectId);
  ~TRemoteObject();
  TRemoteObject(const TRemoteObject&) = delete;
  TRemoteObject& operator=(const TRemoteObject&) = delete;

  // Calls method `index` of the object's interface. `name` and `kinds` say
  // what the caller takes the method to be; the server refuses a call that
  // does not match its own description. On success the out values are
  // replaced by the server's; on failure they are left as they were.
  HRESULT Invoke(std::uint32_t index, const std::string& name, const std::string& kinds, TCallValues& values);

  // A second, independent count on the same object.
  HRESULT Duplicate(std::shared_ptr<TRemoteObject>& copy);

  std::uint32_t ObjectId() const { return objectId_; }
  // False once the server process behind the object has gone.
  bool Connected() const;

 private:
  std::shared_ptr<TServerConnection> connection_;
  std::uint32_t objectId_;
};

// Creates an object of a registered class, starting its server program when
// it does not run yet.
HRESULT CreateLocalServerObject(const std::string& classId, std::shared_ptr<TRemoteObject>& object,
                                const TCreateOptions& options = {});

// What the calling thread's creates do while the server's answer is awaited
// (a server answers once its own start is over, which may wait for
// something of its own): `keepWaiting` is asked between short waits, and
// false gives the create up (CreateGivenUp; its connection is ended, so the
// server releases whatever it made for it). A create moves nothing, so
// nothing is lost by giving it up; calls are never given up so. Each thread
// has its own; without one (the default) a create waits as a call does.
void SetCreateWait(std::function<bool()> keepWaiting);

}  // namespace quorlen
