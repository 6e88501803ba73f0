#pragma once
// What the server leaves in the transaction folders for the terminals: copies
// of the merchant and EFSNet settings (terminals on other machines read them,
// and their presence says that the server runs), and the PCCharge interface's
// flag file "sys.pcc", which stands in every folder while the server is stopped.
#include <string>
#include <vector>

namespace quorlen {

// Copies the source over the target (deleted first); a missing source only
// deletes the target. A failed copy is traced as "CopyFile: " and the reason.
void CopySettingsFile(const std::string& source, const std::string& target);

// "C:\TWL\DezOri.INI" and the installation folder's "Concord.ini" into each folder.
void CopySettingsToFolders(const std::vector<std::string>& folders);
void DeleteSettingsCopies(const std::vector<std::string>& folders);

// Appends "0" and CR LF to "sys.pcc" of each folder.
void WritePCChargeStopFlags(const std::vector<std::string>& folders);
void DeletePCChargeFlags(const std::vector<std::string>& folders);

}  // namespace quorlen
