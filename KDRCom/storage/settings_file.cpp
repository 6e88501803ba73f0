/*
 * Reads and writes KdrCom's settings through one table whose rows pair a key description with the
 * names for the error log. The one-line getters and setters of the class pass a row number to
 * GetText, GetNumber, GetFlag or Set, which hand that row's key to the settings file inside
 * RunGuarded. A value read goes into the array slot with the same row number, and the getter
 * returns that slot.
 */
#include "KDRCom/storage/settings_file.h"

#include "KDRCom/storage/error_log.h"
#include "common/base/qv_constants.h"

namespace quorlen {

namespace {

// A null name marks a direction the class does not offer: the application id is computed, and the
// secondary speed and the low-level log flag have no setter.
struct TIniRow {
  TSettingKey Key;
  const char* Getter;  // the operation names under which failures are logged
  const char* Setter;
};

using enum TSettingKind;

// In the order of CIniFile::Row.
constexpr TIniRow kRows[CIniFile::kRowCount] = {
    {{kMerchantSection, "BANKID", Text, "000", 6}, "CIniFile::GetBankId", "CIniFile::SetBankId"},
    {{kMerchantSection, "MERCHANTID", Text, "000", 15}, "CIniFile::GetMerchantId", "CIniFile::SetMerchantId"},
    {{kPhoneSection, "CCAUTHPRIMARY", Text, "000", 19}, "CIniFile::GetCCPrimaryAuthPhNo", "CIniFile::SetCCPrimaryAuthPhNo"},
    {{kPhoneSection, "CCAUTHSECONDARY", Text, "000", 19}, "CIniFile::GetCCSecAuthPhNo", "CIniFile::SetCCSecAuthPhNo"},
    {{kApplicationSection, "SYSINFO", Text, "TARNWELL", 9}, "CIniFile::GetSysInfo", "CIniFile::SetSysInfo"},
    {{kApplicationSection, "APPLICATIONID", Text, "", 9}, nullptr, "CIniFile::SetApplicationId"},
    {{kUserParamSection, "PARAMETER1", Text, "", 255}, "CIniFile::GetUserParam1", "CIniFile::SetUserParam1"},
    {{kUserParamSection, "PARAMETER2", Text, "", 255}, "CIniFile::GetUserParam2", "CIniFile::SetUserParam2"},
    {{kUserParamSection, "PARAMETER3", Text, "", 255}, "CIniFile::GetUserParam3", "CIniFile::SetUserParam3"},
    {{kCommTypeSection, "COMMTYPEPRIMARY", UpperText, "", 10}, "CIniFile::GetCommTypePrimary",
     "CIniFile::SetCommTypePrimary"},
    {{kCommTypeSection, "COMMTYPESECONDARY", UpperText, "", 10}, "CIniFile::GetCommTypeSecondary",
     "CIniFile::SetCommTypeSecondary"},
    {{kModemSection, "PORT", Number, "1", 1}, "CIniFile::GetPortNumber", "CIniFile::SetPortNumber"},
    {{kModemSection, "PRIMARYMODEMSPEED", Number, "1200", 4}, "CIniFile::GetPrimModemSpeed", "CIniFile::SetPrimModemSpeed"},
    {{kModemSection, "PRIMARYMODEMSPEED", Number, "1200", 4}, "CIniFile::GetSecModemSpeed", nullptr},
    {{kModemSection, "LINE", Text, "", 255}, "CIniFile::GetLineName", "CIniFile::SetLineName"},
    {{kModemSection, "HOLDLINETIME", Number, "20", 4}, "CIniFile::GetHoldLineTime", "CIniFile::SetHoldLineTime"},
    {{kModemSection, "DIALATTEMPTS", Number, "2", 4}, "CIniFile::GetMaxDialAttempts", "CIniFile::SetMaxDialAttempts"},
    {{kLogFileSection, "LOG", Flag, "NO", 4}, "CIniFile::ShouldLog", "CIniFile::SetLogFlag"},
    {{kLogFileSection, "LOWLEVELLOG", Flag, "NO", 4}, "CIniFile::ShouldLogLowLevel", nullptr},
};

}  // namespace

CIniFile::CIniFile() : file_(TwlIniPath) {}

// The slot is assigned only after ReadText has returned, so a read that throws leaves the earlier
// value to be returned.
std::string CIniFile::GetText(Row row) {
  RunGuarded(kRows[row].Getter, [&] { texts_[row] = file_.ReadText(kRows[row].Key); });
  return texts_[row];
}

// The two modem speeds share a key but not a slot, so after a failed read they can differ until
// the next good one.
std::int32_t CIniFile::GetNumber(Row row) {
  RunGuarded(kRows[row].Getter, [&] { numbers_[row] = file_.ReadNumber(kRows[row].Key); });
  return numbers_[row];
}

bool CIniFile::GetFlag(Row row) {
  RunGuarded(kRows[row].Getter, [&] { flags_[row] = file_.ReadFlag(kRows[row].Key); });
  return flags_[row];
}

// The slots stay untouched: if the read after a write fails, the getter still returns the value
// from before the write.
void CIniFile::Set(Row row, const std::string& value) {
  RunGuarded(kRows[row].Setter, [&] { file_.Write(kRows[row].Key, value); });
}

// The comparison is exact, so a lower-case 'm' gives "6R******". What SetApplicationId wrote to
// the file plays no part.
std::string CIniFile::GetApplicationId(char marketTypeCode) {
  return marketTypeCode == 'M' || marketTypeCode == 'E' ? "6D******" : "6R******";
}

}  // namespace quorlen
