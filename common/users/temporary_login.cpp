#include "common/users/temporary_login.h"

#include <nettle/hmac.h>
#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "common/crypto/key_material.h"
#include "common/settings/monitor_setup.h"
#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/named_lock.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string ToHex(const unsigned char* bytes, size_t count) {
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    out += kHexDigits[bytes[i] >> 4];
    out += kHexDigits[bytes[i] & 0x0F];
  }
  return out;
}

// The secret is made once per installation. The lock keeps two programs that
// start together from each writing a different one.
std::string InstallationSecret() {
  // The key material creates the file with its own keys first, so a file made
  // here never lacks them.
  (void)DefaultKeyScrambled();
  const std::string path = KeyMaterialFilePath();
  {
    const TMemIniFile ini(path);
    const std::string secret =
        ini.ReadString(TemporaryLogInSecretSection, TemporaryLogInSecretKey, "");
    if (!secret.empty()) return secret;
  }
  TNamedLock lock("Quorlen Key File");
  for (int attempt = 0; attempt < 200 && !lock.Acquire(); ++attempt) {
    // Another program is writing the file right now; it holds the lock only
    // for one write.
    struct timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
  TMemIniFile ini(path);
  std::string secret = ini.ReadString(TemporaryLogInSecretSection, TemporaryLogInSecretKey, "");
  if (!secret.empty()) return secret;

  unsigned char random[32];
  size_t filled = 0;
  while (filled < sizeof random) {
    const ssize_t n = getrandom(random + filled, sizeof random - filled, 0);
    if (n > 0) {
      filled += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // No randomness to be had: refuse the log-in rather than spin here.
      return "";
    }
  }
  secret = ToHex(random, sizeof random);
  ini.WriteString(TemporaryLogInSecretSection, TemporaryLogInSecretKey, secret);
  // Written whole and kept readable by its owner only, like the other keys.
  if (!WriteFileAtomic(path, ini.ToText(), 0600)) {
    // Without a stored secret the derived user would change with every call;
    // an empty secret makes the caller refuse the log-in instead.
    return "";
  }
  return secret;
}

void AuditTemporaryLogIn(const std::string& purpose);

}  // namespace

std::string XorEncodeToHex(const std::string& text, const std::string& key) {
  std::string out;
  out.reserve(text.size() * 2);
  size_t k = 0;
  for (const char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (!key.empty()) {
      b ^= static_cast<unsigned char>(key[k]);
      k = (k + 1) % key.size();
    }
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
  }
  return out;
}

std::string XorDecodeFromHex(const std::string& hex, const std::string& key) {
  std::string out;
  out.reserve(hex.size() / 2);
  size_t k = 0;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int high = HexValue(hex[i]);
    const int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) break;
    unsigned char b = static_cast<unsigned char>(high * 16 + low);
    if (!key.empty()) {
      b ^= static_cast<unsigned char>(key[k]);
      k = (k + 1) % key.size();
    }
    out += static_cast<char>(b);
  }
  return out;
}

void GetTemporaryUserLogIn(const std::string& merchantId, std::string& userName,
                           std::string& password) {
  userName.clear();
  password.clear();
  const std::string secret = InstallationSecret();
  if (secret.empty()) return;

  const std::string day = FormatDateTime("yyyymmdd", LocalNow());
  const std::string message = "QUORLEN TEMPORARY USER|" + merchantId + "|" + day;
  hmac_sha256_ctx ctx;
  hmac_sha256_set_key(&ctx, secret.size(), reinterpret_cast<const uint8_t*>(secret.data()));
  hmac_sha256_update(&ctx, message.size(), reinterpret_cast<const uint8_t*>(message.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  hmac_sha256_digest(&ctx, sizeof digest, digest);
  userName = ToHex(digest, 6);
  password = ToHex(digest + 6, 6);
}

bool IsTemporaryLogInEnabled() {
  const TMemIniFile ini(TMonitorSetup::FileName());
  return ini.ReadBool(TemporaryLogInSettingSection, TemporaryLogInSettingKey, false);
}

bool AcceptTemporaryLogIn(const std::string& merchantId, const std::string& userName,
                          const std::string& password, const std::string& purpose) {
  if (!IsTemporaryLogInEnabled()) return false;
  std::string tempName;
  std::string tempPassword;
  GetTemporaryUserLogIn(merchantId, tempName, tempPassword);
  if (tempName.empty() || tempPassword.empty()) return false;
  if (UpperCase(userName) != tempName || UpperCase(password) != tempPassword) return false;
  AuditTemporaryLogIn(purpose);
  return true;
}

namespace {

// The derived name is half of the credential, so the entry names the kind of
// user, never the name. A program without an event-log writer (a tool) still
// leaves a trace line.
void AuditTemporaryLogIn(const std::string& purpose) {
  const std::string text = std::string(TemporaryUserAuditName) + " accepted for " + purpose;
  if (TSysEventLog* log = SysEventLog()) {
    log->LogLogin(TemporaryUserAuditName, text, true);
  } else {
    TransactLog(false, 0, text);
  }
}

}  // namespace

}  // namespace quorlen
