#include "server/setup/server_setup_core.h"

#include <algorithm>

#include "common/settings/check_service_agreement.h"
#include "common/settings/concord_ini.h"
#include "common/settings/gift_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/settings_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "common/users/security.h"
#include "platform/prompt.h"
#include "platform/system_root.h"
#include "server/setup/setup_number_ranges.h"
#include "server/setup/user_security_rights.h"

namespace quorlen {

TServerSetupCore::TServerSetupCore(TServerSetupView& view)
    : view_(view),
      server_(std::make_unique<TMonitorSetup>()),
      merchant_(std::make_unique<TVSKKDRini>()),
      gift_(std::make_unique<TGiftIni>()),
      concord_(std::make_unique<TConcordINI>()) {}

TServerSetupCore::~TServerSetupCore() = default;

TSetupModels TServerSetupCore::Models() { return {*server_, *merchant_, *gift_, *concord_}; }

void TServerSetupCore::Open() {
  Load();
  securityEnabledSaved_ = users_.front().EnableAllUserSecurity;
  fullCardNumberSaved_ = securityEnabledSaved_ && std::any_of(users_.begin(), users_.end(), [](const TSecurity& user) {
                           return user.ShowFullCCNumbers;
                         });
}

void TServerSetupCore::Load() {
  ShowModels();
  view_.SetCategories(SetupCategories(merchant_->GiftCardProcessor));
  // Filling the controls fired their change events.
  changed_ = false;
  view_.SetSaveEnabled(false);
}

void TServerSetupCore::ShowModels() {
  values_ = TSetupValues();
  LoadSetupValues(Models(), values_);
  checkVerTypeLoaded_ = server_->CheckVerType;
  users_ = LoadUsers(*merchant_);
  // Each user carries its slot's name from the start, so that the warnings of
  // a save name users the page never showed.
  for (size_t i = 0; i < users_.size(); ++i) users_[i].SetUser(UserSlotName(static_cast<int>(i) + 1));
  usersLoaded_ = users_;
  view_.ShowValues(values_);
  NoteShown();
}

void TServerSetupCore::ChangeSettings() {
  changed_ = true;
  view_.SetSaveEnabled(true);
}

unsigned char TServerSetupCore::CreditProcessor() const { return merchant_->CreditCardProcessor; }

std::vector<TSetupPage> TServerSetupCore::PagesOf(int categoryItem) const {
  return CategoryPages(categoryItem, merchant_->CreditCardProcessor);
}

bool TServerSetupCore::EnableUserSecurity(bool on) {
  for (TSecurity& user : users_) user.EnableAllUserSecurity = on;
  const bool granted = on && !securityEnabledSaved_ && GrantManagerFirstRights(users_);
  ChangeSettings();
  return granted;
}

bool TServerSetupCore::Validate() {
  // The folder is tested where it is, without making it the working folder,
  // which the server's other threads share.
  if (values_.txtDir.empty() || !DirectoryExists(MapPath(values_.txtDir))) {
    ShowWarning(kInvalidFolder, kCaption);
    view_.ShowControl("txtDir");
    return false;
  }
  if (NEMBEnabled(values_.cmbCheckType) && !IsValidNEMBLocationID(values_.txtCheckNEMBID)) {
    ShowWarning(kInvalidNEMBID, kCaption);
    view_.ShowControl("txtCheckNEMBID");
    return false;
  }
  if (const std::optional<TSetupRangeFault> fault = CheckSetupNumberRanges(values_, merchant_->CreditCardProcessor, &shown_)) {
    ShowWarning(fault->message, kCaption);
    view_.ShowControl(fault->control);
    return false;
  }
  // The page shows the Manager always enabled; the log-in reads the stored switch.
  users_.front().EnableUser = true;
  if (users_.front().EnableAllUserSecurity && !SetupRightHeld(users_)) {
    ShowWarning(kNoSetupRight, kCaption);
    view_.ShowControl("clbServerSecurity");
    return false;
  }
  return true;
}

TServerSetupCore::TSaveResult TServerSetupCore::Save() {
  if (!changed_) return TSaveResult::Unchanged;
  view_.ReadValues(values_);
  if (!Validate()) return TSaveResult::Invalid;
  ReadFilesAgain();
  TSetupModels models = Models();
  try {
    SaveSetupValues(values_, models, &shown_);
  } catch (const ESetupFieldError& e) {
    ShowError(e.what(), kCaption);
    view_.ShowControl(e.Control());
    return TSaveResult::Failed;
  }
  AuditSecuritySave(users_, fullCardNumberSaved_, securityEnabledSaved_);
  (void)StoreChangedUsers(*merchant_, users_, usersLoaded_);
  // The check service's own row reads the file as it is now: only the
  // owner's change of it reaches the terminal's settings.
  if (server_->CheckVerType != checkVerTypeLoaded_ &&
      SetupRowChanged(*SetupRow("cmbCheckType"), values_, shown_)) {
    AgreeTerminalWithServerCheckService(server_->CheckVerType, *merchant_);
  }
  server_->Save();
  merchant_->Save();
  gift_->Save();
  concord_->Save();
  // The dialog now shows the files as they are; what another writer changed
  // while it stood, and the owner did not, is named.
  const TSetupValues owners = values_;
  const TSetupValues shownBefore = shown_;
  ShowModels();
  std::vector<std::string> meanwhile;
  for (const TSettingRow& row : SetupMap()) {
    if (!row.save || row.savedAlways || SetupRowChanged(row, owners, shownBefore)) continue;
    if (SetupRowChanged(row, shown_, shownBefore)) meanwhile.push_back(row.control);
  }
  changed_ = false;
  view_.SetSaveEnabled(false);
  if (!meanwhile.empty()) view_.ShowChangedMeanwhile(meanwhile);
  return TSaveResult::Saved;
}

void TServerSetupCore::NoteShown() {
  // A control that cannot show its value (a number outside its box's range)
  // shows another: the save measures the owner's edits from what it shows.
  shown_ = values_;
  view_.ReadValues(shown_);
  shownMerchants_ = AccountEntries(*MerchantAccounts(*merchant_));
  shownStores_ = AccountEntries(*StoreAccounts(*concord_));
}

void TServerSetupCore::ReadFilesAgain() {
  const std::vector<TAccountEntry> merchants = AccountEntries(*MerchantAccounts(*merchant_));
  const std::vector<TAccountEntry> stores = AccountEntries(*StoreAccounts(*concord_));
  server_->Load();
  merchant_->Load();
  gift_->Load();
  concord_->Load();
  if (merchants != shownMerchants_) ReplaceAccountEntries(*MerchantAccounts(*merchant_), merchants);
  if (stores != shownStores_) ReplaceAccountEntries(*StoreAccounts(*concord_), stores);
}

std::string TServerSetupCore::ChangedMeanwhileText(const std::vector<std::string>& captions) {
  std::string text = "Your changes are saved. While this window was open these settings were changed elsewhere "
                     "(the terminal's Setup, or the server's own work), and are left as they were set there:";
  for (const std::string& caption : captions) text += "\n" + caption;
  return text;
}

bool TServerSetupCore::CloseQuery() {
  if (!changed_) return true;
  switch (AskYesNoCancel(kSaveQuestion, kCaption, TPromptIcon::Question)) {
    case TPromptAnswer::Yes:
      // A validation message still lets the dialog close; a number it could
      // not read keeps it open with the edits.
      return Save() != TSaveResult::Failed;
    case TPromptAnswer::No:
      return true;
    default:
      return false;
  }
}

}  // namespace quorlen
