#pragma once
// The addresses under which other machines reach this one, as the server
// setup shows them beside the listener's port.
#include <netinet/in.h>

#include <string>
#include <vector>

namespace quorlen {

inline constexpr const char* kNoLocalIPAddress = "-Not Available-";

// The IPv4 addresses of this machine's interfaces that are up, in dotted form
// and in the system's order, loopback left out.
std::vector<std::string> LocalIPv4Addresses();

// Whether `address` is one of this machine's own IPv4 addresses (loopback
// included, on any interface, up or not): a connection from it comes from a
// process of this machine, whatever address the process chose.
bool IsOwnIPv4Address(const in_addr& address);

// The addresses joined with ", "; "-Not Available-" when there is none.
std::string JoinLocalIPAddresses(const std::vector<std::string>& addresses);
std::string LocalIPAddresses();

}  // namespace quorlen
