/*
 * Turns stored text and environment variables into the listener's settings, putting a default in
 * place of what does not parse or lies out of range. A bad port or client share also leaves a
 * notice naming the value used instead, while a bad settle time or environment limit falls back
 * silently. Nothing is cached between calls.
 */
#include "server/shell/listener_settings.h"

#include <cstdlib>

#include "common/settings/monitor_setup.h"
#include "common/base/text_helpers.h"
#include "platform/ini_file.h"
#include "server/intake/whole_request_files.h"

namespace quorlen {

namespace {

// Leaves value untouched when the text is not a 32-bit integer.
bool ParseInt(const std::string& text, long long& value) {
  int32_t parsed = 0;
  if (!TryTextToInt(Trim(text), parsed)) return false;
  value = parsed;
  return true;
}

constexpr int kDefaultPort = 26;

// 0 takes any free port (what the tests' installations store).
bool IsPort(const std::string& text, long long& value) { return ParseInt(text, value) && value >= 0 && value <= 65535; }

// Zero, negative or unparsable text counts as unset, so the caller keeps its default; value may
// still have changed and is read only after true.
bool EnvironmentNumber(const char* name, long long& value) {
  const char* text = std::getenv(name);
  return text != nullptr && ParseInt(text, value) && value > 0;
}

}  // namespace

int ListenerPort(const std::string& text) {
  long long value = 0;
  if (!IsPort(text, value)) return kDefaultPort;
  return static_cast<int>(value);
}

TListenerSettings ReadListenerSettings() {
  TMemIniFile ini(TMonitorSetup::FileName());
  TListenerSettings settings;
  const std::string port = ini.ReadString("SETUP", "IPPORT", "26");
  settings.port = ListenerPort(port);
  long long value = 0;
  // An absent IPPORT reads as "26" and passes; a stored 70000 fails here, with settings.port
  // already 26.
  if (!IsPort(port, value)) {
    settings.portNotice = "ERROR: IPPORT '" + port + "' of QorlnSrv.ini is not a port from 0 to 65535; listening on port " +
                          std::to_string(settings.port) + " instead";
  }
  const std::string clients = Trim(ini.ReadString("SETUP", "IPALLOWEDCLIENTS", ""));
  settings.allowList = TClientAllowList(clients);
  const std::string defaultAddress = clients.empty() ? "127.0.0.1" : "";
  settings.address = Trim(ini.ReadString("SETUP", "IPLISTENADDRESS", defaultAddress));
  // Folded into the empty address, which already stands for every local address.
  if (settings.address == "0.0.0.0") settings.address.clear();
  const std::string share = Trim(ini.ReadString("SETUP", "IPCONNECTIONSPERCLIENT", ""));
  if (!share.empty()) {
    // A share of 51 is refused and clientShare keeps its initial value, which the notice then
    // prints.
    if (ParseInt(share, value) && value >= 1 && value <= 50) {
      settings.clientShare = static_cast<int>(value);
    } else {
      settings.shareNotice = "ERROR: IPCONNECTIONSPERCLIENT '" + share +
                             "' of QorlnSrv.ini is not a number from 1 to 50; using " +
                             std::to_string(settings.clientShare) + " instead";
    }
  }
  return settings;
}

std::chrono::milliseconds RequestSettleTime() {
  constexpr long long kDefault = TWholeRequestFiles::kDefaultSettleTime.count();
  constexpr long long kLongest = 60000;
  const TMemIniFile ini(TMonitorSetup::FileName());
  long long value = 0;
  // A refused number such as 60001 is already in value here, so it has to be overwritten.
  if (!ParseInt(ini.ReadString("SETUP", "REQUESTSETTLETIME", ""), value) || value < 0 || value > kLongest) {
    value = kDefault;
  }
  return std::chrono::milliseconds(value);
}

TIPListenerLimits ListenerLimitsFromEnvironment() {
  TIPListenerLimits limits;
  long long value = 0;
  if (EnvironmentNumber("QUORLEN_IP_READ_TIMEOUT_MS", value)) limits.readTimeout = std::chrono::milliseconds(value);
  if (EnvironmentNumber("QUORLEN_IP_POLL_LIMIT", value)) limits.maxPolls = static_cast<int>(value);
  if (EnvironmentNumber("QUORLEN_IP_EVICT_AFTER_MS", value)) limits.evictAfter = std::chrono::milliseconds(value);
  return limits;
}

}  // namespace quorlen
