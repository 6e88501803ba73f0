#pragma once
// Blocking checks and actions for the first processor's IP connection types:
// the VPN tunnel (connect, test, take down) and the reachability of the
// configured hosts. The programs behind them are the ones named in
// "etc/vpn.ini" (vpn_commands.h); each runs with an argument vector, its
// output collected through pipes, and is ended when it runs past its limit.
//
// The callers rely on a contract the VPN client's command-line program keeps:
// exit code 200 from a connect (or the text "A CONNECTION ALREADY EXISTS" in
// any line, any letter case) means connected; exit code 202 from the status
// command means a tunnel is up; "A CONNECTION IS ALREADY IN THE PROCESS OF
// BEING ESTABLISHED" asks for a disconnect and a second connect. A host
// answered when the ping program ends with exit code 0.
//
// Every operation reads the settings files afresh, none raises: a failure is
// traced as "ERROR: TTWLIPUtils.<operation>- <message>" and the operation
// gives its fallback. Any thread (the request loop never waits for one: the
// re-connect and the reversals due run them on threads of their own); the
// commands never overlap.
#include <chrono>
#include <string>
#include <vector>

namespace quorlen {

struct TCapturedRun;
class TVpnCommands;

class TTWLIPUtils {
 public:
  // How long one command may run before it is ended.
  static constexpr std::chrono::seconds kCommandLimit{10};

  // The connect program's folder; empty when no VPN client is set up.
  std::string GetInstallPath();
  // The first "*.pcf" of the profiles folder by name, without its extension;
  // "ProfileNotFound" when there is none; empty on a failure.
  std::string GetProfileName();

  // Runs the program with the arguments and waits for its end. False when it
  // cannot be started or was ended at the limit (both traced); `run`, when
  // given, receives its output and exit code.
  bool RunHidden(const std::string& program, const std::vector<std::string>& arguments,
                 TCapturedRun* run = nullptr);
  // Runs argv[0] with the rest as arguments. `lines` receives its output
  // (standard output, then standard error) with the exit code as the last
  // line; a command that cannot start or runs past its limit gives the single
  // line "1". Returns the exit code (1 for those).
  int RunBatch(const std::vector<std::string>& argv, std::vector<std::string>& lines);

  bool Connect();
  void Disconnect();
  bool IsConnected();
  // Pings IPADDRESS.
  bool PingHost();
  // Pings IPSSLADDRESS_PRIMARY, then, when it gave no answer and
  // `trySecondary` is set, IPSSLADDRESS_SECONDARY; when only the secondary
  // answered the two are exchanged, so it is tried first from now on.
  bool PingGatewayHosts(bool trySecondary);
  // Exchanges IPSSLADDRESS_PRIMARY and IPSSLADDRESS_SECONDARY in "DezOri.INI",
  // while they still hold `primary` and `secondary` (as they were pinged).
  void SwapGatewayAddresses(const std::string& primary, const std::string& secondary);

  // Tests: a shorter limit for every command (zero puts back kCommandLimit).
  static void SetCommandLimitForTesting(std::chrono::milliseconds limit);

 private:
  std::string ProfileName(const TVpnCommands& commands);
  bool ConnectWith(const TVpnCommands& commands);
  void DisconnectWith(const TVpnCommands& commands, const char* operation);
  bool Ping(const TVpnCommands& commands, const std::string& host, const char* operation);
};

}  // namespace quorlen
