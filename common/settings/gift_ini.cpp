#include "common/settings/gift_ini.h"

#include "common/base/qv_constants.h"
#include "common/crypto/qv_encrypt.h"
#include "common/settings/settings_snapshots.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

using Field = SettingsField<TGiftIniValues>;
using T = TGiftIniValues;

constexpr const char* kMerchantSection = "MERCHANT DETAILS";

TSettingsSnapshots<TGiftIniValues>& Snapshots() {
  static TSettingsSnapshots<TGiftIniValues> snapshots;
  return snapshots;
}

// The two secrets of the web interface; written encrypted, read back decrypted.
// A value that does not decrypt (a file written before they were protected)
// is taken as it stands.
const std::vector<std::pair<const char*, std::string TGiftIniValues::*>>& SecretFields() {
  static const std::vector<std::pair<const char*, std::string TGiftIniValues::*>> fields = {
      {"WEBPASSWORD", &T::WebPassword}, {"WEBSESSIONID", &T::WebSessionID}};
  return fields;
}

}  // namespace

// In the order a save writes them; the two secrets are handled by SecretFields.
const std::vector<Field>& TGiftIni::Fields() {
  static const std::vector<Field> fields = {
      {"COMMTYPE", "COMMTYPEPRIMARY", &T::CommTypePrimary, ConnTypeModem},
      {"COMMTYPE", "COMMTYPESECONDARY", &T::CommTypeSecondary, ConnTypeModem},
      {kMerchantSection, "CLIENTID", &T::ClientID, ""},
      {kMerchantSection, "STORENUMBER", &T::StoreNumber, ""},
      {kMerchantSection, "WEBCLIENTID", &T::WebClientID, ""},
      {kMerchantSection, "WEBUSERNAME", &T::WebUserName, ""},
      {kMerchantSection, "WEBPASSWORD", &T::WebPassword, "", 0},
      {kMerchantSection, "WEBSESSIONID", &T::WebSessionID, "", 0},
      {"MODEM SETTINGS", "LINE", &T::Line, ""},
      {"MODEM SETTINGS", "DIALATTEMPTS", &T::DialAttempts, "1"},
      {"MODEM SETTINGS", "PRIMARYMODEMSPEED", &T::PrimaryModemSpeed, "2400"},
      {"PHONE NUMBERS", "CCAUTHPRIMARY", &T::CCAuthPrimary, ""},
      {"PHONE NUMBERS", "CCAUTHSECONDARY", &T::CCAuthSecondary, ""},
      {"IP SETTINGS", "PRIMARYIPURL", &T::PrimaryIPURL, GiftWebUrl},
      {"LOGFILE", "LOG", &T::Log, "NO"},
  };
  return fields;
}

TGiftIni::TGiftIni() : merchantSettings_(std::make_unique<TVSKKDRini>(false)) { Load(); }

void TGiftIni::Load() {
  fileName_ = merchantSettings_->UseLocalModem
                  ? std::string(FzIniPath)
                  : SettingsFileInFolder(merchantSettings_->TransactionDir, FzIniName);
  ini_ = std::make_unique<TMemIniFile>(MapPath(fileName_));
  const TSettingsSources sources{{ini_->FileName()}, {ini_->Shared()}};
  if (const auto kept = Snapshots().Find(sources)) {
    static_cast<TGiftIniValues&>(*this) = *kept;
  } else {
    ReadSettingsFields(*ini_, Fields(), *this);
    Snapshots().Keep(sources, std::make_shared<const TGiftIniValues>(*this));
  }
  // The secrets are opened for each object, under the key in force now.
  bool encryptionNeeded = false;
  for (const auto& [key, member] : SecretFields()) {
    if (!(this->*member).empty()) encryptionNeeded = true;
  }
  if (encryptionNeeded) {
    const TQVEncrypt encrypt;
    for (const auto& [key, member] : SecretFields()) {
      std::string plain;
      if (encrypt.TryDecryptString(this->*member, plain)) this->*member = plain;
    }
  }
}

bool TGiftIni::MayWrite() const { return merchantSettings_->UseLocalModem; }

void TGiftIni::Save() {
  if (MayWrite()) {
    WriteSettingsFields(*ini_, Fields(), *this);
    const TQVEncrypt encrypt;
    for (const auto& [key, member] : SecretFields()) {
      // Each encryption gives other bytes: a secret as this copy read it is
      // not written again, so one changed meanwhile stands.
      const std::string stored = ini_->ReadString(kMerchantSection, key, "");
      std::string plain;
      if (!encrypt.TryDecryptString(stored, plain)) plain = stored;
      if (ini_->ValueExists(kMerchantSection, key) && plain == this->*member) continue;
      ini_->WriteString(kMerchantSection, key, encrypt.EncryptString(this->*member));
    }
  }
  UpdateSettingsFile(*ini_);
}

}  // namespace quorlen
