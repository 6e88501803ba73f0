/*
 * Reads and writes a settings file by rows of a key table, with a new TMemIniFile for each read or
 * write. Numbers and flags are interpreted from what ReadText returns, so they see the cut value.
 */
#include "linkservers/support/key_table_ini.h"

#include "common/base/qv_exception.h"
#include "linkservers/support/leading_integer.h"
#include "platform/ascii_text.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"

namespace quorlen {

std::string TKeyTableIni::ReadText(const TSettingKey& key) const {
  const TMemIniFile ini(MapPath(fileName_));
  std::string value = ini.ReadProfileString(key.Section, key.Key, key.Default);
  // With a width of 2, "YES" becomes "YE" and a flag reads as off.
  if (static_cast<int>(value.size()) > key.Width) value.resize(static_cast<std::size_t>(key.Width));
  return key.Kind == TSettingKind::UpperText ? UpperCase(value) : value;
}

std::int32_t TKeyTableIni::ReadNumber(const TSettingKey& key) const { return LeadingIntegerOrZero(ReadText(key)); }

bool TKeyTableIni::ReadFlag(const TSettingKey& key) const {
  const std::string text = ReadText(key);
  return (key.Kind == TSettingKind::ExactFlag ? text : UpperCase(text)) == "YES";
}

namespace {
// Kept per thread, so one thread's fill-only save leaves the writes of others alone.
thread_local bool fillOnly = false;
}  // namespace

TFillOnlyWrites::TFillOnlyWrites() : previous_(fillOnly) { fillOnly = true; }

// Restoring the earlier value lets these objects nest.
TFillOnlyWrites::~TFillOnlyWrites() { fillOnly = previous_; }

void TKeyTableIni::Write(const TSettingKey& key, const std::string& value) const {
  TMemIniFile ini(MapPath(fileName_));
  if (fillOnly) {
    ini.WriteDefault(key.Section, key.Key, value);
  } else {
    ini.WriteString(key.Section, key.Key, value);
  }
  if (!ini.UpdateFile()) throw EQuorlenError("Cannot write " + ini.FileName());
}

}  // namespace quorlen
