/*
 * Loads the server's settings into one object and writes them back through ini_, the in-memory
 * file that Load creates and Save later changes and puts on disk. Load takes the values from a
 * kept snapshot when the same sources were read before; otherwise it goes through the two field
 * tables, the registry and the numbered merchant entries. Values that fit no table row, such as
 * weekdays and merchant entries, are handled in loops beside the tables. Load also notes both gift
 * counters, and Save compares against these to tell whether this object changed them.
 */
#include "common/settings/monitor_setup.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/base/qv_exception.h"
#include "common/settings/settings_helpers.h"
#include "common/settings/settings_snapshots.h"
#include "common/system/system_helpers.h"
#include "common/system/ou_reg.h"
#include "platform/registry_store.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

using Field = SettingsField<TMonitorSetupValues>;
using T = TMonitorSetupValues;

// Position d here belongs to ReportDays[d], Monday first, in both Load and Save, so reordering the
// names would move every stored choice to another day.
constexpr const char* kWeekdayKeys[7] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

// In the order a save writes them; the rows without kFieldSaved are set only
// by editing the file, so a save leaves the file's own text for them.
const std::vector<Field>& MainFields() {
  // The last text of a row is what a missing key reads as. MAXHOLDLINETIME and DEFAULTTRACK carry
  // flags 0, so the limits LoadValues puts on them never reach the file.
  static const std::vector<Field> fields = {
      {"SETUP", "TRANSACTIONDIR", &T::TransactionDir, ""},
      {"SETUP", "ACCEPTDUPLICATES", &T::AcceptDuplicates, "0"},
      {"SETUP", "CHECKVERTYPE", &T::CheckVerType, "0"},
      {"SETUP", "NEMBLOCATIONID", &T::NEMBLocationID, "0-0-0"},
      {"SETUP", "AVSCVV2_SUPPORT", &T::AVSCVV2Support, "0"},
      {"SETUP", "PCCCOMPATIBILITY", &T::PCCCompatibility, "1"},
      {"SETUP", "AUTOENABLEOFFLINE", &T::AutoEnableOffline, "0"},
      {"SETUP", "CCANSWERFILEFORMAT", &T::CCAnswerFileFormat, "1"},
      {"SETUP", "PARSEREGISTERFROMRECEIPTFIELD", &T::ParseRegisterFromReceiptField, "1"},
      {"SETUP", "MULTIMERCHANTQVSTANDALONECLIENTS", &T::MultiMerchantQVStandaloneClients, "1", 0},
      {"SETUP", "IPPORT", &T::IPPort, "26"},
      {"LOGGING", "DETAILLEVEL", &T::DetailLevel, "0"},
      {"LOGGING", "LOGDETAILTOFILE", &T::LogDetailToFile, "0"},
      {"LOGGING", "LOGFILENAME", &T::LogFileName, ""},
      {"CCTRACK", "TRACK1SENTINAL", &T::Track1Sentinal, ""},
      {"CCTRACK", "TRACK2SENTINAL", &T::Track2Sentinal, ""},
      {"UTILITIES", "CHECKDUPLICATES", &T::CheckDuplicates, "0"},
      {"ADVANCEDHOLDLINE", "ENABLEHOLDLINE", &T::EnableHoldLine, "0", 0},
      {"ADVANCEDHOLDLINE", "MAXHOLDLINETIME", &T::MaxHoldLineTime, "5", 0},
      // The two counters are saved by KeepNewerCounter.
      {"GIFTCARD", "GIFTBATCHNO", &T::GiftBatchNo, "1", 0},
      {"GIFTCARD", "GIFTBATCHREFNO", &T::GiftBatchRefNo, "0", 0},
      {"AUTOBACKUP", "AUTOBACKUPTRANSACTIONCOUNT", &T::AutoBackupTransactionCount, "0"},
      {"DEFAULT", "DEFAULTZIP", &T::DefaultZip, "55555"},
      {"DEFAULT", "MAXCHARGEVALUE", &T::MaxChargeValue, "999999999"},
      {"DEFAULT", "DEFAULTTRACK", &T::DefaultTrack, "1", 0},
  };
  return fields;
}

// The weekday keys of the same section are not rows here, because they fill an array; LoadValues
// and Save handle them right after this table.
const std::vector<Field>& ScheduleFields() {
  static const std::vector<Field> fields = {
      {"SCHEDULEDREPORTING", "ENABLED", &T::ScheduledReportingEnabled, "0"},
      {"SCHEDULEDREPORTING", "STARTTIME", &T::StartTime, "11:00:00"},
      {"SCHEDULEDREPORTING", "CCDETAIL", &T::CCDetail, "0"},
      {"SCHEDULEDREPORTING", "CCTOTALS", &T::CCTotals, "0"},
      {"SCHEDULEDREPORTING", "CCTOTALSBYDAY", &T::CCTotalsByDay, "0"},
      {"SCHEDULEDREPORTING", "CCTRANTOTALS", &T::CCTranTotals, "0"},
      {"SCHEDULEDREPORTING", "GCDETAIL", &T::GCDetail, "0"},
      {"SCHEDULEDREPORTING", "GCACTIVITY", &T::GCActivity, "0"},
      {"SCHEDULEDREPORTING", "PRINTER", &T::Printer, ""},
  };
  return fields;
}

constexpr const char* kMultiSection = "MULTIMERCHANT";

// Created at first use and shared by all objects of the process, so a load can reuse what another
// object read.
TSettingsSnapshots<TMonitorSetupValues>& Snapshots() {
  static TSettingsSnapshots<TMonitorSetupValues> snapshots;
  return snapshots;
}

}  // namespace

TMonitorSetup::TMonitorSetup() { Load(); }

std::string TMonitorSetup::FileName() { return MapPath(InstallDir() + "\\QorlnSrv.ini"); }

std::string TMonitorSetup::ServerProgramPath() { return ProgramPath("QorlnSrv.exe"); }

namespace {

// A missing file returns quietly and so leads to the defaults, and an empty regular file passes
// too. Any other failure to open raises.
void RaiseWhenUnreadable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;
    throw EQuorlenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
  }
  struct stat st {};
  // Opening a directory read-only succeeds, so the open alone proves nothing; whatever is not a
  // regular file is reported with the text for a directory.
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular) throw EQuorlenError("Cannot open file \"" + path + "\". " + std::strerror(EISDIR));
}

}  // namespace

void TMonitorSetup::Load() {
  ini_ = std::make_unique<TMemIniFile>(FileName());
  // An empty reading is a missing or empty file, or one that cannot be read.
  if (ini_->ReadSections().empty()) RaiseWhenUnreadable(ini_->FileName());
  bool training = false;
  // The switch matches in either case, "/t" as well as "/T", at any position among the arguments.
  for (const std::string& argument : ProgramArguments()) {
    if (::strcasecmp(argument.c_str(), "/T") == 0) training = true;
  }
  // The auto-start value lives in the registry's file of the machine's keys.
  const TMemIniFile machineKeys(RegistryFilePath(TRegistryRoot::LocalMachine));
  // Everything the values depend on goes into the sources: path, training switch, settings file
  // and registry file. Without the "/T" mark, a load with the switch and one without it would
  // share a snapshot and its Training value.
  const TSettingsSources sources{{ini_->FileName(), training ? "/T" : ""}, {ini_->Shared(), machineKeys.Shared()}};
  if (const auto kept = Snapshots().Find(sources)) {
    // Only the base part is replaced; ini_ and the loaded counters belong to this object alone.
    static_cast<TMonitorSetupValues&>(*this) = *kept;
  } else {
    LoadValues(training);
    Snapshots().Keep(sources, std::make_shared<const TMonitorSetupValues>(*this));
  }
  // Set on both paths, from the snapshot or a fresh reading, since KeepNewerCounter needs the
  // numbers this object started from.
  loadedGiftBatchNo_ = GiftBatchNo;
  loadedGiftBatchRefNo_ = GiftBatchRefNo;
}

void TMonitorSetup::LoadValues(bool training) {
  ReadSettingsFields(*ini_, MainFields(), *this);
  LoadAutoStart();
  Training = training;
  // An upper limit only: 9 becomes 5, while 3 stays 3.
  if (MaxHoldLineTime > 5) MaxHoldLineTime = 5;
  // A missing key gives 1 through the table, but a number out of range, such as 0 or 3, gives 2.
  if (DefaultTrack < 1 || DefaultTrack > 2) DefaultTrack = 2;

  // The object holds five entries; a larger count in the file reads as five.
  MultiMerchantCount = ReadSettingInt(*ini_, kMultiSection, "MULTIMERCHANTCOUNT", 0);
  if (MultiMerchantCount > kMultiMerchantEntries) MultiMerchantCount = kMultiMerchantEntries;
  // Keys count from 1 and the array from 0, so "TYPE1" fills MultiMerchant[0]. A count of zero or
  // less reads no entry.
  for (int n = 1; n <= MultiMerchantCount; ++n) {
    MultiMerchantEntry& entry = MultiMerchant[n - 1];
    const std::string number = std::to_string(n);
    entry.RequestFileName = ini_->ReadString(kMultiSection, "REQUESTFILENAME" + number, "");
    entry.Type = ini_->ReadString(kMultiSection, "TYPE" + number, "");
    entry.MerchantID = ini_->ReadString(kMultiSection, "MERCHANTID" + number, "");
  }

  ReadSettingsFields(*ini_, ScheduleFields(), *this);
  for (int d = 0; d < 7; ++d) {
    // A day without a key counts as chosen; Save passes "1" as the missing value to match.
    ReportDays[d] = ini_->ReadBool("SCHEDULEDREPORTING", kWeekdayKeys[d], true);
  }
}

// Only the presence of the value counts; the path it holds is not compared with ServerProgramPath.
void TMonitorSetup::LoadAutoStart() {
  TOUReg reg;
  reg.RootKey = hkey_LOCAL_MACHINE;
  reg.SetKey(kRunKeyPath);
  reg.AccessMask.key_ALL_ACCESS = false;
  reg.AccessMask.key_QUERY_VALUE = true;
  (void)reg.OpenKey(false);
  AutoStart = reg.ValueExists(RunValueName);
}

void TMonitorSetup::SaveAutoStart() {
  try {
    TOUReg reg;
    reg.RootKey = hkey_LOCAL_MACHINE;
    reg.SetKey(kRunKeyPath);
    // The Run key is part of every Windows installation; a fresh registry of
    // ours may not have it yet, so it is created rather than found missing.
    (void)reg.OpenKey(true);
    // DeleteValuesByData has to come before WriteString, because the value written below holds
    // this same path.
    const std::string path = ServerProgramPath();
    (void)reg.DeleteValuesByData(path);
    if (AutoStart) {
      reg.WriteString(RunValueName, path);
    } else {
      (void)reg.DeleteValue(RunValueName);
    }
  } catch (...) {
    // The auto-start value is a convenience; the settings file is still written.
  }
}

// If 7 was loaded and the member is still 7, a 9 now in the file stays. If the member was set to
// 8, 8 is written whatever the file holds.
void TMonitorSetup::KeepNewerCounter(const char* key, int value, int loaded) {
  // Unchanged here, the counter is no change of this object's: the file
  // keeps the number there now, which the server may have advanced since.
  if (value != loaded) {
    ini_->WriteInteger("GIFTCARD", key, value);
  } else {
    ini_->WriteDefault("GIFTCARD", key, std::to_string(value));
  }
}

void TMonitorSetup::Save() {
  if (!ini_) ini_ = std::make_unique<TMemIniFile>(FileName());
  WriteSettingsFields(*ini_, MainFields(), *this);
  SaveAutoStart();
  KeepNewerCounter("GIFTBATCHNO", GiftBatchNo, loadedGiftBatchNo_);
  KeepNewerCounter("GIFTBATCHREFNO", GiftBatchRefNo, loadedGiftBatchRefNo_);

  // All five numbers are cleared first, so going from four entries to two leaves no keys numbered
  // 3 and 4 behind.
  for (int n = 1; n <= kMultiMerchantEntries; ++n) {
    const std::string number = std::to_string(n);
    ini_->DeleteKey(kMultiSection, "REQUESTFILENAME" + number);
    ini_->DeleteKey(kMultiSection, "TYPE" + number);
    ini_->DeleteKey(kMultiSection, "MERCHANTID" + number);
  }
  WriteSettingText(*ini_, kMultiSection, "MULTIMERCHANTCOUNT", std::to_string(MultiMerchantCount), "0");
  // The second bound keeps the loop inside the array when the public count was set above five.
  for (int n = 1; n <= MultiMerchantCount && n <= kMultiMerchantEntries; ++n) {
    const MultiMerchantEntry& entry = MultiMerchant[n - 1];
    const std::string number = std::to_string(n);
    ini_->WriteString(kMultiSection, "REQUESTFILENAME" + number, entry.RequestFileName);
    ini_->WriteString(kMultiSection, "TYPE" + number, entry.Type);
    ini_->WriteString(kMultiSection, "MERCHANTID" + number, entry.MerchantID);
  }

  WriteSettingsFields(*ini_, ScheduleFields(), *this);
  for (int d = 0; d < 7; ++d) {
    // A chosen day whose key is missing is only filled in, since it would read as chosen anyway; a
    // day switched off is written as "0".
    WriteSettingText(*ini_, "SCHEDULEDREPORTING", kWeekdayKeys[d], ReportDays[d] ? "1" : "0", "1");
  }

  UpdateSettingsFile(*ini_);
  // Reached only when the file was written. After a raise the old numbers remain, so another Save
  // still treats a changed counter as changed.
  loadedGiftBatchNo_ = GiftBatchNo;
  loadedGiftBatchRefNo_ = GiftBatchRefNo;
}

// The check is against the five array slots, not MultiMerchantCount: -1 and 5 give an empty text,
// while an index past the count but below 5 gives what the slot holds.
std::string TMonitorSetup::GetMultiMerchantID(int i) const {
  if (i < 0 || i >= kMultiMerchantEntries) return {};
  return MultiMerchant[i].MerchantID;
}

}  // namespace quorlen
