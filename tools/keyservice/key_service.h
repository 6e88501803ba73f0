#pragma once
// The key service: hands the card-data key to the system's programs and
// stores a new one, over TCP on the loopback address.
//   "<GETKEY>"            -> the stored key (encrypted under the default key),
//                            "" when none is held, "<KEYLOST>" when none is
//                            held but the card data is under a key (the key
//                            file or its folder lost), "<KEYOTHER>" when the
//                            key held is not the card data's (its folder put
//                            back from before a key change): the programs
//                            decline card requests until it is restored;
//                            "<KEYBUSY>" when the database cannot be read now
//                            to tell, and the programs ask again. While the
//                            key is lost or another, the folder is read
//                            again at each request, so a folder put back is
//                            taken up without a restart.
//   "<SETKEY>|encrypted"  -> stored, then echoed; only when it decrypts under
//                            the default key to a key that is not blank, and
//                            only from the installation's administrator (root
//                            or the service's own user, who run the key change
//                            that re-encrypts every row); anyone else's is
//                            refused and logged with who asked
//   "<SERVICEINFO>"       -> "process id|system root" of this service
// Each is answered only to a peer that runs as the service's own user, as
// root or as a member of the service's group. Who the peer is is looked at as
// the connection is accepted, before a byte is read: another user's
// connection is closed at once, so no stranger's idle connections hold a
// place a member's request waits for. Connections refused, or closed before
// a whole request, are logged once a minute per user with their count.
// Every reply ends with EOT. A request the service refuses gets no reply: the
// connection is closed, which the client reads as a failure.
#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/counted_events.h"
#include "tools/keyservice/key_sign.h"
#include "tools/keyservice/key_store.h"

namespace quorlen {

class TKeyService {
 public:
  explicit TKeyService(TKeyStore& store) : store_(store) {}
  ~TKeyService();
  TKeyService(const TKeyService&) = delete;
  TKeyService& operator=(const TKeyService&) = delete;

  // Binds and listens; `port` 0 takes any free port. `address` is an IPv4 address.
  [[nodiscard]] bool Listen(const std::string& address, int port, std::string& error);
  // Serves on a listening socket handed over by the service manager.
  void Adopt(int listenFd);
  int Port() const { return port_; }

  // The service holds no key because the one the card data is under is
  // lost (the key file missing, refused or of another key): `reason` says
  // what to restore.
  void HoldNoKeyBecause(const std::string& reason);
  // Whether the key held (or the built-in one while none is) is handed out,
  // and why not: the reason given at the load, or what the database says of
  // the key (key_sign.h). While it is lost or another, the folder is read
  // again first. Logged once each time it changes, unless the caller says
  // it (the start line).
  TKeyVerdict Verdict(bool logChange = true);

  // Serves connections until `stopFd` becomes readable, then waits for the
  // connections in progress (each is bounded by the read limit).
  void Run(int stopFd);

  // Most connections of one user served at once; more of that user's are
  // closed at once. Counted per user: one user's idle connections never keep
  // another's request waiting.
  static constexpr int MaxConnectionsPerUser = 16;

 private:
  // The user of an accepted connection, when it is one the service serves;
  // false (the connection to be closed at once) otherwise.
  bool Admitted(const sockaddr_in& local, const sockaddr_in& remote, uid_t& peer);
  // Whether a user is a member of the service's group, as looked at within
  // the last moment: a user no account names is looked for among all
  // processes, which a stranger's flood of connections must not repeat for
  // every one of them while a member waits behind it.
  bool IsMember(uid_t user);
  void Serve(int fd, uid_t peer, const sockaddr_in& remote);
  // The reply to one request (without EOT); false to refuse it.
  bool Answer(const std::string& request, uid_t peer, const sockaddr_in& remote, std::string& reply);
  bool AcceptStore(uid_t peer, const sockaddr_in& remote, const std::string& encrypted, std::string& reply);
  // What a peer did that would be a log line each time: counted, and
  // logged at once for the peer's first and then once a minute.
  enum class TStorm { NotLocal, UnknownUser, Stranger, NoRequest };
  void Tally(TStorm kind, std::string peer, const std::function<std::string()>& firstLine);
  // The counts due, or at a stop all of them: nothing counted is lost.
  void LogDueTallies(bool all = false);

  TKeyStore& store_;
  int listenFd_ = -1;
  int port_ = 0;
  uid_t ownUid_ = 0;
  std::mutex mutex_;
  std::condition_variable idle_;
  int active_ = 0;
  std::map<uid_t, int> activeByUser_;
  struct TVerdict {
    bool member = false;
    std::chrono::steady_clock::time_point at;
  };
  // Only the accepting thread uses it.
  std::map<uid_t, TVerdict> verdicts_;
  // One per TStorm.
  TCountedEvents tallies_[4];
  // Reads the folder again while its key is not handed out; under lostMutex_.
  void ReloadFolder();

  std::mutex lostMutex_;
  std::string lostFromLoad_;
  std::string lostLogged_;
  TKeyVerdict::TKind lastKind_ = TKeyVerdict::TKind::Handed;
  // The key an administrator's store made the card data's in this run: its
  // check goes beside the database over the one of the key before.
  std::string stored_;
  // The last problem said of leaving the key's check.
  std::string signProblem_;
  // The key last handed out and the database it was handed out for (its
  // file's identity, "" while there was none): rows written since are under
  // it, so a database busy at the moment does not keep it from the programs
  // again. A key read anew from the folder, or a database put in its place,
  // is judged again.
  std::string handedKey_;
  std::string handedFor_;
  bool handedOnce_ = false;
};

}  // namespace quorlen
