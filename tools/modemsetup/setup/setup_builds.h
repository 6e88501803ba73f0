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
  const char* FolderMissing;  // after the folder as this machine names it
  const char* Server;         // the local server that dials the line
};

inline constexpr TSetupBuild kFZConfigModem{
    "C:\\FZ\\", "FZCOM.INI", "FZCOM", "FZConfigModem",
    " directory does not exist..Create the Directory to proceed further", "FennickCom"};
inline constexpr TSetupBuild kKDRConfigModem{
    "C:\\TWL\\", "DEZORI.INI", "KDRCOM", "KDRConfigModem",
    " directory does not exist..Create the Directory to proceed further", "KdrCom"};

// The box of a build whose folder is missing: "<folder> directory does not
// exist..", the folder named as this machine has it, not as a drive path.
std::string FolderMissingMessage(const TSetupBuild& build);

}  // namespace quorlen::modemsetup
