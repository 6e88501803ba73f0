#pragma once
// The listener's settings in "QorlnSrv.ini" [SETUP]: the port ("IPPORT", 26
// when it is not a number), the clients it serves ("IPALLOWEDCLIENTS":
// addresses or networks a.b.c.d/n, separated by commas; only loopback
// clients when absent) and the local address it listens on
// ("IPLISTENADDRESS"; when absent, the loopback address unless an allow-list
// names other clients, then every local address), and how many of the
// listener's slots one client address may hold while others want one
// ("IPCONNECTIONSPERCLIENT", 1 to 50, 25 when absent).
#include <string>

#include "server/shell/ip_listener.h"

namespace quorlen {

struct TListenerSettings {
  std::string address;
  int port = 26;
  TClientAllowList allowList;
  int clientShare = TIPListener::kDefaultClientShare;
  // Empty, or the trace line of a stored port that cannot be used and the
  // port used instead.
  std::string portNotice;
  // The same for a share that is not a number from 1 to 50.
  std::string shareNotice;
};

TListenerSettings ReadListenerSettings();

// "IPPORT" as an integer; 26 when it is not one or not a port (0-65535, 0 any free one).
int ListenerPort(const std::string& text);

// How long a request file whose writer cannot be seen (neither a lease nor
// close events: a network file system) must stay unchanged before it is taken
// ("REQUESTSETTLETIME" of [SETUP], milliseconds, 0 to 60000; 3000 when absent
// or not such a number).
std::chrono::milliseconds RequestSettleTime();

// Limits from the environment, for tests that cannot wait ten seconds or
// mean to see a full listener refuse on a machine of any speed:
// QUORLEN_IP_READ_TIMEOUT_MS, QUORLEN_IP_POLL_LIMIT and
// QUORLEN_IP_EVICT_AFTER_MS.
TIPListenerLimits ListenerLimitsFromEnvironment();

}  // namespace quorlen
