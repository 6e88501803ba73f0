#pragma once
// KdrCom's settings file "C:\TWL\DezOri.INI", the file the processing
// server's settings model edits too. One getter or setter per key: every
// getter reads the file afresh and every setter writes it at once, so a
// change made by the configuration dialog or by the server counts from the
// next read. Each value is cut to the characters KdrCom reads of it (PORT 1,
// the speeds, hold-line time and dial attempts 4, then read as a number).
//
// No failure reaches the caller: a getter or setter that fails writes the
// failure to the error log and returns its field as it was (the value read
// last, empty or 0 at first; a flag is off).
#include <array>
#include <cstdint>
#include <string>

#include "linkservers/support/key_table_ini.h"

namespace quorlen {

class CIniFile {
 public:
  // The keys in the order of the settings table.
  enum Row {
    BankId, MerchantId, CCPrimaryAuthPhNo, CCSecAuthPhNo, SysInfo, ApplicationId, UserParam1, UserParam2,
    UserParam3, CommTypePrimary, CommTypeSecondary, PortNumber, PrimModemSpeed, SecModemSpeed, LineName,
    HoldLineTime, MaxDialAttempts, LogFlag, LowLevelLogFlag, kRowCount
  };

  CIniFile();

  std::string GetBankId() { return GetText(BankId); }
  std::string GetMerchantId() { return GetText(MerchantId); }
  std::string GetCCPrimaryAuthPhNo() { return GetText(CCPrimaryAuthPhNo); }
  std::string GetCCSecAuthPhNo() { return GetText(CCSecAuthPhNo); }
  std::string GetSysInfo() { return GetText(SysInfo); }
  std::string GetUserParam1() { return GetText(UserParam1); }
  std::string GetUserParam2() { return GetText(UserParam2); }
  std::string GetUserParam3() { return GetText(UserParam3); }
  // Upper-cased: "MODEM" or "IP".
  std::string GetCommTypePrimary() { return GetText(CommTypePrimary); }
  std::string GetCommTypeSecondary() { return GetText(CommTypeSecondary); }
  std::string GetLineName() { return GetText(LineName); }
  std::int32_t GetPortNumber() { return GetNumber(PortNumber); }
  std::int32_t GetPrimModemSpeed() { return GetNumber(PrimModemSpeed); }
  // The same key as the primary speed: the file has none of its own.
  std::int32_t GetSecModemSpeed() { return GetNumber(SecModemSpeed); }
  std::int32_t GetHoldLineTime() { return GetNumber(HoldLineTime); }
  std::int32_t GetMaxDialAttempts() { return GetNumber(MaxDialAttempts); }
  // On only for "YES" in any case ("Y", "TRUE" and "1" are off).
  bool ShouldLog() { return GetFlag(LogFlag); }
  bool ShouldLogLowLevel() { return GetFlag(LowLevelLogFlag); }

  // Computed, not read: "6D******" for the market types "M" and "E", "6R******" for any other.
  std::string GetApplicationId(char marketTypeCode);

  // Each writes the caller's text unchanged (numbers too).
  void SetBankId(const std::string& value) { Set(BankId, value); }
  void SetMerchantId(const std::string& value) { Set(MerchantId, value); }
  void SetCCPrimaryAuthPhNo(const std::string& value) { Set(CCPrimaryAuthPhNo, value); }
  void SetCCSecAuthPhNo(const std::string& value) { Set(CCSecAuthPhNo, value); }
  void SetSysInfo(const std::string& value) { Set(SysInfo, value); }
  void SetApplicationId(const std::string& value) { Set(ApplicationId, value); }
  void SetUserParam1(const std::string& value) { Set(UserParam1, value); }
  void SetUserParam2(const std::string& value) { Set(UserParam2, value); }
  void SetUserParam3(const std::string& value) { Set(UserParam3, value); }
  void SetCommTypePrimary(const std::string& value) { Set(CommTypePrimary, value); }
  void SetCommTypeSecondary(const std::string& value) { Set(CommTypeSecondary, value); }
  void SetPortNumber(const std::string& value) { Set(PortNumber, value); }
  void SetPrimModemSpeed(const std::string& value) { Set(PrimModemSpeed, value); }
  void SetLineName(const std::string& value) { Set(LineName, value); }
  void SetHoldLineTime(const std::string& value) { Set(HoldLineTime, value); }
  void SetMaxDialAttempts(const std::string& value) { Set(MaxDialAttempts, value); }
  void SetLogFlag(const std::string& value) { Set(LogFlag, value); }

 private:
  std::string GetText(Row row);
  std::int32_t GetNumber(Row row);
  bool GetFlag(Row row);
  void Set(Row row, const std::string& value);

  TKeyTableIni file_;
  std::array<std::string, kRowCount> texts_{};
  std::array<std::int32_t, kRowCount> numbers_{};
  std::array<bool, kRowCount> flags_{};
};

}  // namespace quorlen
