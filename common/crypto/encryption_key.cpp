#include "common/crypto/encryption_key.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "common/crypto/key_material.h"
#include "common/crypto/key_unavailable.h"
#include "common/base/qv_exception.h"
#include "common/base/qv_constants.h"
#include "common/crypto/qv_encrypt.h"
#include "platform/user_name.h"
#include "platform/clock.h"
#include "platform/log_batch.h"
#include "platform/peer_user.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

using Deadline = std::chrono::steady_clock::time_point;

int RemainingMs(Deadline deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - MonotonicNow()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

Deadline EarlierOf(Deadline a, Deadline b) { return a < b ? a : b; }

// The notice of this thread's fetch of the key, while one runs. A plain
// pointer: this code is also loaded with the card-data library (see below).
struct TWaitNotice {
  Deadline at;
  bool said = false;
};
thread_local TWaitNotice* t_notice = nullptr;

std::mutex g_noticeMutex;
TKeyWaitNotice g_notice;

void Notify(const std::string& text) {
  TKeyWaitNotice notice;
  {
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    notice = g_notice;
  }
  if (notice) notice(text);
}

// The moment the notice is due (never, when none is or it was given).
Deadline NoticeDue() { return t_notice != nullptr && !t_notice->said ? t_notice->at : Deadline::max(); }

void SayWaitWhenDue() {
  if (t_notice == nullptr || t_notice->said || MonotonicNow() < t_notice->at) return;
  t_notice->said = true;
  Notify(KeyWaitText());
}

// Waits for `events` on `fd` until the deadline; false on time-out or error.
// A fetch's notice is given on time meanwhile.
bool WaitFor(int fd, short events, Deadline deadline) {
  TLogLineBatch::Flush();
  for (;;) {
    SayWaitWhenDue();
    if (RemainingMs(deadline) <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, std::max(1, RemainingMs(EarlierOf(deadline, NoticeDue()))));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// How one exchange ended: a service that is not there (refused) is told from
// one that is there but slow (no answer in time), which is waited for.
// A connection closed before a byte of the reply is a service that turned it
// away at its door (more of this user's connections than it serves at once)
// and is asked again; one closed part way through its reply is not there.
enum class TExchange { Replied, NotThere, Closed, TurnedAway, NotTrusted, Slow };

TExchange Connect(int fd, int port, Deadline deadline) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, KeyServiceAddress, &addr.sin_addr) != 1) return TExchange::NotThere;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return TExchange::Replied;
  if (errno != EINPROGRESS) return TExchange::NotThere;
  if (!WaitFor(fd, POLLOUT, deadline)) return TExchange::Slow;
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return TExchange::NotThere;
  return error == 0 ? TExchange::Replied : error == ETIMEDOUT ? TExchange::Slow : TExchange::NotThere;
}

bool SendAll(int fd, const std::string& bytes, Deadline deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

TExchange ReceiveUpToEot(int fd, std::string& reply, Deadline deadline) {
  std::string received;
  char buffer[1024];
  for (;;) {
    const auto eot = received.find(EotText[0]);
    if (eot != std::string::npos) {
      reply = received.substr(0, eot);
      return TExchange::Replied;
    }
    if (received.size() > KeyServiceMaxMessage) return TExchange::Closed;
    if (!WaitFor(fd, POLLIN, deadline)) return TExchange::Slow;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      received.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      // Closed before the EOT.
      return received.empty() ? TExchange::TurnedAway : TExchange::Closed;
    }
  }
}

std::string DefaultKey() { return TQVEncrypt::UnscrambleHex(DefaultKeyScrambled()); }

// Only the unit tests' main sets it: their objects work under the built-in
// key without a service, as before a key is set.
std::atomic<bool> g_builtInKeyWithoutService{false};

// The process-wide key cache. The fetch flag starts true: the first
// GetCurrentKey of the process asks the service.
struct KeyCache {
  std::mutex mutex;
  bool fetch = true;
  std::string key;
  // The service's key file as it was when the key was asked for ("" when it
  // could not be looked at), and when it is looked at next.
  std::string keyFile;
  Deadline nextLook{};
};

// Which file the key file is: a store replaces it whole, so another file (or
// none where there was one) is another key. "" when it cannot be told.
std::string KeyFileIdentity() {
  struct stat st {};
  if (::stat(KeyServiceKeyFilePath().c_str(), &st) != 0) return errno == ENOENT ? "none" : "";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) +
         "." + std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_size);
}

// Whether the key held may have been replaced since it was fetched.
bool KeyFileReplaced(KeyCache& cache) {
  const Deadline now = MonotonicNow();
  if (now < cache.nextLook) return false;
  cache.nextLook = now + KeyFileLookInterval;
  const std::string identity = KeyFileIdentity();
  return !identity.empty() && !cache.keyFile.empty() && identity != cache.keyFile;
}

KeyCache& Cache() {
  static KeyCache cache;
  return cache;
}

// What the last exchange met. Not a thread_local: this code is also loaded
// with the card-data library, and a thread_local with a destructor keeps a
// library that is unloaded from being unloaded cleanly.
std::mutex g_distrustMutex;
std::string g_distrust;

void SetDistrust(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_distrustMutex);
  g_distrust = text;
}

std::string UserText(uid_t uid) { return UserNameOf(uid); }

uid_t RootOwner() {
  struct stat st {};
  return ::stat(QuorlenRoot().c_str(), &st) == 0 ? st.st_uid : 0;
}

// Whether the process at the far end of the connection is this
// installation's; names it in KeyServiceDistrust when it is not.
bool HeldByInstallation(int fd) {
  sockaddr_in local{};
  sockaddr_in remote{};
  socklen_t length = sizeof local;
  uid_t holder = 0;
  const bool known = ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
                     (length = sizeof remote, ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &length) == 0) &&
                     FindPeerUid(local, remote, holder, TPeerEnd::Server);
  if (known && IsInstallationUser(holder)) return true;
  const std::string where = std::string(KeyServiceAddress) + ":" + std::to_string(KeyServicePort());
  const std::string text =
      (known ? "a process of user " + UserText(holder) : std::string("a process of an unknown user")) +
      " holds the key service's port " + where + "; only root or " + UserText(RootOwner()) +
      " (the owner of " + QuorlenRoot() + ") may serve this installation's card-data key, so it is not used";
  SetDistrust(text);
  return false;
}

// One exchange: connected by `connectBy`, answered within `readLimit` of the
// connection and by `latest` at the latest.
TExchange ExchangeOnce(const std::string& request, std::string& reply, Deadline connectBy,
                       std::chrono::milliseconds readLimit, Deadline latest, bool* connected = nullptr) {
  Socket socket;
  SetDistrust(std::string());
  if (connected != nullptr) *connected = false;
  if (socket.fd() < 0) return TExchange::NotThere;
  if (const TExchange reached = Connect(socket.fd(), KeyServicePort(), connectBy); reached != TExchange::Replied)
    return reached;
  if (connected != nullptr) *connected = true;
  if (!HeldByInstallation(socket.fd())) return TExchange::NotTrusted;
  const Deadline readBy = EarlierOf(MonotonicNow() + readLimit, latest);
  // A request the service could not take in time is slow; one it closed on is not.
  if (!SendAll(socket.fd(), request + EotText + "\r\n", readBy))
    return RemainingMs(readBy) > 0 ? TExchange::TurnedAway : TExchange::Slow;
  return ReceiveUpToEot(socket.fd(), reply, readBy);
}

// Waits for the pause, but never past the deadline.
void PauseUntil(Deadline deadline) {
  const Deadline until = EarlierOf(MonotonicNow() + KeyServiceBusyPause, deadline);
  for (int left = RemainingMs(until); left > 0; left = RemainingMs(until)) {
    SayWaitWhenDue();
    ::poll(nullptr, 0, std::max(1, RemainingMs(EarlierOf(until, NoticeDue()))));
  }
}

// A fetch's notice for its life: the end of a wait that was said is said too.
class TNoticeScope {
 public:
  TNoticeScope() : notice_{MonotonicNow() + KeyServiceWaitNoticeAfter} { t_notice = &notice_; }
  ~TNoticeScope() {
    t_notice = nullptr;
    if (notice_.said) Notify({});
  }
  TNoticeScope(const TNoticeScope&) = delete;
  TNoticeScope& operator=(const TNoticeScope&) = delete;

 private:
  TWaitNotice notice_;
};

}  // namespace

TKeyWaitNotice SetKeyWaitNotice(TKeyWaitNotice notice) {
  std::lock_guard<std::mutex> lock(g_noticeMutex);
  return std::exchange(g_notice, std::move(notice));
}

std::string KeyWaitText() {
  const auto seconds = [](std::chrono::milliseconds ms) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(ms).count()) + " s";
  };
  return std::string("waiting for the key service (") + KeyServiceAddress + ":" + std::to_string(KeyServicePort()) +
         ") to hand out the card-data key: no key for " + seconds(KeyServiceWaitNoticeAfter) +
         " (it does not answer, or says it is busy); the request waits for it " + seconds(KeyServiceWaitLimit) +
         " at most and is not sent without it";
}

bool IsInstallationUser(unsigned uid) { return uid == 0 || uid == ::geteuid() || uid == RootOwner(); }

std::string KeyServiceDistrust() {
  std::lock_guard<std::mutex> lock(g_distrustMutex);
  return g_distrust;
}

std::string KeyServiceKeyFilePath() {
  return JoinPath(JoinPath(QuorlenRoot(), KeyServiceFolderName), KeyServiceKeyFileName);
}

int KeyServicePort() {
  const char* text = std::getenv(KeyServicePortVariable);
  if (text != nullptr && *text != '\0') {
    char* end = nullptr;
    errno = 0;
    const long port = std::strtol(text, &end, 10);
    if (errno == 0 && *end == '\0' && port > 0 && port <= 65535) return static_cast<int>(port);
  }
  return KeyServiceDefaultPort;
}

std::string KeyServiceRequest(const std::string& command, const std::string* argument) {
  std::string request = FormatDateTime("mm/dd/yy hh:nn:ss", LocalNow());
  request += KeyServiceFieldSeparator;
  request += KeyServiceClientCode;
  request += KeyServiceFieldSeparator;
  request += command;
  if (argument != nullptr) {
    request += KeyServiceFieldSeparator;
    request += *argument;
  }
  return request;
}

bool KeyServiceExchange(const std::string& request, std::string& reply) {
  return KeyServiceExchange(request, reply, KeyServiceReadTimeout);
}

bool KeyServiceExchange(const std::string& request, std::string& reply, std::chrono::milliseconds readLimit,
                        bool* connected) {
  return ExchangeOnce(request, reply, MonotonicNow() + KeyServiceConnectTimeout, readLimit, Deadline::max(),
                      connected) == TExchange::Replied;
}

namespace {

// The reply to <GETKEY> within the wait: a service that is slow or busy is
// asked again until KeyServiceWaitLimit; anything else that is no key raises
// at once with what is so.
std::string AskForTheKey() {
  const TNoticeScope notice;
  const Deadline giveUp = MonotonicNow() + KeyServiceWaitLimit;
  // A service that said it is busy is busy still when the wait cuts its
  // last answer short.
  bool saidBusy = false;
  for (;;) {
    std::string reply;
    const Deadline connectBy = EarlierOf(MonotonicNow() + KeyServiceConnectTimeout, giveUp);
    switch (ExchangeOnce(KeyServiceRequest(GetKeyCommand), reply, connectBy, KeyServiceReadTimeout, giveUp)) {
      case TExchange::Replied:
        if (reply != KeyBusyReply) return reply;
        saidBusy = true;
        PauseUntil(giveUp);
        break;
      case TExchange::Slow:
        break;
      case TExchange::TurnedAway:
        PauseUntil(giveUp);
        break;
      case TExchange::NotTrusted:
        throw EKeyUnavailable(kKeyServiceNotTrustedText);
      case TExchange::NotThere:
      case TExchange::Closed:
        throw EKeyUnavailable(kKeyServiceNotRunningText);
    }
    if (RemainingMs(giveUp) <= 0) throw EKeyUnavailable(saidBusy ? kKeyServiceBusyText : kKeyServiceSlowText);
  }
}

}  // namespace

std::string FetchCurrentKey(TQVEncrypt& encryption) {
  KeyCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (!cache.fetch && !KeyFileReplaced(cache)) return cache.key;
  // Looked at before the question: a store while it is asked is noticed next.
  cache.keyFile = KeyFileIdentity();
  cache.nextLook = MonotonicNow() + KeyFileLookInterval;
  // Asked again at the next need should this ask fail: never the key before.
  cache.fetch = true;

  std::string reply;
  try {
    reply = AskForTheKey();
  } catch (const EKeyUnavailable&) {
    // Never the built-in key instead: a row under it would be a second key
    // in the installation's database.
    if (!g_builtInKeyWithoutService.load()) throw;
    reply.clear();
  }
  // Asked again at the next fetch: once the key is restored, the program goes on.
  if (reply == KeyLostReply) throw EKeyUnavailable(kKeyServiceKeyLostText);
  if (reply == KeyOtherReply) throw EKeyUnavailable(kKeyServiceOtherKeyText);
  const std::string defaultKey = DefaultKey();
  // A reply that does not decrypt is taken as the key itself.
  cache.key = reply.empty() ? defaultKey : encryption.DecryptStringWithKey(reply, defaultKey);
  // A blank reply decrypts to nothing; an empty pass phrase is never a key.
  if (cache.key.empty()) cache.key = defaultKey;
  cache.fetch = false;
  return cache.key;
}

void AllowBuiltInKeyWithoutServiceForTesting(bool allow) { g_builtInKeyWithoutService.store(allow); }

void RearmKeyFetch() {
  KeyCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.fetch = true;
}

bool IsUsableKey(const std::string& key) {
  return !TQVEncrypt(DefaultKey()).EncryptString(key).empty();
}

namespace {

bool IsControl(unsigned char byte) { return (byte < ' ' && byte != '\t') || byte == 0x7F; }

// Valid UTF-8 in its shortest forms, without control characters.
bool IsUtf8Text(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (IsControl(byte)) return false;
      ++i;
      continue;
    }
    const std::size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                               : byte >= 0xE0 && byte <= 0xEF ? 3
                               : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if ((byte == 0xE0 && second < 0xA0) || (byte == 0xED && second > 0x9F) || (byte == 0xF0 && second < 0x90) ||
        (byte == 0xF4 && second > 0x8F) || (byte == 0xC2 && second < 0xA0)) {
      return false;
    }
    i += length;
  }
  return true;
}

// Latin-1 text (what the request readers store), without control characters.
bool IsLatin1Text(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsControl(byte) || (byte >= 0x80 && byte < 0xA0)) return false;
  }
  return true;
}

}  // namespace

bool IsPlausibleText(const std::string& plain) { return IsUtf8Text(plain) || IsLatin1Text(plain); }

bool IsPrintableAscii(const std::string& plain) {
  for (const char c : plain) {
    if (c < ' ' || c > '~') return false;
  }
  return true;
}

bool ReEncryptWith(std::string& value, const TQVEncrypt& from, const TQVEncrypt& to,
                   const std::function<bool(const std::string&)>& accept) {
  if (value.find_first_not_of(" \t\r\n") == std::string::npos) return true;
  std::string plain;
  // About one value in 256 under another key passes the padding check and
  // decrypts to noise; re-encrypting that would lose the value for good.
  if (!from.TryDecryptString(value, plain) || !(accept ? accept(plain) : IsPlausibleText(plain))) return false;
  const std::string encrypted = to.EncryptString(plain);
  if (encrypted.empty() && IsUsableKey(plain)) throw EQuorlenError("A value could not be encrypted under the new key");
  value = encrypted;
  return true;
}

bool TEncryptionKey::ChangeKeyOnly(const std::string& /*oldKey*/, const std::string& newKey) {
  return StoreKey(newKey);
}

std::string TEncryptionKey::ReEncryptValue(const std::string& value, const std::string& oldKey,
                                           const std::string& newKey) {
  std::string result = value;
  return ReEncryptWith(result, TQVEncrypt(oldKey), TQVEncrypt(newKey)) ? result : value;
}

bool TEncryptionKey::StoreKey(const std::string& newKey) {
  // Under the default key only: a store needs no card-data key of its own.
  TQVEncrypt encryption(DefaultKey());
  const std::string encrypted = encryption.EncryptStringWithKey(newKey, DefaultKey());
  if (encrypted.empty()) return false;

  std::string reply;
  if (!KeyServiceExchange(KeyServiceRequest(SetKeyCommand, &encrypted), reply)) return false;
  RearmKeyFetch();
  return reply == encrypted;
}

}  // namespace quorlen
