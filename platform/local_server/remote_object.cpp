/*
 * Turns a client's create, call, duplicate and release into requests, each answered by one reply
 * on a connection that the objects of one server share. A create finds the class's program, takes
 * the cached connection or a new one, and wraps the object id it gets back; later requests carry
 * that id over the same connection. The remote objects own the connection and the cache only
 * watches it. A create or call the server refuses keeps the server's own error text, while a
 * failure on this side gets the layer's.
 */
#include "platform/local_server/remote_object.h"

#include <map>
#include <mutex>
#include <optional>

#include "platform/local_server/class_registration.h"
#include "platform/error_info.h"
#include "platform/local_server/protocol.h"
#include "platform/local_server/server_connection.h"
#include "platform/local_server/server_launch.h"
#include "platform/local_server/socket_paths.h"
#include "platform/local_server/wire_codec.h"

namespace quorlen {

namespace {

using local_server_protocol::TOp;

// One connection per server process and client process, as long as some
// object of that server is held.
std::mutex g_connectionsMutex;
// Keyed by socket path. Weak, so that the cache never keeps a connection open: it closes with its
// last owner, and the expired entry stays until a new connection replaces it.
std::map<std::string, std::weak_ptr<TServerConnection>> g_connections;
thread_local std::function<bool()> createWait;

// A server's failure carries its own error information, or none.
HRESULT Fail(HRESULT hr, const std::optional<std::string>& errorText) {
  if (errorText) SetThreadErrorInfo(*errorText);
  return hr;
}

// A failure of the layer itself.
HRESULT Fail(HRESULT hr) {
  SetThreadErrorInfo(LocalServerErrorText(hr));
  return hr;
}

// The cached connection when it is still alive, else a new one (starting the
// server when needed).
HRESULT GetConnection(const std::string& programPath, const std::string& socketPath,
                      const TCreateOptions& options, std::shared_ptr<TServerConnection>& connection) {
  // Held through the connect or launch, so that two threads cannot both start the same server;
  // creates for other servers wait meanwhile too.
  std::lock_guard lock(g_connectionsMutex);
  connection = g_connections[socketPath].lock();
  if (connection && connection->Alive()) return S_OK;
  connection.reset();
  const HRESULT hr = ConnectOrLaunchServer(programPath, socketPath, options.startLimit, connection);
  if (Succeeded(hr)) g_connections[socketPath] = connection;
  return hr;
}

// Sends a request and reads the reply's result code and error information;
// `body` is what follows them. Disconnected (with the layer's text) when the
// server is gone.
HRESULT Exchange(TServerConnection& connection, const TWireWriter& request,
                 std::optional<std::string>& errorText, std::string& body,
                 const std::function<bool()>& keepWaiting = {}) {
  std::string reply;
  // Set beforehand so that both early returns below carry a text; a reply that can be read
  // replaces it.
  errorText = LocalServerErrorText(local_server_error::Disconnected);
  if (!connection.Exchange(request.Bytes(), reply, keepWaiting)) return local_server_error::Disconnected;
  TWireReader reader(reply);
  std::int32_t hr = 0;
  std::uint8_t hasText = 0;
  std::string text;
  if (!reader.GetInt(hr) || !reader.GetByte(hasText) || !reader.GetText(text)) {
    return local_server_error::Disconnected;
  }
  // The text field is read whether or not the flag is set; only the flag tells an empty text from
  // no error information.
  errorText.reset();
  if (hasText != 0) errorText = std::move(text);
  body.assign(reader.Rest());
  return hr;
}

// Drops the server's error text, so a caller that reports a failure has only the result code to go
// by.
HRESULT SendRefOp(TServerConnection& connection, TOp op, std::uint32_t objectId) {
  TWireWriter request;
  request.PutByte(static_cast<std::uint8_t>(op));
  request.PutUInt(objectId);
  std::optional<std::string> errorText;
  std::string body;
  return Exchange(connection, request, errorText, body);
}

}  // namespace

TRemoteObject::TRemoteObject(std::shared_ptr<TServerConnection> connection, std::uint32_t objectId)
    : connection_(std::move(connection)), objectId_(objectId) {}

// Runs before connection_ is let go, so the count goes back while the socket is still open. It
// leaves the thread's error slot alone, so a failure not yet read survives.
TRemoteObject::~TRemoteObject() {
  // A lost server has nothing left to release.
  (void)SendRefOp(*connection_, TOp::Release, objectId_);
}

HRESULT TRemoteObject::Invoke(std::uint32_t index, const std::string& name, const std::string& kinds,
                              TCallValues& values) {
  ClearThreadErrorInfo();
  // There is one kind for each value; a mismatch ends here and nothing is sent.
  if (values.size() != kinds.size() || !IsValidKinds(kinds)) return Fail(local_server_error::InvalidArgument);
  TWireWriter request;
  request.PutByte(static_cast<std::uint8_t>(TOp::Invoke));
  request.PutUInt(objectId_);
  request.PutUInt(index);
  request.PutText(name);
  request.PutText(kinds);
  request.PutValues(kinds, values, false);
  std::optional<std::string> errorText;
  std::string body;
  const HRESULT hr = Exchange(*connection_, request, errorText, body);
  if (Failed(hr)) return Fail(hr, errorText);
  // Decoded into a copy, so that a reply that breaks off midway leaves the caller's values
  // untouched.
  TCallValues received = values;
  TWireReader reader(body);
  if (!reader.GetValues(kinds, received, true)) return Fail(local_server_error::Disconnected);
  values = std::move(received);
  return hr;
}

HRESULT TRemoteObject::Duplicate(std::shared_ptr<TRemoteObject>& copy) {
  ClearThreadErrorInfo();
  const HRESULT hr = SendRefOp(*connection_, TOp::AddRef, objectId_);
  if (Failed(hr)) return Fail(hr);
  // Takes over the count just added; its destructor gives it back.
  copy = std::make_shared<TRemoteObject>(connection_, objectId_);
  return hr;
}

HRESULT CreateLocalServerObject(const std::string& classId, std::shared_ptr<TRemoteObject>& object,
                                const TCreateOptions& options) {
  object.reset();
  ClearThreadErrorInfo();
  std::string programPath;
  const std::string serverName = ServerNameOfClass(classId);
  if (serverName.empty() || !LookUpLocalServerClass(classId, programPath)) {
    return Fail(local_server_error::ClassNotRegistered);
  }
  if (!EnsurePrivateLocalServerFolder()) return Fail(local_server_error::AccessDenied);
  const std::string socketPath = LocalServerSocketPath(serverName);

  // A server that is just ending closes the connection without an answer; the
  // second attempt then starts a fresh one.
  HRESULT hr = local_server_error::Disconnected;
  std::optional<std::string> errorText;
  // Only Disconnected is tried again, and only once: attempt 0 may lose the connection, attempt 1
  // then gets a new one because a failed exchange marks the old one dead, and a second loss ends
  // the loop at 2.
  for (int attempt = 0; attempt < 2 && hr == local_server_error::Disconnected; ++attempt) {
    std::shared_ptr<TServerConnection> connection;
    hr = GetConnection(programPath, socketPath, options, connection);
    if (Failed(hr)) {
      errorText = LocalServerErrorText(hr);
      break;
    }
    TWireWriter request;
    request.PutByte(static_cast<std::uint8_t>(TOp::Create));
    request.PutText(classId);
    std::string body;
    bool givenUp = false;
    std::function<bool()> keepWaiting;
    if (createWait) {
      keepWaiting = [&givenUp] {
        // Giving up also makes the exchange return Disconnected; the flag tells the two apart, or
        // the loop would send the create again.
        givenUp = !createWait();
        return !givenUp;
      };
    }
    hr = Exchange(*connection, request, errorText, body, keepWaiting);
    if (givenUp) {
      hr = local_server_error::CreateGivenUp;
      errorText = LocalServerErrorText(hr);
      break;
    }
    // Goes back to the loop's test, which ends the loop for any code but Disconnected.
    if (Failed(hr)) continue;
    std::uint32_t objectId = 0;
    TWireReader reader(body);
    if (!reader.GetUInt(objectId)) {
      hr = local_server_error::Disconnected;
      errorText = LocalServerErrorText(hr);
      continue;
    }
    // Takes over the count that the create made, so no AddRef is sent.
    object = std::make_shared<TRemoteObject>(std::move(connection), objectId);
  }
  return Failed(hr) ? Fail(hr, errorText) : hr;
}

void SetCreateWait(std::function<bool()> keepWaiting) { createWait = std::move(keepWaiting); }

// Alive takes the connection's lock, so this can wait until another thread's exchange is over.
bool TRemoteObject::Connected() const { return connection_ && connection_->Alive(); }

}  // namespace quorlen
