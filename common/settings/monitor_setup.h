#pragma once
// The processing server's own settings: "QorlnSrv.ini" in the installation
// folder, the server's auto-start value "ORVMonitor" under the Run key and the
// training switch "/T" of the command line.
//
// Most users construct a fresh object (the constructor reads everything), read
// what they need and drop it, so a changed file takes effect at the next use;
// objects that live longer call Load again. Nothing is saved on destruction.
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/settings/settings_fields.h"
#include "platform/ini_file.h"

namespace quorlen {

// What a load gives. Objects loaded from the same parsed files share it
// (settings_snapshots.h).
struct TMonitorSetupValues {
  struct MultiMerchantEntry {
    std::string RequestFileName;
    std::string Type;
    std::string MerchantID;
  };
  static constexpr int kMultiMerchantEntries = 5;

  std::array<MultiMerchantEntry, kMultiMerchantEntries> MultiMerchant{};
  int MultiMerchantCount = 0;
  bool AutoStart = false;
  bool Training = false;
  bool LogDetailToFile = false;
  bool CheckDuplicates = false;
  bool AcceptDuplicates = false;
  int AVSCVV2Support = 0;
  bool AutoEnableOffline = false;
  int DetailLevel = 0;
  int CheckVerType = 0;
  std::string NEMBLocationID;
  std::string TransactionDir;
  std::string IPPort;
  bool MultiMerchantQVStandaloneClients = false;
  std::string LogFileName;
  std::string Track1Sentinal;
  std::string Track2Sentinal;
  bool EnableHoldLine = false;
  int MaxHoldLineTime = 0;
  int GiftBatchNo = 0;
  int GiftBatchRefNo = 0;
  int AutoBackupTransactionCount = 0;
  int MaxChargeValue = 0;
  std::string DefaultZip;
  int CCAnswerFileFormat = 0;
  bool ParseRegisterFromReceiptField = false;
  int DefaultTrack = 0;
  bool PCCCompatibility = false;
  bool ScheduledReportingEnabled = false;
  std::chrono::seconds StartTime{0};  // time of day
  int CCDetail = 0;
  int CCTotals = 0;
  int CCTotalsByDay = 0;
  int CCTranTotals = 0;
  int GCDetail = 0;
  int GCActivity = 0;
  std::string Printer;
  std::array<bool, 7> ReportDays{};  // Monday first
};

class TMonitorSetup : public TMonitorSetupValues {
 public:
  TMonitorSetup();

  // Re-reads the file, the auto-start value and the command line. A missing
  // file gives the defaults; one that exists but cannot be read raises
  // EQuorlenError ("Cannot open file "<path>". <reason>"), so its settings
  // are never taken for the defaults and saved over it.
  void Load();
  // Writes the members and the auto-start value. Raises EQuorlenError when the
  // file cannot be written. A registry failure is ignored: the file is still written.
  void Save();

  // MerchantID of multi-merchant entry i (0-based); callers pass 0 <= i < MultiMerchantCount.
  std::string GetMultiMerchantID(int i) const;

  const std::string RunValueName = "ORVMonitor";

  // Path of "QorlnSrv.ini" on this machine.
  static std::string FileName();
  // The data of the auto-start value: the server program's path.
  static std::string ServerProgramPath();

 private:
  // Reads the file's members, the auto-start value and the training switch.
  void LoadValues(bool training);
  void LoadAutoStart();
  void SaveAutoStart();
  // The gift counters are written only when this object changed them (the
  // owner at Setup), so a long-lived object cannot put back an older number
  // that the server has already handed out.
  void KeepNewerCounter(const char* key, int value, int loaded);

  std::unique_ptr<TMemIniFile> ini_;
  int loadedGiftBatchNo_ = 0;
  int loadedGiftBatchRefNo_ = 0;
};

}  // namespace quorlen
