/*
 * Takes a snapshot of the shared settings for the tool. The constructor creates the settings
 * object first, because that object names the main file from which the stored user entries are
 * then read and decoded. The accessors pass their questions on to the settings object, with
 * merchant indexes held inside a clamped count.
 */
#include "tools/maintenance/not_captured/not_captured_settings.h"

#include <algorithm>
#include <cstdint>

#include "common/crypto/key_material.h"
#include "common/settings/vskkdr_ini.h"
#include "common/users/temporary_login.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// The first format: positions 1 to 79, then the checksum of them.
constexpr std::size_t kLayoutLength = 79;

bool PassesCheck(const std::string& plain) {
  if (plain.size() <= kLayoutLength) return false;
  // The sum is compared as signed decimal text, so it may begin with a minus sign, and it must
  // match to the last character. In an entry of 83 characters, the four from offset 79 on are the
  // checksum.
  const auto sum = static_cast<int32_t>(TSecurity::Checksum(plain.data(), kLayoutLength));
  return plain.substr(kLayoutLength) == std::to_string(sum);
}

}  // namespace

TNotCapturedUser ReadNotCapturedUser(const std::string& stored) {
  TNotCapturedUser user;
  user.security.SetSecurityString_v1(stored);
  // Positions 77 to 79 are not read: the shared layout keeps rights there
  // that the tool's users do not have.
  user.security.AllMIDs = false;
  user.security.ServerPurge = false;
  user.security.ServerEncKey = false;
  const std::string plain = XorDecodeFromHex(stored, UserScrambleKey());
  if (PassesCheck(plain)) {
    user.formatVersion = plain.substr(0, 2);
    user.checksumText = plain.substr(kLayoutLength);
  } else {
    user.formatVersion = "0";
  }
  return user;
}

TNotCapturedSettings::TNotCapturedSettings() : settings_(std::make_unique<TVSKKDRini>(false)) {
  const TMemIniFile main(MapPath(settings_->MainFileName));
  for (int n = 1; n <= kUserCount; ++n) {
    users_[static_cast<std::size_t>(n - 1)] = ReadNotCapturedUser(main.ReadString("SECURITY", "U" + std::to_string(n), ""));
  }
}

// Defined here because the header only declares TVSKKDRini, and unique_ptr needs the complete type
// to delete it.
TNotCapturedSettings::~TNotCapturedSettings() = default;

bool TNotCapturedSettings::UseLocalModem() const { return settings_->UseLocalModem; }
std::string TNotCapturedSettings::TransactionDir() const { return settings_->TransactionDir; }
int TNotCapturedSettings::TransactionTimeout() const { return settings_->TransactionTimeout; }
std::string TNotCapturedSettings::MainFileName() const { return settings_->MainFileName; }

// A stored count of 250 gives 100 and one of -3 gives 0, so loops and index checks can rely on the
// result.
int TNotCapturedSettings::MerchantCount() const { return std::clamp(settings_->MerchantCount, 0, kMaxMerchants); }

std::string TNotCapturedSettings::GetMerchantID(int i) const {
  return i >= 0 && i < MerchantCount() ? settings_->GetMerchantID(i) : std::string();
}

std::string TNotCapturedSettings::GetBankID(int i) const {
  return i >= 0 && i < MerchantCount() ? settings_->GetBankID(i) : std::string();
}

std::string TNotCapturedSettings::BankIDOfMerchant(const std::string& merchantId) {
  // A fresh object reads the files again, so each call costs a full load, users included.
  const TNotCapturedSettings settings;
  for (int i = 0; i < settings.MerchantCount(); ++i) {
    if (settings.GetMerchantID(i) == merchantId) return settings.GetBankID(i);
  }
  return std::string();
}

}  // namespace quorlen
