#include "server/loop/loopback_clients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "platform/group_member.h"
#include "platform/peer_user.h"
#include "platform/system_root.h"
#include "server/installation/local_ip_addresses.h"

namespace quorlen {

namespace {

bool MayDropRequests(uid_t user) {
  if (user == ::geteuid() || user == 0) return true;
  struct stat root {};
  if (::stat(QuorlenRoot().c_str(), &root) != 0) return false;
  return user == root.st_uid || IsGroupMember(user, root.st_gid);
}

// Whether the client has closed its side of `fd` (its FIN, or a reset, has
// come). Once so, the connection never reads as connected again.
bool ClientClosed(int fd) {
  pollfd one{fd, POLLRDHUP, 0};
  return ::poll(&one, 1, 0) > 0 && (one.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

TLoopbackClients::TVerdict TLoopbackClients::Admits(int fd, std::string& share) {
  sockaddr_in local{};
  sockaddr_in remote{};
  socklen_t length = sizeof remote;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &length) != 0 || remote.sin_family != AF_INET) {
    return TVerdict::Refused;
  }
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &remote.sin_addr, text, sizeof text);
  share = text;
  if (!IsLoopback(remote) && !IsOwnIPv4Address(remote.sin_addr)) return TVerdict::Served;
  length = sizeof local;
  uid_t user = 0;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return TVerdict::Refused;
  if (!FindPeerUid(local, remote, user)) {
    // Looked at after the search: a client that closed before it is not
    // found, and its FIN has come by then.
    if (ClientClosed(fd)) return TVerdict::Left;
    Refuse(-1, "a local client whose user cannot be found");
    return TVerdict::Refused;
  }
  share = "user " + std::to_string(user);
  if (MayDrop(user)) return TVerdict::Served;
  Refuse(user, "the local " + UserText(user));
  return TVerdict::Refused;
}

bool TLoopbackClients::MayDrop(uid_t user) {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(lock_);
    const auto known = answers_.find(user);
    if (known != answers_.end() && now - known->second.asked < kUserAnswerKept) return known->second.mayDrop;
  }
  const bool mayDrop = MayDropRequests(user);
  std::lock_guard<std::mutex> lock(lock_);
  // Only the answers still in use are kept: the map stays as small as the
  // number of users connecting within a moment.
  std::erase_if(answers_, [&](const auto& entry) { return now - entry.second.asked >= kUserAnswerKept; });
  answers_[user] = {mayDrop, now};
  return mayDrop;
}

void TLoopbackClients::Refuse(long long user, const std::string& who) {
  const std::string text = "Connection refused for " + who + ": not the server's user, root or a member of the group of " +
                           QuorlenRoot();
  trace_.Note(text, true, user < 0 ? "" : UserText(static_cast<uid_t>(user)));
}

}  // namespace quorlen
