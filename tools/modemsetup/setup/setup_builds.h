#pragma once
// What tells the two builds of the modem set-up program apart: the local
// server each one serves, its folder, settings file and texts.
#include <string>

namespace quorlen::modemsetup {

struct TSetupBuild {
  const char* Folder;        // as the system writes it; mapped below the root
  const char* SettingsFile;  // in Folder, found whatever its case
  const char* AppName;
  const char* Title;  // of every message box
  const char* FolderMissing;  // after "The folder " and the folder as this machine names it
  const char* Server;         // the local server that dials the line
};

inline constexpr TSetupBuild kFZConfigModem{
    "C:\\FZ\\", "FZCOM.INI", "FZCOM", "FZConfigModem",
    " does not exist, and the gift card link's modem settings are kept there.  Create the folder, then start "
    "FZConfigModem again.",
    "FennickCom"};
inline constexpr TSetupBuild kKDRConfigModem{
    "C:\\TWL\\", "DEZORI.INI", "KDRCOM", "KDRConfigModem",
    " does not exist, and the card link's modem settings are kept there.  Create the folder, then start "
    "KDRConfigModem again.",
    "KdrCom"};

// The box of a build whose folder is missing: "The folder <folder> does not
// exist, ...", the folder named as this machine has it, not as a drive path.
std::string FolderMissingMessage(const TSetupBuild& build);

}  // namespace quorlen::modemsetup
