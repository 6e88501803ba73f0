/*
 * Runs the installation's VPN and ping programs and turns their exit codes and output into
 * yes-or-no answers about the tunnel and the hosts. Each public operation that needs the command
 * set loads it afresh inside Guarded and hands it to private helpers, so one operation works with
 * one set throughout. Commands go through RunBatch, which gathers output lines and an exit code,
 * to RunHidden, which starts the program under a lock shared by the whole process. A gateway check
 * can also end by exchanging two addresses in the settings file.
 */
#include "server/processors/first/twl_ip_utils.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <utility>

#include "common/settings/vskkdr_ini.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "platform/process.h"
#include "server/processors/first/vpn_commands.h"
#include "common/base/qv_constants.h"
#include "common/settings/settings_on_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// Must stay in capitals: Holds raises the output line to upper case but compares this text as
// written.
constexpr const char* kAlreadyExists = "A CONNECTION ALREADY EXISTS";
constexpr const char* kBeingEstablished = "A CONNECTION IS ALREADY IN THE PROCESS OF BEING ESTABLISHED";
constexpr int kConnectedCode = 200;
constexpr int kTunnelUpCode = 202;
constexpr const char* kProfileNotFound = "ProfileNotFound";
// Must stay in lower case and four characters long, since ProfileName cuts the last four
// characters off a file name and lowers them before comparing.
constexpr const char* kProfileExtension = ".pcf";

constexpr const char* kGetInstallPath = "TTWLIPUtils.GetInstallPath";
constexpr const char* kGetProfileName = "TTWLIPUtils.GetProfileName";
constexpr const char* kRunHidden = "TTWLIPUtils.RunHidden";
constexpr const char* kRunBatch = "TTWLIPUtils.RunBatch";
constexpr const char* kConnect = "TTWLIPUtils.Connect";
constexpr const char* kDisconnect = "TTWLIPUtils.Disconnect";
constexpr const char* kIsConnected = "TTWLIPUtils.IsConnected";
constexpr const char* kPingHost = "TTWLIPUtils.PingHost";
constexpr const char* kPingGatewayHosts = "TTWLIPUtils.PingGatewayHosts";
constexpr const char* kSwapGatewayAddresses = "TTWLIPUtils.SwapGatewayAddresses";

// Atomic because commands may read it on several threads while a test sets it. Zero means no test
// limit.
std::atomic<long long> g_limitForTesting{0};

std::chrono::milliseconds CommandLimit() {
  const long long testing = g_limitForTesting.load();
  return testing > 0 ? std::chrono::milliseconds(testing) : std::chrono::milliseconds(TTWLIPUtils::kCommandLimit);
}

void TraceFailure(const char* operation, const std::string& message) {
  TransactLog(true, 0, std::string("ERROR: ") + operation + "- " + message);
}

// Runs an operation's body; a failure is traced and the fallback given.
template <typename Result, typename Body>
Result Guarded(const char* operation, Result fallback, Body body) {
  // Result is deduced from the fallback, so the body has to return that same type; this is why
  // callers write std::string() and not a plain literal.
  try {
    return body();
  } catch (const std::exception& e) {
    TraceFailure(operation, e.what());
  } catch (...) {
    TraceFailure(operation, "unknown error");
  }
  return fallback;
}

// Adds to what the vector already holds. "a\r\n\nb" gives "a", "" and "b": empty lines inside the
// text are kept, but a final line break adds no extra one.
void AppendLines(const std::string& text, std::vector<std::string>& lines) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = end + 1;
  }
}

bool Holds(const std::string& line, const char* text) { return UpperCase(line).find(text) != std::string::npos; }

bool AnyLineHolds(const std::vector<std::string>& lines, const char* text) {
  return std::any_of(lines.begin(), lines.end(), [text](const std::string& line) { return Holds(line, text); });
}

// A host from the settings becomes one argument of the ping program. Only a
// host name or an address passes, so the value can neither be taken for an
// option nor carry anything else to the program.
bool IsHostArgument(const std::string& host) {
  if (host.empty() || host.front() == '-') return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':';
  });
}

// 10000 ms reads "10 s", but 1500 ms stays "1500 ms" because whole seconds would lose the half.
std::string LimitText(std::chrono::milliseconds limit) {
  return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                   : std::to_string(limit.count()) + " ms";
}

// The command, or null with a trace line when the installation set up none
// (a refused file has been traced already).
const TVpnCommand* SetUpCommand(const TVpnCommands& commands, TVpnCommandKind kind, const char* operation) {
  // A null result tells the caller to give up without a trace line of its own.
  const TVpnCommand* command = commands.Find(kind);
  if (command == nullptr && !commands.Refused()) {
    TraceFailure(operation, "no VPN client is set up (no " + TVpnCommands::SectionOf(kind) + " in " +
                                TVpnCommands::FileName() + ")");
  }
  return command;
}

}  // namespace

void TTWLIPUtils::SetCommandLimitForTesting(std::chrono::milliseconds limit) { g_limitForTesting = limit.count(); }

std::string TTWLIPUtils::GetInstallPath() {
  return Guarded(kGetInstallPath, std::string(), [] {
    return TVpnCommands(kGetInstallPath).InstallFolder();
  });
}

std::string TTWLIPUtils::GetProfileName() {
  return Guarded(kGetProfileName, std::string(), [this] { return ProfileName(TVpnCommands(kGetProfileName)); });
}

std::string TTWLIPUtils::ProfileName(const TVpnCommands& commands) {
  return Guarded(kGetProfileName, std::string(), [&commands] {
    // Without a connect command the profiles folder is not searched and the name is empty, which
    // differs from "ProfileNotFound".
    if (commands.Find(TVpnCommandKind::Connect) == nullptr) return std::string();
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms do not throw for a folder that is missing or cannot be read: the loop
    // just ends, and with no names found the answer is "ProfileNotFound".
    for (std::filesystem::directory_iterator it(commands.ProfilesFolder(), error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      // The length test keeps the unsigned subtraction from wrapping on short names. "office.pcf"
      // has 10 characters, so the stem is the first 6, "office".
      const std::size_t stem = name.size() >= 4 ? name.size() - 4 : 0;
      std::error_code kindError;
      if (name.size() >= 4 && LowerCase(name.substr(stem)) == kProfileExtension && it->is_regular_file(kindError)) {
        names.push_back(name.substr(0, stem));
      }
    }
    if (names.empty()) return std::string(kProfileNotFound);
    // Directory order is unspecified, so the smallest name is taken to get the same profile each
    // time. The comparison is by character code: "B" comes before "a".
    return *std::min_element(names.begin(), names.end());
  });
}

bool TTWLIPUtils::RunHidden(const std::string& program, const std::vector<std::string>& arguments, TCapturedRun* run) {
  if (program.empty()) return false;
  return Guarded(kRunHidden, false, [&] {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Read once, so the limit applied and the limit named in the trace are the same.
    const std::chrono::milliseconds limit = CommandLimit();
    // The re-connect and the reversals due check the link off the request
    // loop: one command at a time all the same.
    static std::mutex oneAtATime;
    // Held until the program has ended. Time spent waiting for the lock does not count towards the
    // limit, so a caller may be blocked longer than one command's limit.
    const std::lock_guard lock(oneAtATime);
    TCapturedRun result = RunCaptured(argv, {}, limit, true);
    if (!result.started) {
      TraceFailure(kRunHidden, program + " could not be started");
    } else if (result.timedOut) {
      TraceFailure(kRunHidden, program + " did not end within " + LimitText(limit) + " and was ended");
    }
    const bool ended = result.started && !result.timedOut;
    // Handed over for a failed or timed-out run as well, so the caller must go by the return value
    // and not by a filled result.
    if (run != nullptr) *run = std::move(result);
    return ended;
  });
}

int TTWLIPUtils::RunBatch(const std::vector<std::string>& argv, std::vector<std::string>& lines) {
  lines.clear();
  // Here -1 marks a command that did not run to its end. It cannot be mistaken for an exit code,
  // because negative codes are turned into 1 first.
  const int code = Guarded(kRunBatch, -1, [&] {
    TCapturedRun run;
    if (argv.empty() || !RunHidden(argv.front(), {argv.begin() + 1, argv.end()}, &run)) return -1;
    AppendLines(run.out, lines);
    AppendLines(run.err, lines);
    // A program ended by a signal failed, as far as its callers can tell.
    const int exitCode = run.exitCode < 0 ? 1 : run.exitCode;
    lines.push_back(std::to_string(exitCode));
    return exitCode;
  });
  if (code >= 0) return code;
  // Replaces whatever was gathered before a failure, so the caller finds the single line and no
  // partial output.
  lines.assign(1, "1");
  return 1;
}

bool TTWLIPUtils::Connect() {
  return Guarded(kConnect, false, [this] { return ConnectWith(TVpnCommands(kConnect)); });
}

// Both connects of a retry use the same arguments, since the profile is looked up once.
// RunHidden's lock covers single commands, not this whole sequence.
bool TTWLIPUtils::ConnectWith(const TVpnCommands& commands) {
  const TVpnCommand* connect = SetUpCommand(commands, TVpnCommandKind::Connect, kConnect);
  if (connect == nullptr) return false;
  const std::vector<std::string> argv = connect->Argv(kProfilePlaceholder, ProfileName(commands));
  std::vector<std::string> lines;
  int code = RunBatch(argv, lines);
  // The text settles it whatever the exit code was.
  if (AnyLineHolds(lines, kAlreadyExists)) return true;
  // A connection half made by an earlier attempt is taken down and made
  // again; the scan goes on in the new output from the next line.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!Holds(lines[i], kBeingEstablished)) continue;
    DisconnectWith(commands, kConnect);
    code = RunBatch(argv, lines);
  }
  return code == kConnectedCode;
}

void TTWLIPUtils::Disconnect() {
  // The value serves only to give Guarded a result type; Disconnect itself reports nothing.
  Guarded(kDisconnect, false, [this] {
    DisconnectWith(TVpnCommands(kDisconnect), kDisconnect);
    return true;
  });
}

// The operation is the name used in the trace, so a disconnect made during a connect is traced
// under Connect. The program's exit code is not looked at.
void TTWLIPUtils::DisconnectWith(const TVpnCommands& commands, const char* operation) {
  const TVpnCommand* disconnect = SetUpCommand(commands, TVpnCommandKind::Disconnect, operation);
  if (disconnect == nullptr) return;
  std::vector<std::string> lines;
  RunBatch(disconnect->Argv(), lines);
}

bool TTWLIPUtils::IsConnected() {
  return Guarded(kIsConnected, false, [this] {
    const TVpnCommands commands(kIsConnected);
    const TVpnCommand* status = SetUpCommand(commands, TVpnCommandKind::Status, kIsConnected);
    std::vector<std::string> lines;
    // A status command that could not start or ran too long comes back as 1, which counts as no
    // tunnel.
    return status != nullptr && RunBatch(status->Argv(), lines) == kTunnelUpCode;
  });
}

bool TTWLIPUtils::Ping(const TVpnCommands& commands, const std::string& host, const char* operation) {
  // Find is asked directly and not through SetUpCommand, so a missing ping command gives false
  // without the "no VPN client" trace line.
  const TVpnCommand* ping = commands.Find(TVpnCommandKind::Ping);
  if (ping == nullptr) return false;
  if (!IsHostArgument(host)) {
    TraceFailure(operation, "\"" + host + "\" is not a host name or address and is not pinged");
    return false;
  }
  std::vector<std::string> lines;
  return RunBatch(ping->Argv(kHostPlaceholder, host), lines) == 0;
}

bool TTWLIPUtils::PingHost() {
  return Guarded(kPingHost, false, [this] {
    const TVpnCommands commands(kPingHost);
    return Ping(commands, TVSKKDRini().IPAddress, kPingHost);
  });
}

bool TTWLIPUtils::PingGatewayHosts(bool trySecondary) {
  return Guarded(kPingGatewayHosts, false, [this, trySecondary] {
    const TVpnCommands commands(kPingGatewayHosts);
    // One reading serves both pings and the exchange, so the addresses handed on are exactly those
    // that were tried.
    const TVSKKDRini settings;
    if (Ping(commands, settings.IPSSLAddressPrimary, kPingGatewayHosts)) return true;
    // With trySecondary false the second ping is not run at all.
    if (!trySecondary || !Ping(commands, settings.IPSSLAddressSecondary, kPingGatewayHosts)) return false;
    // The answer stays true even if the exchange fails or is skipped: a gateway did respond, and
    // only the order of later attempts depends on the file.
    SwapGatewayAddresses(settings.IPSSLAddressPrimary, settings.IPSSLAddressSecondary);
    return true;
  });
}

void TTWLIPUtils::SwapGatewayAddresses(const std::string& primary, const std::string& secondary) {
  Guarded(kSwapGatewayAddresses, false, [&] {
    // Swapped in the file as it is now, only while it still names the two
    // gateways as they were pinged: a swap made meanwhile is not undone.
    const TVSKKDRini settings;
    // Nothing is written unless the local modem setting is on and the settings came from the file
    // that is about to be changed.
    if (!settings.UseLocalModem || settings.MainFileName != TwlIniPath) return false;
    static const TSettingsPair gateways{"IP DETAILS", "IPSSLADDRESS_PRIMARY", "IPSSLADDRESS_SECONDARY", TwlHostPrimary,
                                        TwlHostSecondary};
    return SwapSettingsPair(MapPath(TwlIniPath), gateways, primary, secondary);
  });
}

}  // namespace quorlen
