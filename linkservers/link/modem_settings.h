#pragma once
// What the modem line reads of its server's settings file, for both local
// servers: KdrCom's CIniFile and FennickCom's settings class each read these
// keys of their own file ("MODEM SETTINGS" LINE and PRIMARYMODEMSPEED,
// "LOGFILE" LOWLEVELLOG), afresh at every call.
#include <cstdint>
#include <string>

namespace quorlen {

class IModemSettings {
 public:
  virtual ~IModemSettings() = default;
  virtual std::string GetLineName() = 0;
  virtual std::int32_t GetPrimModemSpeed() = 0;
  virtual bool ShouldLogLowLevel() = 0;
};

// The modem's settings taken from a settings class with getters of these names.
template <class Ini>
class TModemSettingsOf final : public IModemSettings {
 public:
  std::string GetLineName() override { return ini_.GetLineName(); }
  std::int32_t GetPrimModemSpeed() override { return ini_.GetPrimModemSpeed(); }
  bool ShouldLogLowLevel() override { return ini_.ShouldLogLowLevel(); }

 private:
  Ini ini_;
};

}  // namespace quorlen
