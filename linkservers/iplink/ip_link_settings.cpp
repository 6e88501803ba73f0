/*
 * Builds the IP link's settings from the INI file at TwlIniPath, opened anew on each call. The
 * line type decides which host keys are read, and in what order they join Hosts; port, time-outs,
 * CA bundle and PLAINTCP follow. Absent keys take defaults, while an unusable value turns the
 * whole result into nothing, so a caller gets either a complete set or none.
 */
#include "linkservers/iplink/ip_link_settings.h"

#include <unistd.h>

#include "common/base/qv_constants.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"

namespace quorlen::qvtwlip {

namespace {

constexpr const char* kIPSection = "IP DETAILS";

// A whole number in 1..most, or nothing.
std::optional<long long> Positive(const TMemIniFile& ini, const char* section, const char* key,
                                  long long defaultValue, long long most) {
  const long long value = ini.ReadInteger(section, key, -1);
  // Only an absent key earns the default; a present 0, or 600001 against a most of 600000, gives
  // nothing instead.
  if (!ini.ValueExists(section, key)) return defaultValue;
  if (value < 1 || value > most) return std::nullopt;
  return value;
}

}  // namespace

std::optional<TIpLinkSettings> ReadIpLinkSettings() {
  const TMemIniFile ini(MapPath(TwlIniPath));
  TIpLinkSettings s;
  const std::string type =
      ini.ValueExists(kIPSection, "IPTYPE")
          ? ini.ReadString(kIPSection, "IPTYPE", "")
          : DefaultIPType(ini.ReadString("COMM TYPE", "COMMTYPEPRIMARY", ConnTypeModem),
                          ini.ReadString("COMM TYPE", "COMMTYPESECONDARY", ConnTypeModem));
  const auto addAddress = [&](const char* key, const char* defaultValue) {
    // An empty host is skipped, so the gateway type still works with only one of its two addresses
    // filled in.
    const std::string host = ini.ReadProfileString(kIPSection, key, defaultValue);
    if (!host.empty()) s.Hosts.push_back(host);
  };
  if (type == ConnTypeIPVPN) {
    addAddress("IPADDRESS", TwlHostAddress);
  } else {
    addAddress("IPSSLADDRESS_PRIMARY", TwlHostPrimary);
    addAddress("IPSSLADDRESS_SECONDARY", TwlHostSecondary);
  }
  const long long port = ini.ReadInteger(kIPSection, "IPPort", 0);
  if (!ini.ValueExists(kIPSection, "IPPort")) {
    s.Port = static_cast<std::uint16_t>(std::stoi(TwlHostPort));
  } else if (port >= 1 && port <= 65535) {
    // The range test comes before the narrowing, which would turn 70000 into 4464. An out-of-range
    // port leaves Port at 0, which the check below rejects.
    s.Port = static_cast<std::uint16_t>(port);
  }
  const auto connect = Positive(ini, kLinkSection, "CONNECTTIMEOUT", 15000, 600000);
  const auto receive = Positive(ini, kLinkSection, "RECEIVETIMEOUT", 30000, 600000);
  const std::string bundle = ini.ReadProfileString(kLinkSection, "CABUNDLE", "");
  if (!bundle.empty()) s.CaBundle = MapPath(bundle);
  s.PlainTcp = ini.ReadBool(kLinkSection, "PLAINTCP", false);
  if (s.Hosts.empty() || s.Port == 0 || !connect || !receive) return std::nullopt;
  // Read here, never opened by the TLS library: a FIFO or a device in its
  // place would hold the link (and every sale waiting on it) in open().
  std::string problem;
  if (!s.CaBundle.empty() && !ReadRegularFile(s.CaBundle, kMaxCaBundleBytes, s.CaBundlePem, problem)) return std::nullopt;
  s.ConnectTimeout = std::chrono::milliseconds(*connect);
  s.ReceiveTimeout = std::chrono::milliseconds(*receive);
  return s;
}

}  // namespace quorlen::qvtwlip
