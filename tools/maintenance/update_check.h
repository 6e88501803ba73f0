#pragma once
// One run of the update checker without its windows: the installation check,
// the definition file, the choice, the update download with its progress, the
// signature check and the desktop's open action. Messages go to the prompt;
// the windows come in through TUpdateWindow.
#include <cstdint>
#include <functional>
#include <string>

#include "tools/maintenance/byte_size_text.h"
#include "tools/maintenance/update_settings.h"

namespace quorlen {

class DefinitionFile;

inline constexpr const char* kUpdateTitle = "Quorlen Update";

// What the run needs of the status window and the chooser.
class TUpdateWindow {
 public:
  virtual ~TUpdateWindow() = default;
  // Handles the window messages that are waiting.
  virtual void Pump() = 0;
  // The chooser; false when it was cancelled.
  virtual bool SelectUpdate(const DefinitionFile& definitions, std::string& fileName) = 0;
  // "Downloading Quorlen Update..." with Cancel, bar and status text shown.
  virtual void ShowDownloading() = 0;
};

// The download's progress notification and the Cancel request.
class CCallback {
 public:
  bool Cancelled = false;
  // The status window's bar and status text; unset until the update download.
  std::function<void(int position)> ProgressControl;
  std::function<void(const std::string& text)> StatusControl;
  std::function<void()> Pump;

  // False stops the download.
  bool OnProgress(std::uint64_t progress, std::uint64_t progressMax);
};

// Opens a file with the desktop's default action; false when nothing could
// be started to open it.
using TOpenAction = std::function<bool(const std::string& path)>;
// `xdg-open` with the path as its one argument; the file is never run here.
// False when `xdg-open` is not installed or could not be started.
bool DesktopOpen(const std::string& path);

class TUpdateCheck {
 public:
  // `programFolder`: where QorlnSrv and Quorlen are looked for (empty: beside
  // this program).
  TUpdateCheck(TUpdateWindow& window, CCallback& callback, TOpenAction open = DesktopOpen,
               std::string programFolder = {});

  // The whole run. Exceptions (a missing product key, an unreadable server
  // program) leave it to the caller.
  void CheckForUpdates();

  bool IsValidInstallation() const;
  // On failure `failure`, when given, says why.
  bool DownloadDefinitionFile(std::string& path, std::string* failure = nullptr);
  // At most the size its definition states (`sizeText`), never above the ceiling.
  bool DownloadUpdateFile(const std::string& fileName, const std::string& sizeText, std::string& path);
  // True when the signature beside the update file verifies under the key.
  bool VerifyUpdateFile(const std::string& fileName, const std::string& path);
  // Opens it; where nothing can, says so and names the file's folder.
  void RunUpdateFile(const std::string& path) const;

  // This run's own folder below the temporary folder; empty until the first download.
  const std::string& RunFolder() const { return runFolder_; }

 private:
  std::string ProgramFile(const char* name) const;
  bool MakeRunFolder();
  std::string Address(const std::string& name) const;

  TUpdateWindow& window_;
  CCallback& callback_;
  TOpenAction open_;
  std::string programFolder_;
  TUpdateSettings settings_;
  std::string runFolder_;
};

}  // namespace quorlen
