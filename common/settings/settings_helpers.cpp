/*
 * Answers small questions about the running program and its settings. The command line and program
 * path come from the kernel unless an override sits in one mutex-guarded object, and the server
 * check works from that path. Receipt, store and bank helpers build a settings object or ask the
 * current request's settings at each call. Card, market and gift-card lookups scan fixed tables
 * and end in a fallback for an unknown name or code, while the merchant file reader throws when
 * its file cannot be read.
 */
#include "common/settings/settings_helpers.h"

#include <strings.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "common/settings/monitor_setup.h"
#include "common/settings/request_settings.h"
#include "common/base/qv_constants.h"
#include "common/crypto/qv_encrypt.h"
#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/process.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// ---- The running program ----

struct ProgramIdentity {
  std::mutex mutex;
  // Optional, so that an override set to an empty list still differs from no override.
  std::optional<std::vector<std::string>> arguments;
  // Empty means no override, so an empty path cannot itself be pretended.
  std::string pathForTesting;
};

// A function-local static is built at the first call, which is thread-safe and does not depend on
// the order of static initialisation.
ProgramIdentity& Identity() {
  static ProgramIdentity identity;
  return identity;
}

// The process's own command line, read once: it does not change while the
// process runs.
std::vector<std::string> ReadKernelArguments() {
  std::vector<std::string> arguments;
  std::string bytes;
  // An unreadable file gives an empty list, which KernelArguments then keeps for the life of the
  // process; callers must cope with no arguments at all.
  if (!ReadWholeFile("/proc/self/cmdline", bytes)) return arguments;
  size_t start = 0;
  while (start < bytes.size()) {
    // The kernel ends each argument with a NUL. "a\0b\0" gives "a" from 0 to 1 and "b" from 2 to
    // 3, then start is 4 and the loop stops. An empty argument keeps its place as an empty string.
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    arguments.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

const std::vector<std::string>& KernelArguments() {
  static const std::vector<std::string> arguments = ReadKernelArguments();
  return arguments;
}

// ---- Name tables ----

struct NamePair {
  const char* name;
  const char* code;
};

// First match wins; the EFSNet spellings of two brands are accepted as well.
constexpr std::array<NamePair, 10> kCardCodes = {{
    {CardTypeNames[0], "??"},     // Unknown
    {CardTypeNames[1], "MC"},     // MasterCard
    {CardTypeNames[2], "V"},      // VISA
    {CardTypeNames[3], "AM"},     // American Express
    {EfsCardTypeNames[2], "AM"},  // AmericanExpress
    {CardTypeNames[4], "DN"},     // Diners Club
    {EfsCardTypeNames[4], "DN"},  // Diners
    {CardTypeNames[5], "DS"},     // Discover
    {CardTypeNames[6], "JC"},     // JCB
    {CardTypeNames[7], "DB"},     // Debit
}};

// Retail must stay in the first row: both market type lookups fall back to row 0.
constexpr std::array<NamePair, 3> kMarketTypes = {{
    {"Retail", "R"},
    {"MOTO", "M"},
    {"ECommerce", "E"},
}};

constexpr std::array<const char*, 6> kGiftApprovalCodes = {"0000", "0045", "0046",
                                                           "0047", "0048", "0049"};

// Widths of the values of a letter-coded text, letters 'a' to 'h'.
constexpr std::array<int, 8> kLetterWidths = {1, 15, 4, 1, 2, 1, 2, 1};

// The order must match the members of MerchantConfigValues, which ReadMerchantConfigFile fills by
// position.
constexpr std::array<const char*, 9> kMerchantConfigNames = {
    "PROCESSOR", "ID1", "ID2", "ID3", "OPTION1", "OPTION2", "OPTION3", "DATETIME", "WORKSTATION"};

bool ParseRegisterFromReceiptField() {
  return CurrentRequestSettings().server->ParseRegisterFromReceiptField;
}

}  // namespace

std::vector<std::string> ProgramArguments() {
  {
    // The copy is made under the lock, so a later SetProgramArguments cannot change what the
    // caller holds. The block ends before the kernel's list is read, which needs no lock.
    std::lock_guard<std::mutex> lock(Identity().mutex);
    if (Identity().arguments) return *Identity().arguments;
  }
  return KernelArguments();
}

std::vector<std::string> SwitchScanArguments() {
  std::vector<std::string> arguments = ProgramArguments();
  if (!arguments.empty()) arguments.front() = std::filesystem::path(arguments.front()).filename().string();
  return arguments;
}

void SetProgramArguments(std::vector<std::string> arguments) {
  std::lock_guard<std::mutex> lock(Identity().mutex);
  Identity().arguments = std::move(arguments);
}

void ResetProgramArguments() {
  std::lock_guard<std::mutex> lock(Identity().mutex);
  Identity().arguments.reset();
}

std::string RunningProgramPath() {
  {
    std::lock_guard<std::mutex> lock(Identity().mutex);
    if (!Identity().pathForTesting.empty()) return Identity().pathForTesting;
  }
  return OwnExecutablePath();
}

void SetRunningProgramPathForTesting(std::string path) {
  std::lock_guard<std::mutex> lock(Identity().mutex);
  Identity().pathForTesting = std::move(path);
}

bool IsServerProgram() {
  std::string name = RunningProgramPath();
  // Either slash ends the folder part, so "C:\Q\qorlnsrv.exe" is cut to "qorlnsrv.exe", then to
  // "qorlnsrv", and matches.
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // More than 4 characters, so a file named just ".exe" is not cut down to nothing.
  if (name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".EXE") == 0) {
    name.resize(name.size() - 4);
  }
  return ::strcasecmp(name.c_str(), "QORLNSRV") == 0;
}

bool IsGiftApprovalCode(const std::string& code) {
  // Padding would turn an empty code into "0000", which counts as approved.
  if (code.empty()) return false;
  const std::string padded = PadLeft(code, '0', 4);
  for (const char* approved : kGiftApprovalCodes) {
    if (padded == approved) return true;
  }
  return false;
}

std::string CardNameToCode(const std::string& name) {
  for (const NamePair& pair : kCardCodes) {
    if (name == pair.name) return pair.code;
  }
  return "??";
}

int NormalizeCheckVerType(int index) { return index == 9 ? 8 : index; }

std::string StringReplaceFirst(const std::string& text, const std::string& search,
                               const std::string& replacement) {
  // An empty search text would be found at position 0 and put the replacement in front of the
  // text.
  if (search.empty()) return text;
  const size_t at = text.find(search);
  if (at == std::string::npos) return text;
  std::string result = text;
  result.replace(at, search.size(), replacement);
  return result;
}

MerchantConfigValues ReadMerchantConfigFile(const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(MapPath(path), bytes)) {
    throw EQuorlenError("Cannot open file \"" + path + "\".");
  }
  // A line ends at CR LF, LF or a lone CR: the files come from outside and
  // may carry any of the three.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    // Each line was scrambled by itself, so the file is split first and every piece unscrambled
    // afterwards.
    lines.push_back(TQVEncrypt::UnscrambleHex(bytes.substr(start, end - start)));
    start = end + 1;
    // CR LF counts as one line end. In "A\r\nB" the CR is at 1, start becomes 2, finds the LF
    // there and moves on to 3.
    if (end < bytes.size() && bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') {
      ++start;
    }
  }
  std::array<std::string, kMerchantConfigNames.size()> values;
  for (size_t k = 0; k < kMerchantConfigNames.size(); ++k) {
    // The file may list the names in any order; the first line with a name wins and a name not
    // found leaves its value empty. Nothing is trimmed, and since the first '=' splits,
    // "OPTION1=a=b" gives "a=b".
    for (const std::string& line : lines) {
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      if (::strcasecmp(line.substr(0, eq).c_str(), kMerchantConfigNames[k]) == 0) {
        values[k] = line.substr(eq + 1);
        break;
      }
    }
  }
  return MerchantConfigValues{values[0], values[1], values[2], values[3], values[4],
                              values[5], values[6], values[7], values[8]};
}

// Passing false skips the conversion of old merchant keys, so asking for the name does not rewrite
// a settings file.
std::string ReceiptStoreName() { return TVSKKDRini(false).StoreName; }

std::string ReceiptFieldReceiptNo(const std::string& field) {
  if (!ParseRegisterFromReceiptField()) return field;
  // "12-345" gives receipt number "345" here and register "12" below. Without a dash the whole
  // field is the receipt number and the register is empty.
  const size_t dash = field.find('-');
  return dash == std::string::npos ? field : field.substr(dash + 1);
}

std::string ReceiptFieldRegister(const std::string& field) {
  if (!ParseRegisterFromReceiptField()) return "";
  const size_t dash = field.find('-');
  return dash == std::string::npos ? std::string() : field.substr(0, dash);
}

std::string BankIDOfMerchant(const std::string& merchantId) {
  const TVSKKDRini settings(false);
  for (int i = 0; i < settings.MerchantCount; ++i) {
    // When a merchant id occurs twice, the lowest index supplies the bank id.
    if (settings.GetMerchantID(i) == merchantId) return settings.GetBankID(i);
  }
  return "";
}

std::string LetterCodedField(const std::string& text, char letter) {
  const size_t at = text.find(letter);
  // The range test also guards the table index in the next statement. For 'c' in "a1c2024" the
  // letter is at 2, its width is 4, and the result is "2024".
  if (at == std::string::npos || letter < 'a' || letter > 'h') return "";
  return text.substr(at + 1, static_cast<size_t>(kLetterWidths[letter - 'a']));
}

std::string MarketTypeName(const std::string& code) {
  for (const NamePair& pair : kMarketTypes) {
    if (code == pair.code) return pair.name;
  }
  return kMarketTypes[0].name;
}

std::string MarketTypeCode(const std::string& name) {
  for (const NamePair& pair : kMarketTypes) {
    if (name == pair.name) return pair.code;
  }
  return kMarketTypes[0].code;
}

std::string RemoveTrailingBackslash(const std::string& text) {
  std::string result = text;
  while (!result.empty() && result.back() == '\\') result.pop_back();
  return result;
}

std::string FirstWord(const std::string& text) { return DelimitedField(text, ' ', 0); }
std::string SecondWord(const std::string& text) { return DelimitedField(text, ' ', 1); }
std::string ThirdWord(const std::string& text) { return DelimitedField(text, ' ', 2); }

bool IsValidNEMBLocationID(const std::string& locationId) {
  // Just the length and the dashes are checked: "1-2-3" passes, and so does any 17-character text
  // with two dashes.
  size_t dashes = 0;
  for (char c : locationId) dashes += c == '-' ? 1 : 0;
  return locationId.size() < 18 && dashes == 2;
}

}  // namespace quorlen
