#pragma once
// The local servers' snapshot of their installation folders and settings
// file: CSettings (KdrCom, "DezOri.INI" in C:\TWL) and CFZEnvironment
// (FennickCom, "FZCOM.INI" in C:\FZ) are one reader with two key tables. An
// object reads everything once, when it is made, and never reports a failure:
// a missing registry value, file or key gives the default.
//
// Its rules are its own, not those of the settings files' model class: a text
// is cut to 255 characters and a missing key or an empty value gives the
// default; a number is the one at the start of the text ("abc" is 0, " 3x" is
// 3); a flag is on only for exactly "T", "Y", "1", "TRUE" or "YES".
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "linkservers/support/key_table_ini.h"
#include "platform/registry_store.h"

namespace quorlen {

class TServerSettings {
 public:
  struct TValue {
    std::string Text;  // text rows
    std::int32_t Integer = 0;  // number rows
    bool Flag = false;  // flag rows
    bool operator==(const TValue&) const = default;
  };

  virtual ~TServerSettings() = default;

  // The installation folder of every program (InstallDir), History and Logs below it.
  const std::string& InstallDir() const { return installDir_; }
  const std::string& HistoryDir() const { return historyDir_; }
  const std::string& LogsDir() const { return logsDir_; }
  const std::string& SettingsDir() const { return settingsDir_; }
  const std::string& SettingsFile() const { return settingsFile_; }

  // The value of a row of the key table, as read when the object was made.
  TValue& Value(int row) { return values_.at(static_cast<std::size_t>(row)); }
  const TValue& Value(int row) const { return values_.at(static_cast<std::size_t>(row)); }

  // Writes back, in table order, each row changed since it was read and each
  // the file lacks: texts as they are, numbers in decimal, flags "YES" or
  // "NO". A key named by two rows holds the later one. A row left as read is
  // not written, so what another program wrote there since stands.
  void Save() const;

  std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  std::int32_t ReadInt(const std::string& section, const std::string& key, std::int32_t defaultValue) const;
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
  // A write that fails goes unnoticed, as every failure of this reader.
  void WriteString(const std::string& section, const std::string& key, const std::string& text) const;
  void WriteInt(const std::string& section, const std::string& key, std::int32_t value) const;
  void WriteBool(const std::string& section, const std::string& key, bool value) const;

  // One value of the registry: its text up to the first NUL; the default when
  // the key or value is missing, empty or larger than 1023 bytes.
  static std::string ReadRegistryString(TRegistryRoot root, const std::string& subKey,
                                        const std::string& valueName, const std::string& defaultValue);

 protected:
  // `settingsFolder` and `settingsFile` as the system names them ("C:\TWL", "C:\TWL\DezOri.INI").
  TServerSettings(const char* settingsFolder, const char* settingsFile, std::span<const TSettingKey> keys);

 private:
  void Load();

  std::span<const TSettingKey> keys_;
  std::string installDir_;
  std::string historyDir_;
  std::string logsDir_;
  std::string settingsDir_;
  std::string settingsFile_;
  std::vector<TValue> values_;
  mutable std::vector<TValue> read_;  // as read, or as last saved
};

class CSettings : public TServerSettings {
 public:
  // Rows of "DezOri.INI" in the order they are read and saved.
  enum Row {
    BankID, MerchantID, CCAuthPrimary, CCAuthSecondary, SysInfo, CommTypePrimary, CommTypeSecondary,
    Parameter1, Parameter2, Parameter3, Line, Port, PrimaryModemSpeed, SecondaryModemSpeed, HoldLineTime,
    DialAttempts, Log, LowLevelLog,
  };
  CSettings();
};

class CFZEnvironment : public TServerSettings {
 public:
  // Rows of "FZCOM.INI" in the order they are read and saved.
  enum Row {
    ClientID, StoreNumber, CCAuthPrimary, CCAuthSecondary, Parameter1, Parameter2, Parameter3, Line, Port,
    PrimaryModemSpeed, SecondaryModemSpeed, HoldLineTime, DialAttempts, Log, LowLevelLog,
  };
  CFZEnvironment();
};

}  // namespace quorlen
