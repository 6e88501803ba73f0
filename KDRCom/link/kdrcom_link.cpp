/*
 * Builds KdrCom's one link engine from a constant table of functions and flags; settings are read
 * through a new CIniFile at each call.
 */
#include "KDRCom/link/kdrcom_link.h"

#include "KDRCom/link/kdrcom_modem.h"
#include "KDRCom/storage/settings_file.h"
#include "linkservers/link/exchange_engine.h"
#include "linkservers/link/traffic_log.h"

namespace quorlen {

namespace {

// A line that is no modem line is held for an hour.
constexpr std::chrono::hours kHoldOtherLines{1};

TLinkSettings ReadKdrComSettings() {
  CIniFile ini;
  TLinkSettings s = ModemLinkSettings(ini);
  const std::string type = ini.GetCommTypePrimary();
  // Replaces the modem hold time for IP as well, since only the exact text MODEM keeps it.
  if (type != "MODEM") s.HoldTime = kHoldOtherLines;
  s.UseIp = type == "IP";
  return s;
}

bool KdrComShouldLog() { return CIniFile().ShouldLog(); }

}  // namespace

const TLinkDialect& KdrComLink() {
  static const TLinkDialect dialect{
      .TrafficLog = "C:\\TWL\\txrx.log",
      .NewModem = NewKdrComModem,
      .ReadSettings = ReadKdrComSettings,
      .ShouldLog = KdrComShouldLog,
      .SentText = CTxRxLog::SentPart,
      .ReceivedText = CTxRxLog::ReceivedPart,
      .OpeningStateName = "StateOpen",
      .LogsControlBytes = false,
      .KeepsDialReserve = false,
      .NamesNumberInDialFailure = false,
      .LogsStrayBytes = true,
  };
  return dialect;
}

// Built on the first call; the dialect is finished before the engine, so it also outlives it at
// exit.
VskComm& VskComm::GetInstance() {
  static VskComm engine(KdrComLink());
  return engine;
}

}  // namespace quorlen
