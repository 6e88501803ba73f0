#pragma once
// The server setup dialog's map from every control to its setting, without
// widgets. TSetupValues holds what the controls show, one member per control
// named after it; the map's rows copy the four settings models into it (the
// load) and back (the save). The form binds each row's control to its member
// by the control's name.
#include <chrono>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "common/base/qv_exception.h"
#include "server/setup/scheduled_report_setup.h"
#include "server/setup/setup_account_lists.h"
#include "server/setup/setup_connection.h"

namespace quorlen {

class TMonitorSetup;
class TVSKKDRini;
class TGiftIni;
class TConcordINI;

struct TSetupValues {
  // Server
  bool chkRun = false;
  std::string txtDir;
  bool chkAutoEnableOffline = false;
  std::string txtIPTranPort;
  std::string lblLocalIPAddress;
  // Logging
  int cmbLevel = -1;
  bool chkLogDetail = false;
  std::string txtLogFile;
  // The merchant list (first processor) and the store list (EFSNet): only
  // shown, as the lists are edited in the models themselves.
  TSetupGrid gridTWLMerchantInfo;
  TSetupGrid gridConcordMerchantInfo;
  // Connection of the first processor
  std::string cmbCCCommType;
  std::string txtCCIPAddress;
  std::string txtCCIPPort;
  std::string txtCCIPSSLURL_Primary;
  std::string txtCCIPSSLURL_Secondary;
  TSetupChoice cmbCCModem;
  std::string cmbDialAttempts;
  int spinHoldLineTime = 30;
  std::string cmbPrimaryModemSpeed;
  std::string txtCCAuthPrimary;
  std::string txtCCAuthSecondary;
  // Transactions of the first processor
  bool chkDups = false;
  std::string cmbCheckType;
  std::string txtCheckNEMBID;
  std::string cmbAVSSupport;
  std::string txtDefaultZIP;
  std::string txtMaxTWLChargeValue;
  // Transactions and connection of EFSNet
  std::string txtConcordRefNo;
  std::string cmbConcordAVS;
  std::string txtConcordDefaultZIP;
  std::string txtMaxConcordChargeValue;
  std::string txtConcordServerLocation;
  // Settlement; the backup time, the review box and the review time are hidden
  bool rbTimeInitSettle = false;
  bool rbMerchInitSettle = false;
  std::chrono::seconds dtSettleTime{0};
  bool chkAutoReview = false;
  std::chrono::seconds dtReviewTime{0};
  // Scanning
  std::string txtTrack1;
  std::string txtTrack2;
  // Gift batch close-out
  bool rbGiftAutoBatchCloseout = false;
  bool rbGiftManualBatchCloseout = false;
  std::chrono::seconds dtGiftAutoBatchCloseTime{0};
  // Gift batch numbers
  std::string txtGiftBatchNo;
  std::string txtGiftBatchRefNo;
  // Gift connection and the gift processor's merchant
  std::string cmbGiftCommType;
  TSetupChoice cmbGiftModem;
  std::string cmbGiftModemSpeed;
  std::string cmbGiftDialAttempts;
  std::string txtGiftPrimaryPhoneNum;
  std::string txtGiftSecondaryPhoneNum;
  std::string txtGiftPrimaryURL;
  std::string txtGiftClientID;
  std::string txtGiftStoreNumber;
  std::string txtGiftIPClientID;
  std::string txtGiftIPUserName;
  std::string txtGiftIPPassword;
  std::string txtGiftIPSessionID;
  // Scheduled Reporting
  TScheduledReportValues report;
};

struct TSetupModels {
  TMonitorSetup& server;
  TVSKKDRini& merchant;
  TGiftIni& gift;
  TConcordINI& concord;
};

// The member of TSetupValues that a control shows; monostate for a control
// that the form binds itself (the scheduled-report page).
using TSetupValueMember =
    std::variant<std::monostate, std::string TSetupValues::*, bool TSetupValues::*, int TSetupValues::*,
                 std::chrono::seconds TSetupValues::*, TSetupChoice TSetupValues::*, TSetupGrid TSetupValues::*>;

// Whose save a row belongs to: the credit-card processor's own boxes are
// saved only for that processor.
enum class TSaveFor { Any, FirstProcessor, EFSNet };
// Whether a row of that kind is saved for the credit processor (0 the first, 1 EFSNet).
bool SavedFor(TSaveFor saveFor, unsigned char creditProcessor);

struct TSettingRow {
  const char* control;
  TSetupValueMember member;
  int loadStep;  // the step of the dialog's load that fills the control
  TSaveFor saveFor;
  std::function<void(const TSetupModels&, TSetupValues&)> load;
  std::function<void(const TSetupValues&, TSetupModels&)> save;  // empty: shown only
  // Shown as the processor requires rather than as the file holds (EFSNet's
  // settlement): saved whether or not the owner touched it, so that the file
  // says what the dialog showed. No request writes such a row.
  bool savedAlways = false;
};

// The rows in the order of the dialog's save.
const std::vector<TSettingRow>& SetupMap();
// The row of a control; null for a control the map does not hold.
const TSettingRow* SetupRow(const std::string& control);

// The load: the steps in their order, the rows of each step in map order.
void LoadSetupValues(const TSetupModels& models, TSetupValues& values);

// A number box that does not hold a whole number stops the save there.
class ESetupFieldError : public EQuorlenError {
 public:
  ESetupFieldError(std::string control, const std::string& message)
      : EQuorlenError(message), control_(std::move(control)) {}
  const std::string& Control() const { return control_; }

 private:
  std::string control_;
};

// The save into the models, row by row; the models keep the rows copied
// before a failing one. With `shown` (what the dialog showed), only the rows
// whose value the owner changed: the models, read again from their files,
// keep what another writer (a request's fail-over, a reference number taken)
// put there meanwhile.
void SaveSetupValues(const TSetupValues& values, TSetupModels& models, const TSetupValues* shown = nullptr);
// Whether the owner changed a row's value: `values` against what was `shown`.
bool SetupRowChanged(const TSettingRow& row, const TSetupValues& values, const TSetupValues& shown);

// The items of the dialog's fixed lists.
const std::vector<std::string>& CheckTypeItems();
const std::vector<std::string>& AvsSupportItems();
const std::vector<std::string>& LogLevelItems();
// The NEMB location id is asked for only for this check service.
inline constexpr const char* kTarnwellECheck = "Tarnwell eCheck";

}  // namespace quorlen
