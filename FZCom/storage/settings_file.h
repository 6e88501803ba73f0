#pragma once
// FennickCom's settings file "C:\FZ\FZCOM.INI", the file the processing
// server's gift-card settings model (TGiftIni) reads and writes too. One getter
// and one setter per key: every getter reads the file afresh and every setter
// writes it at once, so a change made by the configuration dialog or by the
// server counts from the next read. Each value is cut to the characters
// FennickCom reads of it (PORT 1, the speed, hold-line time and dial attempts
// 4, then read as a number). A missing file, section or key gives the key's
// default; a getter never fails.
//
// A setter that cannot write the file raises EQuorlenError naming it, so the
// one that saves can say the settings were not kept.
#include <cstdint>
#include <string>

#include "linkservers/support/key_table_ini.h"

namespace quorlen {

class CFZIniFile {
 public:
  // The keys in the order of the settings table.
  enum Row {
    ClientId, StoreNumber, PortNumber, PrimModemSpeed, SecModemSpeed, HoldLineTime, MaxDialAttempts, LineName,
    CCPrimaryAuthPhNo, CCSecAuthPhNo, LogFlag, LowLevelLogFlag, UserParam1, UserParam2, UserParam3, kRowCount
  };

  CFZIniFile();

  std::string GetClientId() const { return file_.ReadText(Key(ClientId)); }
  std::string GetStoreNumber() const { return file_.ReadText(Key(StoreNumber)); }
  std::int32_t GetPortNumber() const { return file_.ReadNumber(Key(PortNumber)); }
  std::int32_t GetPrimModemSpeed() const { return file_.ReadNumber(Key(PrimModemSpeed)); }
  // The same key as the primary speed: the file has none of its own.
  std::int32_t GetSecModemSpeed() const { return file_.ReadNumber(Key(SecModemSpeed)); }
  // Seconds the engine keeps an idle line up.
  std::int32_t GetHoldLineTime() const { return file_.ReadNumber(Key(HoldLineTime)); }
  std::int32_t GetMaxDialAttempts() const { return file_.ReadNumber(Key(MaxDialAttempts)); }
  std::string GetLineName() const { return file_.ReadText(Key(LineName)); }
  std::string GetCCPrimaryAuthPhNo() const { return file_.ReadText(Key(CCPrimaryAuthPhNo)); }
  std::string GetCCSecAuthPhNo() const { return file_.ReadText(Key(CCSecAuthPhNo)); }
  // The exchange log: on only for "YES" exactly ("yes" is off).
  bool ShouldLog() const { return file_.ReadFlag(Key(LogFlag)); }
  // The low-level log: on for "YES" in any case.
  bool ShouldLogLowLevel() const { return file_.ReadFlag(Key(LowLevelLogFlag)); }
  std::string GetUserParam1() const { return file_.ReadText(Key(UserParam1)); }
  std::string GetUserParam2() const { return file_.ReadText(Key(UserParam2)); }
  std::string GetUserParam3() const { return file_.ReadText(Key(UserParam3)); }

  // Each writes the caller's text unchanged (numbers too); the low-level log
  // switch has no setter.
  void SetClientId(const std::string& value) const { Set(ClientId, value); }
  void SetStoreNumber(const std::string& value) const { Set(StoreNumber, value); }
  void SetPortNumber(const std::string& value) const { Set(PortNumber, value); }
  void SetPrimModemSpeed(const std::string& value) const { Set(PrimModemSpeed, value); }
  void SetHoldLineTime(const std::string& value) const { Set(HoldLineTime, value); }
  void SetMaxDialAttempts(const std::string& value) const { Set(MaxDialAttempts, value); }
  void SetLineName(const std::string& value) const { Set(LineName, value); }
  void SetCCPrimaryAuthPhNo(const std::string& value) const { Set(CCPrimaryAuthPhNo, value); }
  void SetCCSecAuthPhNo(const std::string& value) const { Set(CCSecAuthPhNo, value); }
  void SetLogFlag(const std::string& value) const { Set(LogFlag, value); }
  void SetUserParam1(const std::string& value) const { Set(UserParam1, value); }
  void SetUserParam2(const std::string& value) const { Set(UserParam2, value); }
  void SetUserParam3(const std::string& value) const { Set(UserParam3, value); }

 private:
  static const TSettingKey& Key(Row row);
  void Set(Row row, const std::string& value) const { file_.Write(Key(row), value); }

  TKeyTableIni file_;
};

// The process's one settings object, made on first use (the request base and
// the link read it on every transaction).
const CFZIniFile& FZIniFile();

}  // namespace quorlen
