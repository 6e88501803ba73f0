#pragma once
// The one-day temporary log-in and the XOR-to-hex coding of the users' older
// record format.
//
// The temporary user lets support staff into an installation for one day
// without a stored account: its name and password are derived from the first
// merchant's id and today's date with HMAC-SHA-256 under a secret of this
// installation. It is off unless the installation switches it on, and every
// accepted use is audited.
#include <string>

namespace quorlen {

// Each byte of the text is combined by exclusive or with the key's bytes in
// turn (the key starts again when it runs out) and written as two upper-case
// hexadecimal digits. An empty text gives an empty result; an empty key
// leaves the bytes as they are.
std::string XorEncodeToHex(const std::string& text, const std::string& key);

// Reverses XorEncodeToHex. Decoding stops at the first pair that is not two
// hexadecimal digits (a lone last digit is ignored), so a damaged text gives
// a shorter result, never a wrong length.
std::string XorDecodeFromHex(const std::string& hex, const std::string& key);

// Today's temporary user for a merchant id: two texts of 12 upper-case
// hexadecimal digits. Nothing of them is stored. Creates the installation
// secret in the key file when it is missing.
void GetTemporaryUserLogIn(const std::string& merchantId, std::string& userName,
                           std::string& password);

// Where the installation secret lives: the protected key file, section and key.
inline constexpr const char* TemporaryLogInSecretSection = "TEMPORARYLOGIN";
inline constexpr const char* TemporaryLogInSecretKey = "TemporaryLogInSecret";

// The switch that allows the temporary user: "ENABLETEMPORARYLOGIN" of the
// section "SECURITY" of the server settings file "QorlnSrv.ini", off when absent.
inline constexpr const char* TemporaryLogInSettingSection = "SECURITY";
inline constexpr const char* TemporaryLogInSettingKey = "ENABLETEMPORARYLOGIN";
bool IsTemporaryLogInEnabled();

// Whether a typed name and password are today's temporary user of the
// merchant (both compared upper-cased). Answers false, without deriving
// anything, while the switch is off; an accepted use writes an audit entry
// that names `purpose`.
inline constexpr const char* TemporaryUserAuditName = "Temporary 1-Day User";
bool AcceptTemporaryLogIn(const std::string& merchantId, const std::string& userName,
                          const std::string& password, const std::string& purpose);

}  // namespace quorlen
