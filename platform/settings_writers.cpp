/*
 * Decides whether a change to a key of a settings file is one that some program is known to make.
 * The knowledge is a constant table of writers: SettingsKeyListed compares the last part of the
 * path with each row's file, and in a row that fits tries the pattern items until one takes both
 * the section and the key. SettingsWriters hands out the same table, so whoever walks the rows
 * sees what the lookup uses. The lookup itself counts nothing: an unlisted change is added only
 * when CountUnlistedSettingsChange is called.
 */
#include "platform/settings_writers.h"

#include <atomic>
#include <cstring>

#include "platform/ini_content.h"

namespace quorlen {

namespace {

using R = TSettingsRule;

constexpr const char* kServerKeys =
    "SETUP/*;LOGGING/*;CCTRACK/*;UTILITIES/*;ADVANCEDHOLDLINE/*;GIFTCARD/*;AUTOBACKUP/*;DEFAULT/*;MULTIMERCHANT/*;"
    "SCHEDULEDREPORTING/*";
constexpr const char* kMainKeys =
    "MERCHANT DETAILS/*;COMM TYPE/*;IP DETAILS/*;MODEM SETTINGS/*;PHONE NUMBERS/*;APPLICATION DETAILS/*;LOGFILE/*;"
    "SETTLEMENT/*;SECURITY/*;PROCESSOR/*";
constexpr const char* kLocalKeys = "RECEIPTS/*;DIRECTORIES/*;MULTIUSER/*;GENERAL/*;DISPLAY/*;REPORTS/*";
// The gift file spells its sections COMMTYPE and IP SETTINGS where kMainKeys has COMM TYPE and IP
// DETAILS. Names are compared whole, so neither list can stand in for the other.
constexpr const char* kGiftKeys = "COMMTYPE/*;MERCHANT DETAILS/*;MODEM SETTINGS/*;PHONE NUMBERS/*;IP SETTINGS/*;LOGFILE/*";
constexpr const char* kConcordKeys = "SETUP/*;STORES/*;SERVERLOCATION/*;LOCALTRANSACTIONFILE/*";
// What every save of the merchant settings may write besides its own
// changes: the check service as the program reads it (0 reads as 2, and
// EFSNet's as 1).
constexpr const char* kCheckServiceKey = "GENERAL/CHECKVERIFICATIONTYPE";

constexpr TSettingsWriter kWriters[] = {
    // The server, QorlnSrv.
    {"QorlnSrv", "TServerSetupCore::Save", "QorlnSrv.ini", kServerKeys, "the owner saves the server's Setup",
     R::OwnersChanges},
    {"QorlnSrv", "TServerSetupCore::Save", "DezOri.INI", kMainKeys, "the owner saves the server's Setup",
     R::OwnersChanges},
    {"QorlnSrv", "TServerSetupCore::Save", "Quorlen.ini", kLocalKeys, "the owner saves the server's Setup",
     R::OwnersChanges},
    {"QorlnSrv", "TServerSetupCore::Save", "FZCOM.INI", kGiftKeys, "the owner saves the server's Setup",
     R::OwnersChanges},
    {"QorlnSrv", "TServerSetupCore::Save", "Concord.ini", kConcordKeys, "the owner saves the server's Setup",
     R::OwnersChanges},
    {"QorlnSrv", "TMonitorCore::ApplyOffline", "DezOri.INI", "SETTLEMENT/OFFLINEPROCESSING",
     "the owner's offline switch on the server's window", R::ChangedMembers},
    {"QorlnSrv", "TMonitorCore::ApplyOffline", "Quorlen.ini", kCheckServiceKey,
     "the owner's offline switch on the server's window", R::ChangedMembers},
    {"QorlnSrv", "TMonitorCore::SaveProcessors, TfrmProcessor", "DezOri.INI", "PROCESSOR/CREDITCARD;PROCESSOR/GIFTCARD",
     "the owner chooses the processors", R::ChangedMembers},
    {"QorlnSrv", "TMonitorCore::SaveProcessors, TfrmProcessor", "Quorlen.ini", kCheckServiceKey,
     "the owner chooses the processors", R::ChangedMembers},
    {"QorlnSrv", "FailOverFirstProcessorToModem (FormatKdrReturnCode)", "DezOri.INI",
     "COMM TYPE/COMMTYPEPRIMARY;COMM TYPE/COMMTYPESECONDARY", "a call over IP fails: from IP, MODEM to MODEM, IP",
     R::OnFileValues},
    {"QorlnSrv", "SwitchFirstProcessorBackToIP (timed job, reversal runner, start)", "DezOri.INI",
     "COMM TYPE/COMMTYPEPRIMARY;COMM TYPE/COMMTYPESECONDARY",
     "the IP host answers again after a fail-over: from MODEM, IP to IP, MODEM", R::OnFileValues},
    {"QorlnSrv", "TTWLIPUtils::SwapGatewayAddresses", "DezOri.INI",
     "IP DETAILS/IPSSLADDRESS_PRIMARY;IP DETAILS/IPSSLADDRESS_SECONDARY",
     "only the secondary gateway answers a ping: the two as pinged are exchanged", R::OnFileValues},
    {"QorlnSrv", "FailOverGiftToModem (TFZWebTransaction::SendData)", "FZCOM.INI",
     "COMMTYPE/COMMTYPEPRIMARY;COMMTYPE/COMMTYPESECONDARY", "a gift query over HTTPS fails", R::OnFileValues},
    {"QorlnSrv", "SwitchGiftBackToIP (timed job, start)", "FZCOM.INI",
     "COMMTYPE/COMMTYPEPRIMARY;COMMTYPE/COMMTYPESECONDARY", "the gift host answers over IP again", R::OnFileValues},
    {"QorlnSrv", "AdvanceGiftBatchRefNo", "QorlnSrv.ini", "GIFTCARD/GIFTBATCHREFNO",
     "each gift request takes a number (and gives back one it did not send)", R::Counter},
    {"QorlnSrv", "StartGiftBatch", "QorlnSrv.ini", "GIFTCARD/GIFTBATCHNO;GIFTCARD/GIFTBATCHREFNO",
     "a gift batch close is approved: the next batch, its numbers from 1", R::Counter},
    {"QorlnSrv", "TConcordStore::FmtRef", "Concord.ini", "SETUP/SYSTEMREFERENCENUMBER",
     "each EFSNet request the system numbers", R::Counter},
    {"QorlnSrv", "TVSKKDRini::ConvertOldKeys", "DezOri.INI", "MERCHANT DETAILS/*",
     "the server starts on a file of one merchant's keys", R::OnFileValues},
    {"QorlnSrv", "TSecurity::ValidateAndConvert", "DezOri.INI", "SECURITY/*",
     "the users' older records are converted", R::OnFileValues},
    {"QorlnSrv", "PrepareDefaultInstallation and its processors", "QorlnSrv.ini", kServerKeys,
     "a first start, or quorlen-setup", R::Default},
    {"QorlnSrv", "PrepareDefaultInstallation and its processors", "DezOri.INI", kMainKeys,
     "a first start, or quorlen-setup", R::Default},
    {"QorlnSrv", "PrepareDefaultInstallation and its processors", "Quorlen.ini", kLocalKeys,
     "a first start, or quorlen-setup", R::Default},
    {"QorlnSrv", "PrepareDefaultInstallation and its processors", "FZCOM.INI", kGiftKeys,
     "a first start, or quorlen-setup", R::Default},
    {"QorlnSrv", "PrepareDefaultInstallation and its processors", "Concord.ini", kConcordKeys,
     "a first start, or quorlen-setup", R::Default},
    {"QorlnSrv", "WriteModemLine", "modems.ini", "*/DEVICE", "a first start names the simulated modem lines",
     R::Default},
    {"QorlnSrv", "TMonitorSetup::Save (auto-start)", "QorlnSrv.ini", "GIFTCARD/GIFTBATCHNO;GIFTCARD/GIFTBATCHREFNO",
     "a file without the gift counters gets them", R::Default},
    // The terminal, Quorlen.
    {"Quorlen", "TfrmSetup::btnSaveClick", "Quorlen.ini", kLocalKeys, "the owner saves the terminal's Setup",
     R::OwnersChanges},
    {"Quorlen", "TfrmSetup::btnSaveClick", "DezOri.INI", kMainKeys, "the owner saves the terminal's Setup",
     R::OwnersChanges},
    {"Quorlen", "SwitchServerAutoStartOff", "HKEY_LOCAL_MACHINE.ini", "*/*",
     "the terminal's Setup is saved as a client: the server no longer starts at log-on", R::ChangedMembers},
    {"Quorlen", "ShareTerminalCheckServiceWithServer", "QorlnSrv.ini", "SETUP/CHECKVERTYPE",
     "the terminal's Setup chose another check service", R::ChangedMembers},
    // The link programs.
    {"KdrCom", "CConfigureKdrCom::OnSave", "DezOri.INI",
     "MERCHANT DETAILS/*;MODEM SETTINGS/*;PHONE NUMBERS/*;APPLICATION DETAILS/*;LOGFILE/*",
     "the owner saves KdrCom's settings dialog", R::OwnersChanges},
    {"FennickCom", "CConfigFZComDlg::OnSave", "FZCOM.INI",
     "MODEM SETTINGS/*;MERCHANT DETAILS/*;PHONE NUMBERS/*;LOGFILE/*", "the owner saves FennickCom's settings dialog",
     R::OwnersChanges},
    {"KdrCom, FennickCom", "TServerSettings::Save, TKeyTableIni::Write", "DezOri.INI", kMainKeys,
     "a link program's key table written", R::ChangedMembers},
    {"KdrCom, FennickCom", "TServerSettings::Save, TKeyTableIni::Write", "FZCOM.INI", kGiftKeys,
     "a link program's key table written", R::ChangedMembers},
    // Every program: the registry's stores hold their keys as sections.
    {"every program", "TRegistryKey (registry_store)", "HKEY_LOCAL_MACHINE.ini", "*/*",
     "a value or key of the machine's registry is set or deleted", R::ChangedMembers},
    {"every program", "TRegistryKey (registry_store)", "HKEY_CURRENT_USER.ini", "*/*",
     "a value or key of the user's registry is set or deleted", R::ChangedMembers},
    {"every program", "TRegistryKey (registry_store)", "HKEY_CLASSES_ROOT.ini", "*/*",
     "a link program's class is registered", R::ChangedMembers},
    {"every program", "TRegistryKey (registry_store)", "HKEY_USERS.ini", "*/*", "a value of the users' registry",
     R::ChangedMembers},
    {"every program", "TRegistryKey::SaveKey (registry_store)", "*.ini", "@*/*",
     "a registry key is saved to a hive file", R::ChangedMembers},
    // The tools.
    {"QVConvert", "TVSKKDRini(true), the conversion", "DezOri.INI", kMainKeys,
     "the history conversion turns one merchant's keys into the list", R::OnFileValues},
    {"QVConvert, QVAPNotCaptured", "TVSKKDRini::Save", "Quorlen.ini", kCheckServiceKey,
     "a tool saves the merchant settings it read", R::ChangedMembers},
};

// `b` may point into the middle of a pattern list, where no terminator follows the part, so
// exactly `length` characters are copied out. Unequal lengths are settled before anything is
// folded.
bool SameFolded(const std::string& a, const char* b, std::size_t length) {
  return a.size() == length && FoldName(a) == FoldName(std::string(b, length));
}

// The folder plays no part, so a file of the right name matches wherever it lies. Only '/'
// separates here: the path has to be in this machine's form, since one written with '\\' would be
// compared as a single long name.
bool FileMatches(const std::string& path, const char* file) {
  const auto slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (std::strncmp(file, "*.", 2) == 0) {
    // Skipping the star leaves the ending with its dot: "*.ini" gives ".ini", and "hive.ini" (8
    // characters) is compared from position 4. The size test has to come first, because for a
    // shorter name the subtraction would wrap and compare would throw.
    const std::string ending = FoldName(file + 1);
    return name.size() >= ending.size() && FoldName(name).compare(name.size() - ending.size(), ending.size(), ending) == 0;
  }
  return SameFolded(name, file, std::strlen(file));
}

// '*' and '#' have a meaning only as the last character of a part; anywhere else they are compared
// as plain text. "*" alone takes even an empty name, and "@*" takes "@" as well as whatever begins
// with it.
bool PartMatches(const std::string& text, const char* pattern, std::size_t length) {
  if (length == 1 && pattern[0] == '*') return true;
  if (length > 1 && pattern[length - 1] == '*') {
    const std::size_t stem = length - 1;
    return text.size() >= stem && FoldName(text.substr(0, stem)) == FoldName(std::string(pattern, stem));
  }
  // At least one digit must follow the stem, and nothing but digits: MERCHANTID# takes
  // MERCHANTID12, but neither MERCHANTID, which is no longer than the stem, nor MERCHANTID1A.
  if (length > 0 && pattern[length - 1] == '#') {
    const std::size_t stem = length - 1;
    if (text.size() <= stem || FoldName(text.substr(0, stem)) != FoldName(std::string(pattern, stem))) return false;
    return text.find_first_not_of("0123456789", stem) == std::string::npos;
  }
  return SameFolded(text, pattern, length);
}

// Walks the list in place, without copying it. Section and key must fit the same item: in
// "A/X;B/Y" the pair A and Y is not found.
bool KeysMatch(const char* keys, const std::string& section, const std::string& key) {
  const char* item = keys;
  while (*item != '\0') {
    const char* end = std::strchr(item, ';');
    const std::size_t length = end == nullptr ? std::strlen(item) : static_cast<std::size_t>(end - item);
    const char* slash = static_cast<const char*>(std::memchr(item, '/', length));
    // The first '/' divides the item, so a section pattern cannot hold one while a key pattern
    // can. An item without a '/', an empty one between two ';' included, matches nothing and is
    // passed over.
    if (slash != nullptr) {
      const std::size_t sectionLength = static_cast<std::size_t>(slash - item);
      // The 1 taken off is the slash: SETUP/CHECKVERTYPE has 18 characters, 5 for the section,
      // which leaves 12 for the key.
      if (PartMatches(section, item, sectionLength) && PartMatches(key, slash + 1, length - sectionLength - 1)) {
        return true;
      }
    }
    if (end == nullptr) break;
    item = end + 1;
  }
  return false;
}

// Atomic because threads may count at the same time. It counts changes, not distinct keys, and
// nothing here sets it back to 0.
std::atomic<std::uint64_t> unlisted{0};

}  // namespace

// The span points at the table itself, which lasts as long as the program, so a caller may keep
// it.
std::span<const TSettingsWriter> SettingsWriters() { return kWriters; }

bool SettingsKeyListed(const std::string& path, const std::string& section, const std::string& key) {
  for (const TSettingsWriter& writer : kWriters) {
    if (FileMatches(path, writer.file) && KeysMatch(writer.keys, section, key)) return true;
  }
  return false;
}

std::uint64_t UnlistedSettingsChanges() { return unlisted.load(); }

void CountUnlistedSettingsChange() { ++unlisted; }

}  // namespace quorlen
