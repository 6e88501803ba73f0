/*
 * Carries an update from the installation check to the opened file, stopping at the first step
 * that fails. DownloadDefinitionFile must come first, because it loads the settings whose
 * location, certificates and public key the later downloads and the signature check use. Those
 * downloads share one run folder, made on first need. Progress flows from the transport through
 * CCallback to the window, and a Cancel flows back through the same object. The update is opened
 * only after its signature has been verified.
 */
#include "tools/maintenance/update_check.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "common/efsnet/efsnet_transport.h"
#include "common/system/system_helpers.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/system_root.h"
#include "tools/maintenance/definition_file.h"
#include "tools/maintenance/update_download.h"
#include "tools/maintenance/update_names.h"
#include "tools/maintenance/update_signature.h"

namespace quorlen {

namespace {

// stat follows symbolic links, so a link to a regular file passes; a folder or a missing file does
// not.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string TempFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  return error ? std::string("/tmp") : folder.string();
}

TEfsNetTransport UpdateTransport(const TUpdateSettings& settings) {
  TEfsNetTransport transport;
  transport.caBundle = settings.caBundle;
  return transport;
}

}  // namespace

// Cancelled is tested before the window is touched. Pump comes last so that a waiting click on
// Cancel is handled now and stops the download at the next call. Controls that are not set are
// skipped.
bool CCallback::OnProgress(std::uint64_t progress, std::uint64_t progressMax) {
  if (Cancelled) return false;
  const TProgressView view = ProgressOf(progress, progressMax);
  if (ProgressControl) ProgressControl(view.position);
  if (StatusControl) StatusControl(view.text);
  if (Pump) Pump();
  return true;
}

bool DesktopOpen(const std::string& path) {
  constexpr const char* kXdgOpen = "/usr/bin/xdg-open";
  return ::access(kXdgOpen, X_OK) == 0 && StartDetached({kXdgOpen, path}, {});
}

void TUpdateCheck::RunUpdateFile(const std::string& path) const {
  if (open_(path)) return;
  // For "/tmp/run/update.bin" the folder is "/tmp/run", and the substr below skips one more
  // character, the slash, to get "update.bin". The path must contain a slash.
  const std::string folder = path.substr(0, path.find_last_of('/'));
  ShowWarning("The update was downloaded and verified, but no program could open it (xdg-open, of the package "
              "xdg-utils, is not installed).  The update is " + path.substr(folder.size() + 1) +
                  " in the folder " + folder + ".",
              kUpdateTitle);
}

TUpdateCheck::TUpdateCheck(TUpdateWindow& window, CCallback& callback, TOpenAction open, std::string programFolder)
    : window_(window), callback_(callback), open_(std::move(open)), programFolder_(std::move(programFolder)) {}

std::string TUpdateCheck::ProgramFile(const char* name) const {
  return programFolder_.empty() ? ProgramPath(name) : JoinPath(programFolder_, name);
}

bool TUpdateCheck::IsValidInstallation() const {
  return !GetInstallDir().empty() && IsRegularFile(ProgramFile("QorlnSrv")) && IsRegularFile(ProgramFile("Quorlen"));
}

// The downloads land in a folder of this run only, so no other user of the
// shared temporary folder can have placed a file or link under their names.
bool TUpdateCheck::MakeRunFolder() {
  // One folder serves the whole run, so the update and its signature end up side by side.
  if (!runFolder_.empty()) return true;
  std::string pattern = JoinPath(TempFolder(), "qvupgrade-XXXXXX");
  // mkdtemp replaces the six X characters in place and creates the folder for this user only, so
  // pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  runFolder_ = pattern;
  return true;
}

std::string TUpdateCheck::Address(const std::string& name) const { return UpdateAddress(settings_.location, name); }

bool TUpdateCheck::DownloadDefinitionFile(std::string& path, std::string* failure) {
  // Read anew on each call; Address, the transport and the signature check use this copy from here
  // on.
  settings_ = ReadUpdateSettings();
  std::string reason;
  bool ok = false;
  if (!IsHttpsAddress(settings_.location)) {
    reason = "the update location is not an https:// address (the value UpdateLocation of the product key)";
  } else if (!MakeRunFolder()) {
    reason = "no folder for the download could be made in " + TempFolder() + ": " + std::strerror(errno);
  } else {
    path = JoinPath(runFolder_, kLocalDefinitionName);
    ok = DownloadToFile(Address(kDefinitionFileName), path, UpdateTransport(settings_), kShortFileLimits, {},
                        &reason);
  }
  if (!ok && failure != nullptr) *failure = reason;
  return ok;
}

bool TUpdateCheck::DownloadUpdateFile(const std::string& fileName, const std::string& sizeText, std::string& path) {
  window_.ShowDownloading();
  // The name comes from the definition file and becomes part of both a local path and an address,
  // so it has to be a plain file name before either is built.
  if (!IsPlainFileName(fileName) || !MakeRunFolder()) return false;
  path = JoinPath(runFolder_, fileName);
  return DownloadToFile(Address(fileName), path, UpdateTransport(settings_), UpdateFileLimits(sizeText),
                        [this](std::uint64_t received, std::uint64_t total) {
                          return callback_.OnProgress(received, total);
                        });
}

bool TUpdateCheck::VerifyUpdateFile(const std::string& fileName, const std::string& path) {
  const std::optional<TUpdatePublicKey> key = ParseUpdatePublicKey(settings_.publicKey);
  const std::string sigName = fileName + ".sig";
  const std::string sigPath = JoinPath(runFolder_, sigName);
  std::string signature;
  // Without a usable key the signature is not even fetched. fetched is true only if key holds a
  // value, which is what allows *key to be dereferenced below.
  const bool fetched = key && DownloadToFile(Address(sigName), sigPath, UpdateTransport(settings_), kShortFileLimits) &&
                       ReadWholeFile(sigPath, signature);
  ::unlink(sigPath.c_str());
  // The qualifier is needed because this member hides the free function of the same name.
  return fetched && quorlen::VerifyUpdateFile(path, signature, *key);
}

void TUpdateCheck::CheckForUpdates() {
  if (!IsValidInstallation()) {
    ShowWarning("A valid Quorlen installation was not detected.", kUpdateTitle);
    return;
  }
  window_.Pump();
  std::string definitionPath;
  std::string reason;
  if (!DownloadDefinitionFile(definitionPath, &reason)) {
    // The owner can only mend what the message names: where it asked, and why that failed.
    ShowWarning("Unable to retrieve update information\n\nAddress: " + Address(kDefinitionFileName) +
                    "\nReason: " + reason,
                kUpdateTitle);
    return;
  }
  // The file is removed right after this, so whatever the later steps ask of definitions must have
  // been read by the constructor.
  const DefinitionFile definitions(definitionPath, false, ProgramFile("QorlnSrv"));
  ::unlink(definitionPath.c_str());
  if (definitions.Count == 0) {
    ShowInformation("No new updates availabe for version " + definitions.InstalledVersion, kUpdateTitle);
    return;
  }
  std::string fileName;
  if (!window_.SelectUpdate(definitions, fileName)) return;
  // The file may be no larger than its definition says.
  std::string sizeText;
  for (int i = 0; i < definitions.Count; ++i) {
    // The loop does not stop at a match: if two entries share the file name, the size of the later
    // one applies.
    if (definitions.GetFileName(i) == fileName) sizeText = definitions.GetFileSize(i);
  }
  std::string target;
  if (!DownloadUpdateFile(fileName, sizeText, target)) {
    // A cancelled download also returns false, but the user asked for it, so no warning is shown.
    if (!callback_.Cancelled) ShowWarning("Error downloading update file.", kUpdateTitle);
    return;
  }
  // A Cancel confirmed after the last piece arrived still means: open nothing.
  if (callback_.Cancelled) return;
  if (!VerifyUpdateFile(fileName, target)) {
    ::unlink(target.c_str());
    ShowWarning("The update file could not be verified.", kUpdateTitle);
    return;
  }
  // The file stays on disk, because DesktopOpen starts xdg-open detached and it may still need the
  // file after this run returns.
  RunUpdateFile(target);
}

}  // namespace quorlen
