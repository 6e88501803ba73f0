#pragma once
// Choosing a folder (the setup dialogs choose transaction folders with it).
// The dialog sits behind an interface so tests can answer it.
#include <memory>
#include <string>

namespace quorlen {

class TFolderDialog {
 public:
  virtual ~TFolderDialog() = default;
  // Shows the dialog opened at `folder` (when it exists); true and the chosen
  // folder, or false when cancelled.
  virtual bool Choose(const std::string& title, std::string& folder) = 0;
};

// A folder-only QFileDialog owned by the active window and centred on the
// screen's work area.
class TQtFolderDialog : public TFolderDialog {
 public:
  bool Choose(const std::string& title, std::string& folder) override;
};

// The dialog BrowseForFolder shows (the Qt one until another is installed);
// gives the previous one.
std::shared_ptr<TFolderDialog> SetFolderDialog(std::shared_ptr<TFolderDialog> dialog);

// "Select Transaction Directory", opened at `path` (a path of the system's
// settings, mapped to this machine): true and the folder when one was chosen;
// false on cancel, with `path` left as it was.
bool BrowseForFolder(std::string& path);

}  // namespace quorlen
