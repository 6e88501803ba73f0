/*
 * Reads a settings file into memory by way of a key table and writes changed rows back. The
 * constructor maps the paths and calls Load, which fills one value for each table row; callers
 * then read or change values by row number, and Save compares them with the copy kept in read_.
 * Rows are matched by position alone, so each table must keep the order of its class's Row enum.
 * The single reads and writes go to the file itself and leave the values in memory as they are.
 */
#include "linkservers/support/server_settings.h"

#include "common/base/qv_constants.h"
#include "common/system/system_helpers.h"
#include "linkservers/support/leading_integer.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// ReadString cuts to this width whatever the row, and so bounds the text that numbers and flags
// are parsed from as well.
constexpr int kTextWidth = 255;
using enum TSettingKind;

// Both rows of the modem speed read PRIMARYMODEMSPEED: the file has no key of
// its own for the secondary speed.
constexpr TSettingKey kKdrComKeys[] = {
    {kMerchantSection, "BANKID", Text, "000", kTextWidth},
    {kMerchantSection, "MERCHANTID", Text, "000", kTextWidth},
    {kPhoneSection, "CCAUTHPRIMARY", Text, "000", kTextWidth},
    {kPhoneSection, "CCAUTHSECONDARY", Text, "000", kTextWidth},
    {kApplicationSection, "SYSINFO", Text, "TARNWELL", kTextWidth},
    {kCommTypeSection, "COMMTYPEPRIMARY", Text, "", kTextWidth},
    {kCommTypeSection, "COMMTYPESECONDARY", Text, "", kTextWidth},
    {kUserParamSection, "PARAMETER1", Text, "", kTextWidth},
    {kUserParamSection, "PARAMETER2", Text, "", kTextWidth},
    {kUserParamSection, "PARAMETER3", Text, "", kTextWidth},
    {kModemSection, "LINE", Text, "", kTextWidth},
    {kModemSection, "PORT", Number, "1", kTextWidth},
    {kModemSection, "PRIMARYMODEMSPEED", Number, "1200", kTextWidth},
    {kModemSection, "PRIMARYMODEMSPEED", Number, "1200", kTextWidth},
    {kModemSection, "HOLDLINETIME", Number, "20", kTextWidth},
    {kModemSection, "DIALATTEMPTS", Number, "2", kTextWidth},
    {kLogFileSection, "LOG", Flag, "NO", kTextWidth},
    {kLogFileSection, "LOWLEVELLOG", Flag, "NO", kTextWidth},
};

// Must stay in step with CFZEnvironment::Row: Port is 8 there and PORT is the ninth entry here. A
// row added to one alone shifts the meaning of those after it.
constexpr TSettingKey kFennickComKeys[] = {
    {kMerchantSection, "CLIENTID", Text, "000", kTextWidth},
    {kMerchantSection, "STORENUMBER", Text, "000", kTextWidth},
    {kPhoneSection, "CCAUTHPRIMARY", Text, "000", kTextWidth},
    {kPhoneSection, "CCAUTHSECONDARY", Text, "000", kTextWidth},
    {kUserParamSection, "PARAMETER1", Text, "", kTextWidth},
    {kUserParamSection, "PARAMETER2", Text, "", kTextWidth},
    {kUserParamSection, "PARAMETER3", Text, "", kTextWidth},
    {kModemSection, "LINE", Text, "", kTextWidth},
    {kModemSection, "PORT", Number, "1", kTextWidth},
    {kModemSection, "PRIMARYMODEMSPEED", Number, "2400", kTextWidth},
    {kModemSection, "PRIMARYMODEMSPEED", Number, "2400", kTextWidth},
    {kModemSection, "HOLDLINETIME", Number, "0", kTextWidth},
    {kModemSection, "DIALATTEMPTS", Number, "2", kTextWidth},
    {kLogFileSection, "LOG", Flag, "NO", kTextWidth},
    {kLogFileSection, "LOWLEVELLOG", Flag, "NO", kTextWidth},
};

bool IsOnWord(const std::string& text) {
  return text == "T" || text == "Y" || text == "1" || text == "TRUE" || text == "YES";
}

}  // namespace

// keys_ only views the table, so the table must outlive the object; both tables here are static.
// The file path is set before Load, which reads through it.
TServerSettings::TServerSettings(const char* settingsFolder, const char* settingsFile,
                                 std::span<const TSettingKey> keys)
    : keys_(keys), settingsDir_(MapPath(settingsFolder)), settingsFile_(MapPath(settingsFile)) {
  Load();
}

void TServerSettings::Load() {
  installDir_ = quorlen::InstallDir();
  historyDir_ = JoinPath(installDir_, "History");
  logsDir_ = JoinPath(installDir_, "Logs");
  values_.assign(keys_.size(), TValue());
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const TSettingKey& key = keys_[i];
    TValue& value = values_[i];
    switch (key.Kind) {
      case TSettingKind::Number:
        // Defaults are kept as text in the table, so "1200" is turned into 1200 before it serves
        // as the fallback.
        value.Integer = ReadInt(key.Section, key.Key, LeadingIntegerOrZero(key.Default));
        break;
      case TSettingKind::Flag:
        value.Flag = ReadBool(key.Section, key.Key, IsOnWord(key.Default));
        break;
      default:
        value.Text = ReadString(key.Section, key.Key, key.Default);
        break;
    }
  }
  // The baseline for Save, taken once all rows are filled, so that a row nobody touches compares
  // equal later.
  read_ = values_;
}

void TServerSettings::Save() const {
  const TMemIniFile file(settingsFile_);
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const TSettingKey& key = keys_[i];
    const TValue& value = values_[i];
    // A row is skipped only when it is unchanged and its key is present. LOG missing from the file
    // is read as off and still written as "NO", so a first Save fills in absent keys.
    if (value == read_[i] && file.ValueExists(key.Section, key.Key)) continue;
    // Moves the baseline along, so a second Save does not write the same change again while the
    // key is there.
    read_[i] = value;
    switch (key.Kind) {
      case TSettingKind::Number:
        WriteInt(key.Section, key.Key, value.Integer);
        break;
      case TSettingKind::Flag:
        WriteBool(key.Section, key.Key, value.Flag);
        break;
      default:
        WriteString(key.Section, key.Key, value.Text);
        break;
    }
  }
}

std::string TServerSettings::ReadString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue) const {
  // Asks with an empty default, so a missing key and an empty value look alike and both take the
  // caller's default below.
  std::string value = TMemIniFile(settingsFile_).ReadProfileString(section, key, "");
  if (value.empty()) return defaultValue;
  if (value.size() > kTextWidth) value.resize(kTextWidth);
  return value;
}

std::int32_t TServerSettings::ReadInt(const std::string& section, const std::string& key,
                                      std::int32_t defaultValue) const {
  std::int32_t value = defaultValue;
  // The default goes through ReadString as text and is parsed like a stored number: a missing key
  // with default 20 yields "20", then 20.
  return LeadingInteger(ReadString(section, key, std::to_string(defaultValue)), value) ? value : defaultValue;
}

bool TServerSettings::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
  // The default travels as a word that IsOnWord judges too: "T" comes back true, "F" false.
  return IsOnWord(ReadString(section, key, defaultValue ? "T" : "F"));
}

void TServerSettings::WriteString(const std::string& section, const std::string& key, const std::string& text) const {
  // Each write opens the file anew and updates it at once, so a Save with three rows to write
  // updates the file three times.
  TMemIniFile ini(settingsFile_);
  ini.WriteString(section, key, text);
  (void)ini.UpdateFile();
}

void TServerSettings::WriteInt(const std::string& section, const std::string& key, std::int32_t value) const {
  WriteString(section, key, std::to_string(value));
}

void TServerSettings::WriteBool(const std::string& section, const std::string& key, bool value) const {
  WriteString(section, key, value ? "YES" : "NO");
}

std::string TServerSettings::ReadRegistryString(TRegistryRoot root, const std::string& subKey,
                                                const std::string& valueName, const std::string& defaultValue) {
  constexpr std::size_t kBufferSize = 1024;
  int error = 0;
  const auto key = TRegistryKey::Open(root, subKey, reg_access::Read, error);
  std::string data;
  if (key == nullptr || key->QueryValue(valueName, data) != 0) return defaultValue;
  // Data of 1024 bytes or more is refused whole, not cut.
  if (data.empty() || data.size() >= kBufferSize) return defaultValue;
  // Without a NUL, find gives npos and the whole text is kept. Data that begins with a NUL gives
  // an empty text, not the default, since the emptiness test came before the cut.
  return data.substr(0, data.find('\0'));
}

CSettings::CSettings() : TServerSettings(TwlFolder, TwlIniPath, kKdrComKeys) {}

CFZEnvironment::CFZEnvironment() : TServerSettings(FzFolder, FzIniPath, kFennickComKeys) {}

}  // namespace quorlen
