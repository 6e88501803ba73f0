#include "tools/keyservice/key_service.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/crypto/key_material.h"
#include "common/base/qv_constants.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "platform/clock.h"
#include "platform/fd_io.h"
#include "platform/system_root.h"
#include "platform/group_member.h"
#include "platform/peer_user.h"
#include "tools/keyservice/service_log.h"

namespace quorlen {

namespace {

// The peer a storm of an address is counted under: its port changes with
// every connection.
std::string AddressOnly(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = "?";
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

std::string AddressText(const sockaddr_in& address) {
  return AddressOnly(address) + ":" + std::to_string(ntohs(address.sin_port));
}

// Counted by number: a name looked up for each connection of a storm would
// cost more than the connection.
std::string UserKey(uid_t user) { return "user " + std::to_string(user); }

constexpr const char* kNotOurs = "not this service's user, root or a member of its group";

std::string StormLine(int kind, const std::string& peer, std::uint64_t count) {
  const std::string more = std::to_string(count) + " more connection" + (count == 1 ? "" : "s");
  switch (kind) {
    case 0: return "refused " + more + " from " + peer + ", which is not local, in the last minute";
    case 1: return "refused " + more + " from " + peer + " whose user was unknown, in the last minute";
    case 2: return "refused " + more + " of " + peer + " in the last minute: " + kNotOurs;
    default: return more + " of " + peer + " closed without a complete request in the last minute";
  }
}

std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = text.find(KeyServiceFieldSeparator, start);
    fields.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return fields;
    start = bar + 1;
  }
}

// Reads one request up to its EOT within the read limit.
bool ReadRequest(int fd, std::string& request) {
  const auto deadline = MonotonicNow() + KeyServiceReadTimeout;
  std::string received;
  char buffer[1024];
  for (;;) {
    const auto eot = received.find(EotText[0]);
    if (eot != std::string::npos) {
      request = received.substr(0, eot);
      return true;
    }
    if (received.size() > KeyServiceMaxMessage) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - MonotonicNow()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got > 0) {
      received.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return false;
    }
  }
}

// Ends a connection without discarding what the client still sends (its CR LF):
// closing with unread data would reset the connection under the client's reply.
void CloseGracefully(int fd) {
  ::shutdown(fd, SHUT_WR);
  const auto deadline = MonotonicNow() + std::chrono::seconds(1);
  char buffer[256];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - MonotonicNow()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    if (::recv(fd, buffer, sizeof buffer, 0) <= 0) break;
  }
  ::close(fd);
}

}  // namespace

TKeyService::~TKeyService() {
  if (listenFd_ >= 0) ::close(listenFd_);
}

bool TKeyService::Listen(const std::string& address, int port, std::string& error) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
    error = "not an IPv4 address: " + address;
    return false;
  }
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // A service started again within a minute of a stop must not fail on the
  // TIME-WAIT state of the connections it closed before.
  const int on = 1;
  if (::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    error = std::string("cannot set SO_REUSEADDR: ") + std::strerror(errno);
    return false;
  }
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 64) != 0) {
    error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    return false;
  }
  socklen_t length = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.sin_port);
  ownUid_ = ::geteuid();
  return true;
}

void TKeyService::Adopt(int listenFd) {
  listenFd_ = listenFd;
  sockaddr_in addr{};
  socklen_t length = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.sin_port);
  ownUid_ = ::geteuid();
}

void TKeyService::Run(int stopFd) {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
    // Woken now and then to write the count of a storm that has ended.
    constexpr int kTallyLookMs = 5000;
    const int ready = ::poll(fds, 2, kTallyLookMs);
    LogDueTallies();
    if (ready < 0) {
      if (errno == EINTR) continue;
      ServiceLog(TServiceLogLevel::Error, std::string("poll: ") + std::strerror(errno));
      break;
    }
    if (fds[1].revents != 0) break;
    if (fds[0].revents == 0) continue;

    sockaddr_in remote{};
    socklen_t length = sizeof remote;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&remote), &length, SOCK_CLOEXEC);
    if (fd < 0) continue;
    sockaddr_in local{};
    length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    uid_t peer = 0;
    if (!Admitted(local, remote, peer)) {
      // Nothing of it is read: a refused peer costs no thread and no wait.
      ::close(fd);
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      int& mine = activeByUser_[peer];
      if (mine >= MaxConnectionsPerUser) {
        ::close(fd);
        continue;
      }
      ++mine;
      ++active_;
    }
    std::thread([this, fd, peer, remote] {
      Serve(fd, peer, remote);
      std::lock_guard<std::mutex> lock(mutex_);
      if (--activeByUser_[peer] == 0) activeByUser_.erase(peer);
      --active_;
      idle_.notify_all();
    }).detach();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return active_ == 0; });
  lock.unlock();
  LogDueTallies(true);
}

bool TKeyService::Admitted(const sockaddr_in& local, const sockaddr_in& remote, uid_t& peer) {
  if (!IsLoopback(remote)) {
    Tally(TStorm::NotLocal, AddressOnly(remote), [&] { return "refused a peer that is not local: " + AddressText(remote); });
    return false;
  }
  // Every request, a look at the key included, comes only from this
  // installation: the service's own user, root, or a member of its group.
  if (!FindPeerUid(local, remote, peer)) {
    // Mostly a client that closed before it was looked at.
    Tally(TStorm::UnknownUser, AddressOnly(remote),
          [&] { return "refused a connection: the user of " + AddressText(remote) + " is unknown"; });
    return false;
  }
  if (peer == ownUid_ || peer == 0 || IsMember(peer)) return true;
  Tally(TStorm::Stranger, UserKey(peer),
        [&] { return "refused the requests of " + UserText(peer) + " at " + AddressText(remote) + ": " + kNotOurs; });
  return false;
}

bool TKeyService::IsMember(uid_t user) {
  // Short enough that a user taken out of the group is refused at once to
  // anyone's eye.
  constexpr auto kVerdictLife = std::chrono::seconds(1);
  const auto now = MonotonicNow();
  const auto known = verdicts_.find(user);
  if (known != verdicts_.end() && now - known->second.at < kVerdictLife) return known->second.member;
  const bool member = IsGroupMember(user, ::getegid());
  verdicts_[user] = {member, now};
  return member;
}

void TKeyService::Serve(int fd, uid_t peer, const sockaddr_in& remote) {
  std::string request;
  std::string reply;
  if (!ReadRequest(fd, request)) {
    Tally(TStorm::NoRequest, UserKey(peer),
          [&] { return "no complete request from " + UserText(peer) + " at " + AddressText(remote); });
  } else if (Answer(request, peer, remote, reply)) {
    (void)SendAll(fd, reply + EotText);
  }
  CloseGracefully(fd);
}

bool TKeyService::Answer(const std::string& request, uid_t peer, const sockaddr_in& remote, std::string& reply) {
  const std::vector<std::string> fields = SplitFields(request);
  if (fields.size() == 3 && fields[2] == GetKeyCommand) {
    switch (Verdict().kind) {
      case TKeyVerdict::TKind::Handed: reply = store_.Get(); break;
      case TKeyVerdict::TKind::Lost: reply = KeyLostReply; break;
      case TKeyVerdict::TKind::Other: reply = KeyOtherReply; break;
      case TKeyVerdict::TKind::Busy: reply = KeyBusyReply; break;
    }
    return true;
  }
  if (fields.size() == 3 && fields[2] == ServiceInfoCommand) {
    reply = std::to_string(::getpid()) + KeyServiceFieldSeparator + QuorlenRoot();
    return true;
  }
  if (fields.size() == 4 && fields[2] == SetKeyCommand) return AcceptStore(peer, remote, fields[3], reply);
  ServiceLog(TServiceLogLevel::Warning, "refused an unknown request from " + AddressText(remote));
  return false;
}

void TKeyService::Tally(TStorm kind, std::string peer, const std::function<std::string()>& firstLine) {
  std::uint64_t count = 0;
  if (!tallies_[static_cast<int>(kind)].Count(peer, MonotonicNow(), count)) return;
  ServiceLog(TServiceLogLevel::Warning, count == 1 ? firstLine() : StormLine(static_cast<int>(kind), peer, count));
}

void TKeyService::LogDueTallies(bool all) {
  // At a stop every count is taken as though its minute were over.
  const auto now = MonotonicNow() + (all ? std::chrono::minutes(1) : std::chrono::minutes(0));
  for (int kind = 0; kind < 4; ++kind) {
    for (const TCountedEvents::TDue& due : tallies_[kind].TakeDue(now)) {
      ServiceLog(TServiceLogLevel::Warning, StormLine(kind, due.key, due.count));
    }
  }
}

void TKeyService::HoldNoKeyBecause(const std::string& reason) {
  std::lock_guard<std::mutex> lock(lostMutex_);
  lostFromLoad_ = reason;
}

void TKeyService::ReloadFolder() {
  // A folder put back while the service runs (the restore of the guide, or
  // one made while a request had the service started) is taken up here.
  std::string error;
  lostFromLoad_ = store_.Load(error) == TKeyStore::TLoad::Loaded ? std::string() : error;
}

namespace {

using TKind = TKeyVerdict::TKind;

// The database file's identity ("" while there is none): a database put in
// its place (a restore) is another file.
std::string DatabaseIdentity() {
  struct stat status{};
  if (::stat(TQVDatabase::GetDatabasePath().c_str(), &status) != 0) return {};
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// The log line of a change of the verdict, from `before` to `now`.
std::string VerdictLine(TKind before, const TKeyVerdict& now, bool holding) {
  switch (now.kind) {
    case TKind::Lost: return "holding no key: " + now.reason;
    case TKind::Other: return "the key held is not handed out: " + now.reason;
    case TKind::Busy: return "no key is handed out for now: " + now.reason;
    case TKind::Handed: break;
  }
  if (before == TKind::Busy) return "the database can be read again: the key is handed out";
  return holding ? "the key held is the card data's again: it is handed out"
                 : "the card data is no longer under a lost key: the built-in key is handed out";
}

}  // namespace

TKeyVerdict TKeyService::Verdict(bool logChange) {
  std::lock_guard<std::mutex> lock(lostMutex_);
  if (!lostFromLoad_.empty() || lastKind_ == TKind::Lost || lastKind_ == TKind::Other) ReloadFolder();
  TKeyVerdict verdict;
  const std::string held = store_.Get();
  const std::string database = DatabaseIdentity();
  // A database made since a key held was handed out was made by the
  // programs it was handed to; the built-in key is judged again by a
  // database that appears (it may be one brought from elsewhere).
  const bool handedBefore = handedOnce_ && held == handedKey_ &&
                            (database == handedFor_ || (handedFor_.empty() && !held.empty()));
  if (!lostFromLoad_.empty()) {
    verdict = {TKind::Lost, lostFromLoad_};
  } else if (handedBefore) {
    // The rows written since it was handed out are under it.
  } else if (held.empty() || held != stored_) {
    // A key an administrator's store set in this run is the card data's by
    // that store (the key change re-encrypted the rows first).
    verdict = KeyVerdict(held);
  }
  if (verdict.kind == TKind::Handed) {
    handedOnce_ = true;
    handedKey_ = held;
    handedFor_ = database;
  }
  if (verdict.kind == TKind::Handed && !held.empty()) {
    // Beside the database while the key is held, so that the database tells
    // of its key wherever it goes without this folder.
    std::string problem;
    const TKeySign sign = LeaveKeySign(held, problem);
    if (sign == TKeySign::Failed && problem != signProblem_) {
      ServiceLog(TServiceLogLevel::Warning, "the key's check is not left beside the database: " + problem);
    }
    signProblem_ = sign == TKeySign::Failed ? problem : std::string();
  }
  const std::string said = std::to_string(static_cast<int>(verdict.kind)) + verdict.reason;
  if (said != lostLogged_) {
    // Once for each change: the start line says it first.
    if (logChange && (!lostLogged_.empty() || verdict.kind != TKind::Handed)) {
      ServiceLog(verdict.kind == TKind::Handed ? TServiceLogLevel::Information
                 : verdict.kind == TKind::Busy ? TServiceLogLevel::Warning
                                               : TServiceLogLevel::Error,
                 VerdictLine(lastKind_, verdict, !held.empty()));
    }
    lostLogged_ = verdict.kind == TKind::Handed ? std::string() : said;
  }
  lastKind_ = verdict.kind;
  return verdict;
}

bool TKeyService::AcceptStore(uid_t peer, const sockaddr_in& remote, const std::string& encrypted,
                              std::string& reply) {
  const std::string asker = UserText(peer) + " at " + AddressText(remote);
  // Members of the group use the key; only the administrator changes it, and
  // only through the key change, which re-encrypts every row first: a key
  // set by anyone else would leave the rows under two keys.
  if (peer != ownUid_ && peer != 0) {
    ServiceLog(TServiceLogLevel::Warning, "refused a key store asked by " + asker +
                                              ": only root or the service's user changes the key");
    return false;
  }
  // A new key where the card data is under a lost one, or under another
  // than the one held, would leave the rows under two keys.
  if (const TKeyVerdict verdict = Verdict(); verdict.kind != TKind::Handed) {
    ServiceLog(TServiceLogLevel::Warning,
               "refused a key store asked by " + asker +
                   (verdict.kind == TKind::Busy
                        ? ": the database cannot be read now to tell which key the card data is under"
                        : ": the key the card data is stored under is not held; restore it first"));
    return false;
  }
  // A key that does not decrypt under the default key, or decrypts to
  // nothing, could never be handed out as a key: keep the one held.
  TQVEncrypt check(TQVEncrypt::UnscrambleHex(DefaultKeyScrambled()));
  std::string key;
  const bool readable =
      !encrypted.empty() && check.TryDecryptString(encrypted, key) &&
      !std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
  if (!readable) {
    ServiceLog(TServiceLogLevel::Warning, "refused a key store asked by " + asker + ": the key is not readable");
    return false;
  }
  {
    // No request for the key looks between the store and its mark: it would
    // find the new key beside the old key's check.
    std::lock_guard<std::mutex> lock(lostMutex_);
    if (!store_.Set(encrypted)) {
      ServiceLog(TServiceLogLevel::Error,
                 "cannot write " + store_.Path() + ": " + std::strerror(errno) + "; the key held is unchanged");
      return false;
    }
    stored_ = encrypted;
  }
  ServiceLog(TServiceLogLevel::Information, "a new card-data key was stored, asked by " + asker);
  (void)Verdict();
  reply = encrypted;
  return true;
}

}  // namespace quorlen
