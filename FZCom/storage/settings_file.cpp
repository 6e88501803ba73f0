/*
 * Describes each setting by section, key, kind, default and width in one constant table, from
 * which getters and setters pass an entry to the shared file object.
 */
#include "FZCom/storage/settings_file.h"

#include "common/base/qv_constants.h"

namespace quorlen {

namespace {

using enum TSettingKind;

constexpr int kTextWidth = 255;

// In the order of CFZIniFile::Row.
constexpr TSettingKey kKeys[CFZIniFile::kRowCount] = {
    {kMerchantSection, "CLIENTID", Text, "000", 12},
    {kMerchantSection, "STORENUMBER", Text, "000", 10},
    {kModemSection, "PORT", Number, "1", 1},
    {kModemSection, "PRIMARYMODEMSPEED", Number, "2400", 4},
    {kModemSection, "PRIMARYMODEMSPEED", Number, "2400", 4},
    {kModemSection, "HOLDLINETIME", Number, "0", 4},
    {kModemSection, "DIALATTEMPTS", Number, "2", 4},
    {kModemSection, "LINE", Text, "", kTextWidth},
    {kPhoneSection, "CCAUTHPRIMARY", Text, "000", 19},
    {kPhoneSection, "CCAUTHSECONDARY", Text, "000", 19},
    {kLogFileSection, "LOG", ExactFlag, "YES", kTextWidth},
    {kLogFileSection, "LOWLEVELLOG", Flag, "NO", kTextWidth},
    {kUserParamSection, "PARAMETER1", Text, "", kTextWidth},
    {kUserParamSection, "PARAMETER2", Text, "", kTextWidth},
    {kUserParamSection, "PARAMETER3", Text, "", kTextWidth},
};

}  // namespace

CFZIniFile::CFZIniFile() : file_(FzIniPath) {}

// Row is the array index, so a new enumerator needs its entry at the same position: PrimModemSpeed
// is 3 and picks the fourth entry. Inserting one without the other in the middle shifts the later
// settings onto a neighbour's key.
const TSettingKey& CFZIniFile::Key(Row row) { return kKeys[row]; }

const CFZIniFile& FZIniFile() {
  static const CFZIniFile settings;
  return settings;
}

}  // namespace quorlen
