#pragma once
// Where and how the IP link library reaches the host, read afresh at every
// connect from "DezOri.INI" in the server's folder:
//   [IP DETAILS]  IPTYPE "IPVPN": the host at IPADDRESS; otherwise the
//                 gateway IPSSLADDRESS_PRIMARY, then IPSSLADDRESS_SECONDARY;
//                 each on port IPPort (defaults as the server reads them)
//   [IP LINK]     CONNECTTIMEOUT  milliseconds for one host to come up (15000)
//                 RECEIVETIMEOUT  milliseconds for an answer (30000)
//                 CABUNDLE        the certificates that vouch for the host
//                                 (PEM; absent: the system's)
//                 PLAINTCP        1: no TLS, allowed only to a loopback host
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorlen::qvtwlip {

inline constexpr const char* kLinkSection = "IP LINK";

struct TIpLinkSettings {
  std::vector<std::string> Hosts;  // tried in this order
  std::uint16_t Port = 0;
  std::chrono::milliseconds ConnectTimeout{15000};
  std::chrono::milliseconds ReceiveTimeout{30000};
  std::string CaBundle;  // empty: the system's
  std::string CaBundlePem;  // its certificates, read when the settings were
  bool PlainTcp = false;
};

// Nothing when a value is missing or invalid (no host, a port or time that is
// not a positive number in range, a CA bundle that cannot be read).
std::optional<TIpLinkSettings> ReadIpLinkSettings();

}  // namespace quorlen::qvtwlip
