#pragma once
// What makes the host link one server's: the engine, the line states, the
// framing and the traffic log serve KdrCom and FennickCom alike, and each
// server gives its settings, its modem, its log file and the few ways its
// line talks differently as one of these.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quorlen {

class CModem;

// The settings the link reads, afresh at each use.
struct TLinkSettings {
  std::string PrimaryNumber;
  std::string SecondaryNumber;
  std::int32_t Port = 0;
  std::int32_t PrimarySpeed = 0;
  std::int32_t SecondarySpeed = 0;
  std::int32_t DialAttempts = 0;
  // How long an idle line is held after the start of the last exchange.
  std::chrono::milliseconds HoldTime{0};
  bool UseIp = false;
};

// The modem line's settings from a settings class with getters of these
// names; the line is held HOLDLINETIME seconds.
template <class Ini>
TLinkSettings ModemLinkSettings(Ini& ini) {
  TLinkSettings s;
  s.PrimaryNumber = ini.GetCCPrimaryAuthPhNo();
  s.SecondaryNumber = ini.GetCCSecAuthPhNo();
  s.Port = ini.GetPortNumber();
  s.PrimarySpeed = ini.GetPrimModemSpeed();
  s.SecondarySpeed = ini.GetSecModemSpeed();
  s.DialAttempts = ini.GetMaxDialAttempts();
  s.HoldTime = std::chrono::milliseconds(std::max<std::int64_t>(0, ini.GetHoldLineTime()) * 1000);
  return s;
}

struct TLinkDialect {
  const char* TrafficLog;  // "txrx.log" in the server's folder
  std::unique_ptr<CModem> (*NewModem)();
  TLinkSettings (*ReadSettings)();
  bool (*ShouldLog)();  // read for every entry of the traffic log
  // The traffic log's text of a request and of an answer when the exchange
  // brings none of its own; neither may show card or customer data.
  std::string (*SentText)(std::string_view request);
  std::string (*ReceivedText)(std::string_view answer);
  const char* OpeningStateName;
  // The answer frame is logged where it is taken or refused, followed by the
  // ACK or NAK as a sent entry; the EOT of the close is logged as sent too.
  bool LogsControlBytes;
  // A new dial needs a carrier window and an ENQ window of the budget left.
  bool KeepsDialReserve;
  // "DIAL FAILED..." is followed by the number dialled.
  bool NamesNumberInDialFailure;
  // Bytes other than ENQ while waiting for it are logged.
  bool LogsStrayBytes;
};

}  // namespace quorlen
