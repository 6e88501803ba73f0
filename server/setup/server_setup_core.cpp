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
  values_ = TSetupValues();
  LoadSetupValues(Models(), values_);
  NoteShown();
  checkVerTypeLoaded_ = server_->CheckVerType;
  users_ = LoadUsers(*merchant_);
  // Each user carries its slot's name from the start, so that the warnings of
  // a save name users the page never showed.
  for (size_t i = 0; i < users_.size(); ++i) users_[i].SetUser(UserSlotName(static_cast<int>(i) + 1));
  view_.ShowValues(values_);
  view_.SetCategories(SetupCategories(merchant_->GiftCardProcessor));
  // Filling the controls fired their change events.
  changed_ = false;
  view_.SetSaveEnabled(false);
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
  StoreUsers(*merchant_, users_);
  if (server_->CheckVerType != checkVerTypeLoaded_) {
    AgreeTerminalWithServerCheckService(server_->CheckVerType, *merchant_);
  }
  server_->Save();
  merchant_->Save();
  checkVerTypeLoaded_ = server_->CheckVerType;
  gift_->Save();
  concord_->Save();
  NoteShown();
  changed_ = false;
  view_.SetSaveEnabled(false);
  return TSaveResult::Saved;
}

void TServerSetupCore::NoteShown() {
  shown_ = values_;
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
