#pragma once
// What the not-captured tool reads of the shared settings: whether this
// computer runs the server, the server's folder, the request time-out, the
// merchants (only the first hundred are looked at) and the six users of the
// first format ([SECURITY] "U1" to "U6" of the main file). The tool changes
// no setting, logs nobody in and tests no right.
#include <array>
#include <memory>
#include <string>

#include "common/users/security.h"

namespace quorlen {

class TVSKKDRini;

// A stored user as the tool reads it, with the format version ("0" for an
// entry that failed its check) and the checksum text it carried.
struct TNotCapturedUser {
  TSecurity security;
  std::string formatVersion;
  std::string checksumText;
};

// Reads one "U" entry: the first format under the users' scramble key. An
// entry that fails its check is the placeholder "User 1" with "(No USER)"
// and every right off. The tool's users have no store right (position 77).
TNotCapturedUser ReadNotCapturedUser(const std::string& stored);

class TNotCapturedSettings {
 public:
  static constexpr int kMaxMerchants = 100;
  static constexpr int kUserCount = 6;

  // Reads both files as they are now; files that cannot be read give the
  // defaults.
  TNotCapturedSettings();
  ~TNotCapturedSettings();
  TNotCapturedSettings(const TNotCapturedSettings&) = delete;
  TNotCapturedSettings& operator=(const TNotCapturedSettings&) = delete;

  bool UseLocalModem() const;
  std::string TransactionDir() const;
  int TransactionTimeout() const;
  // The main file as the system names it.
  std::string MainFileName() const;

  // The stored count, at most the first hundred.
  int MerchantCount() const;
  // Texts of merchant i (0-based); empty outside the merchants looked at.
  std::string GetMerchantID(int i) const;
  std::string GetBankID(int i) const;

  // The bank ID of the first merchant (of the first hundred) whose ID is the
  // given one exactly, from the settings as they are now; empty when none is.
  static std::string BankIDOfMerchant(const std::string& merchantId);

  // User n, 0 for "U1" to 5 for "U6".
  const TNotCapturedUser& User(int n) const { return users_.at(static_cast<std::size_t>(n)); }

 private:
  std::unique_ptr<TVSKKDRini> settings_;
  std::array<TNotCapturedUser, kUserCount> users_{};
};

}  // namespace quorlen
