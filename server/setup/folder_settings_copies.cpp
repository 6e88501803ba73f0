/*
 * Puts settings copies and flag files into the transaction folders and takes them away again.
 * Every pass over the list skips an empty or missing folder and goes on with the next. Copying and
 * deleting settings both compare the file with its source first, so a folder that holds the
 * original keeps it.
 */
#include "server/setup/folder_settings_copies.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kMerchantSettingsSource = "C:\\TWL\\DezOri.INI";
constexpr const char* kFlagFile = "sys.pcc";

// Nothing happens for a folder that does not exist.
bool UsableFolder(const std::string& folder) { return !folder.empty() && DirectoryExists(MapPath(folder)); }

// A folder of the list may be the one that holds a settings file itself (the
// installation folder, "C:\TWL"): the "copy" there is the original, which
// neither the copy nor the clean-up at the end may delete.
bool SameFile(const std::string& a, const std::string& b) {
  // The error_code overload does not throw; when a file is missing the answer is false, and the
  // two count as different files.
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

std::string ConcordSource() { return JoinPath(InstallDir(), "Concord.ini"); }

void DeleteCopy(const std::string& copy, const std::string& source) {
  if (!SameFile(copy, MapPath(source))) ::unlink(copy.c_str());
}

}  // namespace

void CopySettingsFile(const std::string& source, const std::string& target) {
  const std::string from = MapPath(source);
  const std::string to = MapPath(target);
  // Must stay ahead of the unlink: if both paths name one file, deleting the target would delete
  // the source.
  if (SameFile(from, to)) return;
  ::unlink(to.c_str());
  // The target is already deleted, so a source that has gone leaves no outdated copy behind.
  if (!FileExists(from)) return;
  std::string bytes;
  // Cleared so that an error left by an earlier call is not reported. When a helper fails without
  // setting errno, the trace falls back to EIO.
  errno = 0;
  if (!ReadWholeFile(from, bytes) || !WriteFileAtomic(to, bytes)) {
    const int error = errno != 0 ? errno : EIO;
    TransactLog(true, 0, std::string("CopyFile: ") + std::strerror(error));
  }
}

void CopySettingsToFolders(const std::vector<std::string>& folders) {
  const std::string concord = ConcordSource();
  for (const std::string& folder : folders) {
    if (!UsableFolder(folder)) continue;
    CopySettingsFile(kMerchantSettingsSource, JoinPath(MapPath(folder), "DezOri.INI"));
    CopySettingsFile(concord, JoinPath(MapPath(folder), "Concord.ini"));
  }
}

// Uses the same two file names as CopySettingsToFolders; a name changed in one must change in the
// other, or copies stay behind.
void DeleteSettingsCopies(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (!UsableFolder(folder)) continue;
    DeleteCopy(MapPath(JoinPath(folder, "DezOri.INI")), kMerchantSettingsSource);
    DeleteCopy(MapPath(JoinPath(folder, "Concord.ini")), ConcordSource());
  }
}

void WritePCChargeStopFlags(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (!UsableFolder(folder)) continue;
    // Appending keeps earlier content, so repeated calls add one line each; DeletePCChargeFlags
    // removes the whole file whatever its number of lines.
    AppendLineToFile(MapPath(JoinPath(folder, kFlagFile)), "0");
  }
}

void DeletePCChargeFlags(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (!UsableFolder(folder)) continue;
    ::unlink(MapPath(JoinPath(folder, kFlagFile)).c_str());
  }
}

}  // namespace quorlen
